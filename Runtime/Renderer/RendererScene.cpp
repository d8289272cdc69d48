#include "Runtime/Renderer/RendererScene.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ParticleSystemInterface.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_RendererScene(MemLabelIdentifier::Renderer);

RendererScene* CreateRendererScene()
{
    return s_RendererScene.Create<RendererScene>();
}

InitCleanupCallback s_RendererSceneNode([](void*) { CreateRendererScene(); },
    [](void*) {
        if (s_RendererScene.Get() != nullptr)
            s_RendererScene.Destroy<RendererScene>();
    });

// The nodes of the scene hold renderer components only (or nothing, as placeholders).
Renderer* ComponentOf(const SceneNode& node)
{
    return static_cast<Renderer*>(node.renderer);
}

// The after-culling hook: visible list 0 indexes the whole node array (the static nodes come
// first), list 1 the dynamic nodes.
void NotifySceneVisibility(void* userData, void* visibleLists, void*)
{
    const IndexList* lists = static_cast<const IndexList*>(visibleLists);
    if (lists == nullptr)
        return;
    static_cast<RendererScene*>(userData)->NotifyVisibility(
        lists[0].indices, size_t(std::max(lists[0].size, 0)), lists[1].indices, size_t(std::max(lists[1].size, 0)));
}
} // namespace

uint64_t GetSceneCullingMaskOf(const GameObject* gameObject)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    const Scene* scene = manager != nullptr && gameObject != nullptr ? manager->GetSceneByHandle(gameObject->GetSceneHandle()) : nullptr;
    return scene != nullptr ? scene->GetCullingMask() : ~uint64_t(0);
}

RendererScene* GetRendererScenePtr()
{
    return s_RendererScene.Get<RendererScene>();
}

RendererScene& GetRendererScene()
{
    RendererScene* scene = GetRendererScenePtr();
    return scene != nullptr ? *scene : *CreateRendererScene();
}

// --- per-frame renderers ---

IntermediateRenderers::IntermediateRenderers()
    : m_Nodes(MemLabelIdentifier::DynamicArray), m_Bounds(MemLabelIdentifier::DynamicArray), m_LockCount(0)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Truncate(0);
}

void IntermediateRenderers::Add(BaseRenderer* renderer, uint64_t sceneMask)
{
    if (renderer == nullptr)
        return;
    if (m_LockCount != 0)
    {
        ErrorString(kAddAfterCullingMessage);
        // The list owns what it is given: a refused renderer goes at once.
        delete renderer;
        return;
    }
    SceneNode& node = m_Nodes.push_back();
    node = SceneNode();
    node.renderer = renderer;
    node.layer = renderer->GetLayer();
    node.sceneMask = sceneMask;
    node.SetCastShadows(renderer->GetRendererData().GetCastShadows());
    m_Bounds.push_back(renderer->GetWorldAABB());
}

void IntermediateRenderers::Truncate(size_t index)
{
    if (index >= m_Nodes.size())
        return;
    // Destroyed from a copy: a destructor may not reach back into the list it is leaving.
    dynamic_array<BaseRenderer*> leaving(MemLabelIdentifier::TempAlloc);
    for (size_t i = index; i < m_Nodes.size(); ++i)
        leaving.push_back(m_Nodes[i].renderer);
    m_Nodes.resize_uninitialized(index);
    m_Bounds.resize_uninitialized(index);
    for (BaseRenderer* renderer : leaving)
        delete renderer;
}

// --- the scene ---

RendererScene::RendererScene()
    : m_PendingAdds(MemLabelIdentifier::DynamicArray)
    , m_PendingRemovals(MemLabelIdentifier::DynamicArray)
    , m_Nodes(MemLabelIdentifier::DynamicArray)
    , m_Bounds(MemLabelIdentifier::DynamicArray)
    , m_Visibility(MemLabelIdentifier::DynamicArray)
    , m_OcclusionVisibility(nullptr)
    , m_OcclusionData(nullptr)
    , m_CullingCounter(0)
    , m_OcclusionDataChanged(0)
{
    GlobalCallbacks::Get().duringSceneCulling.Register(nullptr, &NotifySceneVisibility, this);
}

RendererScene::~RendererScene()
{
    m_IntermediateRenderers.Truncate(0);
    ClearStaticNodes();
    GlobalCallbacks::Get().duringSceneCulling.Unregister(&NotifySceneVisibility, this);
    // Renderers still registered keep no handle into freed arrays.
    for (const SceneNode& node : m_Nodes)
        if (node.renderer != nullptr && (node.flags & SceneNode::kRemovalPendingBit) == 0)
            ComponentOf(node)->SetSceneHandle(-1);
}

