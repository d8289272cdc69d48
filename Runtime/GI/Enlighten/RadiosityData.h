// What a GI system's data files load into (label GI): the kit's records of the system, its
// visibility bytes, its RGBX texture and chart map, and the run-time buffers made from them on
// first use. A record is a value owned by whoever holds it (a loader, then the GI data registry)
// and freed with Destroy; a record that is zero holds nothing.
//
// Main thread, except loading, which may run on a loading thread before the record is handed over.
#pragma once
#include <cstdint>
#include <kits/enlighten/data.h>
#include <kits/enlighten/materials.h>
#include "Runtime/Utilities/Hash128.h"

// The chart index of every texel of a system's albedo render (twice its albedo texture each way),
// row by row; values aligned to 16 with label GI.
struct ChartMap
{
    int32_t* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // Label GI; null values.
    static ChartMap* Create();
    // Frees the values and the map (null is ignored).
    static void Destroy(ChartMap* map);
};

// The kit allocation name of a system's visibility bytes.
constexpr const char* kVisibilityDataAllocationName = "VisibilityData";

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbTexture = nullptr;
    ChartMap* chartMap = nullptr;
    Hash128 systemGuid;
    // Made together on first use: RGBA8 and RGBA half texels of the system's albedo size (label
    // GI), and the kit's material workspace and buffers (kit allocator).
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

    // Each makes the run-time fields when it is null; null when they cannot be made.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    // The workspace and buffers from the material data and input workspace, and zeroed texture
    // data of the system's albedo size; true when all five exist. Whatever an earlier attempt left
    // is freed first.
    bool CreateRuntimeBuffers();
    // The kit's albedo texture size of the system; width and height untouched without a core.
    void GetTextureSize(int32_t& width, int32_t& height) const;
    // Frees everything the record holds and zeroes its pointers (the GUID stays).
    void Destroy();
};
