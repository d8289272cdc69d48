#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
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
}

void RendererUpdateManager::SetPreUpdateHook(RendererType type, RendererPreUpdateHook hook)
{
    if (type < kRendererTypeCount)
        m_Entries[type].preUpdateHook = hook;
}

void RendererUpdateManager::RunPreUpdateHooks(RendererScene& scene)
{
    for (const TypeEntry& entry : m_Entries)
        if (entry.preUpdateHook != nullptr)
            entry.preUpdateHook(scene, m_FrameNumber);
}

void RendererUpdateManager::AddRenderer(Renderer& renderer)
{
    const TypeEntry& entry = GetEntry(renderer.GetRendererType());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformAccess access;
    if (entry.changeSystem == kNoSystem || dispatch == nullptr || !GetRendererTransformAccess(renderer, access))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    dispatch->SetSystemInterested(hierarchy, access.index, entry.changeSystem, true);
    const uint64_t marked = m_ExplicitChangeSystems & hierarchy.systemInterested[access.index];
    hierarchy.systemChanged[access.index] |= marked;
    hierarchy.combinedSystemChanged |= marked;
    dispatch->QueueTransformAccessChanges(access);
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
