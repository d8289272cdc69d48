// Animatable module values as floats: every bindable module has one stateless table object
// (IParticleSystemModulePropertyBindings) over a static list of rows, each a property path
// ("CollisionModule.m_Bounce.scalar"), its value type (the registered bool or float record) and
// its row index. The tables append their rows to one shared list keyed by the CRC-32 of the path;
// its owner sorts it by key (signed order) and finds entries by bisection.
//
// Reading a row gives its value (a bool as 1 or 0; an index outside the table 0) without waiting.
// Writing one first completes the system's pending update job, then stores the value by the
// row's rule: a bool becomes true outside [-0.001, 0.001]; a curve's scalar or minScalar is
// stored and the curve's fast form rebuilt; then the module's clamp for that value runs. An
// index outside the table writes nothing and waits for nothing; a value that is not finite is
// dropped (the old value stays) with a warning, once per system and property.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class IParticleSystemModulePropertyBindings;
class MinMaxCurve;
class ParticleSystem;
struct TypeRecord;

// One row of a module's table.
struct ModulePropertyInfo
{
    const char* path;
    const TypeRecord* valueType; // NonObjectTypes::Bool or NonObjectTypes::Float
    int32_t index;
};

// One element of the shared list.
struct ParticlePropertyBindingEntry
{
    int32_t key; // CRC-32 of the path
    IParticleSystemModulePropertyBindings* bindings;
    const TypeRecord* valueType;
    int32_t index;
};
typedef dynamic_array<ParticlePropertyBindingEntry> ParticlePropertyBindingList;

class IParticleSystemModulePropertyBindings
{
public:
    // Appends the table's rows in order.
    virtual void RegisterProperties(ParticlePropertyBindingList& list) = 0;
    virtual float GetFloatValue(const ParticleSystem& system, int32_t index) = 0;
    virtual void SetFloatValue(ParticleSystem& system, int32_t index, float value) = 0;

protected:
    ~IParticleSystemModulePropertyBindings() = default;
};

// Appends the rows with their keys.
void RegisterModuleProperties(ParticlePropertyBindingList& list, IParticleSystemModulePropertyBindings& bindings, const ModulePropertyInfo* rows, int32_t rowCount);
// Sorts by key as signed integers.
void SortParticlePropertyBindings(ParticlePropertyBindingList& list);
// The first entry whose key is not below key when it equals key, else null (the list sorted).
const ParticlePropertyBindingEntry* FindParticlePropertyBinding(const ParticlePropertyBindingList& list, int32_t key);

// The steps of a write before the value is stored: false for an index outside the table (nothing
// else happens) and, after completing the system's pending update, for a value that is not finite.
bool BeginModulePropertyWrite(ParticleSystem& system, const ModulePropertyInfo* rows, int32_t rowCount, int32_t index, float value, bool waitForRenderJobs);

inline bool ModulePropertyFlag(float value)
{
    return value < -0.001f || value > 0.001f;
}
inline float ModulePropertyFlagValue(bool flag)
{
    return flag ? 1.0f : 0.0f;
}
// The value truncated toward zero, saturating at the ends of the int range.
int32_t TruncateModulePropertyValue(float value);

// Stores value into the curve's scalar (or minScalar) and rebuilds its fast form.
void WriteMinMaxCurveScalar(MinMaxCurve& curve, bool minScalar, float value);
// The same, then both scalars clamped into [low, high] (scalar first, rebuilt between).
void WriteMinMaxCurveScalarClamped(MinMaxCurve& curve, bool minScalar, float value, float low, float high);

// Colour rows of a gradient come in eights: its min colour's r, g, b, a, then its max colour's.
// The channel of row (0 to 7) of such a run.
template<class Gradient>
auto& MinMaxGradientChannel(Gradient& gradient, int32_t row)
{
    auto& color = row < 4 ? gradient.minColor : gradient.maxColor;
    switch (row % 4)
    {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        default: return color.a;
    }
}

template<int32_t N>
constexpr int32_t ModulePropertyCount(const ModulePropertyInfo (&)[N])
{
    return N;
}
