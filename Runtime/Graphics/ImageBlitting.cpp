#include "Runtime/Graphics/ImageBlitting.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImageConversionKernels.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
namespace blitcore
{
// ---------------------------------------------------------------------------------------------
// Descriptors

constexpr uint32_t ChannelMask(uint32_t kind, uint32_t bits, uint32_t shift)
{
    if (bits == 0)
        return 0;
    if (kind == kBlitKindFloat || kind == kBlitKindHalf)
        return 1u << shift;
    return uint32_t(((uint64_t(1) << bits) - 1) << shift);
}

constexpr BlitFormatDescriptor Describe(uint32_t kind, uint32_t bytes, uint32_t alphaBits, uint32_t alphaShift, uint32_t redBits, uint32_t redShift,
    uint32_t greenBits, uint32_t greenShift, uint32_t blueBits, uint32_t blueShift)
{
    BlitFormatDescriptor d{};
    d.kind = kind;
    d.bytesPerPixel = bytes;
    d.alphaBits = alphaBits;
    d.redBits = redBits;
    d.greenBits = greenBits;
    d.blueBits = blueBits;
    d.alphaShift = alphaShift;
    d.redShift = redShift;
    d.greenShift = greenShift;
    d.blueShift = blueShift;
    d.alphaMask = ChannelMask(kind, alphaBits, alphaShift);
    d.redMask = ChannelMask(kind, redBits, redShift);
    d.greenMask = ChannelMask(kind, greenBits, greenShift);
    d.blueMask = ChannelMask(kind, blueBits, blueShift);
    return d;
}

constexpr uint32_t I = kBlitKindInteger, F = kBlitKindFloat, H = kBlitKindHalf, S = kBlitKindSpecial;

// Channel pairs are (bits, shift) for alpha, red, green, blue; the float and half kinds mark a
// present channel with 1 bit at its component index.
constexpr BlitFormatDescriptor kAlpha8 = Describe(I, 1, 8, 0, 0, 0, 0, 0, 0, 0);
constexpr BlitFormatDescriptor kDescriptors[] = {
    Describe(I, 2, 4, 12, 4, 8, 4, 4, 4, 0),    // ARGB4444
    Describe(I, 3, 0, 0, 8, 0, 8, 8, 8, 16),    // RGB24
    Describe(I, 4, 8, 24, 8, 0, 8, 8, 8, 16),   // RGBA32
    Describe(I, 4, 8, 0, 8, 8, 8, 16, 8, 24),   // ARGB32
    Describe(F, 16, 1, 0, 1, 1, 1, 2, 1, 3),    // ARGBFloat
    Describe(I, 2, 0, 0, 5, 11, 6, 5, 5, 0),    // RGB565
    Describe(I, 3, 0, 0, 8, 16, 8, 8, 8, 0),    // BGR24
    Describe(I, 2, 0, 0, 16, 0, 0, 0, 0, 0),    // R16
    Describe(I, 2, 4, 0, 4, 12, 4, 8, 4, 4),    // RGBA4444
    Describe(I, 4, 8, 24, 8, 16, 8, 8, 8, 0),   // BGRA32
    Describe(H, 2, 0, 0, 1, 0, 0, 0, 0, 0),     // RHalf
    Describe(H, 4, 0, 0, 1, 0, 1, 1, 0, 0),     // RGHalf
    Describe(H, 8, 1, 3, 1, 0, 1, 1, 1, 2),     // RGBAHalf
    Describe(F, 4, 0, 0, 1, 0, 0, 0, 0, 0),     // RFloat
    Describe(F, 8, 0, 0, 1, 0, 1, 1, 0, 0),     // RGFloat
    Describe(F, 16, 1, 3, 1, 0, 1, 1, 1, 2),    // RGBAFloat
    Describe(S, 2, 0, 0, 0, 0, 0, 0, 0, 0),     // YUY2
    Describe(S, 4, 0, 0, 9, 0, 9, 9, 9, 18),    // RGB9E5Float
    Describe(F, 12, 0, 0, 1, 0, 1, 1, 1, 2),    // RGBFloat
    Describe(I, 2, 0, 0, 8, 0, 8, 8, 0, 0),     // RG16
    Describe(I, 1, 0, 0, 8, 0, 0, 0, 0, 0),     // R8
    Describe(I, 4, 8, 0, 8, 24, 8, 16, 8, 8),   // ABGR32
    Describe(I, 2, 1, 15, 5, 10, 5, 5, 5, 0),   // ARGB1555
};

const BlitFormatDescriptor* DescriptorOf(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatARGB4444: return &kDescriptors[0];
        case kTexFormatRGB24: return &kDescriptors[1];
        case kTexFormatRGBA32: return &kDescriptors[2];
        case kTexFormatARGB32: return &kDescriptors[3];
        case kTexFormatARGBFloat: return &kDescriptors[4];
        case kTexFormatRGB565: return &kDescriptors[5];
        case kTexFormatBGR24: return &kDescriptors[6];
        case kTexFormatR16: return &kDescriptors[7];
        case kTexFormatRGBA4444: return &kDescriptors[8];
        case kTexFormatBGRA32: return &kDescriptors[9];
        case kTexFormatRHalf: return &kDescriptors[10];
        case kTexFormatRGHalf: return &kDescriptors[11];
        case kTexFormatRGBAHalf: return &kDescriptors[12];
        case kTexFormatRFloat: return &kDescriptors[13];
        case kTexFormatRGFloat: return &kDescriptors[14];
        case kTexFormatRGBAFloat: return &kDescriptors[15];
        case kTexFormatYUY2: return &kDescriptors[16];
        case kTexFormatRGB9E5Float: return &kDescriptors[17];
        case kTexFormatRGBFloat: return &kDescriptors[18];
        case kTexFormatRG16: return &kDescriptors[19];
        case kTexFormatR8: return &kDescriptors[20];
        case kTexFormatABGR32: return &kDescriptors[21];
        case kTexFormatARGB1555: return &kDescriptors[22];
        default: return &kAlpha8;
    }
}

