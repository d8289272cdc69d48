// The GI kit's per-system surface buffers: albedo and emission (four floats per input texel,
// the input workspace's grid), and the dynamic material workspace that overrides the emission of
// single materials. The caller supplies the memory of each object (Calc... bytes, aligned to 16)
// and keeps it until it frees it; Create... only lays the object out in it.
//
// Every operation answers false (or 0, or null) for null or mismatched inputs and then changes
// nothing. Main thread, or any one thread at a time per object.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kits/enlighten/data.h"

namespace Enlighten
{
struct DynamicMaterialWorkspace;
struct AlbedoBuffer;
struct EmissiveBuffer;

// Texels the buffers are initialised from: RGBA8 for albedo, RGBA half floats for emission, rows
// rowStride bytes apart.
struct InputTextureSamplerParameters
{
    const void* texels;
    int32_t width;
    int32_t height;
    int32_t rowStride;
};

// The only initialiser flag this kit takes: the texture covers the system's texels row by row.
constexpr int32_t kInitialiseWholeSystem = 1;

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory);
size_t CalcAlbedoBufferSize(const InputWorkspace* inputWorkspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* inputWorkspace, void* memory);
size_t CalcEmissiveBufferSize(const InputWorkspace* inputWorkspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* inputWorkspace, void* memory);

// The buffer's texels from the texture (as many texels as the buffer, width x height), bytes /
// 255; the emission's then takes the colour of every material set dynamic over its texels. Each
// bumps the buffer's version.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const InputTextureSamplerParameters& texture, int32_t flags, AlbedoBuffer* buffer);
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const InputTextureSamplerParameters& texture, int32_t flags, EmissiveBuffer* buffer);
// The buffer handed on as it is: its version bumps.
bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, EmissiveBuffer* buffer);

// Scratch for the material lookups below (the material GUIDs sorted); the caller frees it after.
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
// Marks the material's emission dynamic (its colour black until set); false when the material
// data has no such material. The instance and mesh GUIDs select every instance when all ones.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const Geo::GeoGuid& materialGuid, const Geo::GeoGuid& instanceGuid, const Geo::GeoGuid& meshGuid, void* lookupWorkspace);
// The dynamic material's linear RGBA emission; false when it was not made dynamic.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const Geo::GeoGuid& materialGuid, const Geo::GeoGuid& instanceGuid, const Geo::GeoGuid& meshGuid, const float colour[4],
    void* lookupWorkspace);

// What the solver reads: texel count, four floats per texel, and the version (0 when created).
int32_t GetBufferTexelCount(const AlbedoBuffer* buffer);
int32_t GetBufferTexelCount(const EmissiveBuffer* buffer);
const float* GetBufferTexels(const AlbedoBuffer* buffer);
const float* GetBufferTexels(const EmissiveBuffer* buffer);
uint32_t GetBufferVersion(const AlbedoBuffer* buffer);
uint32_t GetBufferVersion(const EmissiveBuffer* buffer);

// IEEE half to float, and float to half (round to nearest even), for RGBA half texels.
float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);
} // namespace Enlighten
