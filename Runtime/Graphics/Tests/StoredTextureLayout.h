// The stored form of a Texture2D laid out field by field, as the tests of the texture kinds
// built on it write their fixtures.
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace texturetest
{
// The stored fields in the order the stored form holds them (version 2; version 1 holds a mip
// flag where version 2 holds the count).
struct StoredTexture2D
{
    static const char* GetTypeString() { return "Texture2D"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(completeImageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(isReadable, "m_IsReadable");
        transfer.Transfer(streamingMipmaps, "m_StreamingMipmaps");
        transfer.Align();
        transfer.Transfer(streamingPriority, "m_StreamingMipmapsPriority");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        int32_t size = int32_t(bytes.size());
        transfer.TransferTypelessSize("image data", size);
        transfer.TransferTypelessData(size, bytes.data());
        transfer.TransferStreamingInfo("m_StreamData", streamData);
    }

    int32_t version = 2;
    basic_string name{"Stored", MemLabelIdentifier::String};
    int32_t forcedFallbackFormat = 4;
    bool downscaleFallback = false;
    int32_t width = 4;
    int32_t height = 2;
    int32_t completeImageSize = 32;
    int32_t format = kTexFormatRGBA32;
    bool mipMap = false;
    int32_t mipCount = 1;
    bool isReadable = true;
    bool streamingMipmaps = true;
    int32_t streamingPriority = 3;
    int32_t imageCount = 1;
    int32_t dimension = kTexDim2D;
    TextureSettings settings;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 1;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32, 0x40);
    StreamingInfo streamData;
};
} // namespace texturetest
