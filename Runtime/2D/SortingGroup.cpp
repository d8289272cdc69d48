#include "Runtime/2D/SortingGroup.h"
#include "Runtime/Camera/BaseRenderer.h"

namespace
{
constexpr uint32_t kNoSortingGroup = 0xFFFFF;
}

// Without groups every ID is unknown: there is no order to recompute.
void MarkSortingGroupDirty(uint32_t) {}

void ResetSortingGroupMembership(BaseRenderer& renderer)
{
    for (int32_t part = 0; part < renderer.GetLayeringPartCount(); ++part)
        renderer.SetSortingGroupID(kNoSortingGroup, part);
}
