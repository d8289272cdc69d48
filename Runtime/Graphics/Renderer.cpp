#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Renderer, 25, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// The renderer scene keeps no nodes yet: every renderer in it holds the one node.
constexpr int32_t kSceneNode = 0;
constexpr int32_t kNotInScene = -1;
} // namespace

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
    , m_SceneHandle(kNotInScene)
    , m_Visible(true)
    , m_CustomProperties(nullptr)
{
}

Renderer::~Renderer()
{
    ReleaseCustomProperties();
}

ShaderPropertySheet* Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    return m_CustomProperties;
}

void Renderer::ReleaseCustomProperties()
{
    KESTU_DELETE(m_CustomProperties, MemLabelIdentifier::Shader);
    m_CustomProperties = nullptr;
}

void Renderer::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    m_SceneHandle = gameObject != nullptr && gameObject->IsActive() ? kSceneNode : kNotInScene;
}

void Renderer::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    m_SceneHandle = kNotInScene;
}

void Renderer::BecameVisible()
{
    m_Visible = true;
    InvokeEvent(kBecameVisibleEvent);
}

void Renderer::BecameInvisible()
{
    m_Visible = false;
    InvokeEvent(kBecameInvisibleEvent);
}
