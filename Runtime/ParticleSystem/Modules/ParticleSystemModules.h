// The 22 modules of a particle system, by value, constructed in member order under one label
// (every module and every curve and gradient in it carries it) and destroyed in reverse, custom
// data first. A block whose construction stops part-way destroys the modules already built, in
// reverse, and no others.
//
// The block is made and freed only through Create and Destroy: the modules are built one by one
// in place. A system shares its block with its particle storage (whose last reference destroys
// both), so render jobs may read it after the system is gone.
//
// Main thread; the update job and the renderer read.
#pragma once
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

struct ParticleSystemModules
{
    static constexpr int kModuleCount = 22;

    // The block with every module at its defaults; null when a module could not be built.
    static ParticleSystemModules* Create(MemLabelId label);
    // Null does nothing.
    static void Destroy(ParticleSystemModules* modules, MemLabelId label) noexcept;

    // Tests: the hook is asked before each module (index 0 initial ... 21 custom data) is built,
    // false failing that construction; the observer hears every module built (true) and
    // destroyed (false). Null for neither.
    typedef bool (*ConstructionHook)(int index);
    typedef void (*LifetimeObserver)(int index, bool built);
    static void SetHooksForTesting(ConstructionHook hook, LifetimeObserver observer);

    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    // Built by Create alone: the unions keep the members unconstructed until then.
    union { InitialModule initial; };
    union { ShapeModule shape; };
    union { EmissionModule emission; };
    union { SizeModule size; };
    union { RotationModule rotation; };
    union { ColorModule color; };
    union { UVModule uv; };
    union { VelocityModule velocity; };
    union { InheritVelocityModule inheritVelocity; };
    union { ForceModule force; };
    union { ExternalForcesModule externalForces; };
    union { ClampVelocityModule clampVelocity; };
    union { NoiseModule noise; };
    union { SizeBySpeedModule sizeBySpeed; };
    union { RotationBySpeedModule rotationBySpeed; };
    union { ColorBySpeedModule colorBySpeed; };
    union { CollisionModule collision; };
    union { TrailModule trail; };
    union { TriggerModule trigger; };
    union { SubModule sub; };
    union { LightsModule lights; };
    union { CustomDataModule customData; };

private:
    ParticleSystemModules() {}
    ~ParticleSystemModules() {}

    // Modules [0, count) destroyed, the last first.
    void DestroyModules(int count) noexcept;
};