// ---------------------------------------------------------------------------------------------
// The kernel table: built once, read without locks afterwards

ConversionKernel s_Kernels[kBlitFormatIndexCount][kBlitFormatIndexCount];
std::once_flag s_KernelsBuilt;

void BuildKernelTable() { FillConversionKernelTable(s_Kernels); }

const ConversionKernel* KernelAt(int32_t source, int32_t destination)
{
    std::call_once(s_KernelsBuilt, BuildKernelTable);
    if (source < 0 || destination < 0)
        return nullptr;
    const ConversionKernel& kernel = s_Kernels[source][destination];
    return kernel.scalar != nullptr ? &kernel : nullptr;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

uint8_t BytesOf(TextureFormat format) { return uint8_t(GetBlitFormatDescriptor(format).bytesPerPixel); }

void CopyRows(const ImageReference& source, const ImageReference& destination)
{
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) * size_t(GetBytesPerPixel(source.GetFormat()));
    for (int32_t y = 0; y < rows; ++y)
        memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

void BlitImageFloatPath(const ImageReference& source, const ImageReference& destination, bool scale)
{
    const bool sourceFloat = IsFloatOrHalfTextureFormat(source.GetFormat());
    const bool destinationFloat = IsFloatOrHalfTextureFormat(destination.GetFormat());
    if (!scale)
        RemapImageFormat(source, destination);
    else if (sourceFloat && destinationFloat)
        BlitImageFloatBilinear(source, destination);
    else if (sourceFloat)
    {
        Image scaled(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        BlitImageFloatBilinear(source, scaled);
        RemapImageFormat(scaled, destination);
    }
    else
    {
        Image converted(source.GetWidth(), source.GetHeight(), destination.GetFormat());
        RemapImageFormat(source, converted);
        BlitImageFloatBilinear(converted, destination);
    }
}

// Integer pixels of 1 to 4 bytes as little-endian words.
uint32_t LoadPixel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v;
}

// The colour byte at a channel's width: its top bits, or the byte in the top 8 bits of a wider
// channel.
uint32_t PlaceChannel(uint32_t byte, uint32_t bits, uint32_t shift)
{
    if (bits == 0)
        return 0;
    const uint32_t value = bits <= 8 ? byte >> (8 - bits) : byte << (bits - 8);
    return value << shift;
}
} // namespace blitcore
} // namespace

