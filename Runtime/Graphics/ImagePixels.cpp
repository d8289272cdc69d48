#include "Runtime/Graphics/ImagePixels.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
namespace imagepixels
{
const char kWriterFormatError[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";
const char kReaderFormatError[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kNotPartiallyDecompressible[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
constexpr float kByteToFloatWrite = 0.003921569f;
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// How far a compressed format's pixels can be reached on the CPU.
enum class CompressedAccess
{
    kNotCompressed,
    kPartial,    // ETC, EAC, ASTC and their crunched forms: block by block
    kWholeImage, // PVRTC
    kNone,       // DXT, BC and their crunched forms
};

CompressedAccess GetCompressedAccess(TextureFormat format)
{
    if (!IsCompressedTextureFormat(format))
        return CompressedAccess::kNotCompressed;
    if (format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP)
        return CompressedAccess::kWholeImage;
    if (format == kTexFormatETC_RGB || (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12X12) || format == kTexFormatETC_RGB_Crunch ||
        format == kTexFormatETC2_RGBA_Crunch)
        return CompressedAccess::kPartial;
    return CompressedAccess::kNone;
}

template<typename T>
T Load(const uint8_t* p)
{
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}

template<typename T>
void Store(uint8_t* p, T value)
{
    memcpy(p, &value, sizeof(T));
}

float ByteToFloat(uint8_t value)
{
    return float(value) / 255.0f;
}

// A channel of bits bits from a float: value x (2^bits - 1) + 0.5, clamped as the byte rule.
uint32_t FloatToBits(float value, uint32_t maximum)
{
    if (!(value > 0.0f))
        return 0;
    return uint32_t(std::min(value, 1.0f) * float(maximum) + 0.5f);
}

uint8_t Expand5(uint32_t v)
{
    return uint8_t((v << 3) | (v >> 2));
}

uint8_t Expand6(uint32_t v)
{
    return uint8_t((v << 2) | (v >> 4));
}

ColorRGBA32 PackColor(const ColorRGBAf& c)
{
    return ColorRGBA32(ConvertFloatToPixelByte(c.r), ConvertFloatToPixelByte(c.g), ConvertFloatToPixelByte(c.b), ConvertFloatToPixelByte(c.a));
}

void StoreHalves(uint8_t* pixel, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        Store<uint16_t>(pixel + 2 * i, FloatToHalf(values[i]));
}

void StoreFloats(uint8_t* pixel, const float* values, int count)
{
    memcpy(pixel, values, size_t(count) * sizeof(float));
}

// The formats whose pixels are floats or halves written from bytes scaled to 0..1.
bool WriteFloatLikeColorf(uint8_t* pixel, const ColorRGBAf& c, TextureFormat format)
{
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    switch (format)
    {
        case kTexFormatRHalf: StoreHalves(pixel, rgba, 1); return true;
        case kTexFormatRGHalf: StoreHalves(pixel, rgba, 2); return true;
        case kTexFormatRGBAHalf: StoreHalves(pixel, rgba, 4); return true;
        case kTexFormatRFloat: StoreFloats(pixel, rgba, 1); return true;
        case kTexFormatRGFloat: StoreFloats(pixel, rgba, 2); return true;
        case kTexFormatRGBAFloat: StoreFloats(pixel, rgba, 4); return true;
        case kTexFormatRGBFloat: StoreFloats(pixel, rgba, 3); return true;
        case kTexFormatRGB9E5Float: Store<uint32_t>(pixel, EncodeRGB9E5(c.r, c.g, c.b)); return true;
        default: return false;
    }
}

void RectangleBoundsMessage(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height)
{
    // The last check that applies names the numbers.
    char message[128] = {};
    if (x < 0)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", int(x));
    if (y < 0)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", int(y));
    if (int64_t(x) + w > width)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", int(x), int(w), int(width));
    if (int64_t(y) + h > height)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", int(y), int(h), int(height));
    ErrorString(message);
}

bool RectangleOutside(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height)
{
    return x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height;
}

bool IsDirectlyReadable(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatRGB565: case kTexFormatR16:
        case kTexFormatBGRA32: case kTexFormatRHalf: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat: case kTexFormatRGB9E5Float: case kTexFormatR8:
            return true;
        default: return false;
    }
}

bool IsWritable(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatRGB565: case kTexFormatR16:
        case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat:
        case kTexFormatRGB9E5Float: case kTexFormatRG16: case kTexFormatR8:
            return true;
        default: return false;
    }
}

int32_t CompressedBlockEdge(TextureFormat format)
{
    if (format >= kTexFormatASTC_RGB_4X4 && format <= kTexFormatASTC_RGBA_12X12)
    {
        static const int32_t kSides[6] = {4, 5, 6, 8, 10, 12};
        return kSides[(format - kTexFormatASTC_RGB_4X4) % 6];
    }
    return 4;
}

std::atomic<uint64_t> s_RectDecodeCount{0};

// The decoded bytes of a compressed rectangle copied out: as they are, or as floats.
void CopyDecoded(const DecompressedImageRect& rect, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* output)
{
    for (int32_t row = 0; row < h; ++row)
        memcpy(output + int64_t(row) * w, rect.Pixel(x, y + row), size_t(w) * 4);
}

void CopyDecoded(const DecompressedImageRect& rect, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* output)
{
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column)
        {
            const uint8_t* p = rect.Pixel(x + column, y + row);
            output[int64_t(row) * w + column] = ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]));
        }
}

