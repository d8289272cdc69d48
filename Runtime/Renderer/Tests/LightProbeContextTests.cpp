// The light-probe context (lookups without probes, the walk, interpolation by mode, occlusion)
// and the per-draw writers of probe SH, LOD fade, probe volumes and the winding sign, against a
// recording batch.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"

namespace
{
// SH whose red constant term is the value (everything else 0).
SphericalHarmonicsL2 RedSH(float value)
{
    SphericalHarmonicsL2 sh = {};
    sh.GetCoefficient(0, 0) = value;
    return sh;
}

Tetrahedron MakeTetrahedron(int32_t a, int32_t b, int32_t c, int32_t d)
{
    Tetrahedron t = {};
    t.indices[0] = a;
    t.indices[1] = b;
    t.indices[2] = c;
    t.indices[3] = d;
    for (int32_t& n : t.neighbours)
        n = -1;
    // (p - corner 3) to the first three weights: corners 0-2 are corner 3 plus the unit axes.
    t.matrix[0] = t.matrix[4] = t.matrix[8] = 1.0f;
    return t;
}

// Probes at (1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0) with red SH 1, 10, 100, 1000, one inner
// tetrahedron and one outer cell over the first three.
struct ProbeFixture
{
    ProbeFixture()
    {
        const Vector3f corners[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
        for (int i = 0; i < 4; ++i)
        {
            data.positions.push_back(corners[i]);
            data.hullRays.push_back(corners[i]);
            data.bakedSH.push_back(RedSH(std::pow(10.0f, float(i))));
        }
        data.tetrahedra.push_back(MakeTetrahedron(0, 1, 2, 3));
        data.tetrahedra.push_back(MakeTetrahedron(0, 1, 2, -1));
    }
    LightProbeData data;
};

int32_t Vector(const char* name)
{
    int32_t index = -1;
    BuiltinPropertyNameIndex::FindVector(name, &index);
    return index;
}

struct RecordingBatch : BuiltinBatchTarget
{
    bool HasPendingDraws() const override { return pending; }
    void FlushPendingDraws() override
    {
        ++flushes;
        pending = false;
    }
    BuiltinShaderParamValues& GetBuiltins() override { return builtins; }
    DynamicPropertySheet& GetBatchProperties() override { return properties; }
    uint32_t GetInstancedBuiltinMask() const override { return mask; }

    BuiltinShaderParamValues builtins;
    DynamicPropertySheet properties;
    bool pending = true;
    int flushes = 0;
    uint32_t mask = 0;
};

TEST(LightProbeContext, WithoutProbesEveryLookupIsNeutral)
{
    LightProbeContext context;
    context.Init(nullptr, 1.0f, nullptr);
    EXPECT_EQ(0, context.flags);
    ProbeInterpolation interpolation;
    EXPECT_FALSE(context.FindProbeInterpolation(Vector3f(1.0f, 2.0f, 3.0f), 0, interpolation));
    EXPECT_EQ(-1, interpolation.index);
    SphericalHarmonicsL2 sh = RedSH(5.0f);
    context.InterpolateSH(interpolation, kLightProbeModeBakedAndDynamic, sh);
    for (float value : sh.sh)
        EXPECT_EQ(0.0f, value);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 1.0f), context.GetProbeOcclusion(interpolation));
    EXPECT_EQ(1.0f, context.GetLightOcclusion(interpolation, 0));
    // A set with probes but no tetrahedra has probes, not tetrahedra, and no arrays.
    LightProbeData flat;
    flat.positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    context.SetProbeData(&flat, nullptr, 0);
    EXPECT_EQ(LightProbeContext::kHasProbes, context.flags);
    EXPECT_EQ(nullptr, context.bakedProbeSH);
}

