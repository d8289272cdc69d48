#include "Modules/ImageConversion/TextureEncoding.h"
#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include "Modules/ImageConversion/JpegErrors.h"
#include "Modules/ImageConversion/ExrWriter.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr size_t kInitialCapacity = 4096;
constexpr size_t kJpegBufferSize = 65535;

// The image itself when it has the format, else a converted copy in scratch.
const ImageReference& InFormat(const ImageReference& image, TextureFormat format, Image& scratch)
{
    if (image.GetFormat() == format)
        return image;
    scratch.Reformat(image.GetWidth(), image.GetHeight(), format, false);
    BlitImage(scratch, image, kImageBlitCopy);
    return scratch;
}

void PngWriteCallback(png_structp png, png_bytep bytes, png_size_t count)
{
    AppendEncodedBytes(*static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png)), bytes, count);
}

void PngFlushCallback(png_structp)
{
}

bool WritePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t channels, dynamic_array<uint8_t>& output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &output, &PngWriteCallback, &PngFlushCallback);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + int64_t(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteTGA(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t channels, dynamic_array<uint8_t>& output)
{
    if (channels != 3 && channels != 4)
        return false;
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
        uint8_t(channels * 8), 0};
    AppendEncodedBytes(output, header, sizeof(header));
    dynamic_array<uint8_t> line(size_t(width) * size_t(channels), MemLabelIdentifier::TempAlloc);
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* in = pixels + int64_t(row) * rowBytes;
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* out = line.data() + size_t(x) * channels;
            out[0] = in[x * channels + 2];
            out[1] = in[x * channels + 1];
            out[2] = in[x * channels + 0];
            if (channels == 4)
                out[3] = in[x * channels + 3];
        }
        AppendEncodedBytes(output, line.data(), line.size());
    }
    return true;
}

typedef bool (*RowWriter)(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t channels, dynamic_array<uint8_t>& output);

// PNG and TGA take 8-bit RGB or RGBA, by whether the image has alpha.
bool EncodeRows(const ImageReference& image, dynamic_array<uint8_t>& output, RowWriter writer)
{
    if (image.GetImageData() == nullptr)
        return false;
    const bool alpha = HasAlphaTextureFormat(image.GetFormat());
    Image scratch;
    const ImageReference& rows = InFormat(image, alpha ? kTexFormatRGBA32 : kTexFormatRGB24, scratch);
    if (rows.GetImageData() == nullptr)
        return false;
    if (output.capacity() < kInitialCapacity)
        output.reserve_exact(kInitialCapacity);
    const size_t before = output.size();
    return writer(rows.GetImageData(), rows.GetWidth(), rows.GetHeight(), rows.GetRowBytes(), alpha ? 4 : 3, output) && output.size() > before;
}

struct JpegDestination
{
    jpeg_destination_mgr standard;
    dynamic_array<uint8_t>* output;
    uint8_t* buffer;
    size_t used;
};

void JpegInitDestination(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->standard.next_output_byte = destination->buffer;
    destination->standard.free_in_buffer = kJpegBufferSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    AppendEncodedBytes(*destination->output, destination->buffer, kJpegBufferSize);
    destination->standard.next_output_byte = destination->buffer;
    destination->standard.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr info)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->used = kJpegBufferSize - destination->standard.free_in_buffer;
}

// The library's errors jump back here instead of ending the process.
bool WriteJPG(const ImageReference& rows, int32_t quality, dynamic_array<uint8_t>& output, uint8_t* buffer)
{
    jpeg_compress_struct info;
    JpegErrorManager errors;
    memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = &JpegErrorExit;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_CreateCompress(&info, kJpegLibraryVersion, sizeof(jpeg_compress_struct));
    JpegDestination* destination =
        static_cast<JpegDestination*>((*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JpegDestination)));
    destination->standard.init_destination = &JpegInitDestination;
    destination->standard.empty_output_buffer = &JpegEmptyOutputBuffer;
    destination->standard.term_destination = &JpegTermDestination;
    destination->output = &output;
    destination->buffer = buffer;
    destination->used = 0;
    info.dest = &destination->standard;
    info.image_width = JDIMENSION(rows.GetWidth());
    info.image_height = JDIMENSION(rows.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t row = rows.GetHeight() - 1; row >= 0; --row)
    {
        JSAMPROW line[1] = {rows.GetRowPtr(row)};
        jpeg_write_scanlines(&info, line, 1);
    }
    jpeg_finish_compress(&info);
    AppendEncodedBytes(output, buffer, destination->used);
    jpeg_destroy_compress(&info);
    return true;
}

bool IsExrSourceFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) || format == kTexFormatRGB9E5Float ||
           format == kTexFormatRGBFloat || format == kTexFormatBC6H;
}

const char* EncodeFormatName(int32_t format)
{
    switch (format)
    {
        case kTextureEncodePNG: return "PNG";
        case kTextureEncodeJPG: return "JPG";
        case kTextureEncodeEXR: return "EXR";
        case kTextureEncodeTGA: return "TGA";
        default: return "<Unknown 'TextureEncodeFormat' value>";
    }
}
} // namespace

