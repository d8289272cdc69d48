#include "Runtime/Renderer/Renderer.h"
#include <algorithm>
#include "Runtime/Renderer/SortingGroup.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Renderer/RendererAnimationBindings.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformComponents.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

IMPLEMENT_REGISTER_CLASS(Renderer, 25, .isAbstract = true, .initialize = &Renderer::InitializeClass, .postInitialize = &Renderer::PostInitializeClass,
    .cleanup = &Renderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
constexpr int32_t kNotInScene = -1;
// Up to this many materials the per-material block pointers of a node are gathered on the stack.
constexpr int32_t kStackMaterialBlocks = 249;

// Game-object instance ID to the number of its renderers in the scene: its transform is watched
// by the parent hierarchy system while the number is above 0.
struct RendererGameObjectCounts
{
    HashMap<int32_t, int32_t> counts{MemLabelIdentifier::Renderer};
};
LazyStaticInstance<RendererGameObjectCounts> s_GameObjectCounts(MemLabelIdentifier::Renderer, 0);

int32_t s_ParentHierarchySystem = -1;
int32_t s_IdentityTransformID = 0;

bool HandlesWillRenderObject(const GameObject& gameObject)
{
    const int32_t index = kOnWillRenderObject.messageIndex;
    return index >= 0 && index < 32 && (gameObject.GetSupportedMessages() & (1u << index)) != 0;
}

void SetParentHierarchyInterest(const GameObject& gameObject, bool interested)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const Transform* transform = gameObject.QueryTransform();
    if (dispatch == nullptr || s_ParentHierarchySystem == -1 || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, s_ParentHierarchySystem, interested);
}

void CountRendererInScene(const GameObject& gameObject)
{
    RendererGameObjectCounts* counts = s_GameObjectCounts.Get();
    if (counts == nullptr)
        return;
    if (int32_t* count = counts->counts.FindValue(gameObject.GetInstanceID()))
    {
        ++*count;
        return;
    }
    counts->counts.Insert(gameObject.GetInstanceID(), 1);
    SetParentHierarchyInterest(gameObject, true);
}

void UncountRendererInScene(const GameObject& gameObject)
{
    RendererGameObjectCounts* counts = s_GameObjectCounts.Get();
    int32_t* count = counts != nullptr ? counts->counts.FindValue(gameObject.GetInstanceID()) : nullptr;
    if (count == nullptr || --*count > 0)
        return;
    SetParentHierarchyInterest(gameObject, false);
    counts->counts.Erase(gameObject.GetInstanceID());
}

// A re-parented renderer belongs to no sorting group until the groups are looked up again.
void RenderersHearParentChange(const TransformAccess* transforms, uint32_t count)
{
    ForEachComponentOfTransforms<Renderer>(transforms, count, [](Renderer& renderer) { SortingGroupManager::ResetRendererGroups(renderer); });
}

void UpdateSceneHandlesBelow(const Transform& transform)
{
    if (const GameObject* gameObject = transform.GetGameObjectPtr())
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(c);
            if (component.Is<Renderer>())
                static_cast<Renderer&>(component).UpdateSceneNodeSceneHandle();
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        UpdateSceneHandlesBelow(transform.GetChild(i));
}

void RenderersHearSceneMove(GameObject* gameObject)
{
    if (const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
        UpdateSceneHandlesBelow(*transform);
}

void RendererHearsLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Renderer*>(receiver)->UpdateSceneNodeLayer();
}
} // namespace

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode, RendererType type)
    : Kestu::Component(label, mode)
    , BaseRenderer(type)
    , m_PerMaterialProperties(label)
    , m_Materials(label)
    , m_StaticBatchRoot(0)
    , m_ProbeAnchor(0)
    , m_LightProbeVolumeOverride(0)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_SortingLayer(0)
    , m_SceneHandle(kNotInScene)
    , m_TextureStreamingIndex(-1)
    , m_Enabled(true)
    , m_VisibleInScene(true)
    , m_LastUpdateFrame(-1)
    , m_LastLightProbeTetrahedron(-1)
{
    // Over the base part's defaults: reflection probe usage 1 and light probe usage 1.
    constexpr uint32_t kCleared = (1u << 11) | (1u << 14) | (1u << 16) | (1u << 17);
    constexpr uint32_t kSet = (1u << BaseRendererData::kReflectionProbeUsageShift) | (1u << BaseRendererData::kLightProbeUsageShift);
    m_RendererData.flags = (m_RendererData.flags & ~kCleared) | kSet;
}