const BlitFormatDescriptor& GetBlitFormatDescriptor(TextureFormat format)
{
    using namespace blitcore;
    return *DescriptorOf(format);
}

int32_t GetBlitFormatIndex(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatARGB32: return 0;
        case kTexFormatAlpha8: return 1;
        case kTexFormatRGB565: return 2;
        case kTexFormatRGB24: return 3;
        case kTexFormatARGB1555: return 4;
        case kTexFormatARGB4444: return 5;
        case kTexFormatBGR24: return 6;
        case kTexFormatABGR32: return 7;
        case kTexFormatRGBA4444: return 8;
        case kTexFormatBGRA32: return 9;
        case kTexFormatRGBA32: return 10;
        case kTexFormatR8: return 11;
        case kTexFormatRG16: return 12;
        case kTexFormatR16: return 13;
        case kTexFormatRFloat: return 14;
        case kTexFormatRGFloat: return 15;
        case kTexFormatRGBFloat: return 16;
        case kTexFormatRGBAFloat: return 17;
        case kTexFormatARGBFloat: return 18;
        case kTexFormatRHalf: return 19;
        case kTexFormatRGHalf: return 20;
        case kTexFormatRGBAHalf: return 21;
        case kTexFormatRGB9E5Float: return 22;
        default: return -1;
    }
}

const ConversionKernel* GetConversionKernel(TextureFormat source, TextureFormat destination)
{
    using namespace blitcore;
    return KernelAt(GetBlitFormatIndex(source), GetBlitFormatIndex(destination));
}

PixelConversion FindPixelConversion(TextureFormat source, TextureFormat destination)
{
    using namespace blitcore;
    PixelConversion conversion;
    conversion.sourceBytesPerPixel = BytesOf(source);
    conversion.destinationBytesPerPixel = BytesOf(destination);
    if (const ConversionKernel* direct = GetConversionKernel(source, destination))
    {
        conversion.first = direct;
        return conversion;
    }
    const TextureFormat middle = IsFloatOrHalfTextureFormat(source) && IsFloatOrHalfTextureFormat(destination) ? kTexFormatRGBAFloat : kTexFormatARGB32;
    const ConversionKernel* first = GetConversionKernel(source, middle);
    const ConversionKernel* second = GetConversionKernel(middle, destination);
    if (first == nullptr || second == nullptr)
        return conversion;
    conversion.first = first;
    conversion.second = second;
    conversion.intermediate = middle;
    conversion.intermediateBytesPerPixel = BytesOf(middle);
    return conversion;
}

void RunConversionKernel(const ConversionKernel& kernel, const BlitRowContext& context)
{
    using namespace blitcore;
    const uint64_t count = context.count;
    const uint32_t granularity = kernel.flags & 0xFF;
    const uint32_t readAhead = kernel.flags >> 8;
    if (kernel.vector != nullptr && granularity != 0)
    {
        // Leave as many pixels to the scalar kernel as the read-ahead spans on either side, so no
        // vector access leaves the row.
        const uint64_t reserve =
            readAhead == 0 ? 0 : std::max(CeilDiv(readAhead, context.sourceBytesPerPixel), CeilDiv(readAhead, context.destinationBytesPerPixel));
        const uint64_t usable = count > reserve ? count - reserve : 0;
        if (usable / granularity > 1)
        {
            const uint64_t vectorCount = granularity * (usable / granularity);
            Assert(vectorCount * context.sourceBytesPerPixel + readAhead <= count * context.sourceBytesPerPixel);
            Assert(vectorCount * context.destinationBytesPerPixel + readAhead <= count * context.destinationBytesPerPixel);
            BlitRowContext part = context;
            part.count = vectorCount;
            kernel.vector(part);
            if (vectorCount == count)
                return;
            part.source = context.source + vectorCount * context.sourceBytesPerPixel;
            part.destination = context.destination + vectorCount * context.destinationBytesPerPixel;
            part.count = count - vectorCount;
            kernel.scalar(part);
            return;
        }
    }
    kernel.scalar(context);
}

