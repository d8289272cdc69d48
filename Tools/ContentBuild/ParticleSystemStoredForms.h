// Particle systems in the stored forms of older engine versions, written from a system in
// memory: the system node at versions 1 to 6 (versions 4 and older keep the simulation space as
// a bool, versions 3 and older always store the seed and no automatic-seed flag, version 1 keeps
// the start delay as a number and no scaling mode), the main module at versions 1 to 3 (1 and 2
// keep the gravity modifier as a number, 1 also the start inherit velocity: the one read from old
// data, else the inherit-velocity module's constant), the emission module at versions
// 1 to 4 (up to 2 one rate and its kind, up to 3 four bursts as counts and times, 1 only their
// counts), the collision module at versions 1 to 3 (1 keeps dampen, bounce and energy loss as
// numbers), the shape module at versions 1 to 6 (below) and the sub-emitters module at versions
// 1 and 2 (1 keeps two birth, two collision and two death references). Modules may be left out
// and the module nodes given in reverse order, as damaged or hand-made data has them. The bursts
// of a version 4 emission module are stored at version 2, or at version 1 (their time and their
// count as a whole minimum and maximum).
//
// The content builder writes described particle systems with it, and the particle tests and
// the fuzz target's seeds use it for data laid out as older versions stored it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace particleforms
{
struct StoredVersions
{
    int32_t system = 6;
    int32_t initial = 3;
    int32_t emission = 4;
    int32_t collision = 3;
    int32_t sub = 2;
    int32_t burst = 2;
    int32_t subEmitter = 3; // the sub-emitter records' version
    int32_t shape = 6;
    // Module nodes left out of the data, by node name.
    std::vector<std::string> omitted;
    bool reversedModules = false;

    bool operator==(const StoredVersions& other) const
    {
        return system == other.system && initial == other.initial && emission == other.emission && collision == other.collision && sub == other.sub && burst == other.burst && subEmitter == other.subEmitter && shape == other.shape &&
            omitted == other.omitted && reversedModules == other.reversedModules;
    }
};

// The node names in stored order.
inline const char* const* ModuleNodeNames()
{
    static const char* const kNames[ParticleSystemModules::kModuleCount] = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule",
        "RotationModule", "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule",
        "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule",
        "TriggerModule", "SubModule", "LightsModule", "TrailModule", "CustomDataModule"};
    return kNames;
}

// The main module of versions 1 and 2: the gravity modifier a number, and in version 1 the start
// inherit velocity after the flags.
struct StoredInitialModule
{
    InitialModule* module;
    int32_t version;
    float inheritVelocity;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        InitialModule& m = *module;
        transfer.Transfer(m.enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(version);
        transfer.Transfer(m.startLifetime, "startLifetime");
        transfer.Transfer(m.startSpeed, "startSpeed");
        transfer.Transfer(m.startColor, "startColor");
        transfer.Transfer(m.startSize[0], "startSize");
        transfer.Transfer(m.startSize[1], "startSizeY");
        transfer.Transfer(m.startSize[2], "startSizeZ");
        transfer.Transfer(m.startRotation[0], "startRotationX");
        transfer.Transfer(m.startRotation[1], "startRotationY");
        transfer.Transfer(m.startRotation[2], "startRotation");
        transfer.Transfer(m.randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(m.maxNumParticles, "maxNumParticles");
        transfer.Transfer(m.size3D, "size3D");
        transfer.Transfer(m.rotation3D, "rotation3D");
        transfer.Align();
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        float gravity = m.gravityModifier.scalar;
        transfer.Transfer(gravity, "gravityModifier");
    }
};

// A burst of version 1: its time, then its count as a whole minimum and maximum.
struct StoredBurstV1
{
    float time = 0.0f;
    uint32_t minCount = 0;
    uint32_t maxCount = 0;
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "time");
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
    }
};

