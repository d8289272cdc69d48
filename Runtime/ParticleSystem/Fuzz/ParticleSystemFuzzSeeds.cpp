// Writes the seed corpus of the particle system fuzz target: a default system, one with every
// module enabled and values in many modules, and the older stored forms (systems of versions 5 and
// 1, the main module of versions 1 and 2, the emission module of versions 1 to 3, the collision
// module of version 1, the sub-emitters module of version 1, main settings of versions 3 and 4,
// bursts of version 1, the shape module of versions 1 to 5), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/ContentBuild/ParticleSystemStoredForms.h"

namespace
{
bool WriteSeeds(const std::string& path, ParticleSystem& system, const particleforms::StoredVersions& versions)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
    std::string problem;
    if (!particleforms::DescribeStoredParticleSystem(system, versions, tree, data, kNoTransferFlags, kNoTransferFlags, problem))
    {
        fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    for (uint8_t options = 0; options < 4; ++options)
        if (!WriteTreeAndDataSeed(path + "_" + std::to_string(options), tree, data, options))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <particle system corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    SetUpTestGameObjects();
    ParticleSystem::InitializeClass();
    const std::string folder = argv[1];
    const char* const components[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("Seed", components);
    ParticleSystem& system = *holder->QueryComponent<ParticleSystem>();
    bool ok = WriteSeeds(folder + "/default", system, particleforms::StoredVersions());

    ParticleSystemModules& m = system.GetModules();
    for (ParticleSystemModule* module : {static_cast<ParticleSystemModule*>(&m.size), static_cast<ParticleSystemModule*>(&m.color),
             static_cast<ParticleSystemModule*>(&m.collision), static_cast<ParticleSystemModule*>(&m.noise),
             static_cast<ParticleSystemModule*>(&m.customData), static_cast<ParticleSystemModule*>(&m.sub), static_cast<ParticleSystemModule*>(&m.trail)})
        module->enabled = true;
    m.emission.GetData().rateOverTime.Initialize(kMinMaxCurveCurve, 20.0f);
    m.emission.GetData().burstCount = 2;
    m.customData.modes[0] = 1;
    m.customData.vectorComponentCounts[0] = 3;
    m.noise.octaves = 3;
    m.shape.type = ShapeType::Box;
    m.initial.startColor.SetDefaults(kMinMaxGradientTwoGradients);
    SubEmitterData entry;
    entry.type = kSubEmitterDeath;
    m.sub.subEmitters.push_back(entry);
    system.GetReadOnlyState().startDelay.Initialize(kMinMaxCurveTwoScalars, 0.5f);
    ok = ok && WriteSeeds(folder + "/modules", system, particleforms::StoredVersions());

    particleforms::StoredVersions old;
    old.system = 5;
    old.initial = 2;
    old.emission = 3;
    old.collision = 1;
    old.sub = 1;
    m.emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 20.0f);
    ok = ok && WriteSeeds(folder + "/old_modules", system, old);
    particleforms::StoredVersions oldest = old;
    oldest.system = 1;
    oldest.initial = 1;
    oldest.emission = 1;
    oldest.omitted = {"InheritVelocityModule"};
    system.GetReadOnlyState().startDelay.Initialize(kMinMaxCurveScalar, 0.5f);
    m.initial.legacyInheritVelocity = 0.5f;
    ok = ok && WriteSeeds(folder + "/version1", system, oldest);

    // Main settings of versions 3 (the seed decides the automatic flag) and 4 (the simulation
    // space a bool), and bursts of version 1.
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    particleforms::StoredVersions settingsVersion3;
    settingsVersion3.system = 3;
    settings.autoRandomSeed = false;
    settings.randomSeed = 5;
    ok = ok && WriteSeeds(folder + "/settings_version3", system, settingsVersion3);
    particleforms::StoredVersions settingsVersion4;
    settingsVersion4.system = 4;
    settings.moveWithTransform = kSimulationSpaceWorld;
    ok = ok && WriteSeeds(folder + "/settings_version4", system, settingsVersion4);
    particleforms::StoredVersions burstVersion1;
    burstVersion1.burst = 1;
    ParticleSystemEmissionData& emission = m.emission.GetData();
    emission.burstCount = 2;
    emission.bursts[0].countCurve.Initialize(kMinMaxCurveTwoScalars, 10.0f);
    emission.bursts[0].countCurve.minScalar = 2.0f;
    emission.bursts[1].countCurve.Initialize(kMinMaxCurveScalar, 5.0f);
    ok = ok && WriteSeeds(folder + "/bursts_version1", system, burstVersion1);

    // The shape module of versions 1 to 5 as a box (sizes as numbers) and as a cone.
    for (int32_t kind : {int32_t(ShapeType::Box), int32_t(ShapeType::Cone)})
        for (int32_t version = 1; version <= 5; ++version)
        {
            particleforms::StoredVersions shapeVersion;
            shapeVersion.shape = version;
            m.shape.type = kind;
            m.shape.m_Scale = kind == ShapeType::Box ? Vector3f(2.0f, 3.0f, 4.0f) : Vector3f(1.0f, 1.0f, 1.0f);
            m.shape.randomDirectionAmount = 1.0f;
            ok = ok && WriteSeeds(folder + "/shape_" + std::to_string(kind) + "_version" + std::to_string(version), system, shapeVersion);
        }
    DestroyObjectHighLevel(holder);
    return ok ? 0 : 1;
}
