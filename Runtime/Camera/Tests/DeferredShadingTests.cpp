// The deferred loop's decisions: the opaque order, the shadow-mask mode, the layer channels and
// their stencil bits, each light's volume and stencil test, the blend factors, the reflection
// probes' order, the G-buffer stencil reference and the ambient term.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/BaseRenderer.h"

namespace
{
RenderObjectData Record(uint32_t node, uint32_t sortingKey = 0, int16_t queue = 2000, uint32_t material = 0, uint32_t instancing = 0, float distance = 1.0f)
{
    RenderObjectData record = {};
    record.nodeIndex = node;
    record.sortingKey = sortingKey;
    record.renderQueue = queue;
    record.materialSortKey = material;
    record.instancingKey = instancing;
    record.sortDistance = distance;
    return record;
}
} // namespace

TEST(DeferredShading, ObjectsSortByKeyQueueBatchingThenLightmapMaterialAndDistance)
{
    std::vector<RenderNode> nodes(4);
    nodes[1].rendererData.staticBatchSubMeshCount = 2;
    nodes[2].rendererData.lightmapIndex = 3;
    nodes[3].rendererData.lightmapIndex = 3;
    DeferredSortContext context;
    context.nodes = nodes.data();
    context.nodeCount = nodes.size();
    const struct
    {
        RenderObjectData a, b;
        bool coarse;
        bool aFirst;
        const char* what;
    } cases[] = {
        {Record(0, 1), Record(0, 2), false, true, "sorting key"},
        {Record(0, 1, 2001), Record(0, 1, 2000), false, false, "queue"},
        {Record(0, 1, 2000, 5), Record(1, 1, 2000, 9), false, false, "the statically batched record first at equal key and queue"},
        {Record(2, 0, 2000, 9), Record(0, 0, 2000, 1), false, true, "lightmap word before the material"},
        {Record(2, 0, 2000, 1), Record(3, 0, 2000, 2), false, true, "material"},
        {Record(0, 0, 2000, 1, 7), Record(0, 0, 2000, 1, 9), false, false, "instancing key descending"},
        {Record(0, 0, 2000, 1, 7, 2.0f), Record(0, 0, 2000, 1, 7, 1.0f), false, true, "larger sort distance first"},
        // 1 and 100 lie in different bands of the top byte: the band wins over the material.
        {Record(0, 0, 2000, 9, 0, 1.0f), Record(2, 0, 2000, 1, 0, 100.0f), true, true, "coarse band before the lightmap"},
        {Record(0, 0, 2000, 9, 0, 1.0f), Record(2, 0, 2000, 1, 0, 100.0f), false, false, "without bands the lightmap decides"},
    };
    for (const auto& c : cases)
    {
        context.coarseDistanceSort = c.coarse;
        EXPECT_EQ(c.aFirst, CompareDeferredObjects(context, c.a, c.b)) << c.what;
        EXPECT_EQ(!c.aFirst, CompareDeferredObjects(context, c.b, c.a)) << c.what;
    }
    EXPECT_TRUE(DeferredSortsByDistance(1, true));
    EXPECT_TRUE(DeferredSortsByDistance(0, false));
    EXPECT_FALSE(DeferredSortsByDistance(0, true));
    EXPECT_FALSE(DeferredSortsByDistance(2, false));
}

TEST(LegacyDeferred, EqualRecordsOrderByLargerCanvasBatchOrder)
{
    std::vector<RenderNode> nodes(3);
    nodes[0].batchOrder = 4;
    nodes[1].batchOrder = 9;
    nodes[2].batchOrder = 9;
    DeferredSortContext context;
    context.nodes = nodes.data();
    context.nodeCount = nodes.size();
    EXPECT_TRUE(CompareLegacyDeferredObjects(context, Record(1), Record(0)));
    EXPECT_FALSE(CompareLegacyDeferredObjects(context, Record(0), Record(1)));
    EXPECT_FALSE(CompareLegacyDeferredObjects(context, Record(1), Record(2))) << "equal batch order: neither first";
    EXPECT_FALSE(CompareLegacyDeferredObjects(context, Record(2), Record(1)));
    // Every earlier key still wins over the batch order.
    EXPECT_TRUE(CompareLegacyDeferredObjects(context, Record(0, 0, 2000, 0, 0, 2.0f), Record(1, 0, 2000, 0, 0, 1.0f)));
    EXPECT_TRUE(CompareLegacyDeferredObjects(context, Record(0, 0, 2000, 1), Record(1, 0, 2000, 2)));
}

