// Reflection-probe culling: every probe of the camera's scenes is tested against the camera
// planes turned into the probe's space, in jobs, and listed with its visible flag; the
// per-object probe lists of the shared render data are built from that list.
#pragma once
#include <cstdint>
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class CullResults;
class RenderNodeQueue;
struct PerObjectLists;

struct VisibleReflectionProbeRecord
{
    ReflectionProbeData data;
    ProbeBox box;
    int64_t probeIndex = 0;
    uint8_t visible = 0;
};

// The candidates (probes sharing a bit with the scene mask, in manager order) and the jobs
// (reflectionProbeCullingFence) with their finish job (reflectionProbeFinishFence) that fills
// the results' probe list. Nothing without a manager or probes.
void CullReflectionProbes(CullResults& results);
// The probe's box in world space, as the culling planes see it.
AABB ProbeWorldBounds(const VisibleReflectionProbeRecord& record);
// Per node: none when its reflection-probe usage is 0; the probe it names when that one is
// visible; else every visible probe whose box overlaps the node's bounds with a volume.
void SchedulePerObjectProbes(const RenderNodeQueue& queue, const dynamic_array<VisibleReflectionProbeRecord>& probes, PerObjectLists& lists);
