#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
// The primary names in index order: the positions of the values in the device's block.
const char* const kBuiltinPerDrawMatrixNames[kBuiltinPerDrawMatrixCount] = {
    "kestu_ObjectToWorld", "kestu_WorldToObject", "kestu_MatrixV", "kestu_MatrixInvV",
    "glstate_matrix_projection", "kestu_MatrixVP",
};
const char* const kBuiltinVectorNames[kBuiltinVectorCount] = {
    "kestu_LightColor0", "kestu_LightColor1", "kestu_LightColor2", "kestu_LightColor3", "kestu_LightColor4",
    "kestu_LightColor5", "kestu_LightColor6", "kestu_LightColor7", "kestu_LightPosition0",
    "kestu_LightPosition1", "kestu_LightPosition2", "kestu_LightPosition3", "kestu_LightPosition4",
    "kestu_LightPosition5", "kestu_LightPosition6", "kestu_LightPosition7", "kestu_SpotDirection0",
    "kestu_SpotDirection1", "kestu_SpotDirection2", "kestu_SpotDirection3", "kestu_SpotDirection4",
    "kestu_SpotDirection5", "kestu_SpotDirection6", "kestu_SpotDirection7", "kestu_LightAtten0",
    "kestu_LightAtten1", "kestu_LightAtten2", "kestu_LightAtten3", "kestu_LightAtten4", "kestu_LightAtten5",
    "kestu_LightAtten6", "kestu_LightAtten7", "kestu_VertexLightParams", "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos", "kestu_WorldTransformParams",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "kestu_OrthoParams", "_LightPositionRange",
    "_LightProjectionParams", "kestu_Ambient", "kestu_LightmapFade", "kestu_OcclusionMaskSelector",
    "kestu_ProbesOcclusion", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "kestu_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "kestu_ShadowSplitSpheres0", "kestu_ShadowSplitSpheres1", "kestu_ShadowSplitSpheres2",
    "kestu_ShadowSplitSpheres3", "kestu_ShadowSplitSqRadii", "kestu_ShadowCascadeScales",
    "kestu_ShadowFadeCenterAndType", "kestu_ShadowColor", "kestu_LODFade", "kestu_RenderingLayer",
    "kestu_LightmapST", "kestu_DynamicLightmapST", "kestu_SHAr", "kestu_SHAg", "kestu_SHAb", "kestu_SHBr",
    "kestu_SHBg", "kestu_SHBb", "kestu_SHC", "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime",
    "kestu_DeltaTime", "kestu_4LightPosX0", "kestu_4LightPosY0", "kestu_4LightPosZ0", "kestu_4LightAtten0",
    "kestu_FogStart", "kestu_FogEnd", "kestu_FogDensity", "kestu_FogColor", "kestu_FogParams",
    "kestu_CameraWorldClipPlanes0", "kestu_CameraWorldClipPlanes1", "kestu_CameraWorldClipPlanes2",
    "kestu_CameraWorldClipPlanes3", "kestu_CameraWorldClipPlanes4", "kestu_CameraWorldClipPlanes5",
    "kestu_AmbientSky", "kestu_AmbientEquator", "kestu_AmbientGround", "kestu_IndirectSpecColor",
    "kestu_SpecCube0_HDR", "kestu_SpecCube0_BoxMax", "kestu_SpecCube0_BoxMin",
    "kestu_SpecCube0_ProbePosition", "kestu_SpecCube1_HDR", "kestu_SpecCube1_BoxMax",
    "kestu_SpecCube1_BoxMin", "kestu_SpecCube1_ProbePosition", "kestu_BillboardNormal",
    "kestu_BillboardTangent", "kestu_BillboardCameraParams", "kestu_ProbeVolumeMin",
    "kestu_ProbeVolumeSizeInv", "kestu_ProbeVolumeParams", "kestu_StereoEyeIndex",
    "kestu_LightIndicesOffsetAndCount", "kestu_4LightIndices0", "kestu_4LightIndices1",
    "kestu_ReflectionProbeIndicesOffsetAndCount", "kestu_MotionVectorsParams", "kestu_HalfStereoSeparation",
};
const char* const kBuiltinMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_projection", "kestu_MatrixV", "kestu_MatrixInvV", "kestu_MatrixVP", "kestu_WorldToCamera",
    "kestu_CameraToWorld", "kestu_WorldToShadow0", "kestu_WorldToShadow1", "kestu_WorldToShadow2",
    "kestu_WorldToShadow3", "kestu_LightmapMatrix", "kestu_Projector", "kestu_ProjectorDistance",
    "kestu_ProjectorClip", "kestu_GUIClipTextureMatrix", "kestu_WorldToLight", "kestu_CameraProjection",
    "kestu_CameraInvProjection", "kestu_ProbeVolumeWorldToObject", "kestu_MatrixPreviousM",
    "kestu_MatrixPreviousMI",
};
const char* const kBuiltinTextureNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "linearGray", "linearGrey", "grayscaleRamp", "greyscaleRamp",
    "bump", "blackCube", "lightmap", "kestu_Lightmap", "kestu_LightmapInd", "kestu_ShadowMask",
    "kestu_DynamicLightmap", "kestu_DynamicDirectionality", "kestu_DynamicNormal", "_DitherMaskLOD",
    "_DitherMaskLOD2D", "kestu_RandomRotation16", "kestu_NHxRoughness", "kestu_SpecCube0", "kestu_SpecCube1",
    "kestu_ProbeVolumeSH",
};

