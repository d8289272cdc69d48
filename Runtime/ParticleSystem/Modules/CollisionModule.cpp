#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/Random.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterface.h"

CollisionModule::CollisionModule(MemLabelId label)
    : ParticleSystemModule(false)
    , dampen(label)
    , bounce(label)
    , energyLossOnCollision(label)
    , m_Label(label)
{
    Reset();
}

CollisionModule::~CollisionModule()
{
    if (m_VoxelCache != nullptr)
        KESTU_DELETE(m_VoxelCache, m_Label);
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

void CollisionModule::PreparePlanes(ParticleSystemUpdateData& data)
{
    if (type == kCollisionTypeWorld)
    {
        if (quality > 0 && m_VoxelCache == nullptr)
            m_VoxelCache = KESTU_NEW(ParticleCollisionCache, m_Label, m_Label);
        data.collisionWorldHandle = -1;
        IPhysics2D* physics = collisionMode == kCollisionMode2D ? GetModuleInterface<IPhysics2D>() : nullptr;
        if (physics != nullptr && data.system->GetGameObjectPtr() != nullptr)
            data.collisionWorldHandle = physics->GetPhysicsSceneHandle(*data.system->GetGameObjectPtr());
        return;
    }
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

void CollisionModule::RespondToCollisions(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, const ParticleCollisionRecord* records, size_t count,
    bool retest, float deltaTime)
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
        Vector3f c = record.contact;
        const Vector3f v = SpeedModifiedVelocity(particles, i);
        const Vector3f p = Position(particles, i);
        if (retest)
        {
            // A cached plane counts only when this step's motion crosses it from the front.
            const Vector3f s = v * deltaTime;
            const float h = Dot(n, s);
            if (!(h < 0.0f) || std::fabs(h) < 1.1920929e-7f)
                continue;
            const float e = -(Dot(n, p - s) - Dot(n, c)) / h;
            if (!(e >= 0.0f && e <= 1.0f))
                continue;
            c = (p - s) + s * e;
        }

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
        const float q = particles.invStartLifetime[i];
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
    particles.SetCollisionEventsEnabled(collisionMessages);
    end = std::min(end, particles.GetParticleCount());
    if (first < end && type == kCollisionTypeWorld)
        UpdateWorld(data, particles, first, end, dt);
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

namespace
{
Vector3f StartOfStep(const ParticleSystemParticles& particles, size_t i, float dt)
{
    return Position(particles, i) - SpeedModifiedVelocity(particles, i) * dt;
}

float CollisionRadius(const ParticleSystemParticles& particles, size_t i, float radiusFactor)
{
    float size = particles.size[0][i];
    if (particles.Uses3DSize())
        size = std::max(size, std::max(particles.size[1][i], particles.size[2][i]));
    return size * radiusFactor;
}
} // namespace

void CollisionModule::CollideVoxelCache(dynamic_array<ParticleCollisionRecord>& records, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ParticleSystemParticles& particles, const CollisionWorldStep& step, size_t first, size_t bound, math::float4 dt)
{
    if (step.cache == nullptr)
        return;
    float steps[4];
    _mm_storeu_ps(steps, dt);
    const bool local = settings.moveWithTransform != kSimulationSpaceWorld;
    const float cellSize = step.probeLength * 0.25f;
    for (size_t i = first; i < bound; ++i)
    {
        Vector3f previous = StartOfStep(particles, i, steps[(i - first) & 3]);
        Vector3f position = Position(particles, i);
        if (local)
        {
            previous = MultiplyPoint(state.localToWorld, previous);
            position = MultiplyPoint(state.localToWorld, position);
        }
        ParticleCollisionRecord record;
        if (step.cache->TryGet(previous, position - previous, record.normal, record.contact, record.colliderInstanceID, record.bodyInstanceID, cellSize))
        {
            record.index = uint32_t(i);
            record.position = previous;
            record.velocity = position - previous;
            records.push_back(record);
        }
    }
}

void CollisionModule::CollideWorld(dynamic_array<ParticleCollisionRecord>& records, ParticleSystemUpdateData& data, const ParticleSystemParticles& particles,
    const CollisionWorldStep& step, size_t from, size_t to, math::float4 dt)
{
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    // 1. The window of this frame's budget.
    size_t s = from, e = to;
    const size_t budget = size_t(std::max(state.raycastBudget, 0));
    if (step.cache != nullptr)
    {
        s = state.collisionQueryStart < to ? std::max<size_t>(state.collisionQueryStart, from) : from;
        e = std::min(to, s + budget);
    }
    else
        e = std::min(to, s + budget);
    state.collisionQueryStart = uint32_t(std::min<size_t>(s + budget, UINT32_MAX));
    state.raycastBudget = budget > e - s ? int32_t(((budget - (e - s)) + 3) & ~size_t(3)) : 0;
    if (step.cache == nullptr)
    {
        // Every particle is queried without a cache; the counters are not read then.
        s = from;
        e = to;
    }
    float steps[4];
    _mm_storeu_ps(steps, dt);
    const bool local = settings.moveWithTransform != kSimulationSpaceWorld;
    if (e > s && step.physics2D != nullptr)
    {
        // 3. The query groups, four particles each; the padding lanes repeat lane 0 with the
        // window end as index.
        dynamic_array<ParticleCollisionBatch4> groups(MemLabelIdentifier::TempAlloc);
        groups.resize_uninitialized((e - s + 3) / 4);
        for (size_t g = 0; g < groups.size(); ++g)
        {
            ParticleCollisionBatch4& group = groups[g];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = s + g * 4 + size_t(lane);
                if (i >= e)
                {
                    group.index[lane] = int32_t(e);
                    group.previousX[lane] = group.previousX[0];
                    group.previousY[lane] = group.previousY[0];
                    group.previousZ[lane] = group.previousZ[0];
                    group.newX[lane] = group.newX[0];
                    group.newY[lane] = group.newY[0];
                    group.newZ[lane] = group.newZ[0];
                    group.radius[lane] = group.radius[0];
                    continue;
                }
                Vector3f start = StartOfStep(particles, i, steps[lane]);
                Vector3f end = Position(particles, i);
                if (step.cache != nullptr)
                {
                    const Vector3f way = end - start;
                    const float length2 = Dot(way, way);
                    end = length2 > 1e-30f ? start + way * (step.probeLength / std::sqrt(length2)) : start;
                }
                if (local)
                {
                    start = MultiplyPoint(state.localToWorld, start);
                    end = MultiplyPoint(state.localToWorld, end);
                }
                group.index[lane] = int32_t(i);
                group.previousX[lane] = start.x;
                group.previousY[lane] = start.y;
                group.previousZ[lane] = start.z;
                group.newX[lane] = end.x;
                group.newY[lane] = end.y;
                group.newZ[lane] = end.z;
                group.radius[lane] = CollisionRadius(particles, i, step.radiusFactor);
            }
        }
        // 5. The physics query.
        dynamic_array<ParticleWorldCollision> found(MemLabelIdentifier::TempAlloc);
        step.physics2D->FindParticleCollisions(step.worldHandle, steps, groups, int32_t(e), step.params, found, state.colliderForces);
        for (ParticleWorldCollision& hit : found)
        {
            if (hit.particleIndex < int32_t(s) || hit.particleIndex >= int32_t(e))
                continue;
            ParticleCollisionRecord record{uint32_t(hit.particleIndex), hit.previousPosition, hit.direction, hit.normal, hit.position, hit.colliderInstanceID,
                hit.rigidbodyInstanceID};
            // 6. Back into the simulation space.
            if (local)
            {
                record.contact = MultiplyPoint(state.worldToLocal, record.contact);
                Vector3f n = MultiplyVector(state.worldToLocal, record.normal);
                const float length2 = Dot(n, n);
                record.normal = length2 > 1e-30f ? n / std::sqrt(length2) : Vector3f(0.0f, 0.0f, 0.0f);
            }
            // 7. Remembered under the world-space voxel and direction of the query; a full
            // cache only replaces what it holds.
            if (step.cache != nullptr)
            {
                Vector3f n, c;
                int32_t a, b;
                const float cellSize = step.probeLength * 0.25f;
                if (step.cache->Size() < kMaxCachedPlanes || step.cache->TryGet(record.position, record.velocity, n, c, a, b, cellSize))
                    step.cache->Add(record.position, record.velocity, record.normal, record.contact, record.colliderInstanceID, record.bodyInstanceID, cellSize);
            }
            records.push_back(record);
        }
    }
    // 8. The rest of the range against the cache alone.
    if (step.cache != nullptr)
    {
        if (s > from)
            CollideVoxelCache(records, settings, state, particles, step, from, s, dt);
        if (e < to)
            CollideVoxelCache(records, settings, state, particles, step, e, to, dt);
    }
}

void CollisionModule::UpdateWorld(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt)
{
    CollisionWorldStep step;
    step.cache = quality > 0 ? m_VoxelCache : nullptr;
    // The 3D query interface never exists: world collision in 3D finds nothing.
    step.physics2D = collisionMode == kCollisionMode2D && data.collisionWorldHandle >= 0 ? GetModuleInterface<IPhysics2D>() : nullptr;
    if (step.physics2D == nullptr)
        return;
    step.worldHandle = data.collisionWorldHandle;
    step.radiusFactor = radiusScale * 0.5f;
    step.probeLength = voxelSize * 4.0f;
    step.params.collidesWith = int32_t(collidesWith.m_Bits);
    step.params.maxCollisionShapes = maxCollisionShapes;
    step.params.colliderForce = colliderForce;
    step.params.collidesWithDynamic = quality == 0 && collidesWithDynamic;
    step.params.multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSize;
    step.params.multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSpeed;
    step.params.multiplyColliderForceByCollisionAngle = multiplyColliderForceByCollisionAngle;

    const size_t startCount = particles.GetParticleCount();
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    CollideWorld(records, data, particles, step, first, end, dt);
    if (records.empty())
        return;
    float steps[4];
    _mm_storeu_ps(steps, dt);
    RespondToCollisions(data, particles, records.data(), records.size(), step.cache != nullptr, steps[0]);
    Assert(particles.GetParticleCount() == startCount);
    particles.SetParticleCount(startCount);
    if (particles.AreCollisionEventsEnabled())
        std::stable_sort(particles.collisionEvents.begin(), particles.collisionEvents.end(),
            [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) { return a.queryInstanceID < b.queryInstanceID; });
}

void CollisionModule::ApplyColliderForces(ParticleSystemState& state)
{
    if (state.colliderForces.empty())
        return;
    if (IPhysics2D* physics = GetModuleInterface<IPhysics2D>())
        physics->ApplyParticleForces(state.colliderForces);
    state.colliderForces.clear();
}