TEST(LightProbeContext, TheWalkWeighsTheCornersAndRestartsFromAnInvalidHint)
{
    ProbeFixture probes;
    LightProbeContext context;
    context.SetProbeData(&probes.data, nullptr, 0);
    EXPECT_EQ(LightProbeContext::kHasProbes | LightProbeContext::kHasTetrahedra, context.flags);
    for (int32_t hint : {-5, 0, 2})
    {
        ProbeInterpolation interpolation;
        ASSERT_TRUE(context.FindProbeInterpolation(Vector3f(0.2f, 0.3f, 0.1f), hint, interpolation));
        EXPECT_TRUE(interpolation.interpolated);
        EXPECT_EQ(0, interpolation.index) << hint;
        EXPECT_FLOAT_EQ(0.2f, interpolation.weights[0]);
        EXPECT_FLOAT_EQ(0.3f, interpolation.weights[1]);
        EXPECT_FLOAT_EQ(0.1f, interpolation.weights[2]);
        EXPECT_FLOAT_EQ(0.4f, interpolation.weights[3]);
        SphericalHarmonicsL2 sh;
        context.InterpolateSH(interpolation, kLightProbeModeBaked, sh);
        EXPECT_FLOAT_EQ(0.2f * 1.0f + 0.3f * 10.0f + 0.1f * 100.0f + 0.4f * 1000.0f, sh.GetCoefficient(0, 0));
    }
}

TEST(LightProbeContext, ANodeSampleWalksFromTheRenderersCachedTetrahedron)
{
    ProbeFixture probes;
    LightProbeContext context;
    context.SetProbeData(&probes.data, nullptr, 0);
    RenderNode node = RenderNode();
    node.rendererData.flags = 1u << BaseRendererData::kLightProbeUsageShift;
    node.rendererData.worldAABB = AABB(Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1.0f, 1.0f, 1.0f));
    int32_t cached = 5;
    RenderNode::SetProbeData(0, &cached, RenderNode::kNoProbe, &context, node);
    EXPECT_EQ(1, node.lightProbeSample.valid);
    EXPECT_EQ(0, node.lightProbeSample.tetrahedronIndex);
    EXPECT_EQ(0, cached) << "the walk's end is the next start";
    for (float weight : node.lightProbeSample.weights)
        EXPECT_FLOAT_EQ(0.25f, weight);
}

// Hull triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) with rays straight up; the cell's polynomial has
// the point's height as its root (quadratic form: 0 t^2 + t - z; cubic form: t^3 - z^3), so the
// triangle moved up to the point gives its barycentric weights.
TEST(LightProbeContext, AnOuterCellMovesItsHullTriangleOutToThePoint)
{
    LightProbeData data;
    const Vector3f corners[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (const Vector3f& corner : corners)
    {
        data.positions.push_back(corner);
        data.hullRays.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    }
    const struct
    {
        int32_t fourth;
        float z;
    } cases[] = {{-2, 5.0f}, {-1, 2.0f}};
    for (const auto& c : cases)
    {
        Tetrahedron cell = MakeTetrahedron(0, 1, 2, c.fourth);
        std::fill(cell.matrix, cell.matrix + 12, 0.0f);
        if (c.fourth == -2)
        {
            cell.matrix[10] = 1.0f;  // b = 1
            cell.matrix[8] = -1.0f;  // c = -z
        }
        else
            cell.matrix[11] = -c.z * c.z * c.z; // c = -z^3, a = b = 0
        float weights[4];
        data.GetOuterCellWeights(cell, Vector3f(0.2f, 0.3f, c.z), weights);
        EXPECT_NEAR(0.5f, weights[0], 1e-5f) << c.fourth;
        EXPECT_NEAR(0.2f, weights[1], 1e-5f) << c.fourth;
        EXPECT_NEAR(0.3f, weights[2], 1e-5f) << c.fourth;
        EXPECT_EQ(0.0f, weights[3]);
        // Below the hull face: on to the inner neighbour.
        data.GetOuterCellWeights(cell, Vector3f(0.2f, 0.3f, -1.0f), weights);
        EXPECT_EQ(-1.0f, weights[3]);
    }
}

TEST(LightProbeContext, AnOuterCellInterpolatesThreeProbes)
{
    ProbeFixture probes;
    LightProbeContext context;
    context.SetProbeData(&probes.data, nullptr, 0);
    // Its fourth weight is never read: probe 3 (1000) would show.
    ProbeInterpolation interpolation = {{0.5f, 0.3f, 0.2f, 0.9f}, 1, true};
    SphericalHarmonicsL2 sh;
    context.InterpolateSH(interpolation, kLightProbeModeBaked, sh);
    EXPECT_FLOAT_EQ(0.5f + 3.0f + 20.0f, sh.GetCoefficient(0, 0));
    // A tetrahedron outside the mesh gives zero.
    interpolation.index = 7;
    context.InterpolateSH(interpolation, kLightProbeModeBaked, sh);
    EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0));
}

