#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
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
