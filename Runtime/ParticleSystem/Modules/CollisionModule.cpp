#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/Random.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

CollisionModule::CollisionModule(MemLabelId label)
    : ParticleSystemModule(false)
    , dampen(label)
    , bounce(label)
    , energyLossOnCollision(label)
{
    Reset();
}

void CollisionModule::Reset()
{
    enabled = false;
    type = kCollisionTypePlanes;
    collisionMode = kCollisionMode3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    dampen.Initialize(kMinMaxCurveScalar, 0.0f);
    bounce.Initialize(kMinMaxCurveScalar, 1.0f);
    energyLossOnCollision.Initialize(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    maxCollisionShapes = 256;
    interiorCollisions = false;
    collidesWith.m_Bits = 0xFFFFFFFFu;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    for (PPtr<Transform>& plane : planes)
        plane = PPtr<Transform>();
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    ParticleSystemModule::WriteAndClampRange(transfer, type, 0, 1, "type");
    ParticleSystemModule::WriteAndClampRange(transfer, collisionMode, 0, 1, "collisionMode");
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, colliderForce, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(dampen, "m_Dampen");
    ClampMinMaxCurveScalars01(dampen);
    transfer.Transfer(bounce, "m_Bounce");
    ClampMinMaxCurveScalars02(bounce);
    transfer.Transfer(energyLossOnCollision, "m_EnergyLossOnCollision");
    ClampMinMaxCurveScalars01(energyLossOnCollision);
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, minKillSpeed, "minKillSpeed");
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, maxKillSpeed, "maxKillSpeed");
    ParticleSystemModule::WriteAndClampMinimum(transfer, radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxCollisionShapes, "maxCollisionShapes");
    ParticleSystemModule::WriteAndClampRange(transfer, quality, 0, 2, "quality");
    ParticleSystemModule::WriteAndClampMinimum(transfer, voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Plain numbers then; what the data lacks is the default.
            float oldDampen = 0.0f, oldBounce = 1.0f, oldEnergyLoss = 0.0f;
            transfer.Transfer(oldDampen, "dampen");
            transfer.Transfer(oldBounce, "bounce");
            transfer.Transfer(oldEnergyLoss, "energyLossOnCollision");
            dampen.Initialize(kMinMaxCurveScalar, oldDampen);
            ClampMinMaxCurveScalars01(dampen);
            bounce.Initialize(kMinMaxCurveScalar, oldBounce);
            ClampMinMaxCurveScalars02(bounce);
            energyLossOnCollision.Initialize(kMinMaxCurveScalar, oldEnergyLoss);
            ClampMinMaxCurveScalars01(energyLossOnCollision);
        }
        if (transfer.IsVersionSmallerOrEqual(2) && type == kCollisionTypeWorld && collisionMode == kCollisionMode3D)
            radiusScale = 0.01f;
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(CollisionModule)

namespace
{
const ModulePropertyInfo kCollisionModuleProperties[] = {
    {"CollisionModule.enabled", &NonObjectTypes::Bool, 0},
    {"CollisionModule.m_Dampen.scalar", &NonObjectTypes::Float, 1},
    {"CollisionModule.m_Dampen.minScalar", &NonObjectTypes::Float, 2},
    {"CollisionModule.m_Bounce.scalar", &NonObjectTypes::Float, 3},
    {"CollisionModule.m_Bounce.minScalar", &NonObjectTypes::Float, 4},
    {"CollisionModule.m_EnergyLossOnCollision.scalar", &NonObjectTypes::Float, 5},
    {"CollisionModule.m_EnergyLossOnCollision.minScalar", &NonObjectTypes::Float, 6},
    {"CollisionModule.minKillSpeed", &NonObjectTypes::Float, 7},
    {"CollisionModule.maxKillSpeed", &NonObjectTypes::Float, 8},
    {"CollisionModule.collidesWithDynamic", &NonObjectTypes::Float, 9},
    {"CollisionModule.radiusScale", &NonObjectTypes::Float, 10},
    {"CollisionModule.colliderForce", &NonObjectTypes::Float, 11},
};
}

void CollisionModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kCollisionModuleProperties, ModulePropertyCount(kCollisionModuleProperties));
}

float CollisionModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const CollisionModule& module = system.GetModules().collision;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.dampen.scalar;
        case 2: return module.dampen.minScalar;
        case 3: return module.bounce.scalar;
        case 4: return module.bounce.minScalar;
        case 5: return module.energyLossOnCollision.scalar;
        case 6: return module.energyLossOnCollision.minScalar;
        case 7: return module.minKillSpeed;
        case 8: return module.maxKillSpeed;
        case 9: return ModulePropertyFlagValue(module.collidesWithDynamic);
        case 10: return module.radiusScale;
        case 11: return module.colliderForce;
        default: return 0.0f;
    }
}

void CollisionModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kCollisionModuleProperties, ModulePropertyCount(kCollisionModuleProperties), index, value, false))
        return;
    CollisionModule& module = system.GetModules().collision;
    const float kNoUpperBound = ParticleSystemModule::kNoUpperBound;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1:
        case 2: WriteMinMaxCurveScalarClamped(module.dampen, index == 2, value, 0.0f, 1.0f); break;
        case 3:
        case 4: WriteMinMaxCurveScalarClamped(module.bounce, index == 4, value, 0.0f, 2.0f); break;
        case 5:
        case 6: WriteMinMaxCurveScalarClamped(module.energyLossOnCollision, index == 6, value, 0.0f, 1.0f); break;
        case 7: module.minKillSpeed = ParticleSystemModule::ClampToRange(value, 0.0f, kNoUpperBound); break;
        case 8: module.maxKillSpeed = ParticleSystemModule::ClampToRange(value, 0.0f, kNoUpperBound); break;
        case 9: module.collidesWithDynamic = ModulePropertyFlag(value); break;
        case 10: module.radiusScale = ParticleSystemModule::ClampToRange(value, 0.0001f, kNoUpperBound); break;
        default: module.colliderForce = ParticleSystemModule::ClampToRange(value, 0.0f, kNoUpperBound); break;
    }
}

namespace
{
Vector3f MultiplyPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

Vector3f MultiplyVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

Vector3f SpeedModifiedVelocity(const ParticleSystemParticles& particles, size_t i)
{
    Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
        particles.velocity[2][i] + particles.animatedVelocity[2][i]);
    if (particles.UsesSpeedModifier())
        v = v * particles.speedModifier[i];
    return v;
}

Vector3f Position(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}
} // namespace

void CollisionModule::ReseedRandom(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeedPerLane(settings.randomSeed);
}

void CollisionModule::ReseedRandom(const ParticleSystem& system)
{
    ReseedRandom(system.GetReadOnlyState());
}

void CollisionModule::PreparePlanes(ParticleSystemUpdateData& data) const
{
    if (type != kCollisionTypePlanes)
        return;
    if (data.collisionPlanes != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, data.collisionPlanes);
    data.collisionPlanes = nullptr;
    data.collisionPlaneCount = 0;
    ParticleCollisionPlane found[kMaxPlanes];
    size_t count = 0;
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* transform = dynamic_cast<Transform*>(DereferenceInstanceID(reference.GetInstanceID()));
        if (transform == nullptr)
            continue;
        Plane plane;
        plane.normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        plane.Normalize();
        found[count++] = ParticleCollisionPlane{plane.normal, plane.distance, transform->GetInstanceID()};
    }
    if (count == 0)
        return;
    ParticleCollisionPlane* records = static_cast<ParticleCollisionPlane*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(ParticleCollisionPlane) * count, 16));
    std::copy(found, found + count, records);
    data.collisionPlanes = records;
    data.collisionPlaneCount = count;
}

void CollisionModule::PlanesToSimulationSpace(ParticleSystemUpdateData& data) const
{
    if (type != kCollisionTypePlanes || data.readOnlyState->moveWithTransform == kSimulationSpaceWorld)
        return;
    const Matrix4x4f& m = data.state->worldToLocal;
    ParticleCollisionPlane* records = static_cast<ParticleCollisionPlane*>(data.collisionPlanes);
    for (uint64_t i = 0; i < data.collisionPlaneCount; ++i)
    {
        ParticleCollisionPlane& record = records[i];
        Vector3f n = MultiplyVector(m, record.normal);
        const float length = std::sqrt(Dot(n, n));
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f p = MultiplyPoint(m, record.normal * -record.distance);
        Plane plane(n, -Dot(p, n));
        plane.Normalize();
        record.normal = plane.normal;
        record.distance = plane.distance;
    }
}

void CollisionModule::CollidePlanes(const ParticleCollisionPlane* planes, size_t planeCount, const ParticleSystemParticles& particles, size_t first, size_t end,
    float radiusFactor, dynamic_array<ParticleCollisionRecord>& records)
{
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f v = SpeedModifiedVelocity(particles, i);
        float size = particles.size[0][i];
        if (particles.Uses3DSize())
            size = std::max(size, std::max(particles.size[1][i], particles.size[2][i]));
        const float r = size * radiusFactor;
        const Vector3f p = Position(particles, i);
        for (size_t k = 0; k < planeCount; ++k)
        {
            const ParticleCollisionPlane& plane = planes[k];
            const float d = Dot(plane.normal, p) + plane.distance;
            const float along = Dot(v, plane.normal);
            if (d > r || along == 0.0f)
                continue;
            const Vector3f contact = p + v * (-(d - r) / along);
            records.push_back(ParticleCollisionRecord{uint32_t(i), p, v, plane.normal, contact, plane.transformID, plane.transformID});
            break;
        }
    }
}

