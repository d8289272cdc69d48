// What a camera's render shares with its jobs once culling is done: the culling output frozen
// into one reference-counted block (the render-node queue, copies of the active lights and the
// visible reflection probes, the reflection probes manager's arrays, the probe volumes' and the
// sorting groups' records, the light-probe context and a reference to the lightmap settings'
// shared record) with the per-object lists, built in jobs:
// for every render node the active lights that light it, brightest first, and the probes that
// affect it.
//
// Created on the main thread at most once per culling results; the last release (the results'
// destructor or a render job) waits for the list jobs and frees it.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Camera/ReflectionProbeBlending.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class CullResults;
struct LightmapSettingsSharedData;
struct RendererCameraData;

struct PerObjectLightEntry
{
    int32_t activeLightIndex;
    float importance;
};

// A node's lights are entries [offset[n] & ~bit 31, offset[n + 1] & ~bit 31); bit 31 of
// offset[n] says an offscreen light lights it. Probes likewise, without the bit.
struct PerObjectLists
{
    static constexpr uint32_t kOffscreenLightBit = 0x80000000u;

    PerObjectLists();

    JobGroupHandle lightFence;
    JobGroupHandle probeFence;
    dynamic_array<PerObjectLightEntry> lightEntries;
    dynamic_array<uint32_t> lightOffsets;
    dynamic_array<int32_t> probeEntries;
    dynamic_array<uint32_t> probeOffsets;
};

struct SharedRenderData
{
    SharedRenderData();
    // Waits for the list jobs; the copied lights and the lightmap record lose their references.
    ~SharedRenderData();
    SharedRenderData(const SharedRenderData&) = delete;
    SharedRenderData& operator=(const SharedRenderData&) = delete;

    MemLabelId label;
    std::atomic<int32_t> refCount;
    RenderNodeQueue queue;
    RenderNodeQueue secondQueue;
    ActiveLights activeLights;
    dynamic_array<VisibleReflectionProbeRecord> visibleReflectionProbes;
    // The visible probes as the renderers' probe blending reads them (same order), and the
    // default reflection that fills the slots no probe takes.
    dynamic_array<ReflectionProbeBlendProbe> reflectionBlendProbes;
    ReflectionProbeBlendInfo defaultReflection;
    PerObjectLists perObject;
    // The reflection probes manager's arrays as culling saw them, with a lock of their own.
    dynamic_array<ProbeBox> reflectionProbeBoxes;
    dynamic_array<ReflectionProbeData> reflectionProbeData;
    Mutex reflectionProbeLock;
    // The probe volume manager's records of the frame, one per volume.
    dynamic_array<ProbeVolumeParameters> probeVolumes;
    LightProbeContext lightProbeContext;
    // The sorting-group manager's records, by sorting-group index (empty while no sorting-group
    // component exists).
    dynamic_array<SortingGroupSortRecord> sortingGroups;
    // One reference on the lightmap settings' shared record (null without lightmap settings).
    const LightmapSettingsSharedData* lightmapSettings;
    bool realtimeGIEnabled;
};

// The results' block, made on first request: the queue filled from the visible lists, the
// lights copied once light culling finished, then the per-object light jobs (when the
// parameters ask for per-object lists) left running.
SharedRenderData* GetOrCreateSharedRenderData(CullResults& results, const RendererCameraData* cameraData = nullptr);
// The two probes a node samples and their weight: for a node that uses reflection probes, its
// entries of the per-object probe lists blended (the probe it names alone, when visible); for
// any other node, or before the lists exist, the default reflection. Wait for the probe fence
// first.
void GetNodeReflectionProbeData(const SharedRenderData& shared, const RenderNode& node, uint32_t nodeIndex, ReflectionProbeBlendInfo& out);
// Drops the results' reference; the last frees the block.
void ReleaseSharedRenderData(CullResults& results);
void ReleaseSharedRenderData(SharedRenderData* data);

// The light lists of every node of the queue: offsets for every node (empty ranges without
// lights), entries in jobs of about 500 node-light pairs.
void SchedulePerObjectLights(int32_t renderPath, const RenderNodeQueue& queue, const ActiveLights& lights, PerObjectLists& lists);
// The value a light adds to a node's list: its importance (x16 for a shadowed directional
// light; local lights fall off with 1 / (25 d^2 / range^2 + 1)) plus the render-mode bias.
float GetLightImportanceForNode(const ActiveLight& light, const RenderNode& node);
// A spot light misses the node: lightmapped against a baked or mixed light, outside its
// culling mask, boxes apart, or the node's local box outside the spot's frustum.
bool SpotLightMissesNode(const ActiveLight& light, const RenderNode& node);
// Descending importance; equal importances by active-light index, so that any job split and
// any run give the same lists.
void SortLightsByImportance(PerObjectLightEntry* entries, size_t count);