namespace
{
const Renderer::TextureStreamingHooks* g_RendererTextureStreamingHooks = nullptr;
}

void Renderer::SetTextureStreamingHooks(const TextureStreamingHooks* hooks)
{
    g_RendererTextureStreamingHooks = hooks;
}

Renderer::~Renderer()
{
    ReleasePropertyBlocks();
    if (m_TextureStreamingIndex != -1 && g_RendererTextureStreamingHooks != nullptr)
        g_RendererTextureStreamingHooks->remove(*this);
    // Leaving the active hierarchy takes a renderer out of the scene first; one destroyed
    // without that must not leave the scene a node or a queued addition naming it.
    if (RendererScene* scene = GetRendererScenePtr())
    {
        if (m_SceneHandle != kNotInScene)
            scene->RemoveRenderer(m_SceneHandle);
        scene->CancelPendingAdd(this);
    }
}

// --- class callbacks ---

void Renderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Renderer>(), kOnLayersChanged, &RendererHearsLayersChanged, nullptr);
    CallbackArray<GameObject*>& sceneMoves = GlobalCallbacks::Get().afterGameObjectSceneChange;
    if (!sceneMoves.IsRegistered(&RenderersHearSceneMove))
        sceneMoves.Register(&RenderersHearSceneMove);
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch != nullptr && s_ParentHierarchySystem == -1)
        s_ParentHierarchySystem =
            dispatch->RegisterSystem(kParentHierarchySystemName, TransformHierarchyChangeDispatch::kInterestedInParent, &RenderersHearParentChange);
    InitializeRendererAnimationBindings();
}

void Renderer::PostInitializeClass()
{
    if (GetIdentityTransform() != nullptr)
        return;
    static const char* const kComponents[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithHideFlags(kIdentityTransformName, false, kIdentityTransformHideFlags, kComponents);
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    s_IdentityTransformID = transform != nullptr ? transform->GetInstanceID() : 0;
}

void Renderer::CleanupClass()
{
    s_IdentityTransformID = 0;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(s_ParentHierarchySystem);
    s_ParentHierarchySystem = -1;
    GlobalCallbacks::Get().afterGameObjectSceneChange.Unregister(&RenderersHearSceneMove);
    CleanupRendererAnimationBindings();
}

Transform* Renderer::GetIdentityTransform()
{
    Object* object = s_IdentityTransformID != 0 ? InstanceIDMapFind(s_IdentityTransformID) : nullptr;
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

size_t Renderer::GetWatchedGameObjectCount()
{
    const RendererGameObjectCounts* counts = s_GameObjectCounts.Get();
    return counts != nullptr ? counts->counts.size() : 0;
}

int32_t Renderer::GetParentHierarchySystem()
{
    return s_ParentHierarchySystem;
}

// --- object slots ---

void Renderer::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    RefreshSceneState();
    ResizePerMaterialProperties();
}

void Renderer::CheckConsistency()
{
    Kestu::Component::CheckConsistency();
    uint16_t& count = m_RendererData.staticBatchSubMeshCount;
    count = uint16_t(std::min<size_t>(count, m_Materials.size()));
}

void Renderer::SmartReset()
{
    Kestu::Component::SmartReset();
    SetMaterialCount(1);
}

void Renderer::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    if (IsInScene())
        RemoveFromScene();
    else if (RendererScene* scene = GetRendererScenePtr())
        scene->CancelPendingAdd(this);
}

void Renderer::SupportedMessagesDidChange(uint32_t supportedMessages)
{
    Kestu::Component::SupportedMessagesDidChange(supportedMessages);
    if (IsInScene())
        WriteSceneNodeFlags();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    UpdateSceneMembership();
}

void Renderer::SetVisibleInScene(bool visible)
{
    m_VisibleInScene = visible;
    UpdateSceneMembership();
}

// --- visibility ---

void Renderer::BecameVisible()
{
    m_RendererData.flags |= BaseRendererData::kVisibleBit;
    InvokeEvent(kBecameVisibleEvent);
    MessageData noData;
    SendMessageAny(kOnBecameVisible, &noData);
}

