// The reflection probe component: defaults and validation, the stored form (bytes laid out by
// hand, the type tree's meta flags, the version 1 intensity), the texture it presents, its
// run-time render textures and its box.
#include "Runtime/Camera/Tests/ReflectionProbeTestSupport.h"
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

using namespace probetest;
using Probe = ::ReflectionProbe;

namespace probeserialize
{
struct ProbeMemoryBlocks
{
    explicit ProbeMemoryBlocks(std::vector<uint8_t>& bytes)
        : block(bytes.data())
        , cacher(&block, bytes.size(), bytes.size())
    {
    }
    uint8_t* block;
    MemoryCacherReadBlocks cacher;
};

TypeTreeIterator ProbeChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// A probe on no game object, destroyed with the test's objects.
Probe* MakeLooseProbe()
{
    Probe* probe = ProduceObject<::ReflectionProbe>();
    probe->Reset();
    return probe;
}

// The behaviour's part, then the 23 fields in table order with the padding after m_Importance.
std::vector<uint8_t> LaidOutByHand(float intensity)
{
    transfertest::ByteLayout layout;
    layout.Put<int32_t>(0).Put<int64_t>(0).Put<uint8_t>(1).Pad(3);
    layout.Put<int32_t>(1).Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(256).Put<int32_t>(3);
    layout.Put(1.0f).Put(2.0f).Put(3.0f).Put(0.5f).Put(0.25f).Put(-0.5f);
    layout.Put(0.5f).Put(50.0f).Put(20.0f).Put<uint32_t>(2).Put(0.1f).Put(0.2f).Put(0.3f).Put(0.4f).Put<uint32_t>(0x00FF00FFu);
    layout.Put(intensity).Put(2.0f).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(0).Put<int16_t>(7).Pad(2);
    layout.Reference(0).Reference(0);
    return layout.Bytes();
}
} // namespace probeserialize
using namespace probeserialize;