int32_t RendererScene::AddRenderer(Renderer* renderer)
{
    if (renderer == nullptr)
        return -1;
    if (m_CullingCounter == 0)
        return AddNode(renderer, renderer->GetLayer());

    PendingAdd* entry = nullptr;
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.renderer == renderer)
            entry = &pending;
    if (entry == nullptr)
    {
        entry = &m_PendingAdds.push_back();
        entry->renderer = renderer;
    }
    entry->addBeforeRemovals = 1;
    // Removed earlier in this pass: the add must follow that removal.
    const BaseRenderer* base = renderer;
    for (int32_t handle : m_PendingRemovals)
        if (m_Nodes[size_t(handle)].renderer == base)
            entry->addBeforeRemovals = 0;
    return -1;
}

int32_t RendererScene::AddNode(Renderer* renderer, int32_t layer)
{
    AssertMsg(m_CullingCounter == 0, "The renderer scene changed while a culling pass reads it");
    const int32_t handle = int32_t(m_Nodes.size());
    SceneNode& node = m_Nodes.push_back();
    node = SceneNode();
    node.renderer = renderer;
    node.layer = layer;
    if (renderer != nullptr)
        node.sceneMask = GetSceneCullingMaskOf(renderer->GetGameObjectPtr());
    m_Bounds.push_back(renderer != nullptr ? renderer->GetWorldAABB() : AABB(Vector3f(), Vector3f()));
    m_Visibility.push_back(0);
    return handle;
}

Renderer* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString(kInvalidSceneHandleMessage);
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    Renderer* owner = ComponentOf(node);
    if (m_CullingCounter != 0)
    {
        // The removed renderer's own queued add (it was re-enabled earlier in this pass) goes
        // with it.
        if (owner != nullptr)
            for (PendingAdd& pending : m_PendingAdds)
                if (pending.renderer == owner)
                    pending.renderer = nullptr;
        node.flags |= SceneNode::kRemovalPendingBit;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return owner;
    }
    if (size_t(handle) < GetStaticNodeCount())
    {
        m_Visibility[size_t(handle)] = 0;
        node.renderer = nullptr;
        return owner;
    }
    RemoveNodeNow(handle);
    return owner;
}

