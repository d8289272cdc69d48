#include <gtest/gtest.h>
#include <climits>
#include <iterator>
#include <set>
#include <string>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"

namespace
{
// The tables as the engine's shaders name them, in index order, with the older aliases and the
// array names (first index, element count).
const char* const kVectorNames[] = {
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

const char* const kMatrixNames[] = {
    "glstate_matrix_projection", "kestu_MatrixV", "kestu_MatrixInvV", "kestu_MatrixVP", "kestu_WorldToCamera",
    "kestu_CameraToWorld", "kestu_WorldToShadow0", "kestu_WorldToShadow1", "kestu_WorldToShadow2",
    "kestu_WorldToShadow3", "kestu_LightmapMatrix", "kestu_Projector", "kestu_ProjectorDistance",
    "kestu_ProjectorClip", "kestu_GUIClipTextureMatrix", "kestu_WorldToLight", "kestu_CameraProjection",
    "kestu_CameraInvProjection", "kestu_ProbeVolumeWorldToObject", "kestu_MatrixPreviousM",
    "kestu_MatrixPreviousMI",
};

const char* const kTextureNames[] = {
    "white", "black", "red", "gray", "grey", "linearGray", "linearGrey", "grayscaleRamp", "greyscaleRamp",
    "bump", "blackCube", "lightmap", "kestu_Lightmap", "kestu_LightmapInd", "kestu_ShadowMask",
    "kestu_DynamicLightmap", "kestu_DynamicDirectionality", "kestu_DynamicNormal", "_DitherMaskLOD",
    "_DitherMaskLOD2D", "kestu_RandomRotation16", "kestu_NHxRoughness", "kestu_SpecCube0", "kestu_SpecCube1",
    "kestu_ProbeVolumeSH",
};

const char* const kPerDrawMatrixNames[] = {
    "kestu_ObjectToWorld", "kestu_WorldToObject", "kestu_MatrixV", "kestu_MatrixInvV",
    "glstate_matrix_projection", "kestu_MatrixVP",
};
struct NameAtIndex
{
    const char* name;
    int32_t index;
};
const NameAtIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
    {"glstate_light2_position", 10}, {"glstate_light3_position", 11}, {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26},
    {"glstate_light3_attenuation", 27}, {"glstate_light0_spotDirection", 16},
    {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};
const NameAtIndex kMatrixAliases[] = {
    {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8},
    {"_World2Shadow3", 9}, {"kestu_World2Shadow", 6}, {"kestu_World2Shadow0", 6}, {"kestu_World2Shadow1", 7},
    {"kestu_World2Shadow2", 8}, {"kestu_World2Shadow3", 9}, {"_WorldToCamera", 4}, {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15}, {"_Projector", 11}, {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};
struct ArrayName
{
    const char* name;
    int32_t index;
    uint16_t count;
};
const ArrayName kVectorArrays[] = {
    {"kestu_LightColor", 0, 8}, {"kestu_LightPosition", 8, 8}, {"kestu_SpotDirection", 16, 8},
    {"kestu_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4}, {"kestu_ShadowSplitSpheres", 56, 4},
    {"kestu_CameraWorldClipPlanes", 90, 6},
};

struct Lookup
{
    bool (*find)(const char*, int32_t*);
    const char* name;
    bool found;
    int32_t index;
};

// Every primary name of a table resolves to its own index, and the names are distinct.
void ExpectPrimaryNamesResolve(const char* (*nameOf)(int32_t), bool (*find)(const char*, int32_t*), int32_t count)
{
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* name = nameOf(i);
        int32_t index = -1;
        EXPECT_TRUE(find(name, &index)) << name;
        EXPECT_EQ(i, index) << name;
        names.insert(name);
    }
    EXPECT_EQ(size_t(count), names.size());
    EXPECT_STREQ("<noninit>", nameOf(count));
}
} // namespace

TEST(BuiltinPropertyNameIndex, LookupsOfNamesAliasesAndArrays)
{
    const Lookup rows[] = {
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColor", true, 0},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColor3", true, 3},
        {&BuiltinPropertyNameIndex::FindVector, "glstate_light2_spotDirection", true, 18},
        {&BuiltinPropertyNameIndex::FindVector, "glstate_light3_attenuation", true, 27},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_CameraWorldClipPlanes", true, 90},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_HalfStereoSeparation", true, 120},
        {&BuiltinPropertyNameIndex::FindVector, "kestu_LightColo", false, 0},
        {&BuiltinPropertyNameIndex::FindVector, "", false, 0},
        {&BuiltinPropertyNameIndex::FindMatrix, "_World2Shadow", true, 6},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_WorldToShadow", true, 6},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_World2Shadow3", true, 9},
        {&BuiltinPropertyNameIndex::FindMatrix, "_LightMatrix0", true, 15},
        {&BuiltinPropertyNameIndex::FindMatrix, "kestu_MatrixV", true, 1},
        {&BuiltinPropertyNameIndex::FindMatrix, "_Object2World", false, 0},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_Object2World", true, 0},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_World2Object", true, 1},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "kestu_MatrixV", true, 2},
        {&BuiltinPropertyNameIndex::FindPerDrawMatrix, "_World2Shadow", false, 0},
        {&BuiltinPropertyNameIndex::FindTexture, "grey", true, 4},
        {&BuiltinPropertyNameIndex::FindTexture, "kestu_ProbeVolumeSH", true, 24},
        {&BuiltinPropertyNameIndex::FindTexture, "_MainTex", false, 0},
    };
    for (const Lookup& row : rows)
    {
        int32_t index = -1;
        EXPECT_EQ(row.found, row.find(row.name, &index)) << row.name;
        if (row.found)
            EXPECT_EQ(row.index, index) << row.name;
        else
            EXPECT_EQ(-1, index) << row.name << ": a failed lookup writes nothing";
    }
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector("_Time", nullptr));
    EXPECT_FALSE(BuiltinPropertyNameIndex::FindVector(nullptr, nullptr));
}

