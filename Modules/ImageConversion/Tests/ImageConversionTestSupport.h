// What the image conversion tests share: the modules and the recorder device, textures made
// for one test, PNG files laid out chunk by chunk, and stb_image as the independent reader.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

class Texture2D;

namespace imagetest
{
typedef std::vector<uint8_t> Bytes;

class ImageTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Made as native code makes textures; destroyed when the test ends.
    Texture2D* NewTexture(const char* name = "T");
    // The device samples the texture format (half and float formats need it).
    void AllowSampling(int32_t textureFormat);

    GfxDeviceRecorder m_Device;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};

// A chunk: length, type, data, CRC over type and data.
Bytes PngChunk(const char* type, const Bytes& data);
// Signature, IHDR, the extra chunks, one IDAT of the zlib-compressed rows (each with its filter
// byte), IEND.
Bytes HandLaidPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, const Bytes& filteredRows, const std::vector<Bytes>& extraChunks = {});

// The file decoded by stb_image, top row first; empty when it cannot read it.
struct Decoded
{
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
};
Decoded DecodeWithStb(const uint8_t* data, size_t size, int wantedChannels = 0);

// The bytes of memory row `row` of the texture's image.
Bytes TextureRow(Texture2D& texture, int32_t row);
} // namespace imagetest