template<typename Color>
bool ReadCompressedRectangle(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, Color* output)
{
    const CompressedAccess access = GetCompressedAccess(format);
    const bool whole = x == 0 && y == 0 && w == width && h == height;
    DecompressedImageRect rect;
    if (access == CompressedAccess::kPartial || (access == CompressedAccess::kWholeImage && whole))
    {
        if (output == nullptr || !DecompressImageRect(data, width, height, format, x, y, w, h, rect))
            return false;
        CopyDecoded(rect, x, y, w, h, output);
        return true;
    }
    ErrorString(kNotPartiallyDecompressible);
    return false;
}

template<typename Color, typename ReadFunction>
bool ReadRectangle(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, Color* output,
    ReadFunction read)
{
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (RectangleOutside(x, y, w, h, width, height))
    {
        RectangleBoundsMessage(x, y, w, h, width, height);
        return false;
    }
    if (IsCompressedTextureFormat(format))
        return ReadCompressedRectangle(data, width, height, format, x, y, w, h, output);
    if (!IsDirectlyReadable(format) || data == nullptr || output == nullptr)
    {
        ErrorString(kReaderFormatError);
        return false;
    }
    const int32_t bytesPerPixel = GetBytesPerPixel(format);
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    for (int32_t row = 0; row < h; ++row)
    {
        const uint8_t* source = data + int64_t(y + row) * rowBytes + int64_t(x) * bytesPerPixel;
        for (int32_t column = 0; column < w; ++column)
            output[int64_t(row) * w + column] = read(source + int64_t(column) * bytesPerPixel, format);
    }
    return true;
}

// Within 2^30 in magnitude (NaN as 0), so that the integer conversions stay defined.
float FiniteCoordinate(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, -1073741824.0f, 1073741824.0f);
}

int32_t FloorCoordinate(float value)
{
    return value >= 0.0f ? int32_t(value) : int32_t(value - 0.99999994f);
}
} // namespace imagepixels
} // namespace
using namespace imagepixels;

