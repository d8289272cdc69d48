#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr const char* kRendererTypeNames[kRendererTypeCount] = {"Unknown", "MeshRenderer", "SkinnedMeshRenderer", "SpriteRenderer", "TilemapRenderer",
    "TrailRenderer", "LineRenderer", "ParticleSystemRenderer", "BillboardRenderer", "VFXRenderer", "SpriteMask", "SpriteShapeRenderer",
    "IntermediateRenderer", "QuadTreeBatchedNodeRenderer"};

// Moves, rotations, scales and explicit marks.
constexpr uint32_t kRendererUpdateInterestKinds = 0xF;
constexpr uint32_t kExplicitChangeKinds = 1u << TransformChangeDispatch::kInterestedInExplicitChange;

LazyStaticObject s_RendererUpdateManager(MemLabelIdentifier::Renderer, 16);

// After the change dispatch (order -2): the clean-up unregisters the types' systems from it.
InitCleanupCallback s_RendererUpdateManagerNode([](void*) { RendererUpdateManager::Create(); }, [](void*) { RendererUpdateManager::Destroy(); }, 0);

// The renderer's transform storage slot, its fence completed; false without a transform.
bool GetRendererTransformAccess(const Renderer& renderer, TransformAccess& access)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return false;
    access = transform->GetTransformAccess();
    return access.hierarchy != nullptr;
}

// One type's update callback and job record, for the dispatch's batches.
struct DispatchedUpdate
{
    RendererUpdateCallback update;
    RendererUpdateJobHeader* job;
};

void RunDispatchedBatch(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t* changedBits, uint32_t count)
{
    const DispatchedUpdate& dispatched = *static_cast<const DispatchedUpdate*>(userData);
    dispatched.update(dispatched.job, &jobIndex, transforms, changedBits, count);
}
} // namespace

RendererUpdateManager* GetRendererUpdateManagerPtr()
{
    return s_RendererUpdateManager.Get<RendererUpdateManager>();
}

void RendererUpdateManager::Create()
{
    s_RendererUpdateManager.Create<RendererUpdateManager>();
}

void RendererUpdateManager::Destroy()
{
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    if (manager == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (TypeEntry& entry : manager->m_Entries)
            if (entry.registered)
                dispatch->UnregisterSystem(entry.changeSystem);
    s_RendererUpdateManager.Destroy<RendererUpdateManager>();
}

const char* RendererUpdateManager::GetTypeName(RendererType type)
{
    return type < kRendererTypeCount ? kRendererTypeNames[type] : kRendererTypeNames[kRendererUnknown];
}

void RendererUpdateManager::RegisterDispatchUpdate(RendererType type, uint64_t extraSystems, RendererUpdateCallback update,
    RendererUpdateBeginCallback begin, RendererUpdateBeginSingleCallback beginSingle, RendererUpdateEndCallback end)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (type >= kRendererTypeCount || dispatch == nullptr)
        return;
    TypeEntry& entry = m_Entries[type];
    entry.update = update;
    entry.begin = begin;
    entry.beginSingle = beginSingle;
    entry.end = end;
    if (entry.registered)
        dispatch->UnregisterSystem(entry.changeSystem);
    entry.changeSystem = dispatch->RegisterSystem(kRendererTypeNames[type], kRendererUpdateInterestKinds);
    entry.systemMask = extraSystems | (entry.changeSystem != kNoSystem ? uint64_t(1) << entry.changeSystem : 0);
    entry.registered = true;
    m_ExplicitChangeSystems = dispatch->GetSystemsInterestedIn(kExplicitChangeKinds);
    // The type stays registered, but none of its renderers would ever be refreshed.
    if (entry.changeSystem == kNoSystem)
        ErrorStringMsg(kNoChangeSystemMessage, kRendererTypeNames[type]);
}

void RendererUpdateManager::SetPreparationCallback(RendererType type, RendererPreparationCallback callback)
{
    if (type < kRendererTypeCount)
        m_Entries[type].preparation = callback;
}

void RendererUpdateManager::UpdatePreparations(RendererScene& scene)
{
    for (const TypeEntry& entry : m_Entries)
        if (entry.preparation != nullptr)
            entry.preparation(scene, m_FrameNumber);
}

bool RendererUpdateManager::IsUpdatable(const TypeEntry& entry)
{
    return entry.registered && entry.changeSystem != kNoSystem && entry.update != nullptr;
}

void RendererUpdateManager::FillHeader(const TypeEntry& entry, RendererUpdateJobHeader& job, RendererScene* scene) const
{
    job.scene = scene;
    job.frameNumber = m_FrameNumber;
    job.ownSystemBit = uint64_t(1) << entry.changeSystem;
}

