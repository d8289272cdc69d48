// The world positions of the transforms renderers name as their reflection-probe anchors, kept
// current through the transform change dispatch. An anchor is clean (position current, change
// interest set) or dirty (in the dirty set, no interest) until its transform resolves again.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class Transform;
struct TransformAccess;

struct AnchorRecord
{
    int32_t dirty = 0;
    int32_t refCount = 0;
    Vector3f position;
};

struct ProbeSampleBounds
{
    AABB bounds;
    int32_t probeIndex = -1;
    int32_t importance = -1;
};

class ReflectionProbeAnchorManager
{
public:
    static constexpr const char* kChangeSystem = "ReflectionProbeAnchorManager::kChangeSystem";
    static constexpr const char* kHierarchyChangeSystem = "ReflectionProbeAnchorManager::kHierarchyChangeSystem";

    // Registers the two change systems; the destructor unregisters them.
    ReflectionProbeAnchorManager();
    ~ReflectionProbeAnchorManager();
    ReflectionProbeAnchorManager(const ReflectionProbeAnchorManager&) = delete;
    ReflectionProbeAnchorManager& operator=(const ReflectionProbeAnchorManager&) = delete;

    // ID 0 does nothing; each add takes a reference.
    void AddAnchor(int32_t instanceID);
    void RemoveAnchor(int32_t instanceID);
    // The re-parented transforms become dirty and lose their interest.
    static void OnHierarchyChanged(const TransformAccess* transforms, uint32_t count);
    // Dirty anchors whose transforms resolve become clean; moved anchors take their positions.
    void UpdateDirtyAnchors();
    bool HasAnchor(const Transform& transform) const;
    // The cached position (the origin for a transform that is no anchor).
    Vector3f GetAnchorPosition(const Transform& transform) const;
    // Without an anchor the renderer's bounds; with one a box of the same extents at the
    // anchor's position (no probe class is registered to be used directly).
    ProbeSampleBounds GetProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds) const;

    const AnchorRecord* FindRecord(int32_t instanceID) const { return m_Anchors.FindValue(instanceID); }
    bool IsDirty(int32_t instanceID) const { return m_Dirty.FindValue(instanceID) != nullptr; }

private:
    void SetInterest(Transform& transform, bool interested) const;
    void MarkDirty(int32_t instanceID);

    HashMap<int32_t, uint8_t> m_Dirty;
    HashMap<int32_t, AnchorRecord> m_Anchors;
    int32_t m_ChangeSystem;
    int32_t m_HierarchySystem;
};

// Made with the reflection-probe manager; null outside its life.
ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager();
void CreateReflectionProbeAnchorManager();
void DestroyReflectionProbeAnchorManager();
