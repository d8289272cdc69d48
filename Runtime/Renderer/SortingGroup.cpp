#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
SortingGroupManager* s_SortingGroupManager = nullptr;

void InitializeSortingGroupManager(void*)
{
    s_SortingGroupManager = KESTU_NEW(SortingGroupManager, MemLabelIdentifier::Manager, MemLabelIdentifier::DynamicArray);
}

void CleanupSortingGroupManager(void*)
{
    KESTU_DELETE(s_SortingGroupManager, MemLabelIdentifier::Manager);
    s_SortingGroupManager = nullptr;
}

InitCleanupCallback s_SortingGroupManagerNode(&InitializeSortingGroupManager, &CleanupSortingGroupManager);
} // namespace

SortingGroupManager::SortingGroupManager(MemLabelId label) : m_Groups(label), m_SortRecords(label) {}

SortingGroupManager* GetSortingGroupManagerPtr()
{
    return s_SortingGroupManager;
}

void SortingGroupManager::Update()
{
    if (s_SortingGroupManager == nullptr || s_SortingGroupManager->m_Groups.empty())
        return;
    s_SortingGroupManager->UpdateRecords();
}

void SortingGroupManager::UpdateRecords()
{
    m_SortRecords.resize_initialized(m_Groups.size(), SortingGroupSortRecord{Vector3f(), {0.0f, 0.0f}, 0x80008000u});
}

void SortingGroupManager::GetSortRecords(dynamic_array<SortingGroupSortRecord>& out) const
{
    out.assign(m_SortRecords.begin(), m_SortRecords.end());
}

void SortingGroupManager::ResetRendererGroups(BaseRenderer& renderer)
{
    for (int32_t part = 0; part < renderer.GetLayeringPartCount(); ++part)
        renderer.SetSortingGroupID(kNoSortingGroup, part);
}

// Without groups every ID is unknown: there is no order to recompute.
void MarkSortingGroupDirty(uint32_t) {}
