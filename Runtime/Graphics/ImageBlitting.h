// The blitter behind BlitImage: one descriptor of the pixel layout of every uncompressed image
// format, a table of row kernels between the 23 formats that convert, conversions without a
// kernel of their own done in two steps, the scaled blits in 16.16 fixed point (integer for the
// integer formats, float for the float-like ones) and the offset blit.
#pragma once
#include <cstdint>
#include "Runtime/Graphics/Image.h"

// What a descriptor's channels hold.
enum BlitFormatKind : uint32_t
{
    kBlitKindSpecial = 0, // YUY2, RGB9E5
    kBlitKindInteger = 1, // normalised integer channels at their bits and shifts
    kBlitKindFloat = 2,   // 32-bit float components
    kBlitKindHalf = 4,    // 16-bit half components
};

// One format's pixel layout in seven 32-bit words. Channel widths, shifts and masks are those of
// the little-endian pixel word; for the float and half kinds a width of 1 marks a present
// channel, the shift is its component index and the mask 1 shifted by that index.
struct BlitFormatDescriptor
{
    // word 0
    uint32_t kind : 3;
    uint32_t bytesPerPixel : 5;
    uint32_t reserved0 : 5;
    uint32_t alphaBits : 5;
    uint32_t redBits : 5;
    uint32_t greenBits : 5;
    uint32_t unused0 : 4;
    // word 1
    uint32_t blueBits : 5;
    uint32_t reserved1 : 5;
    uint32_t alphaShift : 5;
    uint32_t redShift : 5;
    uint32_t greenShift : 5;
    uint32_t blueShift : 5;
    uint32_t unused1 : 2;
    // word 2
    uint32_t reserved2;
    // words 3 to 6
    uint32_t alphaMask;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};
static_assert(sizeof(BlitFormatDescriptor) == 28, "seven words");

// Any format without a layout of its own answers Alpha8's.
const BlitFormatDescriptor& GetBlitFormatDescriptor(TextureFormat format);

// The argument of every row kernel and scaler.
struct BlitRowContext
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* source2;  // the next source row (bilinear scalers)
    uint8_t destinationBytesPerPixel;
    uint8_t sourceBytesPerPixel;
    uint64_t count;          // pixels to write
    uint32_t x;              // source position of the first pixel, 16.16
    uint32_t xStep;          // 16.16
    uint32_t yFraction;      // low 16 bits of the source row position
    uint32_t sourceWidth;    // the right neighbour of the last column is that column (scalers)
};
typedef void (*BlitRowFunction)(const BlitRowContext& context);

// A scalar row kernel and an optional vector kernel with the same results; flags: low byte the
// vector kernel's granularity in pixels, high byte its read-ahead in bytes.
struct ConversionKernel
{
    BlitRowFunction scalar;
    BlitRowFunction vector;
    uint16_t flags;
};

// A direct kernel, or two kernels through an intermediate row of ARGB32 (RGBAFloat when both
// formats are float-like).
struct PixelConversion
{
    const ConversionKernel* first = nullptr;
    const ConversionKernel* second = nullptr;
    TextureFormat intermediate = 0;
    uint8_t intermediateBytesPerPixel = 0;
    uint8_t sourceBytesPerPixel = 0;
    uint8_t destinationBytesPerPixel = 0;

    bool IsValid() const { return first != nullptr; }
};

// The intermediate row of two-step conversions, kept for one blit and grown as rows need.
class PixelConversionBuffer
{
public:
    PixelConversionBuffer() = default;
    ~PixelConversionBuffer();
    PixelConversionBuffer(const PixelConversionBuffer&) = delete;
    PixelConversionBuffer& operator=(const PixelConversionBuffer&) = delete;
    // Room for count + 1 pixels, the last one zeroed.
    uint8_t* Reserve(uint64_t count, uint32_t bytesPerPixel);

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Capacity = 0;
};

// Index of a format among the 23 that convert; -1 for the rest.
int32_t GetBlitFormatIndex(TextureFormat format);
// The direct kernel of a pair; null when the table holds none.
const ConversionKernel* GetConversionKernel(TextureFormat source, TextureFormat destination);
// A direct kernel, or the two-step conversion when both its kernels exist; invalid otherwise.
PixelConversion FindPixelConversion(TextureFormat source, TextureFormat destination);
// One kernel over a row: the vector kernel over whole groups that keep their read-ahead inside
// the row, the scalar kernel over the rest.
void RunConversionKernel(const ConversionKernel& kernel, const BlitRowContext& context);
// One row of count pixels from source to destination.
void RunPixelConversion(const PixelConversion& conversion, uint8_t* destination, const uint8_t* source, uint64_t count, PixelConversionBuffer& buffer);

// The blitter entry (source first): a row copy between equal formats, a conversion of the
// overlapping top-left region, a scaled blit (modes 1 and 2 between different sizes), or the
// float path when either format is float-like (half, float or RGB9E5:
// IsFloatOrHalfTextureFormat).
void BlitImageCore(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode);
// Converts the overlapping top-left region without scaling; "Remapping between formats %d -> %d
// is not supported" when no conversion exists.
void RemapImageFormat(const ImageReference& source, const ImageReference& destination);

// Point (mode 1) or bilinear (mode 2) scaling between formats that are not float-like, in the
// working format below with the rows converted on either side.
void BlitImageScaled(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode);
// The format BlitImageScaled scales in: the common format; in point mode the source format when
// the destination is narrower, else the destination format; in bilinear mode the first of
// ARGB32, ABGR32, BGRA32, RGBA32, RGB24, BGR24, RGB565, ARGB4444, RGBA4444, Alpha8 and RG16 on
// either side. ARGB32 where that format has no scaler.
TextureFormat GetScaledBlitWorkingFormat(const ImageReference& source, const ImageReference& destination, ImageBlitMode mode);
// Bilinear scaling in floating point between two images of the same float-like format.
void BlitImageFloatBilinear(const ImageReference& source, const ImageReference& destination);
// Copies source into destination with its top-left pixel at (x, y), unscaled.
void BlitImageOffset(const ImageReference& source, const ImageReference& destination, int32_t x, int32_t y);

// Source rows the scaled blits have converted into their working format, since the process
// started (a source row is converted at most once per blit).
uint64_t GetScaledBlitSourceRowConversions();