TEST(DeferredShading, ShadowMasksNeedAFifthTargetOrGoForward)
{
    EXPECT_EQ(kDeferredShadowmaskNone, ComputeDeferredShadowmaskMode(false, 4));
    EXPECT_EQ(kDeferredShadowmaskForward, ComputeDeferredShadowmaskMode(true, 4));
    EXPECT_EQ(kDeferredShadowmaskTarget, ComputeDeferredShadowmaskMode(true, 5));
}

TEST(DeferredShading, ExcludedLayersTakeChannelsThreeDownToZero)
{
    LightLayerChannelMap map;
    map.Build((1u << 2) | (1u << 5) | (1u << 9));
    EXPECT_EQ(3, map.count);
    EXPECT_EQ(3, map.ChannelOf(2));
    EXPECT_EQ(2, map.ChannelOf(5));
    EXPECT_EQ(1, map.ChannelOf(9));
    EXPECT_EQ(-1, map.ChannelOf(0));
    map.Build(0x1Fu);
    EXPECT_EQ(5, map.count);
    EXPECT_EQ(0, map.ChannelOf(3));
    // The fifth layer has no channel: every light lights its objects.
    EXPECT_EQ(-1, map.ChannelOf(4));
    EXPECT_EQ(kDeferredStencilGeometry | kDeferredStencilDynamicLit, ComputeGBufferStencilRef(0, false, map.ChannelOf(4)));

    map.Build((1u << 2) | (1u << 5));
    EXPECT_EQ(0u, LightLayerStencilMask(0xFFFFFFFFu, map));
    EXPECT_EQ(1u << 3, LightLayerStencilMask(~(1u << 2), map));
    EXPECT_EQ((1u << 3) | (1u << 2), LightLayerStencilMask(~((1u << 2) | (1u << 5) | (1u << 7)), map));

    ActiveLights lights;
    EXPECT_EQ(0u, ComputeLightExcludedLayers(lights));
    lights.lights.push_back(ActiveLight());
    lights.lights.back().cullingMask = ~(1u << 2);
    lights.lights.push_back(ActiveLight());
    lights.lights.back().cullingMask = 0;
    lights.lights.push_back(ActiveLight());
    lights.lights.back().cullingMask = ~(1u << 5);
    EXPECT_EQ((1u << 2) | (1u << 5), ComputeLightExcludedLayers(lights));
}

TEST(DeferredShading, GBufferStencilReferenceMarksGeometryDynamicLightAndChannel)
{
    const struct
    {
        int32_t probeMode;
        bool lightmapped;
        int32_t channel;
        uint32_t reference;
    } cases[] = {{0, false, -1, 192}, {1, false, 3, 200}, {2, false, 0, 129}, {0, true, 1, 130}};
    for (const auto& c : cases)
        EXPECT_EQ(c.reference, ComputeGBufferStencilRef(c.probeMode, c.lightmapped, c.channel)) << c.probeMode << " " << c.channel;
    GBufferDrawState a, b;
    a.stencilRef = 192;
    b.stencilRef = 193;
    EXPECT_EQ(DrawStateChangeReason(8), CompareGBufferDrawStates(a, b));
    b.stencilRef = 128;
    EXPECT_EQ(DrawStateChangeReason(1), CompareGBufferDrawStates(a, b));
    b.lightmapIndices = 4;
    EXPECT_EQ(kDrawStateLightmap, CompareGBufferDrawStates(a, b));
    b.word = GBufferDrawState::kOddNegativeScaleBit;
    EXPECT_EQ(DrawStateChangeReason(5), CompareGBufferDrawStates(a, b));
}

