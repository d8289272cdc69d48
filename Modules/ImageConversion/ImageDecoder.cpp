#include "Modules/ImageConversion/ImageDecoder.h"
#include <png.h>
#include <cstdio>
#include <cstring>
#include "Modules/ImageConversion/JpegErrors.h"
#include "Runtime/Allocator/MemoryMacros.h"

void ImageDecoder::Open(void* readContext, ImageReadFunction readFunction)
{
    m_ReadContext = readContext;
    m_ReadFunction = readFunction;
    ReadHeader();
}

uint64_t ReadFromMemory(void* source, void* destination, uint64_t count)
{
    MemoryReadSource& memory = *static_cast<MemoryReadSource*>(source);
    const uint64_t copied = count < memory.remaining ? count : memory.remaining;
    if (copied != 0)
        memcpy(destination, memory.data, size_t(copied));
    memory.data += copied;
    memory.remaining -= copied;
    return copied;
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace
{
// A chunk asks for at most this much memory (text, profiles): hostile files stop before it.
constexpr png_alloc_size_t kPngChunkMemoryLimit = 8u * 1024u * 1024u;

void PngReadCallback(png_structp png, png_bytep destination, png_size_t count)
{
    ImageDecoder& decoder = *static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder.Read(destination, count) < count)
        png_error(png, "Read Error");
}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

void PngDecoder::Release()
{
    if (m_Rows != nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::Image, m_Rows);
        m_Rows = nullptr;
    }
    if (m_Png != nullptr)
    {
        png_structp png = static_cast<png_structp>(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::ReadHeader()
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    m_Png = png;
    if (png != nullptr)
        m_Info = png_create_info_struct(png);
    if (png == nullptr || m_Info == nullptr)
    {
        SetError();
        Release();
        return;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        SetError();
        Release();
        return;
    }
    png_set_user_limits(png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_set_chunk_malloc_max(png, kPngChunkMemoryLimit);
    png_set_read_fn(png, static_cast<ImageDecoder*>(this), &PngReadCallback);
    png_infop info = static_cast<png_infop>(m_Info);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_Width = width;
    m_Height = height;
}

void PngDecoder::Decode(uint8_t* destination, uint32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    if (setjmp(png_jmpbuf(png)))
    {
        SetError();
        Release();
        return;
    }
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
        case kTexFormatBGRA32:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case kTexFormatARGB32:
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        case kTexFormatRGBA32:
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            SetError();
            Release();
            return;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (!m_StrictChecksums)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // A filler the transformations above did not cover (a palette with tRNS already has alpha)
    // leaves rows narrower than the destination's; wider ones would overrun it.
    if (png_get_rowbytes(png, info) > rowBytes)
    {
        SetError();
        Release();
        return;
    }
    m_Rows = static_cast<uint8_t**>(KESTU_MALLOC(MemLabelIdentifier::Image, sizeof(uint8_t*) * height));
    for (uint32_t i = 0; i < height; ++i)
        m_Rows[i] = destination + uint32_t(rowBytes * (flipVertically ? height - 1 - i : i));
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, height);
    KESTU_FREE(MemLabelIdentifier::Image, m_Rows);
    m_Rows = nullptr;
    png_read_end(png, nullptr);
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace
{
constexpr size_t kJpegSourceBufferSize = 65536;
// Progressive pictures keep their coefficients: enough for the largest side both ways.
constexpr long kJpegMemoryLimit = 64L * 1024L * 1024L;

struct JpegMemorySourceManager
{
    jpeg_source_mgr standard;
    ImageDecoder* decoder;
    JOCTET buffer[kJpegSourceBufferSize + 8];
};

void JpegInitSource(j_decompress_ptr)
{
}

void JpegTermSource(j_decompress_ptr)
{
}

boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    JpegMemorySourceManager* source = reinterpret_cast<JpegMemorySourceManager*>(info->src);
    size_t count = size_t(source->decoder->Read(source->buffer, kJpegSourceBufferSize));
    if (count < kJpegSourceBufferSize)
    {
        // The end of the data (or a cut): an end-of-image marker closes the picture.
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->standard.next_input_byte = source->buffer;
    source->standard.bytes_in_buffer = count;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    size_t remaining = size_t(count);
    while (remaining > source.bytes_in_buffer)
    {
        remaining -= source.bytes_in_buffer;
        JpegFillInputBuffer(info);
    }
    source.next_input_byte += remaining;
    source.bytes_in_buffer -= remaining;
}
} // namespace

void JpegErrorExit(j_common_ptr info)
{
    JpegErrorManager* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->output_message)(info);
    longjmp(errors->jump, 1);
}

struct JpegDecoder::Decompress
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
};

JpegDecoder::~JpegDecoder()
{
    ReleaseJpeg();
}

void JpegDecoder::ReleaseJpeg()
{
    if (m_Jpeg == nullptr)
        return;
    jpeg_destroy_decompress(&m_Jpeg->info);
    KESTU_FREE(MemLabelIdentifier::Image, m_Jpeg);
    m_Jpeg = nullptr;
}

void JpegDecoder::ReadHeader()
{
    m_Jpeg = static_cast<Decompress*>(KESTU_MALLOC(MemLabelIdentifier::Image, sizeof(Decompress)));
    memset(m_Jpeg, 0, sizeof(Decompress));
    jpeg_decompress_struct& info = m_Jpeg->info;
    info.err = jpeg_std_error(&m_Jpeg->errors.standard);
    m_Jpeg->errors.standard.error_exit = &JpegErrorExit;
    if (setjmp(m_Jpeg->errors.jump))
    {
        SetError();
        ReleaseJpeg();
        return;
    }
    jpeg_CreateDecompress(&info, kJpegLibraryVersion, sizeof(jpeg_decompress_struct));
    info.mem->max_memory_to_use = kJpegMemoryLimit;
    JpegMemorySourceManager* source =
        static_cast<JpegMemorySourceManager*>((*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JpegMemorySourceManager)));
    source->decoder = this;
    source->standard.init_source = &JpegInitSource;
    source->standard.fill_input_buffer = &JpegFillInputBuffer;
    source->standard.skip_input_data = &JpegSkipInputData;
    source->standard.resync_to_restart = &jpeg_resync_to_restart;
    source->standard.term_source = &JpegTermSource;
    source->standard.next_input_byte = nullptr;
    source->standard.bytes_in_buffer = 0;
    info.src = &source->standard;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_height == 0 || info.image_width > kMaxDecodedImageSide ||
        info.image_height > kMaxDecodedImageSide)
    {
        SetError();
        ReleaseJpeg();
        return;
    }
    m_Width = info.image_width;
    m_Height = info.image_height;
}

void JpegDecoder::Decode(uint8_t* destination, uint32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Jpeg == nullptr)
        return;
    jpeg_decompress_struct& info = m_Jpeg->info;
    if (setjmp(m_Jpeg->errors.jump))
    {
        SetError();
        ReleaseJpeg();
        return;
    }
    J_COLOR_SPACE space;
    uint32_t pixelBytes = 4;
    switch (format)
    {
        case kTexFormatRGB24: space = JCS_RGB; pixelBytes = 3; break;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: space = JCS_EXT_BGR; pixelBytes = 3; break;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
        default: SetError(); ReleaseJpeg(); return;
    }
    info.out_color_space = space;
    if (uint64_t(info.image_width) * pixelBytes > rowBytes || !jpeg_start_decompress(&info))
    {
        SetError();
        ReleaseJpeg();
        return;
    }
    while (info.output_scanline < info.output_height)
    {
        const uint32_t row = flipVertically ? info.output_height - 1 - info.output_scanline : info.output_scanline;
        JSAMPROW rows[1] = {destination + uint64_t(row) * rowBytes};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    ReleaseJpeg();
}
