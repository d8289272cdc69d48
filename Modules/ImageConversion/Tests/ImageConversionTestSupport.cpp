#include "Modules/ImageConversion/Tests/ImageConversionTestSupport.h"
#include <zlib.h>
#include <cstring>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace imagetest
{
namespace
{
const TestModules kImageTestModules = {
    .modules = {"Graphics", "Misc", "ImageConversion"},
};

void PutBigEndian(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}
} // namespace

void ImageTest::SetUpTestSuite()
{
    SetUpTestModules(kImageTestModules);
    Texture::InitializeClass();
}

void ImageTest::SetUp()
{
    m_SavedCaps = GetGraphicsCaps();
    GetGraphicsCaps() = GraphicsCaps();
    SetGfxDevice(&m_Device);
}

void ImageTest::TearDown()
{
    for (Texture2D* texture : m_Textures)
        DestroySingleObject(texture);
    m_Textures.clear();
    SetGfxDevice(nullptr);
    GetGraphicsCaps() = m_SavedCaps;
}

Texture2D* ImageTest::NewTexture(const char* name)
{
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    texture->SetName(name);
    m_Textures.push_back(texture);
    return texture;
}

void ImageTest::AllowSampling(int32_t textureFormat)
{
    GetGraphicsCaps().formatUsages[GetGraphicsFormat(textureFormat, false)] |= 1u << kFormatUsageSample;
}

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    PutBigEndian(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4));
    PutBigEndian(chunk, uint32_t(crc));
    return chunk;
}

Bytes HandLaidPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, const Bytes& filteredRows, const std::vector<Bytes>& extraChunks)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {bitDepth, colorType, 0, 0, 0});
    Bytes chunk = PngChunk("IHDR", header);
    file.insert(file.end(), chunk.begin(), chunk.end());
    for (const Bytes& extra : extraChunks)
        file.insert(file.end(), extra.begin(), extra.end());
    uLongf packedSize = compressBound(uLong(filteredRows.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, filteredRows.data(), uLong(filteredRows.size()));
    packed.resize(packedSize);
    chunk = PngChunk("IDAT", packed);
    file.insert(file.end(), chunk.begin(), chunk.end());
    chunk = PngChunk("IEND", {});
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

Decoded DecodeWithStb(const uint8_t* data, size_t size, int wantedChannels)
{
    Decoded decoded;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &decoded.width, &decoded.height, &decoded.channels, wantedChannels);
    if (pixels == nullptr)
        return decoded;
    const int channels = wantedChannels != 0 ? wantedChannels : decoded.channels;
    decoded.pixels.assign(pixels, pixels + size_t(decoded.width) * decoded.height * channels);
    stbi_image_free(pixels);
    return decoded;
}

Bytes TextureRow(Texture2D& texture, int32_t row)
{
    const SharedTextureData* data = texture.GetImageData();
    if (data == nullptr || !data->HasBytes())
        return {};
    const ImageReference image = data->GetImageReference(0, 0);
    const uint8_t* first = image.GetRowPtr(row);
    return Bytes(first, first + GetRowBytesFromWidthAndFormat(image.GetWidth(), image.GetFormat()));
}
} // namespace imagetest
