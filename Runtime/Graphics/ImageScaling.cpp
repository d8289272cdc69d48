// Scaled blits: rows resampled in 16.16 fixed point, converted into a working format before
// scaling and out of it afterwards, each source row at most once; float-like formats scaled by a
// bilinear blitter in floating point; and the offset blit.
#include <algorithm>
#include <atomic>
#include <type_traits>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Graphics/ImageConversionKernels.h"
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
namespace blitscale
{
using namespace blitpixel;

std::atomic<uint64_t> s_SourceRowConversions{0};

// 16.16 positions fit 32 bits below this size.
constexpr int32_t kMaxScaledSide = 65535;

// ---------------------------------------------------------------------------------------------
// Steps

struct AxisSteps
{
    uint32_t start;
    uint32_t step;
};

AxisSteps PointSteps(int32_t source, int32_t destination)
{
    const uint32_t step = uint32_t((uint64_t(source) << 16) / uint64_t(destination));
    return {step >> 1, step};
}

AxisSteps BilinearSteps(int32_t source, int32_t destination)
{
    if (destination < source)
    {
        const uint32_t step = uint32_t(uint64_t(source) * 65536 / uint64_t(destination));
        return {(step >> 1) - 0x8000, step};
    }
    const uint32_t step = uint32_t(((uint64_t(source) << 16) - 0x10000) / uint64_t(std::max(destination - 1, 1)));
    return {0, step};
}

// ---------------------------------------------------------------------------------------------
// Point scalers: whole pixels of 1 to 4 bytes

template<uint32_t Bytes>
void PointRow(const BlitRowContext& c)
{
    uint32_t x = c.x;
    uint8_t* d = c.destination;
    for (uint64_t i = 0; i < c.count; ++i, d += Bytes, x += c.xStep)
        memcpy(d, c.source + size_t(x >> 16) * Bytes, Bytes);
}

BlitRowFunction PointScalerFor(uint32_t bytes)
{
    switch (bytes)
    {
        case 1: return &PointRow<1>;
        case 2: return &PointRow<2>;
        case 3: return &PointRow<3>;
        case 4: return &PointRow<4>;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Integer bilinear scalers: each channel at its stored width, fractions of FractionBits

template<uint32_t FractionBits, typename Wide>
inline uint32_t Lerp2D(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, uint32_t fx, uint32_t fy)
{
    constexpr Wide N = Wide(1) << FractionBits;
    const Wide top = (Wide(c00) * (N - fx) + Wide(c01) * fx) >> FractionBits;
    const Wide bottom = (Wide(c10) * (N - fx) + Wide(c11) * fx) >> FractionBits;
    return uint32_t((top * (N - fy) + bottom * fy) >> FractionBits);
}

inline uint32_t FractionOf(uint32_t position, uint32_t bits) { return (position >> (16 - bits)) & ((1u << bits) - 1); }

// The four source pixels of a bilinear sample at x: the column x >> 16 and the one right of it
// (the last column is its own right neighbour), in both rows.
struct Taps
{
    const uint8_t* p00;
    const uint8_t* p01;
    const uint8_t* p10;
    const uint8_t* p11;
};

inline Taps TapsAt(const BlitRowContext& c, uint32_t x, uint32_t bytes)
{
    const size_t column = x >> 16;
    const size_t next = column + 1 < c.sourceWidth ? column + 1 : column;
    return {c.source + column * bytes, c.source + next * bytes, c.source2 + column * bytes, c.source2 + next * bytes};
}

// Formats whose channels are whole bytes (four, three, two or one of them).
template<uint32_t Bytes, uint32_t FractionBits>
void BilinearBytesRow(const BlitRowContext& c)
{
    using Wide = uint32_t;
    const uint32_t fy = c.yFraction >> (16 - FractionBits);
    uint32_t x = c.x;
    uint8_t* d = c.destination;
    for (uint64_t i = 0; i < c.count; ++i, d += Bytes, x += c.xStep)
    {
        const uint32_t fx = FractionOf(x, FractionBits);
        const Taps t = TapsAt(c, x, Bytes);
        for (uint32_t k = 0; k < Bytes; ++k)
            d[k] = uint8_t(Lerp2D<FractionBits, Wide>(t.p00[k], t.p01[k], t.p10[k], t.p11[k], fx, fy));
    }
}

// 16-bit pixels of up to four fields (width, shift).
struct Field
{
    uint32_t bits;
    uint32_t shift;
};

template<uint32_t FractionBits, uint32_t FieldCount, const Field (&Fields)[FieldCount]>
void BilinearPacked16Row(const BlitRowContext& c)
{
    using Wide = std::conditional_t<FractionBits == 16, uint64_t, uint32_t>;
    const uint32_t fy = c.yFraction >> (16 - FractionBits);
    uint32_t x = c.x;
    uint8_t* d = c.destination;
    for (uint64_t i = 0; i < c.count; ++i, d += 2, x += c.xStep)
    {
        const uint32_t fx = FractionOf(x, FractionBits);
        const Taps t = TapsAt(c, x, 2);
        const uint32_t p00 = Load16(t.p00), p01 = Load16(t.p01), p10 = Load16(t.p10), p11 = Load16(t.p11);
        uint32_t out = 0;
        for (const Field& f : Fields)
        {
            const uint32_t m = (1u << f.bits) - 1;
            const uint32_t v =
                Lerp2D<FractionBits, Wide>((p00 >> f.shift) & m, (p01 >> f.shift) & m, (p10 >> f.shift) & m, (p11 >> f.shift) & m, fx, fy);
            out |= v << f.shift;
        }
        Store16(d, out);
    }
}

constexpr Field kRGB565Fields[] = {{5, 11}, {6, 5}, {5, 0}};
constexpr Field k4444Fields[] = {{4, 12}, {4, 8}, {4, 4}, {4, 0}};
constexpr Field kR16Fields[] = {{16, 0}};

BlitRowFunction BilinearScalerFor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatARGB32: case kTexFormatABGR32: case kTexFormatBGRA32: case kTexFormatRGBA32: return &BilinearBytesRow<4, 8>;
        case kTexFormatRGB24: case kTexFormatBGR24: return &BilinearBytesRow<3, 8>;
        case kTexFormatAlpha8: case kTexFormatR8: return &BilinearBytesRow<1, 8>;
        case kTexFormatRG16: return &BilinearBytesRow<2, 16>;
        case kTexFormatRGB565: return &BilinearPacked16Row<5, 3, kRGB565Fields>;
        case kTexFormatARGB4444: case kTexFormatRGBA4444: return &BilinearPacked16Row<4, 4, k4444Fields>;
        case kTexFormatR16: return &BilinearPacked16Row<16, 1, kR16Fields>;
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Float bilinear scalers

inline float Lerp2DFloat(float c00, float c01, float c10, float c11, float fx, float fy)
{
    return (1.0f - fy) * ((1.0f - fx) * c00 + fx * c01) + fy * ((1.0f - fx) * c10 + fx * c11);
}

template<uint32_t Components, bool Half>
void FloatBilinearRow(const BlitRowContext& c)
{
    constexpr uint32_t kComponentBytes = Half ? 2 : 4;
    constexpr uint32_t kBytes = Components * kComponentBytes;
    const float fy = float(c.yFraction) * (1.0f / 65536.0f);
    uint32_t x = c.x;
    uint8_t* d = c.destination;
    for (uint64_t i = 0; i < c.count; ++i, d += kBytes, x += c.xStep)
    {
        const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
        const Taps t = TapsAt(c, x, kBytes);
        const uint8_t* p[4] = {t.p00, t.p01, t.p10, t.p11};
        for (uint32_t k = 0; k < Components; ++k)
        {
            float v[4];
            for (int n = 0; n < 4; ++n)
                v[n] = Half ? HalfToFloat(Load16(p[n] + 2 * k)) : LoadFloat(p[n] + 4 * k);
            const float result = Lerp2DFloat(v[0], v[1], v[2], v[3], fx, fy);
            if constexpr (Half)
                Store16(d + 2 * k, FloatToHalf(result));
            else
                StoreFloat(d + 4 * k, result);
        }
    }
}

void RGB9E5BilinearRow(const BlitRowContext& c)
{
    const float fy = float(c.yFraction) * (1.0f / 65536.0f);
    uint32_t x = c.x;
    uint8_t* d = c.destination;
    for (uint64_t i = 0; i < c.count; ++i, d += 4, x += c.xStep)
    {
        const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
        const Taps t = TapsAt(c, x, 4);
        const ColorRGBAf c00 = DecodeRGB9E5(Load32(t.p00)), c01 = DecodeRGB9E5(Load32(t.p01));
        const ColorRGBAf c10 = DecodeRGB9E5(Load32(t.p10)), c11 = DecodeRGB9E5(Load32(t.p11));
        Store32(d, EncodeRGB9E5(Lerp2DFloat(c00.r, c01.r, c10.r, c11.r, fx, fy), Lerp2DFloat(c00.g, c01.g, c10.g, c11.g, fx, fy),
                       Lerp2DFloat(c00.b, c01.b, c10.b, c11.b, fx, fy)));
    }
}

BlitRowFunction FloatBilinearScalerFor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: return &FloatBilinearRow<1, false>;
        case kTexFormatRGFloat: return &FloatBilinearRow<2, false>;
        case kTexFormatRGBFloat: return &FloatBilinearRow<3, false>;
        case kTexFormatRGBAFloat: case kTexFormatARGBFloat: return &FloatBilinearRow<4, false>;
        case kTexFormatRHalf: return &FloatBilinearRow<1, true>;
        case kTexFormatRGHalf: return &FloatBilinearRow<2, true>;
        case kTexFormatRGBAHalf: return &FloatBilinearRow<4, true>;
        case kTexFormatRGB9E5Float: return &RGB9E5BilinearRow;
        default: return nullptr;
    }
}

bool ScaledSizesFit(const ImageReference& source, const ImageReference& destination)
{
    if (std::max({source.GetWidth(), source.GetHeight(), destination.GetWidth(), destination.GetHeight()}) <= kMaxScaledSide)
        return true;
    ErrorStringMsg("Cannot scale an image of %dx%d to %dx%d: scaled blits take sides up to %d pixels", source.GetWidth(), source.GetHeight(),
        destination.GetWidth(), destination.GetHeight(), kMaxScaledSide);
    return false;
}

// Converted source rows of one blit: one or two slots of the working format, reused while their
// row is still wanted.
class ConvertedRows
{
public:
    ConvertedRows(const ImageReference& source, const PixelConversion& conversion, uint8_t* first, uint8_t* second)
        : m_Source(source), m_Conversion(conversion)
    {
        m_Slots[0] = {first, -1};
        m_Slots[1] = {second, -1};
    }