uint8_t ConvertFloatToPixelByte(float value)
{
    if (!(value >= 0.0f))
        return 0;
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

void WritePixelColor32(uint8_t* pixel, ColorRGBA32 c, TextureFormat format)
{
    if (pixel == nullptr)
        return;
    switch (format)
    {
        case kTexFormatAlpha8: pixel[0] = c.a; return;
        case kTexFormatARGB4444:
            Store<uint16_t>(pixel, uint16_t(((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4)));
            return;
        case kTexFormatRGBA4444:
            Store<uint16_t>(pixel, uint16_t(((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4)));
            return;
        case kTexFormatRGB24: pixel[0] = c.r; pixel[1] = c.g; pixel[2] = c.b; return;
        case kTexFormatRGBA32: pixel[0] = c.r; pixel[1] = c.g; pixel[2] = c.b; pixel[3] = c.a; return;
        case kTexFormatARGB32: pixel[0] = c.a; pixel[1] = c.r; pixel[2] = c.g; pixel[3] = c.b; return;
        case kTexFormatRGB565: Store<uint16_t>(pixel, uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3))); return;
        case kTexFormatBGR24: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; return;
        case kTexFormatR16: Store<uint16_t>(pixel, uint16_t(c.r << 8)); return;
        case kTexFormatBGRA32: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; pixel[3] = c.a; return;
        case kTexFormatRG16: pixel[0] = c.r; pixel[1] = c.g; return;
        case kTexFormatR8: pixel[0] = c.r; return;
        case kTexFormatABGR32: pixel[0] = c.a; pixel[1] = c.b; pixel[2] = c.g; pixel[3] = c.r; return;
        case kTexFormatARGB1555:
            Store<uint16_t>(pixel, uint16_t(((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)));
            return;
        default: break;
    }
    const ColorRGBAf scaled(c.r * kByteToFloatWrite, c.g * kByteToFloatWrite, c.b * kByteToFloatWrite, c.a * kByteToFloatWrite);
    if (!WriteFloatLikeColorf(pixel, scaled, format))
        ErrorString(kWriterFormatError);
}

void WritePixelColorf(uint8_t* pixel, const ColorRGBAf& c, TextureFormat format)
{
    if (pixel == nullptr)
        return;
    switch (format)
    {
        case kTexFormatAlpha8: pixel[0] = ConvertFloatToPixelByte(c.a); return;
        case kTexFormatARGB4444:
            Store<uint16_t>(pixel, uint16_t((FloatToBits(c.a, 15) << 12) | (FloatToBits(c.r, 15) << 8) | (FloatToBits(c.g, 15) << 4) | FloatToBits(c.b, 15)));
            return;
        case kTexFormatRGBA4444:
            Store<uint16_t>(pixel, uint16_t((FloatToBits(c.r, 15) << 12) | (FloatToBits(c.g, 15) << 8) | (FloatToBits(c.b, 15) << 4) | FloatToBits(c.a, 15)));
            return;
        case kTexFormatRGB565:
            Store<uint16_t>(pixel, uint16_t((FloatToBits(c.r, 31) << 11) | (FloatToBits(c.g, 63) << 5) | FloatToBits(c.b, 31)));
            return;
        case kTexFormatR16: Store<uint16_t>(pixel, uint16_t(FloatToBits(c.r, 65535))); return;
        case kTexFormatARGB1555:
            Store<uint16_t>(pixel,
                uint16_t((c.a >= 0.5f ? 0x8000u : 0u) | (FloatToBits(c.r, 31) << 10) | (FloatToBits(c.g, 31) << 5) | FloatToBits(c.b, 31)));
            return;
        case kTexFormatARGBFloat:
        {
            const float argb[4] = {c.a, c.r, c.g, c.b};
            StoreFloats(pixel, argb, 4);
            return;
        }
        case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24: case kTexFormatBGRA32: case kTexFormatRG16:
        case kTexFormatR8: case kTexFormatABGR32:
            WritePixelColor32(pixel, PackColor(c), format);
            return;
        default: break;
    }
    if (!WriteFloatLikeColorf(pixel, c, format))
        ErrorString(kWriterFormatError);
}

ColorRGBAf ReadPixelColorf(const uint8_t* p, TextureFormat format)
{
    if (p == nullptr)
        return kWhite;
    switch (format)
    {
        case kTexFormatAlpha8: return ColorRGBAf(1.0f, 1.0f, 1.0f, ByteToFloat(p[0]));
        case kTexFormatARGB4444:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBAf(((v >> 8) & 15) * 0.06666667f, ((v >> 4) & 15) * 0.06666667f, (v & 15) * 0.06666667f, ((v >> 12) & 15) * 0.06666667f);
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBAf(((v >> 12) & 15) * 0.06666667f, ((v >> 8) & 15) * 0.06666667f, ((v >> 4) & 15) * 0.06666667f, (v & 15) * 0.06666667f);
        }
        case kTexFormatRGB24: return ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), 1.0f);
        case kTexFormatRGBA32: return ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]));
        case kTexFormatARGB32: return ColorRGBAf(ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]), ByteToFloat(p[0]));
        case kTexFormatARGBFloat:
            return ColorRGBAf(Load<float>(p + 4), Load<float>(p + 8), Load<float>(p + 12), Load<float>(p));
        case kTexFormatRGB565:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBAf(((v >> 11) & 31) * 0.032258064f, ((v >> 5) & 63) * 0.015873017f, (v & 31) * 0.032258064f, 1.0f);
        }
        case kTexFormatBGR24: return ColorRGBAf(ByteToFloat(p[2]), ByteToFloat(p[1]), ByteToFloat(p[0]), 1.0f);
        case kTexFormatR16: return ColorRGBAf(float(Load<uint16_t>(p)) / 65535.0f, 1.0f, 1.0f, 1.0f);
        case kTexFormatBGRA32: return ColorRGBAf(ByteToFloat(p[2]), ByteToFloat(p[1]), ByteToFloat(p[0]), ByteToFloat(p[3]));
        case kTexFormatRHalf: return ColorRGBAf(HalfToFloat(Load<uint16_t>(p)), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGHalf: return ColorRGBAf(HalfToFloat(Load<uint16_t>(p)), HalfToFloat(Load<uint16_t>(p + 2)), 1.0f, 1.0f);
        case kTexFormatRGBAHalf:
            return ColorRGBAf(HalfToFloat(Load<uint16_t>(p)), HalfToFloat(Load<uint16_t>(p + 2)), HalfToFloat(Load<uint16_t>(p + 4)), HalfToFloat(Load<uint16_t>(p + 6)));
        case kTexFormatRFloat: return ColorRGBAf(Load<float>(p), 1.0f, 1.0f, 1.0f);
        case kTexFormatRGFloat: return ColorRGBAf(Load<float>(p), Load<float>(p + 4), 1.0f, 1.0f);
        case kTexFormatRGBAFloat: return ColorRGBAf(Load<float>(p), Load<float>(p + 4), Load<float>(p + 8), Load<float>(p + 12));
        case kTexFormatRGB9E5Float:
        {
            ColorRGBAf decoded = DecodeRGB9E5(Load<uint32_t>(p));
            decoded.a = 1.0f;
            return decoded;
        }
        case kTexFormatRGBFloat: return ColorRGBAf(Load<float>(p), Load<float>(p + 4), Load<float>(p + 8), 1.0f);
        case kTexFormatRG16: return ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), 1.0f, 1.0f);
        case kTexFormatR8: return ColorRGBAf(ByteToFloat(p[0]), 1.0f, 1.0f, 1.0f);
        case kTexFormatABGR32: return ColorRGBAf(ByteToFloat(p[3]), ByteToFloat(p[2]), ByteToFloat(p[1]), ByteToFloat(p[0]));
        case kTexFormatARGB1555:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBAf(((v >> 10) & 31) * 0.032258064f, ((v >> 5) & 31) * 0.032258064f, (v & 31) * 0.032258064f, (v & 0x8000) != 0 ? 1.0f : 0.0f);
        }
        default: break;
    }
    ErrorString(kReaderFormatError);
    return kWhite;
}

