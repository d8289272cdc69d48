#include "Runtime/ParticleSystem/ParticleEvents.h"
#include <algorithm>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
void SendWithGameObject(GameObject& receiver, GameObject& other)
{
    MessageData data;
    data.type = TypeOf<GameObject>();
    data.pointerValue = &other;
    receiver.SendMessageAny(kOnParticleCollision, &data);
}
} // namespace

void SendCollisionMessages(ParticleSystem& system, ParticleSystemParticles& particles)
{
    dynamic_array<ParticleCollisionEventRecord>& events = particles.collisionEvents;
    std::sort(events.begin(), events.end(), [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) {
        return a.colliderInstanceID < b.colliderInstanceID;
    });
    // Scripts may destroy objects, this system's included: every ID is looked up again.
    const int32_t systemID = system.GetInstanceID();
    for (size_t i = 0; i < events.size();)
    {
        const int32_t id = events[i].colliderInstanceID;
        while (i < events.size() && events[i].colliderInstanceID == id)
            ++i;
        if (id == 0)
            continue;
        Object* object = InstanceIDMapFind(id);
        Kestu::Component* collider = object == nullptr ? nullptr : dynamic_cast<Kestu::Component*>(object);
        GameObject* other = collider == nullptr ? dynamic_cast<GameObject*>(object) : collider->GetGameObjectPtr();
        ParticleSystem* self = dynamic_cast<ParticleSystem*>(InstanceIDMapFind(systemID));
        if (other == nullptr || self == nullptr || self->GetGameObjectPtr() == nullptr)
            continue;
        const int32_t otherID = other->GetInstanceID();
        SendWithGameObject(*self->GetGameObjectPtr(), *other);
        GameObject* otherAgain = dynamic_cast<GameObject*>(InstanceIDMapFind(otherID));
        self = dynamic_cast<ParticleSystem*>(InstanceIDMapFind(systemID));
        if (otherAgain != nullptr && self != nullptr && self->GetGameObjectPtr() != nullptr)
            SendWithGameObject(*otherAgain, *self->GetGameObjectPtr());
    }
}

void ClearCollisionEvents(ParticleSystemParticles& particles)
{
    particles.collisionEvents.clear();
}

void SendTriggerMessage(ParticleSystem& system, ParticleSystemParticles& particles)
{
    if (GameObject* gameObject = system.GetGameObjectPtr())
        gameObject->SendMessageAny(kOnParticleTrigger, nullptr);
    for (float& percent : particles.agePercent)
        percent = std::min(percent, kParticleAgePercentDead);
}

void ClearTriggerEventLists(ParticleSystemParticles& particles)
{
    for (dynamic_array<int32_t>& events : particles.triggerEvents)
        events.clear();
}

bool SubEmitterSpawns(float emitProbability, uint32_t parentSeed)
{
    if (!(emitProbability > 0.0f))
        return false;
    return emitProbability >= ParticleRandom01(parentSeed, kSubEmitterProbabilityStream);
}

void ApplySubEmitterInheritance(SubEmitterInheritedValues& out, int32_t properties, const ParticleSystemParticle& parent, const ParticleSystem& parentSystem, float age)
{
    if (properties == 0)
        return;
    if (properties & kSubEmitterInheritColor)
    {
        out.color = parent.color;
        const ColorModule& color = parentSystem.GetModules().color;
        if (color.enabled)
            ApplyMinMaxGradientToColor32(color.gradient, parent, out.color);
    }
    if (properties & kSubEmitterInheritSize)
    {
        out.size = parent.startSize;
        if (!(parent.flags & kParticleFlag3DSize))
            out.size.y = out.size.z = out.size.x;
    }
    if (properties & kSubEmitterInheritRotation)
    {
        out.rotation = parent.rotation;
        out.axisOfRotation = parent.axisOfRotation;
    }
    if (properties & kSubEmitterInheritLifetime)
        out.lifetime = parent.remainingLifetime;
    if (properties & kSubEmitterInheritDuration)
        out.age = age;
}

bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, Matrix4x4f& toModule, Matrix4x4f& toSimulation)
{
    if (simulationInWorld == moduleInWorld)
    {
        toModule.SetIdentity();
        toSimulation.SetIdentity();
        return false;
    }
    toModule = simulationInWorld ? localToWorld : worldToLocal;
    toSimulation = simulationInWorld ? worldToLocal : localToWorld;
    return true;
}