TEST(DeferredShading, LightsPickTheirVolumeAndStencilTest)
{
    const struct
    {
        int32_t type, bake;
        bool near, far;
        DeferredLightDraw draw;
    } draws[] = {
        {kLightDirectional, 0, false, false, kDeferredLightQuad},
        {kLightPoint, 0, true, true, kDeferredLightQuad},
        {kLightPoint, 0, false, false, kDeferredLightMarkedVolume},
        {kLightPoint, 1, false, false, kDeferredLightOutsideVolume},
        // A sphere around the camera ending before the far plane: front faces culled, depth greater.
        {kLightPoint, 0, true, false, kDeferredLightInsideVolume},
        {kLightSpot, 0, false, true, kDeferredLightOutsideVolume},
    };
    for (const auto& c : draws)
        EXPECT_EQ(c.draw, ChooseDeferredLightDraw(c.type, c.bake, c.near, c.far)) << c.type << " " << c.near << c.far;

    const struct
    {
        uint32_t layers;
        int32_t bake;
        bool marked;
        uint8_t read, write;
        uint32_t reference;
        bool zeroes;
    } tests[] = {
        {0, 0, false, 0x80, 0xFF, 128, false},
        {0x8, 1, false, 0xC8, 0xFF, 192, false},
        {0x0, 0, true, 0x90, 0x10, 144, true},
        {0x4, 1, true, 0xD4, 0x10, 208, true},
    };
    for (const auto& c : tests)
    {
        const DeferredLightStencil s = ComputeDeferredLightStencil(c.layers, c.bake, c.marked);
        EXPECT_EQ(c.read, s.readMask);
        EXPECT_EQ(c.write, s.writeMask);
        EXPECT_EQ(c.reference, s.reference);
        EXPECT_EQ(c.zeroes, s.zeroes);
    }
    EXPECT_EQ(Vector2f(2.0f, 0.0f), ComputeDeferredLightBlend(false));
    EXPECT_EQ(Vector2f(1.0f, 1.0f), ComputeDeferredLightBlend(true));

    const Vector4f fade(0.1f, 0.2f, 0.3f, 0.4f);
    Vector4f lightmapFade, shadowData;
    ComputeDeferredLightFades(fade, 0, 0.75f, lightmapFade, shadowData);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.0f, 0.0f), lightmapFade);
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.3f, 0.4f), shadowData);
    ComputeDeferredLightFades(fade, 2, 0.75f, lightmapFade, shadowData);
    EXPECT_EQ(fade, lightmapFade);
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.0f, 0.0f), shadowData);
}

TEST(DeferredShading, PointLightsSwitchToTheFinerSphereAboveAQuarterOfTheView)
{
    ActiveLight light;
    light.type = kLightPoint;
    light.screenRects[0] = Rectf(0.0f, 0.0f, 0.3f, 0.25f);
    EXPECT_EQ(kLightVolumeIcosahedron, ChooseLightVolumeShape(light, false));
    light.screenRects[0].height = 0.26f;
    EXPECT_EQ(kLightVolumeIcosphere, ChooseLightVolumeShape(light, false));
    EXPECT_EQ(kLightVolumeQuad, ChooseLightVolumeShape(light, true));
    light.type = kLightSpot;
    EXPECT_EQ(kLightVolumePyramid, ChooseLightVolumeShape(light, false));
    light.type = kLightDirectional;
    EXPECT_EQ(kLightVolumeQuad, ChooseLightVolumeShape(light, false));
}

TEST(DeferredShading, ProbesDrawLargerBoxesFirstAtEqualImportance)
{
    DeferredReflectionProbe small, large, important;
    small.extents = Vector3f(1, 1, 1);
    large.extents = Vector3f(3, 1, 1);
    important.importance = 2;
    important.extents = Vector3f(9, 9, 9);
    std::vector<DeferredReflectionProbe> probes = {small, important, large};
    std::sort(probes.begin(), probes.end(), CompareReflectionProbes);
    EXPECT_EQ(3.0f, probes[0].extents.x);
    EXPECT_EQ(1.0f, probes[1].extents.x);
    EXPECT_EQ(2, probes[2].importance);
    EXPECT_FLOAT_EQ(0.001f, ComputeReflectionProbeBlendPosition(0.0f).w);
    EXPECT_FLOAT_EQ(0.5f, ComputeReflectionProbeBlendPosition(0.5f).w);
}

