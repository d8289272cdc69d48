#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
constexpr uint32_t kHierarchyInterestKinds = 40;
ReflectionProbeAnchorManager* s_AnchorManager = nullptr;

Transform* ResolveTransform(int32_t instanceID)
{
    return dynamic_cast<Transform*>(InstanceIDMapFind(instanceID));
}
} // namespace

ReflectionProbeAnchorManager::ReflectionProbeAnchorManager()
    : m_Dirty(MemLabelIdentifier::HashMap)
    , m_Anchors(MemLabelIdentifier::HashMap)
    , m_ChangeSystem(GetTransformChangeDispatch().RegisterSystem(kChangeSystem, 1u << TransformChangeDispatch::kInterestedInGlobalTranslation))
    , m_HierarchySystem(GetTransformHierarchyChangeDispatch().RegisterSystem(kHierarchyChangeSystem, kHierarchyInterestKinds, &OnHierarchyChanged))
{
}

ReflectionProbeAnchorManager::~ReflectionProbeAnchorManager()
{
    for (auto it = m_Anchors.begin(); it != m_Anchors.end(); ++it)
        if (it->value.dirty == 0)
            if (Transform* transform = ResolveTransform(it->key))
                SetInterest(*transform, false);
    GetTransformChangeDispatch().UnregisterSystem(m_ChangeSystem);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(m_HierarchySystem);
}

void ReflectionProbeAnchorManager::SetInterest(Transform& transform, bool interested) const
{
    const TransformAccess access = transform.GetTransformAccessNoFence();
    if (access.hierarchy == nullptr)
        return;
    if (m_ChangeSystem >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ChangeSystem, interested);
    if (m_HierarchySystem >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_HierarchySystem, interested);
}

void ReflectionProbeAnchorManager::MarkDirty(int32_t instanceID)
{
    if (AnchorRecord* record = m_Anchors.FindValue(instanceID))
        record->dirty = 1;
    m_Dirty.Insert(instanceID, 1);
}

void ReflectionProbeAnchorManager::AddAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    AnchorRecord& record = m_Anchors.Insert(instanceID, AnchorRecord()).first->value;
    if (record.refCount == 0)
    {
        if (Transform* transform = ResolveTransform(instanceID))
        {
            SetInterest(*transform, true);
            record.position = transform->GetPosition();
            record.dirty = 0;
        }
        else
        {
            record.dirty = 1;
            m_Dirty.Insert(instanceID, 1);
        }
    }
    ++record.refCount;
}

void ReflectionProbeAnchorManager::RemoveAnchor(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    AnchorRecord* record = m_Anchors.FindValue(instanceID);
    if (record == nullptr || --record->refCount > 0)
        return;
    if (record->dirty != 0)
        m_Dirty.Erase(instanceID);
    else if (Transform* transform = ResolveTransform(instanceID))
        SetInterest(*transform, false);
    m_Anchors.Erase(instanceID);
}

void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    ReflectionProbeAnchorManager* manager = s_AnchorManager;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (transforms[i].hierarchy == nullptr)
            continue;
        Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        if (transform == nullptr)
            continue;
        manager->SetInterest(*transform, false);
        manager->MarkDirty(transform->GetInstanceID());
    }
}

void ReflectionProbeAnchorManager::UpdateDirtyAnchors()
{
    dynamic_array<int32_t> resolved(MemLabelIdentifier::TempAlloc);
    for (auto it = m_Dirty.begin(); it != m_Dirty.end(); ++it)
    {
        Transform* transform = ResolveTransform(it->key);
        AnchorRecord* record = m_Anchors.FindValue(it->key);
        if (transform == nullptr || record == nullptr)
            continue;
        SetInterest(*transform, true);
        record->position = transform->GetPosition();
        record->dirty = 0;
        resolved.push_back(it->key);
    }
    for (const int32_t id : resolved)
        m_Dirty.Erase(id);
    if (m_ChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
        if (transform == nullptr)
            continue;
        if (AnchorRecord* record = m_Anchors.FindValue(transform->GetInstanceID()))
            record->position = transform->GetPosition();
    }
}

bool ReflectionProbeAnchorManager::HasAnchor(const Transform& transform) const
{
    return m_Anchors.FindValue(transform.GetInstanceID()) != nullptr;
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(const Transform& transform) const
{
    const AnchorRecord* record = m_Anchors.FindValue(transform.GetInstanceID());
    return record != nullptr ? record->position : Vector3f();
}

ProbeSampleBounds ReflectionProbeAnchorManager::GetProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds) const
{
    ProbeSampleBounds out;
    out.bounds = rendererBounds;
    if (anchor != nullptr)
        out.bounds = AABB(GetAnchorPosition(*anchor), rendererBounds.m_Extent);
    return out;
}

ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager()
{
    return s_AnchorManager;
}

void CreateReflectionProbeAnchorManager()
{
    if (s_AnchorManager == nullptr)
        s_AnchorManager = KESTU_NEW(ReflectionProbeAnchorManager, MemLabelIdentifier::Default);
}

void DestroyReflectionProbeAnchorManager()
{
    if (s_AnchorManager != nullptr)
        KESTU_DELETE(s_AnchorManager, MemLabelIdentifier::Default);
    s_AnchorManager = nullptr;
}
