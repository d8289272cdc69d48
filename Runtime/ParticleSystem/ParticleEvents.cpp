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
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/Random.h"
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
    for (int kind = 0; kind < ParticleSystemParticles::kTriggerEventKinds; ++kind)
        particles.TriggerList(kind).clear();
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
        const ColorBySpeedModule& bySpeed = parentSystem.GetModules().colorBySpeed;
        if (bySpeed.enabled)
            bySpeed.EvaluateParticleColor(parent, out.color);
    }
    if (properties & kSubEmitterInheritSize)
    {
        out.size = parent.startSize;
        const bool threeAxes = (parent.flags & kParticleFlag3DSize) != 0;
        if (!threeAxes)
            out.size.y = out.size.z = out.size.x;
        const ParticleSystemModules& modules = parentSystem.GetModules();
        if (modules.size.enabled)
            modules.size.UpdateSingle(parent, threeAxes, out.size);
        if (modules.sizeBySpeed.enabled)
            modules.sizeBySpeed.UpdateSingle(parent, threeAxes, out.size);
        if (!threeAxes)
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

void KillParticle(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t& count)
{
    TriggerDeathSubEmitters(data, particles, index);
    particles.KillParticle(index, count);
}

void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index)
{
    const uint64_t deaths = data.subEmitterCountByType[kSubEmitterDeath];
    if (deaths == 0 || index >= particles.GetParticleCount())
        return;
    const uint32_t word = data.state->emission.random.x;
    for (uint64_t entry = 0; entry < deaths; ++entry)
    {
        Rand generator(word + particles.randomSeed[index]);
        SpawnSubEmitterParticles(generator, data, particles, kSubEmitterDeath, size_t(entry), index, 0.0f, 0.0f, 1.0f, data.readOnlyState->lengthInSec);
    }
}

void SpawnSubEmitterParticles(Rand& generator, ParticleSystemUpdateData& data, ParticleSystemParticles& particles, int32_t kind, size_t entry, size_t index, float t0,
    float t1, float age, float duration)
{
    const SubEmitterWindow window = {t0 * duration, t1 * duration, t0, t1, duration};
    SpawnSubEmitterParticles(generator, data, particles, kind, entry, index, window, age, nullptr);
}

void SpawnSubEmitterParticles(Rand& generator, ParticleSystemUpdateData& data, ParticleSystemParticles& particles, int32_t kind, size_t entry, size_t index,
    const SubEmitterWindow& window, float age, float* accumulator)
{
    if (kind < 0 || kind >= ParticleSystemUpdateData::kSubEmitterTypes || entry >= data.subEmitterCountByType[kind] || index >= particles.GetParticleCount())
        return;
    const SubEmitterEntry& sub = data.subEmittersByType[kind][entry];
    // A system never emits into itself: its buffer is being walked.
    if (sub.system == nullptr || sub.system == data.system || !SubEmitterSpawns(sub.emitProbability, particles.randomSeed[index]))
        return;
    ParticleSystem& child = *sub.system;
    const ParticleSystem& parent = *data.system;

    ParticleSystemParticle record;
    particles.GetParticle(index, record);
    Vector3f position = record.position;
    Vector3f velocity = record.velocity + record.animatedVelocity;
    if (data.readOnlyState->moveWithTransform == kSimulationSpaceLocal)
    {
        const Matrix4x4f& m = data.state->localToWorld;
        position = Vector3f(m.Get(0, 0) * position.x + m.Get(0, 1) * position.y + m.Get(0, 2) * position.z + m.Get(0, 3),
            m.Get(1, 0) * position.x + m.Get(1, 1) * position.y + m.Get(1, 2) * position.z + m.Get(1, 3),
            m.Get(2, 0) * position.x + m.Get(2, 1) * position.y + m.Get(2, 2) * position.z + m.Get(2, 3));
        velocity = Vector3f(m.Get(0, 0) * velocity.x + m.Get(0, 1) * velocity.y + m.Get(0, 2) * velocity.z,
            m.Get(1, 0) * velocity.x + m.Get(1, 1) * velocity.y + m.Get(1, 2) * velocity.z, m.Get(2, 0) * velocity.x + m.Get(2, 1) * velocity.y + m.Get(2, 2) * velocity.z);
    }

    // The spawn's own emission state: every draw from the generator.
    ParticleSystemEmissionState emission;
    emission.random = generator;
    if (accumulator != nullptr)
        emission.carry = *accumulator;
    const ParticleSystemEmissionData& childEmission = child.GetModules().emission.GetData();
    const float t0 = window.normalizedBefore, t1 = window.normalized;
    uint32_t distanceCount = 0, timeCount = 0, rateCount = 0;
    if (kind == kSubEmitterBirth)
    {
        distanceCount = EmissionModule::GetDistanceEmissionCount(emission, childEmission, window.seconds, window.seconds - window.secondsBefore, window.duration, velocity);
        timeCount = EmissionModule::GetTimeEmissionCount(emission, childEmission, window.secondsBefore, window.seconds, window.duration, rateCount);
        if (accumulator != nullptr)
            *accumulator = emission.carry;
    }
    else if (childEmission.burstCount > 0)
    {
        timeCount = EmissionModule::GetBurstCount(emission, childEmission.bursts[0], age);
    }
    generator = emission.random;
    if (distanceCount == 0 && timeCount == 0)
        return;

    ParticleEmissionRequest request = {};
    request.emission = &emission;
    request.position = position;
    request.velocity = velocity;
    if (sub.properties != 0)
    {
        SubEmitterInheritedValues values = {ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), 0.0f, 0.0f};
        ApplySubEmitterInheritance(values, sub.properties, record, parent, age);
        SubEmitterInheritValues& inherited = request.inherited;
        if (sub.properties & kSubEmitterInheritColor)
            inherited.color = uint32_t(values.color.r) | uint32_t(values.color.g) << 8 | uint32_t(values.color.b) << 16 | uint32_t(values.color.a) << 24;
        if (sub.properties & kSubEmitterInheritSize)
            inherited.size = values.size;
        if (sub.properties & kSubEmitterInheritRotation)
        {
            inherited.rotation = values.rotation;
            inherited.axisOfRotation = values.axisOfRotation;
        }
        // The share of the parent's life left scales the child's.
        if ((sub.properties & kSubEmitterInheritLifetime) && record.startLifetime > 0.0f)
            inherited.lifetimeMultiplier = values.lifetime / record.startLifetime;
        if (sub.properties & kSubEmitterInheritDuration)
            inherited.inheritTime = values.age;
    }
    request.inherited.emissionSourceTag = record.randomSeed;
    request.step = window.seconds - window.secondsBefore;
    request.t0 = t0;
    request.t1 = t1;
    if (distanceCount != 0)
    {
        request.count = request.rateCount = distanceCount;
        TriggeredEmit(child, request);
    }
    if (timeCount != 0)
    {
        request.count = timeCount;
        request.rateCount = rateCount;
        TriggeredEmit(child, request);
    }
    generator = emission.random;
}

bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, Matrix4x4f& toModule, Matrix4x4f& toSimulation)
{
    if (simulationInWorld == moduleInWorld)
    {
        toModule.SetIdentity();
        toSimulation.SetIdentity();
        return false;
    }
    // A world simulation reaches a local module through world-to-local, and back through
    // local-to-world; a local simulation the other way round.
    toModule = simulationInWorld ? worldToLocal : localToWorld;
    toSimulation = simulationInWorld ? localToWorld : worldToLocal;
    return true;
}
