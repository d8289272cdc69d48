#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Behaviour, 8, .isAbstract = true, .initialize = &InitializeBehaviourManagers, .cleanup = &CleanupBehaviourManagers);
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

namespace
{
bool IsGameObjectActive(const Kestu::Component& component)
{
    const GameObject* owner = component.GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}
}

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode), m_Enabled(1), m_IsAdded(0)
{
}

Behaviour::~Behaviour() = default;

void Behaviour::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    UpdateEnabledState(IsGameObjectActive(*this));
}

void Behaviour::Deactivate(int32_t operation)
{
    Kestu::Component::Deactivate(operation);
    if (m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    const uint8_t value = enabled ? 1 : 0;
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    UpdateEnabledState(IsGameObjectActive(*this));
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        if (m_Enabled == m_IsAdded)
            return;
        m_IsAdded = m_Enabled;
        if (m_Enabled != 0)
            AddToManager();
        else
            RemoveFromManager();
    }
    else if (m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void Behaviour::Update() {}
void Behaviour::FixedUpdate() {}
void Behaviour::LateUpdate() {}
