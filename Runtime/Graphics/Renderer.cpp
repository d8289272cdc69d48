#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

IMPLEMENT_REGISTER_CLASS(Renderer, 25, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
constexpr int32_t kNotInScene = -1;

bool HandlesWillRenderObject(const GameObject& gameObject)
{
    const int32_t index = kOnWillRenderObject.messageIndex;
    return index >= 0 && index < 32 && (gameObject.GetSupportedMessages() & (1u << index)) != 0;
}
} // namespace

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode, RendererType type)
    : Kestu::Component(label, mode)
    , BaseRenderer(type)
    , m_Materials(label)
    , m_SceneHandle(kNotInScene)
    , m_Enabled(true)
    , m_RendererProperties(nullptr)
    , m_LastLightProbeTetrahedron(-1)
{
    m_RendererData.flags |= BaseRendererData::kVisibleBit;
}

Renderer::~Renderer()
{
    ReleaseCustomProperties();
    // Leaving the active hierarchy takes a renderer out of the scene first; one destroyed
    // without that must not leave the scene a node or a queued addition naming it.
    if (RendererScene* scene = GetRendererScenePtr())
    {
        if (m_SceneHandle != kNotInScene)
            scene->RemoveRenderer(m_SceneHandle);
        scene->CancelPendingAdd(this);
    }
}

ShaderPropertySheet* Renderer::GetOrCreateCustomProperties()
{
    if (m_RendererProperties == nullptr)
        m_RendererProperties = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    return m_RendererProperties;
}

void Renderer::ReleaseCustomProperties()
{
    if (m_RendererProperties != nullptr)
        m_RendererProperties->Release();
    m_RendererProperties = nullptr;
}

void Renderer::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    RefreshSceneState();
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

void Renderer::UpdateSceneMembership()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const bool belongs = m_Enabled && gameObject != nullptr && gameObject->IsActive();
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
    if (IsInScene())
        WriteSceneNodeFlags();
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(this);
    // Queued while culling runs: the scene adds it when the pending changes are applied.
    if (m_SceneHandle == kNotInScene)
        return;
    WriteSceneNodeFlags();
    scene.GetBoundsForWriting(m_SceneHandle) = m_RendererData.worldAABB;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->AddRenderer(*this);
}

void Renderer::RemoveFromScene()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RemoveRenderer(*this);
    const int32_t handle = m_SceneHandle;
    m_SceneHandle = kNotInScene;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(handle);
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

int32_t Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
}

int32_t Renderer::GetMaterialID(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : 0;
}

int32_t Renderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    RenderNode* node = RenderNode::FillFromRenderer(*this, m_RendererProperties, GetInstanceID(), queue, state);
    if (node == nullptr)
        return -1;
    RenderNode::SetProbeData(0, &m_LastLightProbeTetrahedron, RenderNode::kNoProbe, state.lightProbeContext, *node);
    return int32_t(state.nextIndex);
}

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
