#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/Random.h"

TriggerModule::TriggerModule(MemLabelId)
    : ParticleSystemModule(false)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    inside = kActionKill;
    outside = kActionIgnore;
    enter = kActionIgnore;
    exit = kActionIgnore;
    radiusScale = 1.0f;
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    static const char* const kShapeNames[kMaxCollisionShapes] = {
        "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};
    ParticleSystemModule::Transfer(transfer);
    for (int i = 0; i < kMaxCollisionShapes; ++i)
        transfer.Transfer(collisionShapes[i], kShapeNames[i]);
    ParticleSystemModule::WriteAndClampRange(transfer, inside, 0, 2, "inside");
    ParticleSystemModule::WriteAndClampRange(transfer, outside, 0, 2, "outside");
    ParticleSystemModule::WriteAndClampRange(transfer, enter, 0, 2, "enter");
    ParticleSystemModule::WriteAndClampRange(transfer, exit, 0, 2, "exit");
    ParticleSystemModule::WriteAndClampMinimum(transfer, radiusScale, "radiusScale");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(TriggerModule)

namespace
{
const ModulePropertyInfo kTriggerModuleProperties[] = {
    {"TriggerModule.enabled", &NonObjectTypes::Bool, 0},
    {"TriggerModule.radiusScale", &NonObjectTypes::Float, 1},
};
}

void TriggerModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kTriggerModuleProperties, ModulePropertyCount(kTriggerModuleProperties));
}

float TriggerModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const TriggerModule& module = system.GetModules().trigger;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.radiusScale;
        default: return 0.0f;
    }
}

void TriggerModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kTriggerModuleProperties, ModulePropertyCount(kTriggerModuleProperties), index, value, false))
        return;
    TriggerModule& module = system.GetModules().trigger;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.radiusScale = ParticleSystemModule::ClampToRange(value, 0.0001f, ParticleSystemModule::kNoUpperBound);
}

namespace
{
Vector3f TriggerPointToWorld(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// A kill: the particle dies at its next step.
void KillByTrigger(ParticleSystemParticles& particles, size_t i)
{
    particles.agePercent[i] = 100.0f;
}
} // namespace

void TriggerModule::PrepareColliders(ParticleSystemUpdateData& data) const
{
    data.triggerColliderCount = 0;
    // The 2D physics module registers the class; without it no shape can be a 2D collider.
    static const TypeRecord* const kCollider2DType = FindTypeByName("Collider2D");
    if (kCollider2DType == nullptr)
        return;
    for (const PPtr<Kestu::Component>& shape : collisionShapes)
    {
        Object* object = shape.GetInstanceID() != 0 ? InstanceIDMapFind(shape.GetInstanceID()) : nullptr;
        Kestu::Component* component = object != nullptr ? dynamic_cast<Kestu::Component*>(object) : nullptr;
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kestu::Component& candidate = gameObject->GetComponentAtIndex(i);
            if (candidate.IsDerivedFrom(kCollider2DType))
            {
                // The class derives from Component alone, so the addresses agree; its header
                // lives above this layer.
                data.triggerColliders[data.triggerColliderCount++] = reinterpret_cast<Collider2D*>(&candidate);
                break;
            }
        }
    }
}

void TriggerModule::ReportParticle(dynamic_array<int32_t>* list, size_t index, ParticleSystemUpdateData& data, ParticleSystemParticles& particles)
{
    if (list != nullptr)
        list->push_back(int32_t(index));
    const uint64_t count = data.subEmitterCountByType[kSubEmitterTrigger];
    if (count == 0)
        return;
    const float t = std::clamp(particles.agePercent[index] * 0.01f, 0.0f, 1.0f);
    const float q = particles.invStartLifetime[index];
    const float seconds = q > 0.0f ? t / q : 0.0f;
    for (uint64_t j = 0; j < count; ++j)
    {
        Rand generator(particles.randomSeed[index] + data.state->emission.random.x);
        SpawnSubEmitterParticles(generator, data, particles, kSubEmitterTrigger, size_t(j), index, 0.0f, 0.0f, t, seconds);
    }
}

void TriggerModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt) const
{
    particles.triggerInsideList.clear();
    particles.triggerOutsideList.clear();
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || (inside == kActionIgnore && outside == kActionIgnore && enter == kActionIgnore && exit == kActionIgnore))
        return;
    const bool bits = NeedsInsideBits();
    if (bits != particles.AreParticleFlagsEnabled())
        particles.SetParticleFlagsEnabled(bits);
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    if (data.triggerColliderCount == 0 || physics == nullptr)
    {
        // Nothing to be inside of: those inside before have left.
        if (bits)
        {
            for (size_t i = 0; i < end; ++i)
            {
                if (!particles.particleFlags.test(i))
                    continue;
                if (exit == kActionCallback)
                    particles.triggerExitList.push_back(int32_t(i));
                else if (exit == kActionKill)
                    KillByTrigger(particles, i);
                particles.particleFlags.reset(i);
            }
        }
        return;
    }

    float steps[4];
    _mm_storeu_ps(steps, dt);
    const bool local = data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    const Matrix4x4f& m = data.state->localToWorld;
    const float radiusFactor = radiusScale * 0.5f;
    dynamic_array<ParticleTriggerQuery> queries(MemLabelIdentifier::TempAlloc);
    queries.resize_initialized((end - first + 3) / 4, ParticleTriggerQuery{});
    for (size_t i = first; i < end; ++i)
    {
        ParticleTriggerQuery& query = queries[(i - first) / 4];
        const int lane = int((i - first) & 3);
        Vector3f current(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        const float step = steps[lane];
        Vector3f previous(current.x - (particles.velocity[0][i] + particles.animatedVelocity[0][i]) * step,
            current.y - (particles.velocity[1][i] + particles.animatedVelocity[1][i]) * step, current.z - (particles.velocity[2][i] + particles.animatedVelocity[2][i]) * step);
        if (local)
        {
            current = TriggerPointToWorld(m, current);
            previous = TriggerPointToWorld(m, previous);
        }
        float size = particles.size[0][i];
        if (particles.Uses3DSize())
            size = std::max(size, std::max(particles.size[1][i], particles.size[2][i]));
        query.index[lane] = int32_t(i);
        query.previousX[lane] = previous.x;
        query.previousY[lane] = previous.y;
        query.previousZ[lane] = previous.z;
        query.currentX[lane] = current.x;
        query.currentY[lane] = current.y;
        query.currentZ[lane] = current.z;
        query.radius[lane] = size * radiusFactor;
    }
    // The padding lanes of the last record repeat its first lane with the range end as index.
    ParticleTriggerQuery& last = queries.back();
    for (int lane = int((end - first) & 3); lane != 0 && lane < 4; ++lane)
    {
        last.index[lane] = int32_t(end);
        last.previousX[lane] = last.previousX[0];
        last.previousY[lane] = last.previousY[0];
        last.previousZ[lane] = last.previousZ[0];
        last.currentX[lane] = last.currentX[0];
        last.currentY[lane] = last.currentY[0];
        last.currentZ[lane] = last.currentZ[0];
        last.radius[lane] = last.radius[0];
    }
    physics->TestParticleSegments(queries, data.triggerColliders, data.triggerColliderCount);

    // One word per particle: index x 2 + inside.
    dynamic_array<uint32_t> words(MemLabelIdentifier::TempAlloc);
    words.resize_uninitialized(end - first);
    for (size_t i = first; i < end; ++i)
        words[i - first] = uint32_t(i) * 2u + (queries[(i - first) / 4].result[(i - first) & 3] != 0 ? 1u : 0u);
    auto pass = [&](bool wantInside, auto&& action) {
        for (uint32_t word : words)
            if (((word & 1u) != 0) == wantInside)
                action(size_t(word >> 1));
    };
    if (inside == kActionCallback)
        pass(true, [&](size_t i) { ReportParticle(&particles.triggerInsideList, i, data, particles); });
    if (outside == kActionCallback)
        pass(false, [&](size_t i) { ReportParticle(&particles.triggerOutsideList, i, data, particles); });
    if (enter == kActionCallback)
        pass(true, [&](size_t i) {
            if (!particles.particleFlags.test(i))
                ReportParticle(&particles.triggerEnterList, i, data, particles);
        });
    if (exit == kActionCallback)
        pass(false, [&](size_t i) {
            if (particles.particleFlags.test(i))
                ReportParticle(&particles.triggerExitList, i, data, particles);
        });
    if (exit == kActionKill)
        pass(false, [&](size_t i) {
            if (particles.particleFlags.test(i))
            {
                KillByTrigger(particles, i);
                ReportParticle(nullptr, i, data, particles);
            }
        });
    if (bits)
        for (uint32_t word : words)
            particles.particleFlags.set(size_t(word >> 1), (word & 1u) != 0);
    if (inside == kActionKill || (inside != kActionKill && enter == kActionKill))
        pass(true, [&](size_t i) {
            KillByTrigger(particles, i);
            ReportParticle(nullptr, i, data, particles);
        });
    if (outside == kActionKill)
        pass(false, [&](size_t i) {
            KillByTrigger(particles, i);
            ReportParticle(nullptr, i, data, particles);
        });
}
