// Where the GI kit writes one output of one system: a rectangle of the shared atlas texture's CPU
// copy. The kit writes the texels straight there; uploading the atlas is the engine's business,
// so every write notification is ignored. Holds only values fixed at creation: any thread.
#pragma once
#include <cstdint>
#include <kits/enlighten/gpu.h>
#include "Runtime/GfxDevice/GraphicsFormat.h"

class KestuGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Kit allocator, "KestuGPUTextureUpdater"; null when it fails.
    static KestuGPUTextureUpdater* Create(int32_t formatCode, int32_t rowPitch, void* texelData);
    // The kit's format code of an output: 0 irradiance (11 for RGB9E5 textures, else 3), 1
    // directionality (3).
    static int32_t FormatCodeForOutput(int32_t output, TextureFormat irradianceFormat);
    // The texel of (column, row) of an atlas width texels wide, in its CPU copy at atlasBase.
    static uint8_t* TexelAddress(uint8_t* atlasBase, int32_t atlasWidth, TextureFormat atlasFormat, int32_t column, int32_t row);

    void DestroySelf() override;
    void* GetTextureData(int32_t) override { return m_TexelData; }
    int32_t GetRowPitch() const override { return m_RowPitch; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetSliceCount() const override { return 1; }
    void EndWrite() override {}
    void OnEndWrite() override {}
    void BeginWrite() override {}
    void OnBeginWrite() override {}
    bool IsFormatCompatible(int32_t formatCode) const override { return formatCode == m_FormatCode; }

private:
    KestuGPUTextureUpdater(int32_t formatCode, int32_t rowPitch, void* texelData)
        : m_FormatCode(formatCode), m_RowPitch(rowPitch), m_TexelData(texelData)
    {
    }
    ~KestuGPUTextureUpdater() override {}

    const int32_t m_FormatCode;
    const int32_t m_RowPitch;
    void* const m_TexelData;
};