void CollisionModule::RespondToCollisions(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, const ParticleCollisionRecord* records, size_t count)
{
    const size_t rounded = (count + 3) & ~size_t(3);
    dynamic_array<float> keep(rounded, MemLabelIdentifier::TempAlloc);    // 1 - bounce
    dynamic_array<float> loss(rounded, MemLabelIdentifier::TempAlloc);    // lifetime share lost
    dynamic_array<float> retain(rounded, MemLabelIdentifier::TempAlloc);  // 1 - dampen
    for (size_t group = 0; group < rounded; group += 4)
    {
        float q[3][4];
        _mm_storeu_ps(q[0], random.NextFloat4());
        _mm_storeu_ps(q[1], random.NextFloat4());
        _mm_storeu_ps(q[2], random.NextFloat4());
        for (size_t lane = 0; lane < 4; ++lane)
        {
            // The curves at time 0, not at the particle's age.
            keep[group + lane] = 1.0f - bounce.Evaluate(0.0f, q[0][lane]);
            loss[group + lane] = energyLossOnCollision.Evaluate(0.0f, q[1][lane]);
            retain[group + lane] = 1.0f - dampen.Evaluate(0.0f, q[2][lane]);
        }
    }
    const float minSpeed2 = minKillSpeed * minKillSpeed, maxSpeed2 = maxKillSpeed * maxKillSpeed;
    const bool local = data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    const Matrix4x4f& localToWorld = data.state->localToWorld;
    const uint64_t collisionSubEmitters = data.subEmitterCountByType[kSubEmitterCollision];
    const uint32_t word = data.state->emission.random.x;
    for (size_t r = count; r-- > 0;)
    {
        const ParticleCollisionRecord& record = records[r];
        const size_t i = record.index;
        if (i >= particles.GetParticleCount())
            continue;
        const Vector3f& n = record.normal;
        const Vector3f c = record.contact;
        const Vector3f v = SpeedModifiedVelocity(particles, i);
        const Vector3f p = Position(particles, i);

        const float oldAge = particles.agePercent[i];
        float age = oldAge + loss[r] * 100.0f;
        const float speed2 = Dot(v, v);
        if (age > 100.0f || speed2 < minSpeed2 || speed2 > maxSpeed2)
            age = kParticleAgePercentDead;
        particles.agePercent[i] = age;

        const float B = keep[r], D = retain[r];
        Vector3f delta = p - c;
        delta = (delta - n * (2.0f * Dot(delta, n))) * D;
        delta = delta - n * (B * Dot(delta, n));
        const Vector3f position = c + delta;
        Vector3f u = (v - n * (2.0f * Dot(v, n))) * D;
        u = u - n * (B * Dot(u, n));
        bool setVelocity = true;
        if (particles.UsesSpeedModifier())
        {
            // A modifier of 0 leaves no motion to answer: the velocity stays as it was.
            const float modifier = particles.speedModifier[i];
            if (std::fabs(modifier) < 1e-30f)
                setVelocity = false;
            else
                u = u / modifier;
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            particles.position[axis][i] = position[axis];
            if (setVelocity)
                particles.velocity[axis][i] = u[axis] - particles.animatedVelocity[axis][i];
        }

        if (!(oldAge <= 100.0f))
            continue;
        const float q = particles.inverseStartLifetime[i];
        const float normalizedAge = std::clamp(age * 0.01f, 0.0f, 1.0f);
        for (uint64_t j = 0; j < collisionSubEmitters; ++j)
        {
            Rand generator(word + particles.randomSeed[i]);
            const float seconds = q > 0.0f ? normalizedAge / q : 0.0f;
            SpawnSubEmitterParticles(generator, data, particles, kSubEmitterCollision, size_t(j), i, 0.0f, 0.0f, normalizedAge, seconds);
        }
        if (particles.AreCollisionEventsEnabled() && record.colliderInstanceID != 0)
        {
            ParticleCollisionEventRecord event;
            event.intersection = local ? MultiplyPoint(localToWorld, c) : c;
            event.normal = local ? MultiplyVector(localToWorld, n) : n;
            event.velocity = local ? MultiplyVector(localToWorld, v) : v;
            event.colliderInstanceID = record.colliderInstanceID;
            event.queryInstanceID = record.bodyInstanceID;
            particles.collisionEvents.push_back(event);
        }
    }
}

void CollisionModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt)
{
    static_cast<void>(dt);
    particles.SetCollisionEventsEnabled(collisionMessages);
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || type != kCollisionTypePlanes || data.collisionPlaneCount == 0)
        return;
    const size_t startCount = particles.GetParticleCount();
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    records.reserve(std::min<size_t>(end - first, 32));
    CollidePlanes(static_cast<const ParticleCollisionPlane*>(data.collisionPlanes), size_t(data.collisionPlaneCount), particles, first, end, radiusScale * 0.5f, records);
    if (records.empty())
        return;
    RespondToCollisions(data, particles, records.data(), records.size());
    // Sub-emitters write into other systems only: the count cannot have grown.
    Assert(particles.GetParticleCount() == startCount);
    particles.SetParticleCount(startCount);
    if (particles.AreCollisionEventsEnabled())
        std::stable_sort(particles.collisionEvents.begin(), particles.collisionEvents.end(),
            [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) { return a.queryInstanceID < b.queryInstanceID; });
}
