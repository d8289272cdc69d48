// The animator's renderers. Culling: the animator listens to the first renderer of every game
// object of its hierarchy and follows whether any of them is visible in the scene. Animated
// material properties: the renderers the bindings write them into lose their custom properties
// when the animator is deactivated. Renderers are kept by instance ID only: one may be destroyed
// at any time.
#include <algorithm>
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The custom binding type of renderer material properties.
constexpr int32_t kRendererMaterialBindingType = 22;

void AnimatorHearsRenderer(void* userData, Object* sender, int32_t event)
{
    if (sender != nullptr && sender->Is<Renderer>())
        static_cast<Animator*>(userData)->OnRendererEvent(*static_cast<Renderer*>(sender), event);
}

Renderer* FindRenderer(int32_t instanceID)
{
    Object* object = InstanceIDMapFind(instanceID);
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}

bool AnyRendererVisible(const dynamic_array<int32_t>& renderers)
{
    for (int32_t id : renderers)
        if (const Renderer* renderer = FindRenderer(id); renderer != nullptr && renderer->GetSceneHandle() != -1 && renderer->IsVisible())
            return true;
    return false;
}
} // namespace

void Animator::SetupCullingRenderers()
{
    UnregisterCullingRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (m_CullingMode == 0 || transform == nullptr)
    {
        m_Visible = 1;
        return;
    }
    RegisterCullingRenderers(*transform);
    m_Visible = AnyRendererVisible(m_CullingRenderers) ? 1 : 0;
    // Binding the outputs paused or played the sources for the visibility they met then.
    if (m_CullingMode == 2)
        ApplyCulling();
}

void Animator::UnregisterCullingRenderers()
{
    for (int32_t id : m_CullingRenderers)
        if (Renderer* renderer = FindRenderer(id))
            renderer->RemoveEvent(&AnimatorHearsRenderer, this);
    m_CullingRenderers.clear();
}

void Animator::RegisterCullingRenderers(Transform& transform)
{
    if (Renderer* renderer = transform.GetGameObject().QueryComponent<Renderer>())
    {
        m_CullingRenderers.push_back(renderer->GetInstanceID());
        renderer->AddEvent(&AnimatorHearsRenderer, this);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RegisterCullingRenderers(transform.GetChild(i));
}

void Animator::OnRendererEvent(Renderer& renderer, int32_t event)
{
    bool visible;
    if (event == Renderer::kBecameVisibleEvent)
        visible = true;
    else if (event == Renderer::kBecameInvisibleEvent)
        visible = AnyRendererVisible(m_CullingRenderers);
    else if (event == kWillDestroyEvent)
    {
        const int32_t id = renderer.GetInstanceID();
        for (size_t i = 0; i < m_CullingRenderers.size(); ++i)
        {
            if (m_CullingRenderers[i] != id)
                continue;
            m_CullingRenderers[i] = m_CullingRenderers.back();
            m_CullingRenderers.pop_back();
            break;
        }
        visible = AnyRendererVisible(m_CullingRenderers);
    }
    else
        return;
    SetVisible(visible);
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible != 0;
    m_Visible = visible ? 1 : 0;
    if (!IsAddedToManager())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (visible && !wasVisible && deltaTime != 0.0f && EnsureInitialized() && m_AvatarMemory != nullptr)
    {
        const bool prepare = m_CullingMode == 2 || m_AvatarMemory->m_FirstFrame;
        m_AvatarMemory->m_FirstFrame = true;
        m_AvatarMemory->m_SkeletonPoseOutputReady = false;
        dynamic_array<AnimationPlayableOutput*> live(MemLabelIdentifier::TempAlloc);
        CollectLiveOutputs(live);
        dynamic_array<PlayableOutput*> outputs(MemLabelIdentifier::TempAlloc);
        for (AnimationPlayableOutput* output : live)
            outputs.push_back(output);
        const int32_t id = GetInstanceID();
        UpdateOutputs(outputs, prepare, true, true);
        // The update ran scripts, which may have destroyed the animator.
        if (InstanceIDMapFind(id) != this)
            return;
    }
    ApplyCulling();
}

void Animator::CollectAnimatedPropertyRenderers()
{
    if (m_GenericBindings == nullptr)
        return;
    const AnimatorGenericBindings& bindings = *m_GenericBindings;
    // Each renderer once: the list is kept over rebinds until the animator is deactivated.
    auto collect = [&](const CurveTarget* targets, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
        {
            if (targets[i].bindType != kRendererMaterialBindingType)
                continue;
            const int32_t id = targets[i].targetObject != nullptr ? targets[i].targetObject->GetInstanceID() : 0;
            if (std::find(m_AnimatedPropertyRenderers.begin(), m_AnimatedPropertyRenderers.end(), id) == m_AnimatedPropertyRenderers.end())
                m_AnimatedPropertyRenderers.push_back(id);
        }
    };
    collect(bindings.floatCurves, bindings.floatBindingCount);
    collect(bindings.intCurves, bindings.intBindingCount);
    collect(bindings.objectReferenceCurves, bindings.objectReferenceBindingCount);
}

void Animator::ReleaseAnimatedPropertyRenderers()
{
    for (int32_t id : m_AnimatedPropertyRenderers)
        if (Renderer* renderer = FindRenderer(id))
            renderer->ReleaseCustomProperties();
    m_AnimatedPropertyRenderers.clear();
}