void Renderer::BecameInvisible()
{
    m_RendererData.flags &= ~BaseRendererData::kVisibleBit;
    const int32_t instanceID = GetInstanceID();
    MessageData noData;
    SendMessageAny(kOnBecameInvisible, &noData);
    // A handler may have destroyed the renderer.
    if (InstanceIDMapFind(instanceID) == this)
        InvokeEvent(kBecameInvisibleEvent);
}

// Probe anchors are followed only while reflection probes exist, and this build registers none:
// the base keeps nothing else in step with the scene.
void Renderer::OnAddedToScene() {}
void Renderer::OnRemovedFromScene() {}

// --- scene membership ---

void Renderer::UpdateSceneMembership()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const bool belongs = m_Enabled && m_VisibleInScene && gameObject != nullptr && gameObject->IsActive();
    if (belongs && !IsInScene())
        AddToScene();
    else if (!belongs && IsInScene())
        RemoveFromScene();
    else if (!belongs)
    {
        // An addition queued during culling would otherwise bring it back.
        if (RendererScene* scene = GetRendererScenePtr())
            scene->CancelPendingAdd(this);
    }
}

void Renderer::RefreshSceneState()
{
    UpdateSceneMembership();
    UpdateSortKey();
    if (IsInScene())
        WriteSceneNodeFlags();
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(this);
    // Queued while culling runs: the scene adds it when the pending changes are applied, and
    // nothing else registers it before that.
    if (m_SceneHandle == kNotInScene)
        return;
    WriteSceneNodeFlags();
    UpdateSceneNodeLODData();
    m_LastUpdateFrame = -1;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->AddRenderer(*this);
    CountRendererInScene(GetGameObject());
    if (g_RendererTextureStreamingHooks != nullptr)
        g_RendererTextureStreamingHooks->add(*this);
    OnAddedToScene();
    UpdateSceneNodeSceneHandle();
}

void Renderer::RemoveFromScene()
{
    if (m_TextureStreamingIndex != -1 && g_RendererTextureStreamingHooks != nullptr)
        g_RendererTextureStreamingHooks->remove(*this);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RemoveRenderer(*this);
    const int32_t handle = m_SceneHandle;
    m_SceneHandle = kNotInScene;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(handle);
    // Counted off before scripts hear of it: a handler may destroy the renderer.
    if (const GameObject* gameObject = GetGameObjectPtr())
        UncountRendererInScene(*gameObject);
    // Scripts hear a renderer that leaves while seen.
    const int32_t instanceID = GetInstanceID();
    if (IsVisible() && handle != kNotInScene)
    {
        BecameInvisible();
        if (InstanceIDMapFind(instanceID) != this)
            return;
    }
    OnRemovedFromScene();
}

void Renderer::WriteSceneNodeFlags()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr || size_t(m_SceneHandle) >= scene->GetNodeCount())
        return;
    SceneNode& node = scene->GetNodeForWriting(m_SceneHandle);
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && HandlesWillRenderObject(*gameObject))
        node.flags |= SceneNode::kWillRenderObjectBit;
    else
        node.flags &= ~SceneNode::kWillRenderObjectBit;
    node.SetCastShadows(m_RendererData.GetCastShadows());
    node.dynamicOccludee = m_RendererData.GetDynamicOccludee() ? 1 : 0;
}

void Renderer::UpdateSceneNodeSceneHandle()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && size_t(m_SceneHandle) < scene->GetNodeCount())
        scene->GetNodeForWriting(m_SceneHandle).sceneMask = GetSceneCullingMaskOf(GetGameObjectPtr());
}

void Renderer::UpdateSceneNodeLayer()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && size_t(m_SceneHandle) < scene->GetNodeCount())
        scene->GetNodeForWriting(m_SceneHandle).layer = GetLayer();
}