TEST(BuiltinPropertyNameIndex, ArraySizes)
{
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(0));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(3));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(48));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(56));
    EXPECT_EQ(6, GetBuiltinVectorParamArraySize(90));
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(7));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(121));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(-1));
}

TEST(BuiltinPropertyNameIndex, TablesInIndexOrder)
{
    ASSERT_EQ(size_t(kBuiltinVectorCount), std::size(kVectorNames));
    ASSERT_EQ(size_t(kBuiltinMatrixCount), std::size(kMatrixNames));
    ASSERT_EQ(size_t(kBuiltinTextureCount), std::size(kTextureNames));
    ASSERT_EQ(size_t(kBuiltinPerDrawMatrixCount), std::size(kPerDrawMatrixNames));
    EXPECT_EQ(121, kBuiltinVectorCount);
    EXPECT_EQ(21, kBuiltinMatrixCount);
    EXPECT_EQ(25, kBuiltinTextureCount);
    EXPECT_EQ(6, kBuiltinPerDrawMatrixCount);
    for (int32_t i = 0; i < kBuiltinVectorCount; ++i)
        EXPECT_STREQ(kVectorNames[i], GetBuiltinVectorName(i)) << i;
    for (int32_t i = 0; i < kBuiltinMatrixCount; ++i)
        EXPECT_STREQ(kMatrixNames[i], GetBuiltinMatrixName(i)) << i;
    for (int32_t i = 0; i < kBuiltinTextureCount; ++i)
        EXPECT_STREQ(kTextureNames[i], GetBuiltinTextureName(i)) << i;
    for (int32_t i = 0; i < kBuiltinPerDrawMatrixCount; ++i)
        EXPECT_STREQ(kPerDrawMatrixNames[i], GetBuiltinPerDrawMatrixName(i)) << i;
    ExpectPrimaryNamesResolve(&GetBuiltinVectorName, &BuiltinPropertyNameIndex::FindVector, kBuiltinVectorCount);
    ExpectPrimaryNamesResolve(&GetBuiltinMatrixName, &BuiltinPropertyNameIndex::FindMatrix, kBuiltinMatrixCount);
    ExpectPrimaryNamesResolve(&GetBuiltinTextureName, &BuiltinPropertyNameIndex::FindTexture, kBuiltinTextureCount);
    ExpectPrimaryNamesResolve(&GetBuiltinPerDrawMatrixName, &BuiltinPropertyNameIndex::FindPerDrawMatrix, kBuiltinPerDrawMatrixCount);
    EXPECT_STREQ("<noninit>", GetBuiltinVectorName(121));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureName(-1));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixName(INT32_MIN));
}