// The emission module of versions 1 to 3, and of version 4 with bursts of version 1.
struct StoredEmissionModule
{
    EmissionModule* module;
    int32_t version;
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemEmissionData& data = module->GetData();
        transfer.Transfer(module->enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(version);
        if (version >= 4)
        {
            transfer.Transfer(data.rateOverTime, "rateOverTime");
            transfer.Transfer(data.rateOverDistance, "rateOverDistance");
            transfer.Transfer(data.burstCount, "m_BurstCount");
            transfer.Align();
            dynamic_array<StoredBurstV1> bursts(MemLabelIdentifier::TempAlloc);
            for (int32_t i = 0; i < data.burstCount && i < ParticleSystemEmissionData::kMaxBursts; ++i)
            {
                const MinMaxCurve& count = data.bursts[i].countCurve;
                StoredBurstV1 burst;
                burst.time = data.bursts[i].time;
                burst.minCount = uint32_t(count.minMaxState == kMinMaxCurveTwoScalars ? count.minScalar : count.scalar);
                burst.maxCount = uint32_t(count.scalar);
                bursts.push_back(burst);
            }
            transfer.Transfer(bursts, "m_Bursts");
            return;
        }
        if (version >= 3)
        {
            transfer.Transfer(data.rateOverTime, "rateOverTime");
            transfer.Transfer(data.rateOverDistance, "rateOverDistance");
        }
        else
        {
            int32_t type = data.rateOverDistance.scalar != 0.0f ? 1 : 0;
            transfer.Transfer(type, "m_Type");
            transfer.Transfer(type != 0 ? data.rateOverDistance : data.rateOverTime, "rate");
        }
        if (version >= 2)
            transfer.Transfer(data.burstCount, "m_BurstCount");
        for (int i = 0; i < 4; ++i)
        {
            const MinMaxCurve& count = data.bursts[i].countCurve;
            char name[16];
            int32_t low = int32_t(count.minMaxState == kMinMaxCurveTwoScalars ? count.minScalar : count.scalar);
            int32_t high = int32_t(count.scalar);
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(low, name);
            if (version >= 2)
            {
                std::snprintf(name, sizeof(name), "cntmax%d", i);
                transfer.Transfer(high, name);
                std::snprintf(name, sizeof(name), "time%d", i);
                transfer.Transfer(data.bursts[i].time, name);
            }
        }
    }
};