    // The row in the working format; keep names a row that must stay converted.
    const uint8_t* Get(int32_t row, int32_t keep)
    {
        for (Slot& slot : m_Slots)
            if (slot.row == row && slot.data != nullptr)
                return slot.data;
        Slot& slot = (m_Slots[0].row != keep || m_Slots[1].data == nullptr) ? m_Slots[0] : m_Slots[1];
        RunPixelConversion(m_Conversion, slot.data, m_Source.GetRowPtr(row), uint64_t(m_Source.GetWidth()), m_Buffer);
        s_SourceRowConversions.fetch_add(1, std::memory_order_relaxed);
        slot.row = row;
        return slot.data;
    }

private:
    struct Slot
    {
        uint8_t* data;
        int32_t row;
    };
    const ImageReference& m_Source;
    const PixelConversion& m_Conversion;
    PixelConversionBuffer m_Buffer;
    Slot m_Slots[2];
};

void LogMissingConversion(TextureFormat source, TextureFormat destination)
{
    ErrorStringMsg("Remapping between formats %d -> %d is not supported", int(source), int(destination));
}
} // namespace blitscale
} // namespace

TextureFormat GetScaledBlitWorkingFormat(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode)
{
    using namespace blitscale;
    TextureFormat working = 0;
    if (source.GetFormat() == destination.GetFormat())
        working = source.GetFormat();
    else if (mode == kImageBlitPoint)
        working = destination.GetWidth() < source.GetWidth() ? source.GetFormat() : destination.GetFormat();
    else
    {
        static const TextureFormat kOrder[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatRGB24, kTexFormatBGR24,
            kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8, kTexFormatRG16};
        for (TextureFormat candidate : kOrder)
            if (candidate == source.GetFormat() || candidate == destination.GetFormat())
            {
                working = candidate;
                break;
            }
    }
    const BlitRowFunction scaler =
        mode == kImageBlitPoint ? PointScalerFor(GetBlitFormatDescriptor(working).bytesPerPixel) : BilinearScalerFor(working);
    return scaler != nullptr ? working : kTexFormatARGB32;
}