void RendererScene::RemoveNodeNow(int32_t handle)
{
    AssertMsg(m_CullingCounter == 0, "The renderer scene changed while a culling pass reads it");
    const size_t index = size_t(handle);
    const size_t last = m_Nodes.size() - 1;
    if (index != last)
    {
        m_Nodes[index] = m_Nodes[last];
        m_Bounds[index] = m_Bounds[last];
        m_Visibility[index] = m_Visibility[last];
        SceneNode& moved = m_Nodes[index];
        if ((moved.flags & SceneNode::kRemovalPendingBit) != 0)
        {
            // Its renderer let go of the node already (and may be gone): only the queued
            // removal still names it.
            for (int32_t& pending : m_PendingRemovals)
                if (pending == int32_t(last))
                    pending = handle;
        }
        else if (moved.renderer != nullptr)
            ComponentOf(moved)->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::CancelPendingAdd(Renderer* renderer)
{
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.renderer == renderer && renderer != nullptr)
        {
            pending.renderer = nullptr;
            return;
        }
}

void RendererScene::SetCullingInProgress(bool inProgress)
{
    if (inProgress)
    {
        ++m_CullingCounter;
        m_IntermediateRenderers.Lock();
        return;
    }
    AssertMsg(m_CullingCounter > 0, "The renderer scene's culling counter is lowered more often than raised");
    if (m_CullingCounter == 0)
        return;
    --m_CullingCounter;
    m_IntermediateRenderers.Unlock();
}

void RendererScene::ApplyPendingChanges()
{
    // The last pass to end applies them.
    if (m_CullingCounter != 0 || !HasPendingChanges())
        return;
    // Taken out first: re-evaluating a renderer adds its node at once, and must not see its own
    // queued entry.
    dynamic_array<PendingAdd> adds(MemLabelIdentifier::TempAlloc);
    dynamic_array<int32_t> removals(MemLabelIdentifier::TempAlloc);
    adds.swap(m_PendingAdds);
    removals.swap(m_PendingRemovals);

    for (const PendingAdd& pending : adds)
        if (pending.addBeforeRemovals != 0 && pending.renderer != nullptr)
            pending.renderer->RefreshSceneState();
    // From the highest handle down: a swap never moves a node that is still to be removed.
    std::sort(removals.begin(), removals.end());
    for (size_t i = removals.size(); i-- > 0;)
    {
        const int32_t handle = removals[i];
        SceneNode& node = m_Nodes[size_t(handle)];
        node.flags &= ~SceneNode::kRemovalPendingBit;
        if (size_t(handle) < GetStaticNodeCount())
        {
            m_Visibility[size_t(handle)] = 0;
            node.renderer = nullptr;
        }
        else
            RemoveNodeNow(handle);
    }
    for (const PendingAdd& pending : adds)
        if (pending.addBeforeRemovals == 0 && pending.renderer != nullptr)
            pending.renderer->RefreshSceneState();
}

void RendererScene::PrepareForRendering()
{
    ApplyPendingChanges();
    if (m_OcclusionDataChanged != 0)
    {
        m_OcclusionDataChanged = 0;
        RebuildStaticNodes();
    }
}

size_t RendererScene::GetStaticNodeCount() const
{
    // Static nodes come only from occlusion data, which no loaded scene carries in this build.
    return 0;
}

void RendererScene::ClearStaticNodes()
{
    m_OcclusionData = nullptr;
    m_OcclusionVisibility = nullptr;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    if (m_CullingCounter != 0)
        return;
    for (size_t i = m_Nodes.size(); i-- > 0;)
        if (m_Nodes[i].renderer == nullptr && (m_Nodes[i].flags & SceneNode::kRemovalPendingBit) == 0)
            RemoveNodeNow(int32_t(i));
}

void RendererScene::RebuildStaticNodes()
{
    ClearStaticNodes();
    // The static nodes are the occlusion data's renderers in its order; no occlusion culling
    // settings exist in this build, so there are none to place.
}

void RendererScene::NotifyVisibility(const int32_t* indices, size_t count, const int32_t* dynamicIndices, size_t dynamicCount)
{
    const size_t nodeCount = m_Nodes.size();
    const size_t staticCount = GetStaticNodeCount();
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= 0 && size_t(indices[i]) < nodeCount)
            m_Visibility[size_t(indices[i])] |= kVisibleThisFrame;
    for (size_t i = 0; i < dynamicCount; ++i)
        if (dynamicIndices[i] >= 0 && staticCount + size_t(dynamicIndices[i]) < nodeCount)
            m_Visibility[staticCount + size_t(dynamicIndices[i])] |= kVisibleThisFrame;

    // Handlers may enable, disable or destroy renderers: their changes wait for the pass.
    SetCullingInProgress(true);
    for (size_t i = 0; i < nodeCount; ++i)
    {
        if (m_Visibility[i] != kVisibleThisFrame)
            continue;
        const SceneNode& node = m_Nodes[i];
        if (node.renderer != nullptr && (node.flags & SceneNode::kRemovalPendingBit) == 0)
            ComponentOf(node)->BecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    SetCullingInProgress(false);
}

void RendererScene::NotifyInvisible()
{
    SetCullingInProgress(true);
    const size_t nodeCount = m_Nodes.size();
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const SceneNode& node = m_Nodes[i];
        if (m_Visibility[i] == kVisibleLastFrame && node.renderer != nullptr && (node.flags & SceneNode::kRemovalPendingBit) == 0)
            ComponentOf(node)->BecameInvisible();
        m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
    SetCullingInProgress(false);
    ApplyPendingChanges();
}

void RendererScene::SendWillRenderObject(BaseRenderer* const* renderers, size_t count)
{
    SetCullingInProgress(true);
    MessageData noData;
    for (size_t i = 0; i < count; ++i)
    {
        // Only components handle messages; per-frame renderers are never listed.
        BaseRenderer* renderer = renderers[i];
        if (renderer != nullptr && renderer->GetRendererType() != kRendererIntermediate)
            static_cast<Renderer*>(renderer)->SendMessageAny(kOnWillRenderObject, &noData);
    }
    SetCullingInProgress(false);
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers.Truncate(0);
}

// --- frame steps ---

void UpdateAllRenderers()
{
    // Renderers read what particle jobs write.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->CompleteAllUpdates();
    RendererScene& scene = GetRendererScene();
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
    {
        updates->UpdatePreparations(scene);
        updates->UpdateAll(scene);
    }
    scene.PrepareForRendering();
}

// The renderer layer keeps no device buffers of its own.
void ReleaseRendererDeviceResources() {}