ColorRGBA32 ReadPixelColor32(const uint8_t* p, TextureFormat format)
{
    if (p == nullptr)
        return ColorRGBA32(255, 255, 255, 255);
    switch (format)
    {
        case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, p[0]);
        case kTexFormatARGB4444:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBA32(uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17), uint8_t(((v >> 12) & 15) * 17));
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBA32(uint8_t(((v >> 12) & 15) * 17), uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17));
        }
        case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
        case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
        case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
        case kTexFormatRGB565:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBA32(Expand5((v >> 11) & 31), Expand6((v >> 5) & 63), Expand5(v & 31), 255);
        }
        case kTexFormatBGR24: return ColorRGBA32(p[2], p[1], p[0], 255);
        case kTexFormatR16: return ColorRGBA32(uint8_t(Load<uint16_t>(p) >> 8), 255, 255, 255);
        case kTexFormatBGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
        case kTexFormatRG16: return ColorRGBA32(p[0], p[1], 255, 255);
        case kTexFormatR8: return ColorRGBA32(p[0], 255, 255, 255);
        case kTexFormatABGR32: return ColorRGBA32(p[3], p[2], p[1], p[0]);
        case kTexFormatARGB1555:
        {
            const uint16_t v = Load<uint16_t>(p);
            return ColorRGBA32(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31), (v & 0x8000) != 0 ? 255 : 0);
        }
        case kTexFormatARGBFloat: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat:
        case kTexFormatRGBAFloat: case kTexFormatRGB9E5Float: case kTexFormatRGBFloat:
            return PackColor(ReadPixelColorf(p, format));
        default: break;
    }
    ErrorString(kReaderFormatError);
    return ColorRGBA32(255, 255, 255, 255);
}