void AppendEncodedBytes(dynamic_array<uint8_t>& output, const void* bytes, size_t count)
{
    const size_t needed = output.size() + count;
    if (output.capacity() < needed)
    {
        const size_t grown = output.capacity() + output.capacity() / 2;
        output.reserve_exact(needed > grown ? needed : grown);
    }
    const size_t at = output.size();
    output.resize_uninitialized(needed);
    if (count != 0)
        memcpy(output.data() + at, bytes, count);
}

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t)
{
    return EncodeRows(image, output, &WritePNG);
}

bool EncodeImageToTGA(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t)
{
    return EncodeRows(image, output, &WriteTGA);
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t quality)
{
    if (image.GetImageData() == nullptr)
        return false;
    Image scratch;
    const ImageReference& rows = InFormat(image, kTexFormatRGB24, scratch);
    if (rows.GetImageData() == nullptr)
        return false;
    uint8_t* buffer = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, kJpegBufferSize));
    const size_t before = output.size();
    const bool written = WriteJPG(rows, quality, output, buffer);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, buffer);
    return written && output.size() > before;
}

bool EncodeImageToEXR(const ImageReference& image, dynamic_array<uint8_t>& output, int32_t flags)
{
    if (image.GetImageData() == nullptr)
        return false;
    const TextureFormat source = image.GetFormat();
    const bool alpha = HasAlphaTextureFormat(source);
    Image scratch;
    const ImageReference& pixels =
        source == kTexFormatRGBAFloat || source == kTexFormatRGBFloat ? image : InFormat(image, alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat, scratch);
    if (pixels.GetImageData() == nullptr)
        return false;
    const int32_t width = pixels.GetWidth();
    const int32_t height = pixels.GetHeight();
    const int32_t channels = pixels.GetFormat() == kTexFormatRGBAFloat ? 4 : 3;
    // Planes R, G, B (A), top line first.
    dynamic_array<float> planes(size_t(width) * size_t(height) * size_t(channels), MemLabelIdentifier::TempAlloc);
    const size_t planeSize = size_t(width) * size_t(height);
    for (int32_t y = 0; y < height; ++y)
    {
        const float* row = reinterpret_cast<const float*>(pixels.GetRowPtr(height - 1 - y));
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                planes[size_t(c) * planeSize + size_t(y) * width + x] = row[x * channels + c];
    }
    // File order A, B, G, R.
    ExrChannelDesc descs[4] = {};
    const void* ordered[4];
    int32_t inputTypes[4], requestedTypes[4];
    const char* names = channels == 4 ? "ABGR" : "BGR";
    for (int32_t k = 0; k < channels; ++k)
    {
        descs[k].name[0] = names[k];
        const int32_t plane = channels - 1 - k;
        ordered[k] = planes.data() + size_t(plane) * planeSize;
        inputTypes[k] = kExrPixelFloat;
        requestedTypes[k] = (flags & kEncodeEXRFloat32Output) != 0 ? kExrPixelFloat : kExrPixelHalf;
    }
    int32_t compression = kExrNoCompression;
    if ((flags & kEncodeEXRZipCompression) != 0)
        compression = kExrZipCompression;
    else if ((flags & kEncodeEXRRleCompression) != 0)
        compression = kExrRleCompression;
    else if ((flags & kEncodeEXRPizCompression) != 0)
        compression = kExrPizCompression;
    const ExrImageDesc exrImage = {ordered, width, height};
    const ExrHeaderDesc header = {channels, descs, inputTypes, requestedTypes, compression, 0, nullptr};
    dynamic_array<uint8_t> file(MemLabelIdentifier::TempAlloc);
    const uint64_t size = WriteExrToMemory(&exrImage, &header, &file, nullptr);
    if (size == 0)
        return false;
    if (output.capacity() < output.size() + size)
        output.reserve_exact(output.size() + size);
    AppendEncodedBytes(output, file.data(), file.size());
    return true;
}

bool EncodeTextureImage(Texture2D& texture, dynamic_array<uint8_t>& output, int32_t format, int32_t options)
{
    const TextureFormat textureFormat = texture.GetTextureFormat();
    const int32_t instanceID = texture.GetInstanceID();
    if (IsCompressedTextureFormat(textureFormat))
    {
        ErrorStringObject("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", instanceID);
        return false;
    }
    ImageReference image;
    if (!texture.GetWriteImageReference(image, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", instanceID);
        return false;
    }
    bool encoded = false;
    switch (format)
    {
        case kTextureEncodePNG: encoded = EncodeImageToPNG(image, output, options); break;
        case kTextureEncodeJPG: encoded = EncodeImageToJPG(image, output, options); break;
        case kTextureEncodeEXR:
            if (!IsExrSourceFormat(textureFormat))
            {
                ErrorStringObject("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.", instanceID);
                return false;
            }
            encoded = EncodeImageToEXR(image, output, options);
            break;
        case kTextureEncodeTGA: encoded = EncodeImageToTGA(image, output, options); break;
        default: break;
    }
    if (encoded)
        return true;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "Failed to encode to %s", EncodeFormatName(format));
    return false;
}