void Renderer::UpdateSceneNodeLODData()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr || size_t(m_SceneHandle) >= scene->GetNodeCount())
        return;
    SceneNode& node = scene->GetNodeForWriting(m_SceneHandle);
    node.lodSetIndex = 0;
    node.lodMask = 0;
    node.flags &= ~SceneNode::kLODGroupMask;
    if (m_LODGroup != nullptr)
    {
        const LODGroup::RendererLODInfo info = m_LODGroup->GetRendererLODInfo(GetInstanceID());
        node.flags |= info.recordIndex & SceneNode::kLODGroupMask;
        node.lodMask = info.mask;
    }
}

void Renderer::SetLODGroup(LODGroup* group)
{
    m_LODGroup = group;
    UpdateSceneNodeLODData();
}

void Renderer::CleanupBeforeDestroy()
{
    if (m_LODGroup != nullptr)
    {
        m_LODGroup->RemoveRenderer(GetInstanceID());
        m_LODGroup = nullptr;
    }
    Kestu::Component::CleanupBeforeDestroy();
}

int32_t Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

// --- materials and property blocks ---

int32_t Renderer::GetMaterialID(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)].GetInstanceID() : 0;
}

void Renderer::SetMaterial(int32_t materialID, int32_t index)
{
    if (index >= 0 && size_t(index) < m_Materials.size())
        m_Materials[size_t(index)] = PPtr<Material>(materialID);
}

void Renderer::SetMaterialCount(int32_t count)
{
    const size_t newCount = size_t(std::max(count, 0));
    if (newCount == m_Materials.size())
        return;
    m_Materials.resize_initialized(newCount, PPtr<Material>(0));
    ResizePerMaterialProperties();
    uint16_t& batched = m_RendererData.staticBatchSubMeshCount;
    batched = uint16_t(std::min<size_t>(batched, newCount));
    if (IsInScene())
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->OnRendererChanged(*this);
}

void Renderer::ResizePerMaterialProperties()
{
    const size_t count = m_Materials.size();
    if (m_PerMaterialProperties.empty() || m_PerMaterialProperties.size() == count)
        return;
    for (size_t i = count; i < m_PerMaterialProperties.size(); ++i)
        if (m_PerMaterialProperties[i] != nullptr)
            m_PerMaterialProperties[i]->Release();
    m_PerMaterialProperties.resize_initialized(count, nullptr);
}

ShaderPropertySheet* Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    else if (m_CustomProperties->GetRefCount() > 1)
    {
        // Render nodes hold the sheet they were built with: the writer gets its own copy.
        ShaderPropertySheet* copy = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
        copy->CopyFrom(*m_CustomProperties);
        m_CustomProperties->Release();
        m_CustomProperties = copy;
    }
    return m_CustomProperties;
}

void Renderer::ReleaseCustomProperties()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void Renderer::ReleasePropertyBlocks()
{
    ReleaseCustomProperties();
    for (ShaderPropertySheet*& block : m_PerMaterialProperties)
    {
        if (block != nullptr)
            block->Release();
        block = nullptr;
    }
}

// --- sorting ---

void Renderer::UpdateSortKey()
{
    const uint32_t layer = uint16_t(m_SortingLayer) ^ 0x8000u;
    const uint32_t order = (uint32_t(uint16_t(m_SortingOrder)) + 0x8000u) & 0xFFFFu;
    m_RendererData.sortKey = (layer << 16) | order;
    const uint32_t group = GetSortingGroupID(0);
    if (group != kNoSortingGroup)
        MarkSortingGroupDirty(group);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortKey();
}

void Renderer::SetSortingLayerID(int32_t uniqueID)
{
    const TagManager* tags = GetTagManagerPtr();
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsValidSortingLayerUniqueID(uint32_t(uniqueID)));
    if (!valid)
    {
        DebugStringToFile(kInvalidLayerIDMessage, kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    m_SortingLayer = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID)) : 0);
    UpdateSortKey();
}

int32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer)) : 0;
}

// --- placement and bounds ---

Transform* Renderer::GetRenderTransform() const
{
    if (m_RendererData.staticBatchSubMeshCount == 0)
        return GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    // The root comes from data: anything but a live transform places the renderer at the origin.
    Object* root = PPtr<Object>(m_StaticBatchRoot.GetInstanceID());
    return root != nullptr && root->Is<Transform>() ? static_cast<Transform*>(root) : GetIdentityTransform();
}

