#include "Runtime/ParticleSystem/ParticleSystem.h"
#include <limits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystem, 198);
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
uint64_t s_PlaySerial = 0;

// The system itself, then the systems of its hierarchy depth first.
template<class Function>
void ForEachSystem(ParticleSystem& root, bool withChildren, Function function)
{
    function(root);
    if (!withChildren || root.GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = root.GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    dynamic_array<Transform*> pending(MemLabelIdentifier::TempAlloc);
    for (int i = transform->GetChildrenCount(); i-- > 0;)
        pending.push_back(&transform->GetChild(i));
    while (!pending.empty())
    {
        Transform* child = pending.back();
        pending.pop_back();
        if (ParticleSystem* system = child->GetGameObject().QueryComponent<ParticleSystem>())
            function(*system);
        for (int i = child->GetChildrenCount(); i-- > 0;)
            pending.push_back(&child->GetChild(i));
    }
}
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
    , m_StartColor(1.0f, 1.0f, 1.0f, 1.0f)
{
}

ParticleSystem::~ParticleSystem() = default;

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_StartColor, "startColor");
}

void ParticleSystem::Play(bool withChildren)
{
    ForEachSystem(*this, withChildren, [](ParticleSystem& system) {
        system.m_IsPlaying = true;
        ++system.m_PlayCount;
        system.m_LastPlaySerial = ++s_PlaySerial;
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear)
{
    ForEachSystem(*this, withChildren, [clear](ParticleSystem& system) {
        system.m_IsPlaying = false;
        ++system.m_StopCount;
        if (clear)
            system.m_ParticleCount = 0;
    });
}

void ParticleSystem::Emit(int32_t count)
{
    if (count <= 0)
        return;
    const int32_t room = std::numeric_limits<int32_t>::max() - m_ParticleCount;
    m_ParticleCount += count < room ? count : room;
}