TEST(DeferredShading, AmbientIsLinearInLinearColorSpace)
{
    const ColorRGBAf gamma(0.02f, 0.5f, 1.0f, 0.3f);
    EXPECT_EQ(Vector4f(0.02f, 0.5f, 1.0f, 0.3f), ComputeDeferredAmbient(gamma, false));
    const Vector4f linear = ComputeDeferredAmbient(gamma, true);
    EXPECT_FLOAT_EQ(0.02f / 12.92f, linear.x);
    EXPECT_NEAR(0.214041f, linear.y, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, linear.z);
    EXPECT_FLOAT_EQ(0.3f, linear.w);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), ComputeDeferredAmbient(ColorRGBAf(2.0f, 0, 0, 1), true).x, 1e-5f);
}

// The classification after the sort: what the G-buffer cannot hold goes to the leftovers (marked),
// the others' layers that lights exclude get channels, shadow receivers within the shadow
// distance grow the receiver box.
TEST(DeferredShading, ClassificationSendsWhatTheGBufferCannotHoldForward)
{
    std::vector<RenderNode> nodes(4);
    nodes[0].layer = 2;
    nodes[1].layer = 5;
    nodes[1].rendererData.lightmapIndex = 0;
    nodes[2].layer = 9;
    nodes[3].layer = 2;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].rendererData.worldAABB = AABB(Vector3f(float(i), 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f));
        nodes[i].rendererData.flags = BaseRendererData::kReceiveShadowsBit;
    }
    struct Case
    {
        int32_t shadowmaskMode;
        bool mainLightBaked;
        std::vector<uint8_t> marks;
        int32_t channelOfLayer9;
    } cases[] = {
        {kDeferredShadowmaskNone, false, {0, 0, 0, 1}, 1},
        // Fewer than five targets with shadow masks: the lightmapped object is drawn forward.
        {kDeferredShadowmaskForward, false, {0, 1, 0, 1}, 2},
        {kDeferredShadowmaskTarget, true, {0, 1, 0, 1}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shadowmaskMode);
        RenderObjectDataList leftovers(MemLabelIdentifier::TempAlloc);
        DeferredRenderLoop* loop = KESTU_NEW(DeferredRenderLoop, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
        for (uint32_t i = 0; i < 4; ++i)
        {
            RenderObjectData record = Record(i);
            record.subShaderIndex = i == 3 ? int16_t(-1) : int16_t(0);
            record.viewDistance = 5.0f;
            loop->objects.push_back(record);
            loop->order.push_back(int32_t(i));
        }
        loop->sortContext.nodes = nodes.data();
        loop->sortContext.nodeCount = nodes.size();
        loop->leftovers = &leftovers;
        loop->shadowmaskMode = c.shadowmaskMode;
        loop->mainLightBaked = c.mainLightBaked;
        loop->shadowDistance = 2.0f;
        // Layers 2, 5 and 9 are each left out by some light.
        loop->excludedLayers = (1u << 2) | (1u << 5) | (1u << 9);
        DeferredRenderLoop::ClassifyJob(loop);
        EXPECT_EQ(c.marks, std::vector<uint8_t>(loop->forwardMarks.begin(), loop->forwardMarks.end()));
        size_t forward = 0;
        for (uint8_t mark : c.marks)
            forward += mark;
        EXPECT_EQ(forward, leftovers.size());
        EXPECT_EQ(3, loop->layerChannels.ChannelOf(2));
        EXPECT_EQ(c.channelOfLayer9, loop->layerChannels.ChannelOf(9));
        // Objects at 5 reach 4.5: outside a shadow distance of 2, nothing receives.
        EXPECT_GT(loop->receiverBounds.m_Min.x, loop->receiverBounds.m_Max.x);
        loop->shadowDistance = 20.0f;
        DeferredRenderLoop::ClassifyJob(loop);
        EXPECT_FLOAT_EQ(-0.5f, loop->receiverBounds.m_Min.x);
        EXPECT_FLOAT_EQ(3.5f, loop->receiverBounds.m_Max.x);
        EXPECT_TRUE(loop->leftoverReceivers);
        loop->Release();
    }
}