void BlitImageScaled(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode)
{
    using namespace blitscale;
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr || (mode != kImageBlitPoint && mode != kImageBlitBilinear))
        return;
    if (!ScaledSizesFit(source, destination))
        return;
    const TextureFormat working = GetScaledBlitWorkingFormat(source, destination, mode);
    const bool convertSource = working != source.GetFormat();
    const bool convertDestination = working != destination.GetFormat();
    PixelConversion toWorking, fromWorking;
    if (convertSource && !(toWorking = FindPixelConversion(source.GetFormat(), working)).IsValid())
        return LogMissingConversion(source.GetFormat(), working);
    if (convertDestination && !(fromWorking = FindPixelConversion(working, destination.GetFormat())).IsValid())
        return LogMissingConversion(working, destination.GetFormat());

    const uint32_t bytes = GetBlitFormatDescriptor(working).bytesPerPixel;
    const BlitRowFunction scaler = mode == kImageBlitPoint ? PointScalerFor(bytes) : BilinearScalerFor(working);
    if (scaler == nullptr)
        return;
    const AxisSteps xs = mode == kImageBlitPoint ? PointSteps(source.GetWidth(), destination.GetWidth()) : BilinearSteps(source.GetWidth(), destination.GetWidth());
    const AxisSteps ys =
        mode == kImageBlitPoint ? PointSteps(source.GetHeight(), destination.GetHeight()) : BilinearSteps(source.GetHeight(), destination.GetHeight());

    // One block for the converted rows: one (point) or two (bilinear) source rows, one
    // destination row, each of the wider width plus one pixel.
    const size_t rowBytes = size_t(std::max(source.GetWidth(), destination.GetWidth()) + 1) * bytes;
    const size_t sourceRows = convertSource ? (mode == kImageBlitPoint ? 1 : 2) : 0;
    const size_t blockRows = sourceRows + (convertDestination ? 1 : 0);
    uint8_t* block = blockRows != 0 ? static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, rowBytes * blockRows)) : nullptr;
    ConvertedRows converted(source, toWorking, block, sourceRows == 2 ? block + rowBytes : nullptr);
    uint8_t* destinationRow = convertDestination ? block + sourceRows * rowBytes : nullptr;
    PixelConversionBuffer destinationBuffer;

    BlitRowContext context{};
    context.count = uint64_t(destination.GetWidth());
    context.x = xs.start;
    context.xStep = xs.step;
    context.sourceWidth = uint32_t(source.GetWidth());
    context.sourceBytesPerPixel = context.destinationBytesPerPixel = uint8_t(bytes);
    const int32_t lastRow = source.GetHeight() - 1;
    for (int32_t i = 0; i < destination.GetHeight(); ++i)
    {
        const uint32_t y = ys.start + uint32_t(i) * ys.step;
        const int32_t row0 = int32_t(y >> 16);
        const int32_t row1 = row0 < lastRow ? row0 + 1 : row0;
        if (convertSource)
        {
            context.source = converted.Get(row0, row1);
            context.source2 = mode == kImageBlitPoint ? context.source : converted.Get(row1, row0);
        }
        else
        {
            context.source = source.GetRowPtr(row0);
            context.source2 = source.GetRowPtr(row1);
        }
        context.yFraction = y & 0xFFFF;
        context.destination = convertDestination ? destinationRow : destination.GetRowPtr(i);
        scaler(context);
        if (convertDestination)
            RunPixelConversion(fromWorking, destination.GetRowPtr(i), destinationRow, context.count, destinationBuffer);
    }
    if (block != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, block);
}

