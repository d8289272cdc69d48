// Sorting groups let the renderers under one group component sort as a unit. This build
// registers no sorting-group component, so there are no groups: every renderer's group is none
// (0xFFFFF) and stays so.
//
// Main thread.
#pragma once
#include <cstdint>

class BaseRenderer;

// Marks the group's order for recomputing; nothing for none or an unknown group.
void MarkSortingGroupDirty(uint32_t sortingGroupID);
// The renderer leaves its groups (every part's group becomes none) until they are looked up again.
void ResetSortingGroupMembership(BaseRenderer& renderer);