namespace probesuite
{
// The suite takes the component's name.
using ReflectionProbe = ProbeTest;

// The defaults, and the validation of values out of range (resolution 8 is kept: the clamp to
// 16 happens when a texture is made).
TEST_F(ReflectionProbe, DefaultsAndConsistency)
{
    Probe& probe = Own(MakeLooseProbe());
    EXPECT_EQ(kReflectionProbeTypeCube, probe.m_Type);
    EXPECT_EQ(kReflectionProbeModeBaked, probe.m_Mode);
    EXPECT_EQ(128, probe.m_Resolution);
    EXPECT_EQ(Vector3f(10.0f, 10.0f, 10.0f), probe.m_BoxSize);
    EXPECT_EQ(0.3f, probe.m_NearClip);
    EXPECT_EQ(1000.0f, probe.m_FarClip);
    EXPECT_EQ(100.0f, probe.m_ShadowDistance);
    EXPECT_EQ(1u, probe.m_ClearFlags);
    EXPECT_EQ(ColorRGBAf(0.1921569f, 0.3019608f, 0.4745098f, 0.0f), probe.m_BackGroundColor);
    EXPECT_EQ(0xFFFFFFFFu, probe.m_CullingMask);
    EXPECT_TRUE(probe.m_HDR);
    EXPECT_TRUE(probe.m_UseOcclusionCulling);
    EXPECT_FALSE(probe.m_BoxProjection);
    EXPECT_EQ(1, probe.m_Importance);
    EXPECT_EQ(-1, probe.GetRenderID());
    EXPECT_EQ(-9999, probe.GetLastUpdateFrame());
    EXPECT_EQ(-1, probe.GetDataIndex());

    struct Case
    {
        int32_t resolution;
        float nearClip, farClip, shadow, intensity, blend;
        int16_t importance;
        int32_t expectedResolution;
        float expectedNear, expectedFar;
    };
    const Case cases[] = {
        {8, 0.0f, 5.0f, -1.0f, -2.0f, -3.0f, -4, 8, 0.01f, 5.0f},
        {1, 2.0f, 2.0f, 4.0f, 0.5f, 0.25f, 3, 2, 2.0f, 2.0f + 0.00001f},
        {64, cameratest::kNaN, cameratest::kNaN, cameratest::kNaN, cameratest::kNaN, cameratest::kNaN, 0, 64, 0.01f, 0.01f + 0.00001f},
    };
    for (const Case& c : cases)
    {
        probe.m_Resolution = c.resolution;
        probe.m_NearClip = c.nearClip;
        probe.m_FarClip = c.farClip;
        probe.m_ShadowDistance = c.shadow;
        probe.m_IntensityMultiplier = c.intensity;
        probe.m_BlendDistance = c.blend;
        probe.m_Importance = c.importance;
        probe.CheckConsistency();
        EXPECT_EQ(c.expectedResolution, probe.m_Resolution);
        EXPECT_FLOAT_EQ(c.expectedNear, probe.m_NearClip);
        EXPECT_FLOAT_EQ(c.expectedFar, probe.m_FarClip);
        EXPECT_EQ(std::max(0.0f, std::isnan(c.shadow) ? 0.0f : c.shadow), probe.m_ShadowDistance);
        EXPECT_EQ(std::max(0.0f, std::isnan(c.intensity) ? 0.0f : c.intensity), probe.m_IntensityMultiplier);
        EXPECT_EQ(std::max(0.0f, std::isnan(c.blend) ? 0.0f : c.blend), probe.m_BlendDistance);
        EXPECT_EQ(std::max<int16_t>(0, c.importance), probe.m_Importance);
    }
}

TEST_F(ReflectionProbe, TheStoredFormLaidOutByHandAndTheWriterAgree)
{
    Probe& probe = Own(MakeLooseProbe());
    std::vector<uint8_t> bytes = LaidOutByHand(0.5f);
    ASSERT_EQ(16u + 124u, bytes.size());
    {
        ProbeMemoryBlocks data(bytes);
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(data.cacher, 0, bytes.size());
        reader.TransferObject(probe);
        EXPECT_EQ(bytes.size(), reader.EndReading());
    }
    EXPECT_EQ(kReflectionProbeTypeFlat, probe.m_Type);
    EXPECT_EQ(kReflectionProbeModeRealtime, probe.m_Mode);
    EXPECT_EQ(kReflectionProbeRefreshOnRequest, probe.m_RefreshMode);
    EXPECT_EQ(kReflectionProbeOneFacePerFrame, probe.m_TimeSlicingMode);
    EXPECT_EQ(256, probe.m_Resolution);
    EXPECT_EQ(3, probe.m_UpdateFrequency);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), probe.m_BoxSize);
    EXPECT_EQ(Vector3f(0.5f, 0.25f, -0.5f), probe.m_BoxOffset);
    EXPECT_EQ(0.5f, probe.m_NearClip);
    EXPECT_EQ(50.0f, probe.m_FarClip);
    EXPECT_EQ(20.0f, probe.m_ShadowDistance);
    EXPECT_EQ(2u, probe.m_ClearFlags);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), probe.m_BackGroundColor);
    EXPECT_EQ(0x00FF00FFu, probe.m_CullingMask);
    EXPECT_EQ(0.5f, probe.m_IntensityMultiplier); // the layout reader carries no older version
    EXPECT_EQ(2.0f, probe.m_BlendDistance);
    EXPECT_FALSE(probe.m_HDR);
    EXPECT_TRUE(probe.m_BoxProjection);
    EXPECT_TRUE(probe.m_RenderDynamicObjects);
    EXPECT_FALSE(probe.m_UseOcclusionCulling);
    EXPECT_EQ(7, probe.m_Importance);

    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(probe, written);
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(ReflectionProbe, TheTypeTreeDeclaresVersionTwoAndTheMetaFlags)
{
    Probe& probe = Own(MakeLooseProbe());
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(probe, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("ReflectionProbe", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    for (const char* name : {"m_Type", "m_Mode", "m_RefreshMode", "m_TimeSlicingMode"})
    {
        EXPECT_STREQ("int", ProbeChild(root, name).Type()) << name;
        EXPECT_EQ(0x800000u, ProbeChild(root, name).GetNode().m_MetaFlag) << name;
    }
    for (const char* name : {"m_BoxSize", "m_BoxOffset"})
    {
        EXPECT_STREQ("Vector3f", ProbeChild(root, name).Type()) << name;
        EXPECT_EQ(0x200000u, ProbeChild(root, name).GetNode().m_MetaFlag) << name;
    }
    EXPECT_EQ(0u, ProbeChild(root, "m_Resolution").GetNode().m_MetaFlag);
    EXPECT_STREQ("unsigned int", ProbeChild(root, "m_ClearFlags").Type());
    EXPECT_STREQ("SInt16", ProbeChild(root, "m_Importance").Type());
    EXPECT_STREQ("BitField", ProbeChild(root, "m_CullingMask").Type());
    EXPECT_EQ(0x400001u, ProbeChild(ProbeChild(root, "m_CullingMask"), "m_Bits").GetNode().m_MetaFlag);
    EXPECT_STREQ("PPtr<Texture>", ProbeChild(root, "m_CustomBakedTexture").Type());
    EXPECT_STREQ("PPtr<Texture>", ProbeChild(root, "m_BakedTexture").Type());
}

// Data stored at version 1 kept the intensity in linear space.
TEST_F(ReflectionProbe, VersionOneIntensityIsConvertedToGamma)
{
    Probe& source = Own(MakeLooseProbe());
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, kNoTransferFlags);
    const struct
    {
        float stored;
        float expected;
    } cases[] = {{0.5f, 0.7353569f}, {1.0f, 1.0f}, {4.0f, 1.8778619f}, {0.0f, 0.0f}, {0.002f, 12.92f * 0.002f}};
    for (uint16_t version : {uint16_t(1), uint16_t(2)})
    {
        tree.GetNode(0).m_Version = version;
        for (const auto& c : cases)
        {
            Probe& read = Own(MakeLooseProbe());
            std::vector<uint8_t> bytes = LaidOutByHand(c.stored);
            ProbeMemoryBlocks data(bytes);
            TypeTreeBinaryReader reader(tree.Root(), kNoTransferFlags);
            reader.BeginReading(data.cacher, 0, bytes.size());
            reader.TransferObject(read);
            EXPECT_NEAR(version == 1 ? c.expected : c.stored, read.m_IntensityMultiplier, 2e-6f) << c.stored << " at version " << version;
            EXPECT_EQ(7, read.m_Importance);
        }
    }
}

TEST_F(ReflectionProbe, TheCurrentTextureFollowsTheMode)
{
    Cubemap& baked = Own(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    Cubemap& custom = Own(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    Probe& probe = MakeProbe("P");
    probe.m_BakedTexture = PPtr<Texture>(baked.GetInstanceID());
    probe.m_CustomBakedTexture = PPtr<Texture>(custom.GetInstanceID());
    EXPECT_EQ(baked.GetInstanceID(), probe.GetCurrentTextureInstanceID());
    probe.m_Mode = kReflectionProbeModeCustom;
    EXPECT_EQ(custom.GetInstanceID(), probe.GetCurrentTextureInstanceID());

    // Realtime: nothing rendered yet shows the baked texture; the realtime texture once
    // rendered; a target that resolves before both; a target that is gone no more.
    probe.m_Mode = kReflectionProbeModeRealtime;
    EXPECT_EQ(baked.GetInstanceID(), probe.GetCurrentTextureInstanceID());
    RenderTexture* realtime = probe.CreateRenderTexture(false);
    probe.SetRealtimeTexture(realtime);
    EXPECT_EQ(baked.GetInstanceID(), probe.GetCurrentTextureInstanceID());
    probe.SetRenderedOnce(true);
    EXPECT_EQ(realtime->GetInstanceID(), probe.GetCurrentTextureInstanceID());
    RenderTexture* target = probe.CreateRenderTexture(false);
    const int32_t targetID = target->GetInstanceID();
    probe.SetTargetTextureID(targetID);
    EXPECT_EQ(targetID, probe.GetCurrentTextureInstanceID());
    DestroySingleObject(target);
    EXPECT_EQ(realtime->GetInstanceID(), probe.GetCurrentTextureInstanceID());

    LogCollector log(LogCollector::kQuietConsole);
    probe.m_Mode = 5;
    EXPECT_EQ(0, probe.GetCurrentTextureInstanceID());
    EXPECT_EQ(std::vector<std::string>{"Unknown probe mode: 5"}, log.MessagesOf({LogTypeError}));
    probe.m_Mode = kReflectionProbeModeRealtime;

    // Releasing drops the realtime texture: the baked one again.
    probe.ReleaseRealtimeTextures();
    EXPECT_EQ(nullptr, probe.GetRealtimeTexture());
    EXPECT_FALSE(probe.IsRenderedOnce());
    EXPECT_EQ(baked.GetInstanceID(), probe.GetCurrentTextureInstanceID());
}

TEST_F(ReflectionProbe, RenderTexturesAreClampedToTheProbeLimits)
{
    Probe& probe = MakeProbe("P");
    const struct
    {
        int32_t type;
        int32_t resolution;
        int32_t size;
        int32_t dimension;
        const char* warning;
    } cases[] = {
        {kReflectionProbeTypeCube, 8, 16, kTexDimCUBE,
            "The minimum cubemap resolution is 16. The reflection probe 'P' will use this resolution instead when baking the cubemap."},
        {kReflectionProbeTypeCube, 4096, 2048, kTexDimCUBE,
            "The maximum cubemap resolution is 2048. The reflection probe 'P' will use this resolution instead when baking the cubemap."},
        {kReflectionProbeTypeFlat, 64, 64, kTexDim2D, nullptr},
    };
    for (const auto& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        probe.m_Type = c.type;
        probe.m_Resolution = c.resolution;
        RenderTexture& texture = Own(probe.CreateRenderTexture(true));
        EXPECT_EQ(c.size, texture.GetWidth());
        EXPECT_EQ(c.size, texture.GetHeight());
        EXPECT_EQ(c.dimension, texture.GetDimension());
        EXPECT_NE(0u, texture.GetRenderTextureDesc().flags & kRTFlagMipMap);
        EXPECT_EQ(kTexFilterTrilinear, texture.GetFilterMode());
        EXPECT_EQ(0, texture.GetRenderTextureDesc().depthFormat);
        EXPECT_STREQ("P", texture.GetName());
        EXPECT_EQ(61u, texture.GetHideFlags());
        EXPECT_EQ(c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{}, log.MessagesOf({LogTypeWarning}));
    }
    // HDR: the device's default HDR format; without mips the filter stays.
    probe.m_Type = kReflectionProbeTypeCube;
    probe.m_Resolution = 32;
    ASSERT_TRUE(probe.UsesHDR());
    RenderTexture& hdr = Own(probe.CreateRenderTexture(false));
    EXPECT_EQ(GetGfxDevice()->GetDefaultHDRRenderTextureFormat(), hdr.GetRenderTextureDesc().colorFormat);
    EXPECT_EQ(0u, hdr.GetRenderTextureDesc().flags & kRTFlagMipMap);
    probe.m_HDR = false;
    EXPECT_FALSE(probe.UsesHDR());
    RenderTexture& ldr = Own(probe.CreateRenderTexture(false));
    EXPECT_EQ(GetGfxDevice()->GetDefaultRenderTextureFormat(), ldr.GetRenderTextureDesc().colorFormat);
}

// A realtime probe on a device that cannot render the HDR format gives HDR up when loaded.
TEST_F(ReflectionProbe, HDRIsDisabledWhereTheDeviceCannotRenderIt)
{
    Probe& probe = MakeProbe("P", kReflectionProbeModeRealtime, kReflectionProbeRefreshOnRequest);
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(GetGfxDevice()->GetDefaultHDRRenderTextureFormat(), false);
    const uint32_t saved = caps.formatUsages[format];
    {
        LogCollector log(LogCollector::kQuietConsole);
        probe.PostLoad(kPostLoadModeLoadedFromFile);
        EXPECT_TRUE(probe.m_HDR);
        caps.formatUsages[format] &= ~(1u << kFormatUsageRender);
        probe.PostLoad(kPostLoadModeLoadedFromFile);
        caps.formatUsages[format] = saved;
        EXPECT_FALSE(probe.m_HDR);
        EXPECT_EQ(std::vector<std::string>{"HDR Render Texture not supported, disabling HDR on reflection probe."}, log.MessagesOf({LogTypeWarning}));
    }
    // Only realtime probes check.
    probe.m_HDR = true;
    probe.m_Mode = kReflectionProbeModeBaked;
    caps.formatUsages[format] &= ~(1u << kFormatUsageRender);
    probe.PostLoad(kPostLoadModeLoadedFromFile);
    caps.formatUsages[format] = saved;
    EXPECT_TRUE(probe.m_HDR);
}

TEST_F(ReflectionProbe, TheBoxIsHalfTheSizeAroundTheOffsetPosition)
{
    Probe& probe = MakeProbe("P");
    probe.m_BoxSize = Vector3f(-4.0f, 2.0f, 6.0f);
    probe.m_BoxOffset = Vector3f(1.0f, 0.0f, -1.0f);
    Transform& transform = *probe.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(2.0f, 3.0f, 4.0f));
    transform.SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f)); // the offset is not rotated
    EXPECT_EQ(Vector3f(2.0f, 1.0f, 3.0f), probe.GetExtents());
    cameratest::ExpectVectorNear(Vector3f(3.0f, 3.0f, 3.0f), probe.GetBoxCenter());
    const AABB bounds = probe.GetBounds();
    cameratest::ExpectVectorNear(Vector3f(3.0f, 3.0f, 3.0f), bounds.m_Center);
    EXPECT_EQ(Vector3f(2.0f, 1.0f, 3.0f), bounds.m_Extent);
}

// The decode values of a texture at an intensity, and plain colour without one.
TEST_F(ReflectionProbe, DecodeValuesTakeTheIntensity)
{
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), GetReflectionTextureDecodeValues(nullptr, 3.0f));
    Cubemap& baked = Own(CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject));
    Probe& probe = MakeProbe("P");
    probe.m_BakedTexture = PPtr<Texture>(baked.GetInstanceID());
    probe.m_IntensityMultiplier = 0.5f;
    const Vector4f expected = GetTextureDecodeValuesWithIntensity(baked.GetLightmapFormat(), false, GetActiveColorSpace(), 0.5f);
    EXPECT_EQ(expected, probe.GetCurrentDecodeValues());
    EXPECT_EQ(expected, GetReflectionTextureDecodeValues(&baked, 0.5f));
}
} // namespace probesuite