void RendererUpdateManager::DispatchUpdate(const TypeEntry& entry, RendererUpdateJobHeader* job)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    DispatchedUpdate dispatched{entry.update, job};
    dispatch->ForEachChangedTransform(entry.systemMask, &RunDispatchedBatch, &dispatched, nullptr);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    RendererUpdateJobHeader* jobs[kRendererTypeCount] = {};
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const TypeEntry& entry = m_Entries[type];
        if (!IsUpdatable(entry) || entry.begin == nullptr)
            continue;
        jobs[type] = entry.begin(&scene, true);
        if (jobs[type] != nullptr)
            FillHeader(entry, *jobs[type], &scene);
    }
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        if (jobs[type] != nullptr)
            DispatchUpdate(m_Entries[type], jobs[type]);
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        if (jobs[type] != nullptr && m_Entries[type].end != nullptr)
            m_Entries[type].end(jobs[type], true);
}

void RendererUpdateManager::UpdateRendererType(RendererScene& scene, RendererType type)
{
    if (type >= kRendererTypeCount)
        return;
    const TypeEntry& entry = m_Entries[type];
    if (!IsUpdatable(entry) || entry.begin == nullptr)
        return;
    RendererUpdateJobHeader* job = entry.begin(&scene, true);
    if (job == nullptr)
        return;
    FillHeader(entry, *job, &scene);
    DispatchUpdate(entry, job);
    if (entry.end != nullptr)
        entry.end(job, true);
}

bool RendererUpdateManager::IsUpToDate(const Renderer& renderer) const
{
    const TypeEntry& entry = GetEntry(renderer.GetRendererType());
    TransformAccess access;
    if (!entry.registered || entry.changeSystem == kNoSystem || !GetRendererTransformAccess(renderer, access))
        return false;
    const TransformHierarchy& hierarchy = *access.hierarchy;
    const bool watched = (hierarchy.systemInterested[access.index] & (uint64_t(1) << entry.changeSystem)) != 0;
    return watched && (hierarchy.systemChanged[access.index] & entry.systemMask) == 0;
}

void RendererUpdateManager::UpdateSingleRenderer(Renderer& renderer, RendererScene& scene)
{
    if (IsUpToDate(renderer))
        return;
    const TypeEntry& entry = GetEntry(renderer.GetRendererType());
    TransformAccess access;
    if (!IsUpdatable(entry) || entry.beginSingle == nullptr || !GetRendererTransformAccess(renderer, access))
        return;
    RendererScene* jobScene = renderer.IsInScene() ? &scene : nullptr;
    RendererUpdateJobHeader* job = entry.beginSingle(jobScene, renderer, true);
    if (job == nullptr)
        return;
    FillHeader(entry, *job, jobScene);
    uint64_t& pending = access.hierarchy->systemChanged[access.index];
    const uint64_t changed = (uint64_t(1) << entry.changeSystem) | (entry.systemMask & pending);
    pending &= ~entry.systemMask;
    entry.update(job, nullptr, &access, &changed, 1);
    if (entry.end != nullptr)
        entry.end(job, true);
}

void RendererUpdateManager::OnRendererChanged(Renderer& renderer)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformAccess access;
    if (dispatch == nullptr || !GetRendererTransformAccess(renderer, access))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    const uint64_t marked = m_ExplicitChangeSystems & hierarchy.systemInterested[access.index];
    if (marked == 0)
        return;
    hierarchy.systemChanged[access.index] |= marked;
    hierarchy.combinedSystemChanged |= marked;
    dispatch->QueueTransformAccessChanges(access);
}

void RendererUpdateManager::AddRenderer(Renderer& renderer)
{
    const TypeEntry& entry = GetEntry(renderer.GetRendererType());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformAccess access;
    if (entry.changeSystem == kNoSystem || dispatch == nullptr || !GetRendererTransformAccess(renderer, access))
        return;
    dispatch->SetSystemInterested(*access.hierarchy, access.index, entry.changeSystem, true);
    OnRendererChanged(renderer);
}

void RendererUpdateManager::RemoveRenderer(Renderer& renderer)
{
    const TypeEntry& entry = GetEntry(renderer.GetRendererType());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformAccess access;
    if (entry.changeSystem == kNoSystem || dispatch == nullptr || !GetRendererTransformAccess(renderer, access))
        return;
    dispatch->SetSystemInterested(*access.hierarchy, access.index, entry.changeSystem, false);
}
