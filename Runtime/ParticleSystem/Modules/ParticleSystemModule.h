// What the 22 modules of a particle system share: the interface of every piece of particle
// state (IParticleSystemProperties: destructor, Reset), the module base with its "enabled" flag,
// and the conventions of their stored forms:
// - every module transfers the base part first ("enabled", then an align) and then its fields in
//   stored order; a module whose version is not 1 sets it right after the base part;
// - after every transfer of a value, in every kind (both readers, the writer, the type-tree
//   builder and the reference visit), the value in memory is clamped to its legal range: the
//   writer writes what it holds, then clamps (the WriteAndClamp helpers below);
// - upgrades of older data run only in the type-tree reader;
// - bools are single bytes, aligned to 4 after each run of them.
//
// A module's constructor gives every curve, gradient and array the owner's memory label, then
// runs its own Reset, which writes the defaults (enabled only for the initial, shape and emission
// modules).
//
// Written by the main thread after the system's update job completed; update and render jobs
// read.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"

class LayoutBinaryReader;
class LayoutBinaryWriter;
class PPtrVisitTransfer;
class TypeTreeBinaryReader;
class TypeTreeBuilder;

class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
    // The defaults.
    virtual void Reset() = 0;

protected:
    IParticleSystemProperties() = default;
    IParticleSystemProperties(const IParticleSystemProperties&) = default;
    IParticleSystemProperties& operator=(const IParticleSystemProperties&) = default;
};

class ParticleSystemModule : public IParticleSystemProperties
{
public:
    // The base part: "enabled" (one byte), then an align. A type-tree read that finds no
    // "enabled" keeps the value.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    // A float field transferred, then clamped to >= 0.
    template<class TransferFunction>
    static void WriteAndClampNonNegativeFloat(TransferFunction& transfer, float& value, const char* name)
    {
        transfer.Transfer(value, name);
        value = ClampToRange(value, 0.0f, kNoUpperBound);
    }
    // An int field transferred, then clamped to >= 0.
    template<class TransferFunction>
    static void WriteAndClampNonNegative(TransferFunction& transfer, int32_t& value, const char* name)
    {
        transfer.Transfer(value, name);
        value = std::max(value, 0);
    }
    // A float field transferred, then clamped to >= 0.0001.
    template<class TransferFunction>
    static void WriteAndClampMinimum(TransferFunction& transfer, float& value, const char* name)
    {
        transfer.Transfer(value, name);
        value = ClampToRange(value, 0.0001f, kNoUpperBound);
    }
    // A float field transferred, then clamped to [0, 1].
    template<class TransferFunction>
    static void WriteAndClamp01(TransferFunction& transfer, float& value, const char* name)
    {
        transfer.Transfer(value, name);
        value = ClampToRange(value, 0.0f, 1.0f);
    }
    // An int field transferred, then clamped to [low, high].
    template<class TransferFunction>
    static void WriteAndClampRange(TransferFunction& transfer, int32_t& value, int32_t low, int32_t high, const char* name)
    {
        transfer.Transfer(value, name);
        value = std::clamp(value, low, high);
    }
    // An int field transferred, then clamped to [1, 4] (a count of up to four components).
    template<class TransferFunction>
    static void WriteAndClamp1To4(TransferFunction& transfer, int32_t& value, const char* name)
    {
        transfer.Transfer(value, name);
        value = std::clamp(value, 1, 4);
    }
    // A float field transferred, then clamped to [low, high].
    template<class TransferFunction>
    static void WriteAndClampRange(TransferFunction& transfer, float& value, float low, float high, const char* name)
    {
        transfer.Transfer(value, name);
        value = ClampToRange(value, low, high);
    }

    // value clamped to [low, high]; a NaN passes unchanged, as the curve clamps leave it.
    static float ClampToRange(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
    // value, or fallback (the field's default) when a stored value is not finite.
    static float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }
    static constexpr float kNoUpperBound = 3.402823466e+38f;

    bool enabled;

protected:
    explicit ParticleSystemModule(bool enabledValue = false) : enabled(enabledValue) {}
    ParticleSystemModule(const ParticleSystemModule&) = default;
    ParticleSystemModule& operator=(const ParticleSystemModule&) = default;
};

// A speed range (lower, upper speed): each end raised to at least 0.
inline void ClampSpeedRange(Vector2f& range)
{
    range.x = ParticleSystemModule::ClampToRange(range.x, 0.0f, ParticleSystemModule::kNoUpperBound);
    range.y = ParticleSystemModule::ClampToRange(range.y, 0.0f, ParticleSystemModule::kNoUpperBound);
}

// The module transfers are compiled once, in the module's source file, for the five kinds.
#define KESTU_PARTICLE_TRANSFER_INSTANCES(Type)              \
    template void Type::Transfer(TypeTreeBuilder&);         \
    template void Type::Transfer(TypeTreeBinaryReader&);    \
    template void Type::Transfer(LayoutBinaryReader&);      \
    template void Type::Transfer(LayoutBinaryWriter&);      \
    template void Type::Transfer(PPtrVisitTransfer&);
