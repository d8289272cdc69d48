#include "Modules/ImageConversion/ImageLoading.h"
#include <cstring>
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"

#define W 255, 255, 255
#define R 255, 0, 0
const uint8_t MissingImagePlaceholder[kMissingImagePlaceholderSide * kMissingImagePlaceholderSide * 3] = {
    W, W, W, R, R, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,
};
#undef W
#undef R

namespace
{
uint64_t s_DecodeBudget = 256ull * 1024ull * 1024ull;

bool LoadWithDecoder(ImageDecoder& decoder, Texture2D& texture, const uint8_t* data, uint32_t size, TextureFormat format)
{
    MemoryReadSource source = {data, size};
    decoder.Open(&source, &ReadFromMemory);
    if (decoder.HasError() || uint64_t(decoder.GetWidth()) * decoder.GetHeight() * 4u > s_DecodeBudget)
        return false;
    ImageReference image;
    if (!PrepareTextureForDecode(texture, format, decoder.GetWidth(), decoder.GetHeight(), image))
        return false;
    decoder.Decode(image.GetImageData(), uint32_t(image.GetRowBytes()), true, image.GetFormat());
    return !decoder.HasError();
}
} // namespace

uint64_t GetImageDecodeBudget()
{
    return s_DecodeBudget;
}

void SetImageDecodeBudget(uint64_t bytes)
{
    s_DecodeBudget = bytes;
}

bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, uint32_t width, uint32_t height, ImageReference& image)
{
    const bool wantMips = (texture.GetTextureFlags() & Texture2D::kMipmapsRequested) != 0 || texture.HasMipMap();
    const SharedTextureData* block = texture.GetImageData();
    const bool fits = block != nullptr && block->HasBytes() && uint32_t(block->GetWidth()) == width && uint32_t(block->GetHeight()) == height &&
                      block->GetFormat() == format;
    if (!fits)
    {
        if (width > uint32_t(Texture2D::kMaxSize) || height > uint32_t(Texture2D::kMaxSize))
            return false;
        const uint32_t flags = (wantMips ? Texture2D::kMipmapsRequested : 0u) | Texture2D::kDontFillNewData;
        if (!texture.InitTexture(int32_t(width), int32_t(height), format, flags, 1, -1))
            return false;
    }
    return texture.GetWriteImageReference(image, 0, 0);
}

bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable)
{
    (void)compress;
    texture.UnshareTextureData();
    bool decoded = false;
    if (data != nullptr && size != 0)
    {
        if (data[0] == 0xFF)
        {
            JpegDecoder decoder;
            decoded = LoadWithDecoder(decoder, texture, data, size, kTexFormatRGB24);
        }
        else if (data[0] == 0x89)
        {
            PngDecoder decoder;
            decoded = LoadWithDecoder(decoder, texture, data, size, kTexFormatARGB32);
        }
    }
    if (!decoded)
    {
        if (!texture.InitTexture(kMissingImagePlaceholderSide, kMissingImagePlaceholderSide, kTexFormatRGB24, 0, 1, -1))
            return false;
        texture.UnshareTextureData();
        ImageReference image;
        if (!texture.GetWriteImageReference(image, 0, 0))
            return false;
        for (int32_t row = 0; row < kMissingImagePlaceholderSide; ++row)
            memcpy(image.GetRowPtr(row), MissingImagePlaceholder + row * kMissingImagePlaceholderSide * 3, kMissingImagePlaceholderSide * 3);
    }
    if (markNonReadable)
        texture.MakeNoLongerReadable();
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable)
{
    if (!DecodeImageIntoTexture(texture, data, size, compress, markNonReadable))
        return false;
    texture.RebuildMipMapAndUpload();
    return true;
}