Matrix4x4f Renderer::GetRenderTransformMatrix() const
{
    const Transform* transform = GetRenderTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

void Renderer::WriteTransformInfo(const RendererUpdateJobHeader& job, const TransformAccess& access, uint32_t typeMask, AABB* sceneBounds)
{
    BaseRendererData& data = m_RendererData;
    if (m_LastUpdateFrame != int32_t(job.frameNumber))
    {
        data.previousWorldMatrix = data.worldMatrix;
        m_LastUpdateFrame = int32_t(job.frameNumber);
    }
    CalculateLocalToWorldMatrix(*access.hierarchy, access.index, data.worldMatrix);
    // The motion-vector pass redraws what moved in this frame.
    data.motionFrame = int32_t(job.frameNumber);
    data.transformType = int32_t(TransformHierarchy::CalculateGlobalTransformType(*access.hierarchy, access.index) & typeMask);
    TransformAABB(data.localAABB, data.worldMatrix, data.worldAABB);
    if (sceneBounds != nullptr && IsInScene())
        sceneBounds[size_t(GetSceneHandle())] = data.worldAABB;
}

void Renderer::EnsureTransformInfoUpdated()
{
    if (IsInScene())
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->OnRendererChanged(*this);
}

void Renderer::ClearStaticBatchInfo()
{
    m_RendererData.staticBatchFirstSubMesh = 0;
    m_RendererData.staticBatchSubMeshCount = 0;
    EnsureTransformInfoUpdated();
}

void Renderer::UpdateTransformInfo()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateSingleRenderer(*this, GetRendererScene());
}

const BaseRendererData& Renderer::GetTransformInfo()
{
    UpdateTransformInfo();
    return m_RendererData;
}

AABB Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_RendererData.worldAABB;
}

AABB Renderer::GetLocalAABB()
{
    UpdateTransformInfo();
    return m_RendererData.localAABB;
}

// --- render nodes ---

void Renderer::SetRenderNodePerMaterialProperties(LinearPageBuffer& buffer, RenderNode& node) const
{
    const int32_t count = GetMaterialCount();
    TempAllocScope scope;
    ShaderPropertySheet* stackBlocks[kStackMaterialBlocks];
    ShaderPropertySheet** blocks = count <= kStackMaterialBlocks
        ? stackBlocks
        : static_cast<ShaderPropertySheet**>(scope.Allocate(sizeof(ShaderPropertySheet*) * size_t(count), __FILE__, __LINE__));
    for (int32_t i = 0; i < count; ++i)
    {
        ShaderPropertySheet* own = size_t(i) < m_PerMaterialProperties.size() ? m_PerMaterialProperties[size_t(i)] : nullptr;
        blocks[i] = own != nullptr ? own : m_CustomProperties;
    }
    RenderNode::SetCustomPropertyBlocks(blocks, count, buffer, node);
}

int32_t Renderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    if (state.buffer == nullptr || state.nextIndex >= queue.GetNodeCount())
        return -1;
    RenderNode& node = queue.GetNodes()[state.nextIndex];
    const uint8_t lodMask = m_LODGroup != nullptr ? m_LODGroup->GetRendererLODInfo(GetInstanceID()).mask : 0;
    RenderNode::InitFromBaseRenderer(*this, node, state.lodFade);
    if (!m_PerMaterialProperties.empty())
        SetRenderNodePerMaterialProperties(*state.buffer, node);
    else
    {
        ShaderPropertySheet* block = m_CustomProperties;
        RenderNode::SetCustomPropertyBlocks(&block, 1, *state.buffer, node);
    }
    node.lodMask = lodMask;
    node.instanceID = GetInstanceID();
    RenderNode::SetProbeData(m_ProbeAnchor.GetInstanceID(), &m_LastLightProbeTetrahedron, GetProbeVolumeIndexForRenderer(*this),
        state.lightProbeContext, node);
    // Job fills never load a material.
    if (state.withoutLoading)
        RenderNode::SetMaterialsResolved(*this, *state.buffer, node, state.references);
    else
        RenderNode::SetMaterials(*this, *state.buffer, node);
    node.rendererKindData = nullptr;
    node.drawCallback = nullptr;
    node.runCallback = nullptr;
    node.runFlags = 0;
    node.rendererKindCallback = nullptr;
    node.cleanupCallback = nullptr;
    return int32_t(state.nextIndex);
}
