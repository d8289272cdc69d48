// The map from the engine's texture IDs to the native objects behind them: 1024 page pointers,
// each page of 1024 entries made on first use, for IDs below 0x100000. An out-of-range ID is
// refused with an error and never indexes the table. The pages go when a device is destroyed
// and at engine shutdown; the table itself is static storage that no destructor frees.
#pragma once
#include <cstdint>
// The ids the map is indexed by come from the device's texture id pool.
#include "Runtime/GfxDevice/GfxDevicePools.h"

struct TextureIdMapEntry
{
    uint32_t name = 0;    // the native name (an OpenGL ES texture)
    uint32_t target = 0;  // its binding target (GL_TEXTURE_2D ...)
    int32_t levels = 1;
    int32_t layers = 1;
    // What the storage holds (after a fallback the device chose): its graphics format and the
    // size of mip 0 (depth: slices, 6 for a cubemap).
    uint32_t format = 8;
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;
    // The device's command counter when a shader last wrote the texture as an image.
    uint64_t lastShaderWrite = 0;
    uint32_t secondary = 0; // a second native object (a resolve texture)
    // Metal: the texture object and the resolve texture (not owned: the render surface or
    // texture that registered them keeps them alive).
    void* object = nullptr;
    void* secondaryObject = nullptr;
};

class TextureIdMap
{
public:
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kMaxTextureID = 0x100000;

    // Stores the entry under the ID (making its page); false, with "Resource ID out of range in
    // UpdateResource: ...", for an ID of 0x100000 or more.
    static bool UpdateResource(uint32_t textureID, const TextureIdMapEntry& entry);
    // The ID's entry, null when none was stored; an out-of-range ID logs "Resource ID out of
    // range in GetResource: ..." and answers null.
    static TextureIdMapEntry* GetResource(uint32_t textureID);
    static void RemoveResource(uint32_t textureID);
    // Frees every page (device destruction, engine shutdown).
    static void Clear();
    // Pages made and not freed yet.
    static uint32_t GetPageCount();
};