struct BuiltinNameAlias
{
    const char* name;
    int32_t index;
};
// Older names of the same values.
const BuiltinNameAlias kPerDrawMatrixAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};
const BuiltinNameAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8}, {"glstate_light1_position", 9}, {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
    {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
};
const BuiltinNameAlias kMatrixAliases[] = {
    {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8}, {"_World2Shadow3", 9},
    {"kestu_World2Shadow", 6}, {"kestu_World2Shadow0", 6}, {"kestu_World2Shadow1", 7}, {"kestu_World2Shadow2", 8}, {"kestu_World2Shadow3", 9},
    {"_WorldToCamera", 4}, {"_CameraToWorld", 5}, {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},
    {"_Projector", 11}, {"_ProjectorDistance", 12}, {"_ProjectorClip", 13},
};

// The name of an array: its first index and element count.
struct BuiltinArrayName
{
    const char* name;
    int32_t index;
    uint16_t count;
};
const BuiltinArrayName kVectorArrays[] = {
    {"kestu_LightColor", 0, 8}, {"kestu_LightPosition", 8, 8}, {"kestu_SpotDirection", 16, 8}, {"kestu_LightAtten", 24, 8},
    {"_ShadowOffsets", 48, 4}, {"kestu_ShadowSplitSpheres", 56, 4}, {"kestu_CameraWorldClipPlanes", 90, 6},
};
const BuiltinArrayName kMatrixArrays[] = {{"kestu_WorldToShadow", 6, 4}};

// One table: (name, index) pairs sorted by the names' byte order.
struct BuiltinNameTable
{
    dynamic_array<BuiltinNameAlias> entries{MemLabelIdentifier::Shader};

    void Add(const char* name, int32_t index) { entries.push_back(BuiltinNameAlias{name, index}); }
    void Sort()
    {
        std::sort(entries.begin(), entries.end(), [](const BuiltinNameAlias& a, const BuiltinNameAlias& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int32_t* index) const
    {
        const BuiltinNameAlias* found = std::lower_bound(entries.begin(), entries.end(), name, [](const BuiltinNameAlias& entry, const char* text) { return std::strcmp(entry.name, text) < 0; });
        if (found == entries.end() || std::strcmp(found->name, name) != 0)
            return false;
        if (index != nullptr)
            *index = found->index;
        return true;
    }
};

struct BuiltinNameTables
{
    BuiltinNameTable perDrawMatrices;
    BuiltinNameTable vectors;
    BuiltinNameTable matrices;
    BuiltinNameTable textures;
    uint16_t vectorCounts[kBuiltinVectorCount];
    uint16_t matrixCounts[kBuiltinMatrixCount];
};

std::atomic<BuiltinNameTables*> s_BuiltinNameTables{nullptr};
std::mutex s_BuiltinNameTablesMutex;

template<size_t N>
void AddPrimaryNames(BuiltinNameTable& table, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        table.Add(names[i], int32_t(i));
}

template<size_t N>
void AddAliases(BuiltinNameTable& table, const BuiltinNameAlias (&aliases)[N])
{
    for (const BuiltinNameAlias& alias : aliases)
        table.Add(alias.name, alias.index);
}

template<size_t N>
void AddArrays(BuiltinNameTable& table, uint16_t* counts, const BuiltinArrayName (&arrays)[N])
{
    for (const BuiltinArrayName& array : arrays)
    {
        table.Add(array.name, array.index);
        counts[array.index] = array.count;
    }
}

BuiltinNameTables* BuildBuiltinNameTables()
{
    BuiltinNameTables* tables = KESTU_NEW(BuiltinNameTables, MemLabelIdentifier::Shader);
    AddPrimaryNames(tables->perDrawMatrices, kBuiltinPerDrawMatrixNames);
    AddAliases(tables->perDrawMatrices, kPerDrawMatrixAliases);
    AddPrimaryNames(tables->vectors, kBuiltinVectorNames);
    std::fill(std::begin(tables->vectorCounts), std::end(tables->vectorCounts), uint16_t(1));
    AddAliases(tables->vectors, kVectorAliases);
    AddArrays(tables->vectors, tables->vectorCounts, kVectorArrays);
    AddPrimaryNames(tables->matrices, kBuiltinMatrixNames);
    std::fill(std::begin(tables->matrixCounts), std::end(tables->matrixCounts), uint16_t(1));
    AddAliases(tables->matrices, kMatrixAliases);
    AddArrays(tables->matrices, tables->matrixCounts, kMatrixArrays);
    AddPrimaryNames(tables->textures, kBuiltinTextureNames);
    for (BuiltinNameTable* table : {&tables->perDrawMatrices, &tables->vectors, &tables->matrices, &tables->textures})
        table->Sort();
    return tables;
}

const BuiltinNameTables& GetBuiltinNameTables()
{
    if (const BuiltinNameTables* tables = s_BuiltinNameTables.load(std::memory_order_acquire))
        return *tables;
    BuiltinPropertyNameIndex::Create();
    return *s_BuiltinNameTables.load(std::memory_order_acquire);
}

template<size_t N>
const char* BuiltinNameAt(const char* const (&names)[N], int32_t index)
{
    return uint32_t(index) < N ? names[index] : "<noninit>";
}
} // namespace

void BuiltinPropertyNameIndex::Create()
{
    std::lock_guard<std::mutex> lock(s_BuiltinNameTablesMutex);
    if (s_BuiltinNameTables.load(std::memory_order_relaxed) == nullptr)
        s_BuiltinNameTables.store(BuildBuiltinNameTables(), std::memory_order_release);
}

void BuiltinPropertyNameIndex::Destroy()
{
    std::lock_guard<std::mutex> lock(s_BuiltinNameTablesMutex);
    BuiltinNameTables* tables = s_BuiltinNameTables.exchange(nullptr, std::memory_order_acq_rel);
    if (tables != nullptr)
        KESTU_DELETE(tables, MemLabelIdentifier::Shader);
}

bool BuiltinPropertyNameIndex::Exists()
{
    return s_BuiltinNameTables.load(std::memory_order_acquire) != nullptr;
}

bool BuiltinPropertyNameIndex::FindPerDrawMatrix(const char* name, int32_t* index)
{
    return name != nullptr && GetBuiltinNameTables().perDrawMatrices.Find(name, index);
}

bool BuiltinPropertyNameIndex::FindVector(const char* name, int32_t* index)
{
    return name != nullptr && GetBuiltinNameTables().vectors.Find(name, index);
}

bool BuiltinPropertyNameIndex::FindMatrix(const char* name, int32_t* index)
{
    return name != nullptr && GetBuiltinNameTables().matrices.Find(name, index);
}

bool BuiltinPropertyNameIndex::FindTexture(const char* name, int32_t* index)
{
    return name != nullptr && GetBuiltinNameTables().textures.Find(name, index);
}

const char* GetBuiltinPerDrawMatrixName(int32_t index)
{
    return BuiltinNameAt(kBuiltinPerDrawMatrixNames, index);
}

const char* GetBuiltinVectorName(int32_t index)
{
    return BuiltinNameAt(kBuiltinVectorNames, index);
}

const char* GetBuiltinMatrixName(int32_t index)
{
    return BuiltinNameAt(kBuiltinMatrixNames, index);
}

const char* GetBuiltinTextureName(int32_t index)
{
    return BuiltinNameAt(kBuiltinTextureNames, index);
}

uint16_t GetBuiltinVectorParamArraySize(int32_t index)
{
    return uint32_t(index) < uint32_t(kBuiltinVectorCount) ? GetBuiltinNameTables().vectorCounts[index] : uint16_t(1);
}

uint16_t GetBuiltinMatrixParamArraySize(int32_t index)
{
    return uint32_t(index) < uint32_t(kBuiltinMatrixCount) ? GetBuiltinNameTables().matrixCounts[index] : uint16_t(1);
}

const BuiltinInstancedProperty* GetBuiltinInstancedProperties()
{
    // Interned on first use: names given while static constructors run would need the memory
    // manager before it exists.
    static const BuiltinInstancedProperty s_Properties[kBuiltinInstancedPropertyCount] = {
        {FastPropertyName("kestu_RenderingLayer"), FastPropertyName("kestu_RenderingLayerArray"), 1, 0, "float"},
        {FastPropertyName("kestu_LODFade"), FastPropertyName("kestu_LODFadeArray"), 2, 0, "float2"},
        {FastPropertyName("kestu_SpriteFlipArray"), FastPropertyName("kestu_SpriteFlipArray"), 0x102, 2, "float2"},
        {FastPropertyName("kestu_SpriteRendererColorArray"), FastPropertyName("kestu_SpriteRendererColorArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_SHAr"), FastPropertyName("kestu_SHArArray"), 0x104, 3, "float4"},
        {FastPropertyName("kestu_SHAg"), FastPropertyName("kestu_SHAgArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_SHAb"), FastPropertyName("kestu_SHAbArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_SHBr"), FastPropertyName("kestu_SHBrArray"), 0x104, 4, "float4"},
        {FastPropertyName("kestu_SHBg"), FastPropertyName("kestu_SHBgArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_SHBb"), FastPropertyName("kestu_SHBbArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_SHC"), FastPropertyName("kestu_SHCArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_ProbesOcclusion"), FastPropertyName("kestu_ProbesOcclusionArray"), 0x104, 0, "float4"},
        {FastPropertyName("kestu_LightmapST"), FastPropertyName("kestu_LightmapSTArray"), 4, 2, "float4"},
        {FastPropertyName("kestu_DynamicLightmapST"), FastPropertyName("kestu_DynamicLightmapSTArray"), 4, 0, "float4"},
        {FastPropertyName("kestu_ObjectToWorldArray"), FastPropertyName("kestu_ObjectToWorldArray"), 16, 2, "float4x4"},
        {FastPropertyName("kestu_WorldToObjectArray"), FastPropertyName("kestu_WorldToObjectArray"), 16, 0, "float4x4"},
    };
    return s_Properties;
}