TEST(LightProbeContext, TheModeChoosesBakedDynamicOrBoth)
{
    ProbeFixture probes;
    const SphericalHarmonicsL2 dynamic[] = {RedSH(3.0f)};
    LightProbeContext context;
    context.SetProbeData(&probes.data, dynamic, 1);
    context.dynamicProbeWeight = 0.5f;
    const struct
    {
        int32_t mode;
        int32_t probe;
        float red;
    } cases[] = {
        {kLightProbeModeBaked, 0, 1.0f},
        {kLightProbeModeDynamic, 0, 1.5f},
        {kLightProbeModeBakedAndDynamic, 0, 2.5f},
        {1, 0, 0.0f},
        // Probe 1 has baked SH only; probe 9 is beyond both arrays.
        {kLightProbeModeBakedAndDynamic, 1, 10.0f},
        {kLightProbeModeBakedAndDynamic, 9, 0.0f},
    };
    for (const auto& c : cases)
    {
        SphericalHarmonicsL2 sh;
        context.GetProbeSH(c.probe, c.mode, sh);
        EXPECT_FLOAT_EQ(c.red, sh.GetCoefficient(0, 0)) << c.mode << " " << c.probe;
    }
}

TEST(LightProbeContext, TheProbesRealtimeCoefficientsAreTheDynamicOnes)
{
    ProbeFixture probes;
    std::vector<SphericalHarmonicsL2> realtime(size_t(probes.data.GetProbeCount()), SphericalHarmonicsL2{});
    realtime[0] = RedSH(4.0f);
    LightProbeContext context;
    context.Init(nullptr, 1.0f, &probes.data);
    SphericalHarmonicsL2 sh;
    context.GetProbeSH(0, kLightProbeModeDynamic, sh);
    EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0)) << "none installed";
    probes.data.realtimeSH = realtime.data();
    context.Init(nullptr, 1.0f, &probes.data);
    context.GetProbeSH(0, kLightProbeModeDynamic, sh);
    EXPECT_EQ(4.0f, sh.GetCoefficient(0, 0));
    probes.data.realtimeSH = nullptr;
}

TEST(LightProbeContext, OcclusionFollowsTheChannelsAndTheListedLights)
{
    ProbeFixture probes;
    probes.data.occlusion.resize_initialized(4, LightProbeOcclusion{{-1, -1, -1, -1}, {1.0f, 1.0f, 1.0f, 1.0f}, {-1, -1, -1, -1}});
    probes.data.occlusion[0] = LightProbeOcclusion{{4, 5, 6, 7}, {0.25f, 0.5f, 0.75f, 0.125f}, {0, -1, 2, -1}};
    probes.data.occlusion[1] = LightProbeOcclusion{{4, -1, -1, -1}, {0.5f, 1.0f, 1.0f, 1.0f}, {0, -1, -1, -1}};
    LightProbeContext context;
    context.SetProbeData(&probes.data, nullptr, 0);
    ProbeInterpolation single;
    ProbeInterpolation::SetProbeIndex(0, single);
    EXPECT_EQ(Vector4f(0.25f, 1.0f, 0.75f, 1.0f), context.GetProbeOcclusion(single));
    EXPECT_EQ(0.5f, context.GetLightOcclusion(single, 5));
    EXPECT_EQ(1.0f, context.GetLightOcclusion(single, 9));
    EXPECT_EQ(1.0f, context.GetLightOcclusion(single, -1));
    // Interpolated: weighted sums over the corners; a light a corner does not list counts 1.
    ProbeInterpolation between = {{0.5f, 0.5f, 0.0f, 0.0f}, 0, true};
    const Vector4f mixed = context.GetProbeOcclusion(between);
    EXPECT_FLOAT_EQ(0.5f * 0.25f + 0.5f * 0.5f, mixed.x);
    EXPECT_EQ(1.0f, mixed.y);
    EXPECT_FLOAT_EQ(0.5f * 0.75f, mixed.z);
    EXPECT_FLOAT_EQ(0.5f * 0.5f + 0.5f * 1.0f, context.GetLightOcclusion(between, 5));
}