TEST(BuiltinPropertyNameIndex, EveryAliasAndArrayName)
{
    for (const NameAtIndex& alias : kVectorAliases)
    {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(alias.name, &index)) << alias.name;
        EXPECT_EQ(alias.index, index) << alias.name;
    }
    for (const NameAtIndex& alias : kMatrixAliases)
    {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix(alias.name, &index)) << alias.name;
        EXPECT_EQ(alias.index, index) << alias.name;
    }
    int32_t counted = 0;
    for (const ArrayName& array : kVectorArrays)
    {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(array.name, &index)) << array.name;
        EXPECT_EQ(array.index, index) << array.name;
        EXPECT_EQ(array.count, GetBuiltinVectorParamArraySize(array.index)) << array.name;
    }
    for (int32_t i = 0; i < kBuiltinVectorCount; ++i)
        counted += GetBuiltinVectorParamArraySize(i) != 1 ? 1 : 0;
    EXPECT_EQ(int32_t(std::size(kVectorArrays)), counted) << "every other vector counts 1";
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix("kestu_WorldToShadow", &index));
    EXPECT_EQ(6, index);
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
}

TEST(BuiltinPropertyNameIndex, NamesInternToTaggedIds)
{
    EXPECT_EQ(int32_t(0x40000000 | 38), FastPropertyName("_ProjectionParams").index);
    EXPECT_EQ(int32_t(0x40000000 | 0), FastPropertyName("glstate_light0_diffuse").index) << "an alias takes its name's id";
    EXPECT_EQ(int32_t(0x80000000u | 6u), FastPropertyName("_World2Shadow").index);
    EXPECT_EQ(int32_t(0xC0000000u | 1u), FastPropertyName("black").index);
    EXPECT_STREQ("kestu_LightColor0", FastPropertyName("kestu_LightColor").GetName());
    EXPECT_STREQ("kestu_WorldToShadow0", FastPropertyName("_World2Shadow").GetName());
    EXPECT_STREQ("black", FastPropertyName("black").GetName());
    const FastPropertyName ordinary("_MainTexForTheIndexTest");
    EXPECT_GE(ordinary.index, 0);
    EXPECT_LT(ordinary.index, 0x40000000);
    EXPECT_STREQ("_MainTexForTheIndexTest", ordinary.GetName());
    EXPECT_EQ(-1, FastPropertyName("<noninit>").index);
}

TEST(BuiltinPropertyNameIndex, InstancedRows)
{
    const BuiltinInstancedProperty* rows = GetBuiltinInstancedProperties();
    ASSERT_EQ(16, kBuiltinInstancedPropertyCount);
    const uint8_t groups[16] = {0, 0, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 2, 0, 2, 0};
    const uint16_t sizes[16] = {1, 2, 0x102, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 4, 4, 16, 16};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(groups[i], rows[i].groupCount) << i;
        EXPECT_EQ(sizes[i], rows[i].packedSize) << i;
    }
    EXPECT_STREQ("kestu_SHAr", rows[4].propertyName.GetName());
    EXPECT_STREQ("kestu_SHArArray", rows[4].arrayName.GetName());
    EXPECT_EQ(FastPropertyName("kestu_SHAr"), rows[4].propertyName) << "a built-in vector: its tagged id";
    EXPECT_STREQ("kestu_SpriteFlipArray", rows[2].arrayName.GetName());
    EXPECT_STREQ("float4x4", rows[15].typeName);
    EXPECT_STREQ("float", rows[0].typeName);
}

TEST(BuiltinPropertyNameIndex, CreateAndDestroy)
{
    BuiltinPropertyNameIndex::Create();
    EXPECT_TRUE(BuiltinPropertyNameIndex::Exists());
    BuiltinPropertyNameIndex::Create();
    BuiltinPropertyNameIndex::Destroy();
    EXPECT_FALSE(BuiltinPropertyNameIndex::Exists());
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix("kestu_MatrixVP", &index)) << "a lookup builds the tables again";
    EXPECT_EQ(3, index);
    EXPECT_TRUE(BuiltinPropertyNameIndex::Exists());
}
