#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(Kestu, Component, 2);
IMPLEMENT_OBJECT_SERIALIZE(Kestu::Component)

namespace Kestu
{
Component::Component(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_GameObject(nullptr)
{
}

Component::~Component()
{
}

void Component::PostLoad(int32_t)
{
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr)
        return;
    GameObject& owner = *m_GameObject;
    if (owner.GetComponentIndex(this) != -1)
        return;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, owner.GetInstanceID(),
        "CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->className);
    owner.GetComponentContainerInternal().push_back(ComponentPair::FromComponent(this));
    owner.FinalizeAddComponent(this);
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

uint32_t Component::GetSupportedMessages()
{
    return 0;
}

void Component::SupportedMessagesDidChange(uint32_t)
{
}

void Component::WillDestroyComponent()
{
}

void Component::Deactivate(int32_t)
{
}

bool Component::SupportsEnabledState() const
{
    return false;
}

bool Component::GetEnabled() const
{
    return true;
}

void Component::SetEnabled(bool)
{
    DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, GetInstanceID(),
        "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetType()->className);
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData* data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}
}

namespace
{
// A reference read from serialized data: on a loading thread (transfer option bit 23) the
// loading thread's own lookup, elsewhere the main-thread dereference.
Object* ResolveReadReference(int32_t instanceID, uint32_t transferFlags)
{
    constexpr uint32_t kTransferOnLoadingThread = 0x800000;
    if (instanceID == 0)
        return nullptr;
    if ((transferFlags & kTransferOnLoadingThread) != 0)
        return ReadObjectForInstanceID(instanceID, kInstanceIDLookupLoadingThread);
    return DereferenceInstanceID(instanceID);
}
}

GameObject* ResolveGameObjectReference(int32_t instanceID, uint32_t transferFlags)
{
    Object* object = ResolveReadReference(instanceID, transferFlags);
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}

Kestu::Component* ResolveComponentReference(int32_t instanceID, uint32_t transferFlags)
{
    Object* object = ResolveReadReference(instanceID, transferFlags);
    return object != nullptr && object->Is<Kestu::Component>() ? static_cast<Kestu::Component*>(object) : nullptr;
}