int32_t AddressPixelCoordinate(int32_t coordinate, int32_t size, bool clamp)
{
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    if (clamp)
        return size < 1 || coordinate < 0 ? 0 : size - 1;
    if (size <= 0)
        return 0;
    const int32_t wrapped = coordinate % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

void SetImagePixel(const ImageReference& view, int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBAf& color)
{
    if (view.GetImageData() == nullptr)
        return;
    x = AddressPixelCoordinate(x, view.GetWidth(), clampX);
    y = AddressPixelCoordinate(y, view.GetHeight(), clampY);
    WritePixelColorf(view.GetRowPtr(y) + int64_t(x) * GetBytesPerPixel(view.GetFormat()), color, view.GetFormat());
}

ColorRGBAf ReadImagePixel(const ImageReference& view, int32_t x, int32_t y)
{
    if (view.GetImageData() == nullptr || x < 0 || y < 0 || x >= view.GetWidth() || y >= view.GetHeight())
        return kWhite;
    return ReadPixelColorf(view.GetRowPtr(y) + int64_t(x) * GetBytesPerPixel(view.GetFormat()), view.GetFormat());
}

ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x, int32_t y)
{
    x = AddressPixelCoordinate(x, width, clampX);
    y = AddressPixelCoordinate(y, height, clampY);
    const CompressedAccess access = GetCompressedAccess(format);
    if (access == CompressedAccess::kPartial)
    {
        DecompressedImageRect rect;
        if (!DecompressImageRect(data, width, height, format, x, y, 1, 1, rect))
            return kWhite;
        const uint8_t* p = rect.Pixel(x, y);
        return ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]));
    }
    if (access != CompressedAccess::kNotCompressed)
    {
        ErrorString(kReaderFormatError);
        return kWhite;
    }
    const ImageReference view(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data));
    if (view.GetImageData() == nullptr)
    {
        ErrorString(kReaderFormatError);
        return kWhite;
    }
    return ReadImagePixel(view, x, y);
}

ColorRGBAf SampleImageBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, float u, float v)
{
    const float x = FiniteCoordinate(float(width) * FiniteCoordinate(u));
    const float y = FiniteCoordinate(float(height) * FiniteCoordinate(v));
    const int32_t ix = FloorCoordinate(x);
    const int32_t iy = FloorCoordinate(y);
    const float fx = x - float(ix);
    const float fy = y - float(iy);
    ColorRGBAf c[4]; // (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
    const CompressedAccess access = GetCompressedAccess(format);
    if (access == CompressedAccess::kPartial)
    {
        const bool inside = ix >= 0 && iy >= 0 && int64_t(ix) + 1 < width && int64_t(iy) + 1 < height;
        if (inside)
        {
            ColorRGBAf block[4];
            if (!ReadImagePixelsAsColorf(data, width, height, format, ix, iy, 2, 2, block))
                return kWhite;
            c[0] = block[0], c[1] = block[1], c[2] = block[2], c[3] = block[3];
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                c[i] = GetImagePixel(data, width, height, format, clampX, clampY, ix + (i & 1), iy + (i >> 1));
        }
    }
    else if (access != CompressedAccess::kNotCompressed)
    {
        ErrorString(kReaderFormatError);
        return kWhite;
    }
    else
    {
        const ImageReference view(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data));
        if (view.GetImageData() == nullptr)
        {
            ErrorString(kReaderFormatError);
            return kWhite;
        }
        for (int i = 0; i < 4; ++i)
        {
            const int32_t px = AddressPixelCoordinate(ix + (i & 1), width, clampX);
            const int32_t py = AddressPixelCoordinate(iy + (i >> 1), height, clampY);
            c[i] = ReadImagePixel(view, px, py);
        }
    }
    auto mix = [fx, fy](float c00, float c10, float c01, float c11) { return (c00 * (1.0f - fx) + c10 * fx) * (1.0f - fy) + (c01 * (1.0f - fx) + c11 * fx) * fy; };
    return ColorRGBAf(mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g), mix(c[0].b, c[1].b, c[2].b, c[3].b),
        mix(c[0].a, c[1].a, c[2].a, c[3].a));
}

