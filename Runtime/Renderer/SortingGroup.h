// Sorting groups let the renderers under one group component sort as a unit. This build
// registers no sorting-group component, so the manager's lists stay empty: every renderer's
// group is none (0xFFFFF) and stays so, the "PostLateUpdate/SortingGroupsUpdate" system runs
// without effect and the render loops get no group records.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

class BaseRenderer;

// One group's entry in the table the render loops sort with (copied into each camera's shared
// render data): the group's world position (its renderers' common sort centre), two constant
// extents and the group's sorting key, built like a renderer's.
struct SortingGroupSortRecord
{
    Vector3f position;
    float extents[2];
    uint32_t sortingKey;
};

class SortingGroupManager
{
public:
    static constexpr uint32_t kNoSortingGroup = 0xFFFFF;

    explicit SortingGroupManager(MemLabelId label);
    SortingGroupManager(const SortingGroupManager&) = delete;
    SortingGroupManager& operator=(const SortingGroupManager&) = delete;

    // The player-loop system's callback: resizes the records to the groups; nothing without
    // groups (always, here).
    static void Update();
    // Copies the records into out (replacing its contents).
    void GetSortRecords(dynamic_array<SortingGroupSortRecord>& out) const;
    size_t GetGroupCount() const { return m_Groups.size(); }
    // Every sorting-group entry of the renderer becomes none: after its transform got a new
    // parent, until the groups are looked up again.
    static void ResetRendererGroups(BaseRenderer& renderer);

private:
    void UpdateRecords();

    dynamic_array<void*> m_Groups;
    dynamic_array<SortingGroupSortRecord> m_SortRecords;
};

// Null before engine initialization and after clean-up.
SortingGroupManager* GetSortingGroupManagerPtr();

// Marks the group's order for recomputing; nothing for none or an unknown group.
void MarkSortingGroupDirty(uint32_t sortingGroupID);
