// The two reflection probes a renderer samples and the weight between them, chosen from the
// probes whose boxes touch its bounds; box-projected probe boxes are grown to contain it. Beside
// them, the two lookups the renderer scene makes in a scene's occlusion culling data.
//
// Any thread: pure over its arguments.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

// One probe as a renderer sees it: 15 floats.
struct ReflectionProbeBlendSlot
{
    Vector3f center;
    Vector3f extent;
    // The texture handle's bits.
    float texture = 0.0f;
    Vector4f decodeValues;
    Vector3f boxProjectionPosition;
    // 1 or 0.
    float boxProjection = 0.0f;
};

struct ReflectionProbeBlendInfo
{
    ReflectionProbeBlendSlot probes[2];
    float weight = 0.0f;
};
static_assert(sizeof(ReflectionProbeBlendInfo) == 31 * sizeof(float), "two slots of 15 floats and a weight");

// What the selection reads of a probe.
struct ReflectionProbeBlendProbe
{
    TextureID texture = 0;
    Vector4f decodeValues;
    Vector3f boxProjectionPosition;
    int32_t importance = 0;
    uint8_t boxProjection = 0;
    AABB box;
};

// What it reads of a renderer: world bounds, the flag word (reflection-probe usage in bits 13
// and 14) and the override (low 16 bits a probe index, 0xFFFF none; high 16 bits importance).
struct ReflectionProbeBlendRenderer
{
    AABB bounds;
    uint32_t flags = 0;
    uint32_t probeOverride = 0xFFFFu;
};

struct ProbeCandidate
{
    int32_t probe = 0;
    float weight = 0.0f;
    int32_t importance = 0;
};

struct ProbeSortContext
{
    Vector3f rendererCenter;
    const ReflectionProbeBlendProbe* probes = nullptr;
};

// The intersection's volume (at least 0.00001); -1 when the boxes do not overlap.
float ProbeOverlapVolume(const AABB& renderer, const AABB& probe);
float ComputeProbeBlendWeight(int32_t importance0, const AABB& box0, int32_t importance1, const AABB& box1, const AABB& renderer, int32_t mode, float weight0,
    float weight1);
// Higher importance first, then the clearly larger overlap, then the nearer box centre.
bool CompareProbeCandidates(const ProbeSortContext& context, const ProbeCandidate& a, const ProbeCandidate& b);
// The default block fills the slots no probe takes; without candidates the output's weight is
// left as it was. Indices (candidates or the override) outside the probeCount records are
// ignored.
void SelectReflectionProbesForRenderer(const ReflectionProbeBlendInfo& defaults, const ReflectionProbeBlendProbe* probes, int32_t probeCount,
    const ReflectionProbeBlendRenderer& renderer, const int32_t* candidates, int32_t candidateCount, ReflectionProbeBlendInfo& out);

// A scene's baked occlusion culling data as the renderer scene looks into it: one entry per scene
// it covers. No such data is loaded in this program (the occlusion culling settings manager is
// not registered), so culling never holds one.
struct OcclusionCullingData
{
    struct SceneEntry
    {
        int32_t firstIndex = 0;
        int32_t count = 0;
        int32_t reserved[2] = {};
        Hash128 scene;
    };

    explicit OcclusionCullingData(MemLabelId label) : scenes(label) {}

    // The first entry of the scene, or null.
    const SceneEntry* FindScene(const Hash128& key) const;
    // The sum of the entries' counts (a negative count adds nothing).
    uint32_t GetTotalCount() const;

    dynamic_array<SceneEntry> scenes;
};
