// The 22 modules of a particle system, by value, in construction order (destroyed in reverse,
// custom data first). Every module and every curve and gradient in it carries the label the
// block was made with.
//
// Main thread; the update job reads.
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
    explicit ParticleSystemModules(MemLabelId label)
        : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label), velocity(label),
          inheritVelocity(label), force(label), externalForces(label), clampVelocity(label), noise(label), sizeBySpeed(label),
          rotationBySpeed(label), colorBySpeed(label), collision(label), trail(label), trigger(label), sub(label), lights(label),
          customData(label)
    {
    }
    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};