TEST(LightProbeContext, LODFadeIsQuantisedToSixteenthsAndBreaksBatchesOnlyAcrossThem)
{
    const struct
    {
        float fade;
        Vector4f value;
    } values[] = {
        {0.5f, {0.5f, 0.5f, 0.0f, 0.0f}},
        {1.0f, {1.0f, 0.9375f, 0.0f, 0.0f}},
        {-0.5f, {0.5f, 0.5f, 0.0f, 0.0f}},
        {0.53f, {0.53f, 0.5f, 0.0f, 0.0f}},
    };
    for (const auto& v : values)
        EXPECT_EQ(v.value, LODFadeValue(v.fade)) << v.fade;

    RecordingBatch batch;
    BuiltinShaderParamValues device;
    LODFadeState state;
    state.Init(&batch, device);
    const int32_t slot = Vector("kestu_LODFade");
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), device.vectors[slot]);
    state.Set(0.5f);
    EXPECT_EQ(1, batch.flushes);
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.0f, 0.0f), batch.builtins.vectors[slot]);
    batch.pending = true;
    state.Set(0.53f);
    EXPECT_EQ(1, batch.flushes) << "the same sixteenth keeps the batch";
    state.Set(-0.5f);
    EXPECT_EQ(2, batch.flushes);
    batch.pending = true;
    state.Set(-0.5000005f);
    EXPECT_EQ(2, batch.flushes);
    // With the fade in the instanced layout it goes straight to the device.
    batch.mask = kInstancedLODFadeBit;
    state.Set(0.75f);
    EXPECT_EQ(2, batch.flushes);
    EXPECT_EQ(Vector4f(0.75f, 0.75f, 0.0f, 0.0f), device.vectors[slot]);

    ShaderKeywordSet keywords;
    keywords.Enable(kLODFadeCrossfadeKeyword);
    SetLODFadeOnDevice(device, keywords, -0.5f);
    EXPECT_FALSE(keywords.IsEnabled(kLODFadeCrossfadeKeyword));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.0f, 0.0f), device.vectors[slot]);
    SetLODFadeOnDevice(device, keywords, 0.25f);
    EXPECT_TRUE(keywords.IsEnabled(kLODFadeCrossfadeKeyword));
    SetLODFadeKeyword(keywords, false);
    EXPECT_FALSE(keywords.IsEnabled(kLODFadeCrossfadeKeyword));
}

