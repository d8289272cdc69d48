// A script's group of bounding spheres whose visibility and distance band a camera's cull
// reports back. Every registered group is in one global list; a camera's cull runs them all as
// jobs before its renderers are culled, then sends each changed sphere of the groups that target
// it to the script's onStateChanged. Made for a script, destroyed when the script disposes of it
// (or, too late, from the runtime's finaliser).
//
// Main thread, except the sphere jobs, which write only the state bytes of their chunks while
// the camera's cull waits for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct IndexList;
struct SceneCullingParameters;

// A sphere's state byte: visible in bit 7, its distance band in bits 0-6 (0 nearer than the
// first distance, n beyond all n).
constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;
// More distances would carry the band into the visible bit.
constexpr size_t kCullingGroupMaxDistances = 127;

// One sphere's change, as the managed side reads it: records 8 bytes apart.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads records 8 bytes apart");

class CullingGroup
{
public:
    CullingGroup();
    // Unregisters, frees the state, previous-state and distance arrays and releases both handles.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // The managed wrapper the events go to (held weakly: the wrapper's finaliser must still run).
    void SetScriptingObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingObject() const { return m_ScriptingObject.Resolve(); }

    int32_t GetListIndex() const { return m_ListIndex; }

    void SetTargetCamera(int32_t instanceID) { m_TargetCamera = instanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }

    // (centre x, y, z, radius) per sphere, read by the culling jobs: the memory must stay as it
    // is until replaced or the group goes. The states of spheres kept keep their values; new
    // ones start at 0. False (logged, nothing changed) for a negative count or null spheres.
    bool SetBoundingSpheres(const Vector4f* spheres, int32_t count);
    // The first count elements of a managed array of four floats each, pinned for as long as
    // the group reads them. False (logged) when count is negative or above the array's length.
    bool SetBoundingSpheresArray(ScriptingArrayPtr spheres, int32_t count);
    const Vector4f* GetBoundingSpheres() const { return m_Spheres; }
    int32_t GetSphereCount() const { return m_SphereCount; }

    // Copied. False (logged, nothing changed) for more than 127 distances or null distances.
    bool SetBoundingDistances(const float* distances, size_t count);
    const float* GetBoundingDistances() const { return m_Distances; }
    size_t GetDistanceCount() const { return m_DistanceCount; }

    // Used unless the reference transform is a live transform.
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(int32_t transformInstanceID) { m_ReferenceTransform = transformInstanceID; }
    const Vector3f& GetReferencePointValue() const { return m_ReferencePoint; }
    int32_t GetReferenceTransform() const { return m_ReferenceTransform; }

    // Set: spheres beyond the last distance may still be visible.
    void SetKeepBeyondLastBand(bool keep) { m_KeepBeyondLastBand = keep ? 1 : 0; }
    bool GetKeepBeyondLastBand() const { return m_KeepBeyondLastBand != 0; }

    uint8_t* GetStates() { return m_States; }
    const uint8_t* GetStates() const { return m_States; }
    uint8_t* GetPreviousStates() { return m_PreviousStates; }
    uint8_t GetState(int32_t index) const { return index >= 0 && index < m_SphereCount ? m_States[index] : 0; }

private:
    friend void SetCullingGroupRegistered(CullingGroup& group, bool on);
    bool ResizeStates(int32_t count);

    ScriptingGCHandle m_ScriptingObject;
    // Pins the managed sphere array the spheres point into (none for native spheres).
    ScriptingGCHandle m_SpheresArray;
    int32_t m_ListIndex;
    int32_t m_TargetCamera;
    const Vector4f* m_Spheres;
    int32_t m_SphereCount;
    uint8_t* m_States;
    uint8_t* m_PreviousStates;
    Vector3f m_ReferencePoint;
    int32_t m_ReferenceTransform;
    float* m_Distances;
    size_t m_DistanceCount;
    uint8_t m_KeepBeyondLastBand;
};

// Label Culling. Destruction accepts null; off the main thread it is queued to the main thread's
// job list (the group is in the global list the cull walks).
CullingGroup* CreateCullingGroup();
void DestroyCullingGroup(CullingGroup* group);

// The registered groups (label DynamicArray), in registration order but for removals.
dynamic_array<CullingGroup*>& GetCullingGroupList();
// On and not registered: appended. Off and registered: the last group takes its slot. Otherwise
// nothing.
void SetCullingGroupRegistered(CullingGroup& group, bool on);

// The group's reference transform's world position when it is a live transform, else its point.
Vector3f GetCullingGroupReferencePoint(const CullingGroup& group);

// One camera's pass over the groups: schedules ScheduleCullingGroups after the dependency,
// waits, then for each group targeting this camera sends the newly visible changes, then every
// other change. Groups disposed by a handler are skipped from then on.
void CullCullingGroupsForCamera(const dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
    IndexList* visibleLists, const JobGroupHandle& dependency);

// The sphere jobs of every group this camera may touch (groups targeting another live object are
// skipped); fence is the jobs' group, invalid when nothing was scheduled. At least 256 spheres a
// job, at most 16 jobs.
void ScheduleCullingGroups(JobGroupHandle& fence, const dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters,
    int32_t cameraInstanceID, const JobGroupHandle& dependency);

// Mode 0 clears visibility, 1 visibility, 2 distance bands, 3 both; then, with the
// beyond-last-band rule, a sphere in a band at or beyond the distance count is never visible.
struct CullingGroupChunk
{
    const Vector4f* spheres;
    uint8_t* states;
    int32_t first;
    int32_t count;
    int32_t mode;
    Vector3f referencePoint;
    const float* distances;
    size_t distanceCount;
    uint8_t beyondLastBand;
};
// Planes prepared by PrepareOptimizedPlanes (preparedCount vectors).
void CullingGroupBatch(const CullingGroupChunk& chunk, const math::float4* planes, int preparedPlaneCount);
void CullingGroupVisibility(const CullingGroupChunk& chunk, const math::float4* planes, int preparedPlaneCount);
void CullingGroupDistanceBands(const Vector4f* spheres, uint8_t* states, int32_t first, int32_t count, const Vector3f& referencePoint,
    const float* distances, size_t distanceCount);
// A sphere outside none of the planes (outside: n.c + d < -r, strictly) gets bit set; the others
// lose it when clear is set, else keep it.
void CullSpheresByPlanes(const math::float4* planes, int preparedPlaneCount, const Vector4f* spheres, int32_t first, int32_t count,
    uint8_t* states, uint8_t bit, bool clear);

// The two event passes: the newly visible changed spheres, then every other changed one; each
// taken sphere's previous state becomes its current one. Both end with SendCullingGroupEvents.
void CollectVisibleChangeEvents(CullingGroup& group, dynamic_array<CullingGroupEvent>& events);
void CollectChangeEvents(CullingGroup& group, dynamic_array<CullingGroupEvent>& events);
// The managed SendEvents of the group's wrapper (nothing once it was collected).
void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