bool ReadImagePixelsAsColorf(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* output)
{
    return ReadRectangle(data, width, height, format, x, y, w, h, output, &ReadPixelColorf);
}

bool ReadImagePixelsAsColor32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* output)
{
    return ReadRectangle(data, width, height, format, x, y, w, h, output, &ReadPixelColor32);
}

bool WriteImagePixelsFromColorf(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, int64_t arrayLength,
    const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kWriterFormatError);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (arrayLength < int64_t(w) * int64_t(h) || colors == nullptr)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (RectangleOutside(x, y, w, h, width, height))
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsWritable(format) || data == nullptr)
    {
        ErrorString(kWriterFormatError);
        return false;
    }
    const int32_t bytesPerPixel = GetBytesPerPixel(format);
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    for (int32_t row = 0; row < h; ++row)
    {
        uint8_t* destination = data + int64_t(y + row) * rowBytes + int64_t(x) * bytesPerPixel;
        for (int32_t column = 0; column < w; ++column)
            WritePixelColorf(destination + int64_t(column) * bytesPerPixel, colors[int64_t(row) * w + column], format);
    }
    return true;
}

void FillTexturePixels(Texture2D& texture, TexturePixelFunction function)
{
    if (function == nullptr || texture.GetImageData() == nullptr)
        return;
    texture.UnshareTextureData();
    SharedTextureData* data = texture.GetImageData();
    uint8_t* pixels = data != nullptr ? data->GetImageData(0, 0) : nullptr;
    if (pixels == nullptr)
        return;
    // The block's own size: the device size can be larger (padded for the device), the block
    // never is.
    const int32_t width = data->GetWidth();
    const int32_t height = data->GetHeight();
    const int32_t bytesPerPixel = GetBytesPerPixel(data->GetFormat());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            function(texture, pixels + (int64_t(y) * width + x) * bytesPerPixel, x, y, width, height);
}

bool DecompressImageRect(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, DecompressedImageRect& rect)
{
    s_RectDecodeCount.fetch_add(1, std::memory_order_relaxed);
    const bool pvrtc = format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
    const bool whole = pvrtc || (x == 0 && y == 0 && w == width && h == height);
    const uint64_t dataSize = ComputeTextureSize(width, height, format);
    bool decoded = false;
    if (data != nullptr && width > 0 && height > 0)
    {
        if (whole)
        {
            rect.x0 = rect.y0 = 0;
            rect.width = width;
            rect.height = height;
            rect.pixels.resize_uninitialized(size_t(width) * height * 4);
            decoded = DecompressImageData(format, kTexFormatRGBA32, width, height, data, dataSize, width, height, rect.pixels.data());
        }
        else
        {
            // The block-aligned cover of the rectangle, decoded one block row at a time.
            const int32_t edge = CompressedBlockEdge(format);
            rect.x0 = edge * (x / edge);
            rect.y0 = edge * (y / edge);
            rect.width = int32_t(edge * ((int64_t(x) + w + edge - 1) / edge) - rect.x0);
            rect.height = int32_t(edge * ((int64_t(y) + h + edge - 1) / edge) - rect.y0);
            rect.pixels.resize_uninitialized(size_t(rect.width) * rect.height * 4);
            decoded = true;
            for (int32_t row = rect.y0; row < rect.y0 + rect.height && decoded; row += edge)
            {
                const uint64_t offset = ComputeTextureSize(std::max(width, edge), row, format) + ComputeTextureSize(rect.x0, edge, format);
                decoded = offset < dataSize && DecompressImageData(format, kTexFormatRGBA32, rect.width, edge, data + offset, dataSize - offset, rect.width, edge,
                                                   rect.pixels.data() + size_t(row - rect.y0) * rect.width * 4);
            }
        }
    }
    if (!decoded)
        ErrorString(kNotPartiallyDecompressible);
    return decoded;
}

uint64_t GetImageRectDecodeCount()
{
    return s_RectDecodeCount.load(std::memory_order_relaxed);
}