TEST(LightProbeContext, SHConstantsStartAtTheDefaultsAndReachTheBatch)
{
    static const char* const kNames[] = {"kestu_SHAr", "kestu_SHAg", "kestu_SHAb", "kestu_SHBr", "kestu_SHBg", "kestu_SHBb", "kestu_SHC"};
    RecordingBatch batch;
    BuiltinShaderParamValues device;
    for (const char* name : kNames)
        device.vectors[Vector(name)] = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
    ShaderKeywordSet keywords;
    keywords.Enable(kLightProbeSHKeyword);
    SHConstantsState state;
    state.Init(&batch, device, keywords, nullptr);
    EXPECT_TRUE(state.defaultsLoaded);
    EXPECT_FALSE(keywords.IsEnabled(kLightProbeSHKeyword));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(i < 6 ? Vector4f(0.0f, 0.0f, 0.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 1.0f), device.vectors[Vector(kNames[i])]) << kNames[i];

    Vector4f vectors[7];
    for (int i = 0; i < 7; ++i)
        vectors[i] = Vector4f(float(i), 1.0f, 2.0f, 3.0f);
    SetSHConstantsForBatch(batch, keywords, vectors, true);
    EXPECT_TRUE(keywords.IsEnabled(kLightProbeSHKeyword));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(vectors[i], batch.builtins.vectors[Vector(kNames[i])]);
        EXPECT_GE(batch.properties.FindPending(FastPropertyName(kNames[i]), kShaderPropertyVector), 0) << kNames[i];
    }
    SetSHConstantsOnDevice(device, keywords, vectors, false);
    EXPECT_FALSE(keywords.IsEnabled(kLightProbeSHKeyword));
    EXPECT_EQ(vectors[6], device.vectors[Vector("kestu_SHC")]);
}

TEST(LightProbeContext, ProbeVolumeValuesGuardAgainstZeroExtents)
{
    const struct
    {
        Vector3f extents;
        bool enabled;
        Vector4f sizeInv;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, true, {1.0f, 1.0f, 1.0f, 0.0f}},
        {{1.0f, 2.0f, 4.0f}, true, {0.5f, 0.25f, 0.125f, 0.0f}},
        {{1.0f, 2.0f, 4.0f}, false, {1.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        RecordingBatch batch;
        ProbeVolumeParameters volume;
        volume.centre = Vector3f(10.0f, 0.0f, 0.0f);
        volume.extents = c.extents;
        volume.texelSize = 0.25f;
        volume.localSpace = false;
        SetProbeVolumeParameters(batch, volume, kLightProbeModeBaked, c.enabled);
        EXPECT_EQ(1, batch.flushes);
        EXPECT_EQ(c.sizeInv, batch.builtins.vectors[Vector("kestu_ProbeVolumeSizeInv")]);
        EXPECT_EQ(Vector4f(10.0f - c.extents.x, -c.extents.y, -c.extents.z, 0.0f), batch.builtins.vectors[Vector("kestu_ProbeVolumeMin")]);
        EXPECT_EQ(Vector4f(c.enabled ? 1.0f : 0.0f, 0.0f, 0.25f, 0.0f), batch.builtins.vectors[Vector("kestu_ProbeVolumeParams")]);
    }
    BuiltinShaderParamValues device;
    ProbeVolumeState state;
    state.currentVolume = 3;
    SetDefaultProbeVolumeParameters(state, device, nullptr, nullptr);
    EXPECT_EQ(-1, state.currentVolume);
    EXPECT_EQ(4, state.currentMode);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 0.0f), device.vectors[Vector("kestu_ProbeVolumeSizeInv")]);
    EXPECT_EQ(Vector4f(0.0f, 1.0f, 1.0f, 0.0f), device.vectors[Vector("kestu_ProbeVolumeParams")]);
    EXPECT_TRUE(std::isinf(device.vectors[Vector("kestu_ProbeVolumeMin")].x));
    EXPECT_LT(device.vectors[Vector("kestu_ProbeVolumeMin")].x, 0.0f);
}

TEST(LightProbeContext, TheWindingSignIsTheWorldTransformParamsW)
{
    GfxDeviceRecorderScope factory;
    GfxDevice& device = *InitializeGfxDevice();
    const int32_t slot = Vector("kestu_WorldTransformParams");
    device.GetBuiltinParamValues().dirty = 0;
    SetOddNegativeScaleSign(device, true);
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[slot].w);
    EXPECT_EQ(1, device.GetBuiltinParamValues().dirty);
    SetOddNegativeScaleSign(device, false);
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[slot].w);
    DestroyGfxDevice();
}
} // namespace
