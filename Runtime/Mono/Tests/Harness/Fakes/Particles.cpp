// Test doubles of the particle emissions that take a particle record until the native particle
// system emits them: each call is recorded with the values the record carries and the flags that
// say which of them were set.
#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"

namespace
{
// The records as the managed side lays them out.
struct Vector3Record
{
    float x, y, z;
};

struct ParticleRecord
{
    Vector3Record position;
    Vector3Record velocity;
    Vector3Record animatedVelocity;
    Vector3Record initialVelocity;
    Vector3Record axisOfRotation;
    Vector3Record rotation;
    Vector3Record angularVelocity;
    Vector3Record startSize;
    uint8_t startColor[4];
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    int32_t meshIndex;
    float emitAccumulator;
    uint32_t flags;
};
static_assert(sizeof(ParticleRecord) == 124, "ParticleSystem.Particle is 124 bytes");
static_assert(offsetof(ParticleRecord, startColor) == 96 && offsetof(ParticleRecord, flags) == 120, "Particle field offsets");

struct EmitParamsRecord
{
    ParticleRecord particle;
    uint8_t set[10]; // position, velocity, axis of rotation, rotation, angular velocity, start size, start colour, seed, lifetime, shape
};
static_assert(sizeof(EmitParamsRecord) == 136 && offsetof(EmitParamsRecord, set) == 124, "EmitParams: flags at 124 to 133");

std::string Text(float value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string Text(const Vector3Record& value)
{
    return "(" + Text(value.x) + "," + Text(value.y) + "," + Text(value.z) + ")";
}

void ParticleSystem_Emit_Injected(void*, const EmitParamsRecord* emitParams, int32_t count)
{
    std::string flags;
    for (uint8_t set : emitParams->set)
        flags += set != 0 ? '1' : '0';
    RecordFakeCall("Emit_Injected(" + std::to_string(count) + ",set=" + flags + ",position=" + Text(emitParams->particle.position) +
        ",velocity=" + Text(emitParams->particle.velocity) + ")");
}

void ParticleSystem_Internal_EmitOld(void*, const ParticleRecord* particle)
{
    RecordFakeCall("Internal_EmitOld(seed=" + std::to_string(particle->randomSeed) + ",flags=" + std::to_string(particle->flags) + ",size=" +
        Text(particle->startSize) + ",lifetime=" + Text(particle->remainingLifetime) + "/" + Text(particle->startLifetime) + ",colour=" +
        std::to_string(particle->startColor[0]) + "," + std::to_string(particle->startColor[3]) + ",rotation=" + Text(particle->rotation) + ")");
}

const ManagedFake kParticleFakes[] = {
    DeclareManagedFake("KestuEngine.ParticleSystem::Emit_Injected", &ParticleSystem_Emit_Injected),
    DeclareManagedFake("KestuEngine.ParticleSystem::Internal_EmitOld", &ParticleSystem_Internal_EmitOld),
};
ManagedFakeFamily s_ParticleFakes("particles", kParticleFakes);
}