// The collision module of versions 1 and 2; version 1 keeps its three curves as numbers.
struct StoredCollisionModule
{
    CollisionModule* module;
    int32_t version;
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kPlaneNames[CollisionModule::kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        CollisionModule& m = *module;
        transfer.Transfer(m.enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(version);
        transfer.Transfer(m.type, "type");
        transfer.Transfer(m.collisionMode, "collisionMode");
        transfer.Transfer(m.colliderForce, "colliderForce");
        transfer.Transfer(m.multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
        transfer.Transfer(m.multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
        transfer.Transfer(m.multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
        transfer.Align();
        for (int i = 0; i < CollisionModule::kMaxPlanes; ++i)
            transfer.Transfer(m.planes[i], kPlaneNames[i]);
        if (version >= 2)
        {
            transfer.Transfer(m.dampen, "m_Dampen");
            transfer.Transfer(m.bounce, "m_Bounce");
            transfer.Transfer(m.energyLossOnCollision, "m_EnergyLossOnCollision");
        }
        else
        {
            float dampen = m.dampen.scalar, bounce = m.bounce.scalar, energyLoss = m.energyLossOnCollision.scalar;
            transfer.Transfer(dampen, "dampen");
            transfer.Transfer(bounce, "bounce");
            transfer.Transfer(energyLoss, "energyLossOnCollision");
        }
        transfer.Transfer(m.minKillSpeed, "minKillSpeed");
        transfer.Transfer(m.maxKillSpeed, "maxKillSpeed");
        transfer.Transfer(m.radiusScale, "radiusScale");
        transfer.Transfer(m.collidesWith, "collidesWith");
        transfer.Transfer(m.maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(m.quality, "quality");
        transfer.Transfer(m.voxelSize, "voxelSize");
        transfer.Transfer(m.collisionMessages, "collisionMessages");
        transfer.Transfer(m.collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(m.interiorCollisions, "interiorCollisions");
        transfer.Align();
    }
};

// The sub-emitters module of version 1: the first two birth, collision and death systems.
struct StoredSubModule
{
    SubModule* module;
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const struct
        {
            const char* name;
            int32_t type;
            int32_t rank;
        } kReferences[] = {
            {"subEmitterBirth", kSubEmitterBirth, 0}, {"subEmitterBirth1", kSubEmitterBirth, 1},
            {"subEmitterCollision", kSubEmitterCollision, 0}, {"subEmitterCollision1", kSubEmitterCollision, 1},
            {"subEmitterDeath", kSubEmitterDeath, 0}, {"subEmitterDeath1", kSubEmitterDeath, 1},
        };
        transfer.Transfer(module->enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(1);
        for (const auto& reference : kReferences)
        {
            PPtr<ParticleSystem> emitter;
            int32_t rank = 0;
            for (const SubEmitterData& entry : module->subEmitters)
                if (entry.type == reference.type && rank++ == reference.rank)
                    emitter = entry.emitter;
            transfer.Transfer(emitter, reference.name);
        }
    }
};

// A sub-emitter record of an older version: the same fields (the reader drops the inherit bits
// the version predates).
template<int Version>
struct StoredSubEmitterRecord
{
    SubEmitterData record;
    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(record.emitter, "emitter");
        transfer.Transfer(record.type, "type");
        transfer.Transfer(record.properties, "properties");
        transfer.Transfer(record.emitProbability, "emitProbability");
    }
};

// The sub-emitters module of version 2 with its records in an older version.
template<int RecordVersion>
struct StoredSubModuleRecords
{
    SubModule* module;
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(module->enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(2);
        dynamic_array<StoredSubEmitterRecord<RecordVersion>> records(MemLabelIdentifier::TempAlloc);
        for (const SubEmitterData& entry : module->subEmitters)
            records.push_back(StoredSubEmitterRecord<RecordVersion>{entry});
        transfer.Transfer(records, "subEmitters");
    }
};

// The shape module of versions 1 to 5: up to 4 the box kinds keep their size as "boxX", "boxY",
// "boxZ" and the mesh kinds as "m_MeshScale", with no "m_Scale"; up to 3 "radius" and "arc" are
// numbers; up to 2 "randomDirection" is a flag.
struct StoredShapeModule
{
    ShapeModule* module;
    int32_t version;
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ShapeModule& m = *module;
        transfer.Transfer(m.enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(version);
        transfer.Transfer(m.type, "type");
        transfer.Transfer(m.angle, "angle");
        transfer.Transfer(m.length, "length");
        transfer.Transfer(m.boxThickness, "boxThickness");
        transfer.Transfer(m.radiusThickness, "radiusThickness");
        transfer.Transfer(m.donutRadius, "donutRadius");
        transfer.Transfer(m.m_Position, "m_Position");
        transfer.Transfer(m.m_Rotation, "m_Rotation");
        if (version >= 5)
            transfer.Transfer(m.m_Scale, "m_Scale");
        else if (m.type == ShapeType::Box || m.type == ShapeType::BoxShell || m.type == ShapeType::BoxEdge)
        {
            transfer.Transfer(m.m_Scale.x, "boxX");
            transfer.Transfer(m.m_Scale.y, "boxY");
            transfer.Transfer(m.m_Scale.z, "boxZ");
        }
        else if (m.type == ShapeType::Mesh || m.type == ShapeType::MeshRenderer || m.type == ShapeType::SkinnedMeshRenderer)
            transfer.Transfer(m.m_Scale.x, "m_MeshScale");
        transfer.Transfer(m.placementMode, "placementMode");
        transfer.Transfer(m.m_MeshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(m.m_MeshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(m.m_MeshSpawn, "m_MeshSpawn");
        transfer.Transfer(m.m_Mesh, "m_Mesh");
        transfer.Transfer(m.m_MeshRenderer, "m_MeshRenderer");
        transfer.TransferWithTypeString(m.m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer", "PPtr<SkinnedMeshRenderer>");
        transfer.Transfer(m.m_Sprite, "m_Sprite");
        transfer.Transfer(m.m_SpriteRenderer, "m_SpriteRenderer");
        transfer.Transfer(m.m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(m.m_UseMeshColors, "m_UseMeshColors");
        transfer.Transfer(m.alignToDirection, "alignToDirection");
        bool randomDirection = m.randomDirectionAmount >= 1.0f;
        if (version <= 2)
            transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
        transfer.Transfer(m.m_Texture, "m_Texture");
        transfer.Transfer(m.m_TextureClipChannel, "m_TextureClipChannel");
        transfer.Transfer(m.m_TextureClipThreshold, "m_TextureClipThreshold");
        transfer.Transfer(m.m_TextureUVChannel, "m_TextureUVChannel");
        transfer.Transfer(m.m_TextureColorAffectsParticles, "m_TextureColorAffectsParticles");
        transfer.Transfer(m.m_TextureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles");
        transfer.Transfer(m.m_TextureBilinearFiltering, "m_TextureBilinearFiltering");
        transfer.Align();
        if (version >= 3)
            transfer.Transfer(m.randomDirectionAmount, "randomDirectionAmount");
        transfer.Transfer(m.sphericalDirectionAmount, "sphericalDirectionAmount");
        transfer.Transfer(m.randomPositionAmount, "randomPositionAmount");
        if (version >= 4)
        {
            transfer.Transfer(m.radius, "radius");
            transfer.Transfer(m.arc, "arc");
        }
        else
        {
            transfer.Transfer(m.radius.value, "radius");
            transfer.Transfer(m.arc.value, "arc");
        }
    }
};

// Whether a radius or arc control is what an older number loads as: random, no spread, speed 1.
inline bool IsPlainMultiMode(const MultiModeParameter& parameter)
{
    return parameter.mode == 0 && parameter.spread == 0.0f && parameter.speed.minMaxState == kMinMaxCurveScalar && parameter.speed.scalar == 1.0f;
}

// What the shape module's older versions cannot hold, or null.
inline const char* StoredShapeProblem(const ShapeModule& m, int32_t version)
{
    const bool box = m.type == ShapeType::Box || m.type == ShapeType::BoxShell || m.type == ShapeType::BoxEdge;
    const bool mesh = m.type == ShapeType::Mesh || m.type == ShapeType::MeshRenderer || m.type == ShapeType::SkinnedMeshRenderer;
    if (version <= 5 && (m.type == ShapeType::Sphere || m.type == ShapeType::Hemisphere) && !(m.arc.value == 360.0f && IsPlainMultiMode(m.arc)))
        return "the shape module's versions 1 to 5 give spheres and hemispheres the whole circle";
    if (version <= 4 && !box && (mesh ? !(m.m_Scale.y == m.m_Scale.x && m.m_Scale.z == m.m_Scale.x) : !(m.m_Scale == Vector3f(1.0f, 1.0f, 1.0f))))
        return "the shape module's versions 1 to 4 store a size of the box kinds and one scale of the mesh kinds, no other scale";
    if (version <= 3 && !(IsPlainMultiMode(m.radius) && IsPlainMultiMode(m.arc)))
        return "the shape module's versions 1 to 3 store the radius and the arc as numbers";
    if (version <= 2 && m.randomDirectionAmount != 0.0f && m.randomDirectionAmount != 1.0f)
        return "the shape module's versions 1 and 2 store the random direction as a flag";
    return nullptr;
}

// The whole system in the versions asked for.
struct StoredParticleSystem
{
    ParticleSystem* system;
    StoredVersions versions;
    static const char* GetTypeString() { return "ParticleSystem"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<GameObject> owner(system->GetGameObjectInstanceID());
        transfer.Transfer(owner, "m_GameObject", Kestu::Component::kGameObjectMetaFlags);
        transfer.SetVersion(versions.system);
        TransferSettings(transfer);
        const char* const* names = ModuleNodeNames();
        for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
        {
            const int index = versions.reversedModules ? ParticleSystemModules::kModuleCount - 1 - i : i;
            if (!IsOmitted(names[index]))
                TransferModule(transfer, index, names[index]);
        }
    }

private:
    bool IsOmitted(const char* name) const
    {
        for (const std::string& omitted : versions.omitted)
            if (omitted == name)
                return true;
        return false;
    }

    template<class TransferFunction>
    void TransferSettings(TransferFunction& transfer)
    {
        ParticleSystemReadOnlyState& s = system->GetReadOnlyState();
        const int32_t version = versions.system;
        transfer.Transfer(s.lengthInSec, "lengthInSec");
        transfer.Transfer(s.simulationSpeed, "simulationSpeed");
        transfer.Transfer(s.stopAction, "stopAction");
        transfer.Transfer(s.cullingMode, "cullingMode");
        transfer.Transfer(s.ringBufferMode, "ringBufferMode");
        transfer.Transfer(s.ringBufferLoopRange, "ringBufferLoopRange");
        transfer.Transfer(s.looping, "looping");
        transfer.Transfer(s.prewarm, "prewarm");
        transfer.Transfer(s.playOnAwake, "playOnAwake");
        transfer.Transfer(s.useUnscaledTime, "useUnscaledTime");
        if (version >= 4)
            transfer.Transfer(s.autoRandomSeed, "autoRandomSeed");
        transfer.Transfer(s.useRigidbodyForVelocity, "useRigidbodyForVelocity");
        transfer.Align();
        if (version >= 2)
            transfer.Transfer(s.startDelay, "startDelay");
        else
        {
            float delay = s.startDelay.scalar;
            transfer.Transfer(delay, "startDelay");
        }
        transfer.Align();
        if (version >= 5)
            transfer.Transfer(s.moveWithTransform, "moveWithTransform");
        else
        {
            bool local = s.moveWithTransform == kSimulationSpaceLocal;
            transfer.Transfer(local, "moveWithTransform");
        }
        transfer.Align();
        transfer.Transfer(s.moveWithCustomTransform, "moveWithCustomTransform");
        if (version >= 2)
            transfer.Transfer(s.scalingMode, "scalingMode");
        // Before version 4 a stored 0 meant an automatic seed.
        int32_t seed = s.autoRandomSeed ? 0 : int32_t(s.randomSeed);
        transfer.Transfer(seed, "randomSeed");
    }

    template<class TransferFunction>
    void TransferModule(TransferFunction& transfer, int index, const char* name)
    {
        ParticleSystemModules& m = system->GetModules();
        switch (index)
        {
            case 0:
                if (versions.initial <= 2)
                {
                    // The start inherit velocity read from old data, else the inherit-velocity
                    // module's constant.
                    const InheritVelocityModule& inherit = m.inheritVelocity;
                    float start = m.initial.legacyInheritVelocity;
                    if (!(start > 0.0f) && inherit.enabled && inherit.curve.minMaxState == kMinMaxCurveScalar)
                        start = inherit.curve.scalar;
                    StoredInitialModule stored{&m.initial, versions.initial, start};
                    transfer.Transfer(stored, name);
                }
                else
                    transfer.Transfer(m.initial, name);
                break;
            case 1:
                if (versions.shape <= 5)
                {
                    StoredShapeModule stored{&m.shape, versions.shape};
                    transfer.Transfer(stored, name);
                }
                else
                    transfer.Transfer(m.shape, name);
                break;
            case 2:
                if (versions.emission <= 3 || versions.burst <= 1)
                {
                    StoredEmissionModule stored{&m.emission, versions.emission};
                    transfer.Transfer(stored, name);
                }
                else
                    transfer.Transfer(m.emission, name);
                break;
            case 3: transfer.Transfer(m.size, name); break;
            case 4: transfer.Transfer(m.rotation, name); break;
            case 5: transfer.Transfer(m.color, name); break;
            case 6: transfer.Transfer(m.uv, name); break;
            case 7: transfer.Transfer(m.velocity, name); break;
            case 8: transfer.Transfer(m.inheritVelocity, name); break;
            case 9: transfer.Transfer(m.force, name); break;
            case 10: transfer.Transfer(m.externalForces, name); break;
            case 11: transfer.Transfer(m.clampVelocity, name); break;
            case 12: transfer.Transfer(m.noise, name); break;
            case 13: transfer.Transfer(m.sizeBySpeed, name); break;
            case 14: transfer.Transfer(m.rotationBySpeed, name); break;
            case 15: transfer.Transfer(m.colorBySpeed, name); break;
            case 16:
                if (versions.collision <= 2)
                {
                    StoredCollisionModule stored{&m.collision, versions.collision};
                    transfer.Transfer(stored, name);
                }
                else
                    transfer.Transfer(m.collision, name);
                break;
            case 17: transfer.Transfer(m.trigger, name); break;
            case 18:
                if (versions.sub <= 1)
                {
                    StoredSubModule stored{&m.sub};
                    transfer.Transfer(stored, name);
                }
                else if (versions.subEmitter <= 1)
                {
                    StoredSubModuleRecords<1> stored{&m.sub};
                    transfer.Transfer(stored, name);
                }
                else if (versions.subEmitter == 2)
                {
                    StoredSubModuleRecords<2> stored{&m.sub};
                    transfer.Transfer(stored, name);
                }
                else
                    transfer.Transfer(m.sub, name);
                break;
            case 19: transfer.Transfer(m.lights, name); break;
            case 20: transfer.Transfer(m.trail, name); break;
            default: transfer.Transfer(m.customData, name); break;
        }
    }
};

// Whether the system can be stored in those versions: every version in its range, and nothing the
// older forms cannot hold (the problem says what).
inline bool CheckStoredVersions(const ParticleSystem& system, const StoredVersions& versions, std::string& problem)
{
    const struct
    {
        const char* what;
        int32_t version, low, high;
    } kRanges[] = {{"ParticleSystem", versions.system, 1, 6}, {"InitialModule", versions.initial, 1, 3}, {"EmissionModule", versions.emission, 1, 4},
        {"CollisionModule", versions.collision, 1, 3}, {"SubModule", versions.sub, 1, 2},
        {"ParticleSystemEmissionBurst", versions.burst, 1, 2}, {"SubEmitterData", versions.subEmitter, 1, 3}, {"ShapeModule", versions.shape, 1, 6}};
    for (const auto& range : kRanges)
        if (range.version < range.low || range.version > range.high)
        {
            problem = std::string(range.what) + " is stored at versions " + std::to_string(range.low) + " to " + std::to_string(range.high);
            return false;
        }
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const ParticleSystemModules& modules = system.GetModules();
    if (versions.system <= 4 && settings.moveWithTransform == kSimulationSpaceCustom)
        problem = "a custom simulation space is stored from version 5 on";
    else if (versions.system <= 3 && !settings.autoRandomSeed && settings.randomSeed == 0)
        problem = "a fixed seed of 0 is stored from version 4 on";
    else if (versions.system <= 1 && settings.startDelay.minMaxState != kMinMaxCurveScalar)
        problem = "version 1 stores the start delay as a number";
    else if (versions.system >= 2 && versions.initial <= 1 && modules.inheritVelocity.enabled)
        problem = "the main module's version 1 keeps the start inherit velocity only in a version 1 system";
    else if (versions.initial <= 2 && modules.initial.gravityModifier.minMaxState != kMinMaxCurveScalar)
        problem = "the main module's versions 1 and 2 store the gravity modifier as a number";
    else if (versions.emission <= 2 && modules.emission.GetData().rateOverTime.scalar != 0.0f && modules.emission.GetData().rateOverDistance.scalar != 0.0f)
        problem = "the emission module's versions 1 and 2 store one rate, over time or over distance";
    else if (versions.emission <= 3 && modules.emission.GetData().burstCount > 4)
        problem = "the emission module's versions 1 to 3 store four bursts";
    else if (versions.burst <= 1 && versions.emission <= 3)
        problem = "bursts are stored on their own from the emission module's version 4 on";
    else if (versions.subEmitter <= 2 && versions.sub <= 1)
        problem = "sub-emitter records are stored from the sub-emitters module's version 2 on";
    else if (const char* shapeProblem = StoredShapeProblem(modules.shape, versions.shape))
        problem = shapeProblem;
    if (problem.empty() && versions.burst <= 1)
    {
        const ParticleSystemEmissionData& data = modules.emission.GetData();
        for (int32_t i = 0; i < data.burstCount && i < ParticleSystemEmissionData::kMaxBursts; ++i)
        {
            const MinMaxCurve& count = data.bursts[i].countCurve;
            const bool constants = count.minMaxState == kMinMaxCurveScalar || count.minMaxState == kMinMaxCurveTwoScalars;
            if (!constants || count.scalar != std::floor(count.scalar) || count.minScalar != std::floor(count.minScalar) || data.bursts[i].cycleCount != 1 ||
                data.bursts[i].probability != 1.0f)
            {
                problem = "the bursts' version 1 stores whole constant counts, firing once, always";
                break;
            }
        }
    }
    if (!problem.empty() || versions.sub >= 2)
        return problem.empty();
    int32_t perKind[3] = {0, 0, 0};
    for (const SubEmitterData& entry : modules.sub.subEmitters)
    {
        if (entry.type > kSubEmitterDeath || ++perKind[entry.type] > 2 || entry.properties != 0 || entry.emitProbability != 1.0f)
        {
            problem = "the sub-emitters module's version 1 stores two birth, two collision and two death systems, nothing else";
            return false;
        }
    }
    return true;
}

// The tree of the stored form (every system stored in the same versions shares it).
inline void BuildStoredParticleSystemTree(ParticleSystem& system, const StoredVersions& versions, TypeTree& tree, uint32_t treeFlags)
{
    StoredParticleSystem stored{&system, versions};
    tree.Reset();
    TypeTreeBuilder builder(tree, treeFlags);
    builder.SetObjectRange(&stored, sizeof(stored));
    builder.Transfer(stored, "Base");
}

// The bytes of the stored form (references as the flags write them), appended.
inline void WriteStoredParticleSystem(ParticleSystem& system, const StoredVersions& versions, dynamic_array<uint8_t>& data, uint32_t dataFlags)
{
    StoredParticleSystem stored{&system, versions};
    WriteValueLayout(stored, data, dataFlags);
}

// Both, after the check.
inline bool DescribeStoredParticleSystem(ParticleSystem& system, const StoredVersions& versions, TypeTree& tree, dynamic_array<uint8_t>& data,
    uint32_t treeFlags, uint32_t dataFlags, std::string& problem)
{
    if (!CheckStoredVersions(system, versions, problem))
        return false;
    BuildStoredParticleSystemTree(system, versions, tree, treeFlags);
    WriteStoredParticleSystem(system, versions, data, dataFlags);
    return true;
}
} // namespace particleforms
