#include "Runtime/GI/Enlighten/KestuGPUTextureUpdater.h"
#include <new>

KestuGPUTextureUpdater* KestuGPUTextureUpdater::Create(int32_t formatCode, int32_t rowPitch, void* texelData)
{
    void* memory = Geo::Allocate(sizeof(KestuGPUTextureUpdater), alignof(KestuGPUTextureUpdater), "KestuGPUTextureUpdater");
    return memory != nullptr ? new (memory) KestuGPUTextureUpdater(formatCode, rowPitch, texelData) : nullptr;
}

int32_t KestuGPUTextureUpdater::FormatCodeForOutput(int32_t output, TextureFormat irradianceFormat)
{
    return output == 0 && irradianceFormat == kTexFormatRGB9E5Float ? Enlighten::kGpuTextureFormatRGB9E5 : Enlighten::kGpuTextureFormatRGBM;
}

uint8_t* KestuGPUTextureUpdater::TexelAddress(uint8_t* atlasBase, int32_t atlasWidth, TextureFormat atlasFormat, int32_t column, int32_t row)
{
    if (atlasBase == nullptr)
        return nullptr;
    const int64_t rowBytes = GetRowBytesFromWidthAndFormat(atlasWidth, atlasFormat);
    return atlasBase + int64_t(row) * rowBytes + int64_t(column) * GetBytesPerPixel(atlasFormat);
}

void KestuGPUTextureUpdater::DestroySelf()
{
    this->~KestuGPUTextureUpdater();
    Geo::Free(this, "KestuGPUTextureUpdater this");
}