PixelConversionBuffer::~PixelConversionBuffer()
{
    if (m_Data != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Data);
}

uint8_t* PixelConversionBuffer::Reserve(uint64_t count, uint32_t bytesPerPixel)
{
    const uint64_t bytes = (count + 1) * bytesPerPixel;
    if (bytes > m_Capacity)
    {
        if (m_Data != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Data);
        m_Data = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size_t(bytes)));
        m_Capacity = bytes;
        memset(m_Data + count * bytesPerPixel, 0, bytesPerPixel);
    }
    return m_Data;
}

void RunPixelConversion(const PixelConversion& conversion, uint8_t* destination, const uint8_t* source, uint64_t count, PixelConversionBuffer& buffer)
{
    BlitRowContext context{};
    context.count = count;
    context.source = source;
    context.sourceBytesPerPixel = conversion.sourceBytesPerPixel;
    if (conversion.second == nullptr)
    {
        context.destination = destination;
        context.destinationBytesPerPixel = conversion.destinationBytesPerPixel;
        RunConversionKernel(*conversion.first, context);
        return;
    }
    uint8_t* row = buffer.Reserve(count, conversion.intermediateBytesPerPixel);
    context.destination = row;
    context.destinationBytesPerPixel = conversion.intermediateBytesPerPixel;
    RunConversionKernel(*conversion.first, context);
    context.source = row;
    context.sourceBytesPerPixel = conversion.intermediateBytesPerPixel;
    context.destination = destination;
    context.destinationBytesPerPixel = conversion.destinationBytesPerPixel;
    RunConversionKernel(*conversion.second, context);
}

void BlitImageCore(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode)
{
    using namespace blitcore;
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    const bool sizesDiffer = source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight();
    const bool scale = sizesDiffer && (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    if (scale || source.GetFormat() != destination.GetFormat())
    {
        if (IsFloatOrHalfTextureFormat(source.GetFormat()) || IsFloatOrHalfTextureFormat(destination.GetFormat()))
            BlitImageFloatPath(source, destination, scale);
        else if (scale)
            BlitImageScaled(source, destination, mode);
        else
            RemapImageFormat(source, destination);
        return;
    }
    CopyRows(source, destination);
}

void RemapImageFormat(const ImageReference& source, const ImageReference& destination)
{
    using namespace blitcore;
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    if (source.GetFormat() == destination.GetFormat())
    {
        CopyRows(source, destination);
        return;
    }
    const PixelConversion conversion = FindPixelConversion(source.GetFormat(), destination.GetFormat());
    if (!conversion.IsValid())
    {
        ErrorStringMsg("Remapping between formats %d -> %d is not supported", int(source.GetFormat()), int(destination.GetFormat()));
        return;
    }
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const uint64_t count = uint64_t(std::min(source.GetWidth(), destination.GetWidth()));
    PixelConversionBuffer buffer;
    for (int32_t y = 0; y < rows; ++y)
        RunPixelConversion(conversion, destination.GetRowPtr(y), source.GetRowPtr(y), count, buffer);
}

void ClearImageWithColor(const ImageReference& image, ColorRGBA32 color, uint32_t channelMask)
{
    using namespace blitcore;
    if (image.GetImageData() == nullptr)
        return;
    if (IsFloatOrHalfTextureFormat(image.GetFormat()))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const BlitFormatDescriptor& d = GetBlitFormatDescriptor(image.GetFormat());
    const uint32_t value = PlaceChannel(color.a, d.alphaBits, d.alphaShift) | PlaceChannel(color.r, d.redBits, d.redShift) |
                           PlaceChannel(color.g, d.greenBits, d.greenShift) | PlaceChannel(color.b, d.blueBits, d.blueShift);
    const uint32_t mask = ((channelMask & 1) != 0 ? d.redMask | d.greenMask | d.blueMask : 0) | ((channelMask & 2) != 0 ? d.alphaMask : 0);
    if (mask == 0)
        return;
    const uint32_t bytes = d.bytesPerPixel;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, p += bytes)
        {
            const uint32_t pixel = (LoadPixel(p, bytes) & ~mask) | (value & mask);
            memcpy(p, &pixel, bytes);
        }
    }
}
