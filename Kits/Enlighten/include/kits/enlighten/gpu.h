// The textures the GI kit writes its output into. The kit never touches a GPU: the engine hands it,
// per output of a system, a texture whose updater addresses CPU texel memory, and uploads that
// memory itself. The kit checks the updater's format when a texture is attached and calls
// BeginWrite / EndWrite around writing.
#pragma once
#include <cstdint>
#include "kits/enlighten/geo.h"

namespace Enlighten
{
// Texel formats of the output textures.
constexpr int32_t kGpuTextureFormatRGBM = 3;   // RGBA8 holding RGBM-encoded values
constexpr int32_t kGpuTextureFormatRGB9E5 = 11; // shared-exponent RGB9E5, 32 bits

class IGpuTextureUpdater : public Geo::IGeoReleasable
{
public:
    // The first texel of the given slice.
    virtual void* GetTextureData(int32_t slice) = 0;
    virtual int32_t GetRowPitch() const = 0;
    virtual int32_t GetSlicePitch() const = 0;
    virtual int32_t GetSliceCount() const = 0;
    virtual void EndWrite() = 0;
    virtual void OnEndWrite() = 0;
    virtual void BeginWrite() = 0;
    virtual void OnBeginWrite() = 0;
    virtual bool IsFormatCompatible(int32_t formatCode) const = 0;
};

class IGpuTexture : public Geo::IGeoReleasable
{
public:
    virtual IGpuTextureUpdater* GetTextureUpdater() = 0;
};
} // namespace Enlighten
