// Decoders of encoded pictures held in memory: a header read (width and height) from a
// caller-supplied read function, then every row into a caller's buffer in one of a few 8-bit
// layouts, optionally flipped (engine images run bottom-up, the files top-down). Library errors
// jump back into the decoder, which sets its error flag and forgets its size; nothing escapes.
#pragma once
#include <csetjmp>
#include <cstdint>
#include "Runtime/GfxDevice/GraphicsFormat.h"

// Copies up to count bytes to the destination; the bytes copied (0 at the end).
typedef uint64_t (*ImageReadFunction)(void* context, void* destination, uint64_t count);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    // Stores the read function and reads the header.
    virtual void Open(void* readContext, ImageReadFunction readFunction);
    virtual void ReadHeader() = 0;
    // Height rows of rowBytes each; picture row i (top 0) to buffer row i, or height - 1 - i
    // with the flip. Nothing once the error flag is set.
    virtual void Decode(uint8_t* destination, uint32_t rowBytes, bool flipVertically, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint64_t Read(void* destination, uint64_t count) { return m_ReadFunction != nullptr ? m_ReadFunction(m_ReadContext, destination, count) : 0; }

protected:
    void SetError()
    {
        m_Error = true;
        m_Width = 0;
        m_Height = 0;
    }

    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_ReadContext = nullptr;
    ImageReadFunction m_ReadFunction = nullptr;
};

// The largest side a decoder accepts from a header; larger pictures fail before any allocation.
constexpr uint32_t kMaxDecodedImageSide = 16384;

class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void ReadHeader() override;
    // RGBA32, ARGB32 and BGRA32.
    void Decode(uint8_t* destination, uint32_t rowBytes, bool flipVertically, TextureFormat format) override;
    // Chunks with bad checksums fail the decode instead of being used quietly.
    void SetStrictChecksums(bool strict) { m_StrictChecksums = strict; }

private:
    void Release();

    void* m_Png = nullptr;  // png_structp
    void* m_Info = nullptr; // png_infop
    bool m_StrictChecksums = false;
    uint8_t** m_Rows = nullptr; // while decoding: freed on a jump back as well
};

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    void ReadHeader() override;
    // RGB24, RGBA32, ARGB32, BGR24 and BGRA32 (alpha 255).
    void Decode(uint8_t* destination, uint32_t rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void ReleaseJpeg();

    struct Decompress;
    Decompress* m_Jpeg = nullptr;
};

// Bytes in memory as a read source.
struct MemoryReadSource
{
    const uint8_t* data;
    uint64_t remaining;
};
uint64_t ReadFromMemory(void* source, void* destination, uint64_t count);