void BlitImageFloatBilinear(const ImageReference& source, const ImageReference& destination)
{
    using namespace blitscale;
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    if (source.GetFormat() != destination.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const BlitRowFunction scaler = FloatBilinearScalerFor(source.GetFormat());
    if (scaler == nullptr || !ScaledSizesFit(source, destination))
        return;
    const AxisSteps xs = BilinearSteps(source.GetWidth(), destination.GetWidth());
    const AxisSteps ys = BilinearSteps(source.GetHeight(), destination.GetHeight());
    BlitRowContext context{};
    context.count = uint64_t(destination.GetWidth());
    context.x = xs.start;
    context.xStep = xs.step;
    context.sourceWidth = uint32_t(source.GetWidth());
    const int32_t lastRow = source.GetHeight() - 1;
    for (int32_t i = 0; i < destination.GetHeight(); ++i)
    {
        const uint32_t y = ys.start + uint32_t(i) * ys.step;
        const int32_t row0 = int32_t(y >> 16);
        context.source = source.GetRowPtr(row0);
        context.source2 = source.GetRowPtr(std::min(row0 + 1, lastRow));
        context.yFraction = y & 0xFFFF;
        context.destination = destination.GetRowPtr(i);
        scaler(context);
    }
}

void BlitImageOffset(const ImageReference& source, const ImageReference& destination, int32_t x, int32_t y)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t width = std::max<int64_t>(0, std::min<int64_t>(int64_t(x) + source.GetWidth(), destination.GetWidth()) - left);
    const int64_t height = std::max<int64_t>(0, std::min<int64_t>(int64_t(y) + source.GetHeight(), destination.GetHeight()) - top);
    if (width == 0 || height == 0)
        return;
    const int32_t sourceBytes = GetBytesPerPixel(source.GetFormat());
    const int32_t destinationBytes = GetBytesPerPixel(destination.GetFormat());
    const ImageReference from(int32_t(width), int32_t(height), source.GetRowBytes(), source.GetFormat(),
        source.GetRowPtr(int32_t(top - y)) + (left - x) * sourceBytes);
    const ImageReference to(int32_t(width), int32_t(height), destination.GetRowBytes(), destination.GetFormat(),
        destination.GetRowPtr(int32_t(top)) + left * destinationBytes);
    BlitImageCore(from, to, kImageBlitCopy);
}

uint64_t GetScaledBlitSourceRowConversions()
{
    using namespace blitscale;
    return s_SourceRowConversions.load(std::memory_order_relaxed);
}
