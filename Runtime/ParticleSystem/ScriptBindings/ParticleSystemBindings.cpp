#include "Runtime/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The managed ParticleSystem.MinMaxGradient (a sequential struct); each gradient is a managed
// Gradient whose native gradient sits where engine wrappers keep their native pointer.
struct ScriptingMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr gradientMin;
    ScriptingObjectPtr gradientMax;
    ColorRGBAf colorMin;
    ColorRGBAf colorMax;
};
static_assert(offsetof(ScriptingMinMaxGradient, gradientMax) == 16 && offsetof(ScriptingMinMaxGradient, colorMin) == 24 &&
                  sizeof(ScriptingMinMaxGradient) == 56,
    "ParticleSystem.MinMaxGradient as scripts lay it out");

// The managed ParticleSystem.MinMaxCurve (a sequential struct); each curve a managed
// AnimationCurve whose native curve sits where engine wrappers keep their native pointer.
struct ScriptingMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptingObjectPtr curveMin;
    ScriptingObjectPtr curveMax;
    float constantMin;
    float constantMax;
};
static_assert(offsetof(ScriptingMinMaxCurve, curveMin) == 8 && offsetof(ScriptingMinMaxCurve, constantMin) == 24 && sizeof(ScriptingMinMaxCurve) == 32,
    "ParticleSystem.MinMaxCurve as scripts lay it out");

// A managed gradient without a native gradient (or none at all) gives the default white one.
void CopyGradientFromManaged(ScriptingObjectPtr managed, Gradient& target)
{
    const Gradient* source = managed != nullptr ? ScriptingObjectToNative<Gradient>(managed) : nullptr;
    target = source != nullptr ? *source : Gradient();
}

// False for a mode the native side does not know; nothing changes then.
bool MinMaxGradientFromManaged(const ScriptingMinMaxGradient& managed, MinMaxGradient& gradient)
{
    if (managed.mode < kMinMaxGradientColor || managed.mode > kMinMaxGradientRandomColor)
        return false;
    gradient.SetMode(uint16_t(managed.mode));
    switch (managed.mode)
    {
        case kMinMaxGradientColor:
            gradient.maxColor = managed.colorMax;
            break;
        case kMinMaxGradientTwoColors:
            gradient.minColor = managed.colorMin;
            gradient.maxColor = managed.colorMax;
            break;
        case kMinMaxGradientTwoGradients:
            CopyGradientFromManaged(managed.gradientMin, gradient.GetOrCreateMinGradient());
            CopyGradientFromManaged(managed.gradientMax, gradient.GetOrCreateMaxGradient());
            break;
        default:
            CopyGradientFromManaged(managed.gradientMax, gradient.GetOrCreateMaxGradient());
            break;
    }
    return true;
}

// A new managed gradient (its constructor does not run) owning a copy of the native one; the
// managed finaliser frees it.
ScriptingObjectPtr NewManagedGradient(const Gradient* source)
{
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreScriptingClasses().gradient);
    if (managed != nullptr)
        ScriptingObjectSetCachedPtr(managed, source != nullptr ? KESTU_NEW(Gradient, MemLabelIdentifier::NewDelete, *source)
                                                               : KESTU_NEW(Gradient, MemLabelIdentifier::NewDelete));
    return managed;
}

// A new managed curve (its constructor does not run) owning a copy of the native one (an empty
// curve for none); the managed finaliser frees it.
ScriptingObjectPtr NewManagedAnimationCurve(const AnimationCurve* source)
{
    ScriptingObjectPtr managed = ScriptingObjectNew(GetCoreScriptingClasses().animationCurve);
    if (managed != nullptr)
        ScriptingObjectSetCachedPtr(managed, source != nullptr ? KESTU_NEW(AnimationCurve, MemLabelIdentifier::NewDelete, *source)
                                                               : KESTU_NEW(AnimationCurve, MemLabelIdentifier::NewDelete));
    return managed;
}

// The mode and both scalars; the curves of the curve modes as copies.
void MinMaxCurveToManaged(const MinMaxCurve& curve, ScriptingMinMaxCurve& managed)
{
    managed.mode = curve.minMaxState;
    managed.curveMultiplier = curve.scalar;
    managed.constantMin = curve.minScalar;
    managed.constantMax = curve.scalar;
    if (curve.minMaxState == kMinMaxCurveCurve || curve.minMaxState == kMinMaxCurveTwoCurves)
        ScriptingStoreReference(&managed.curveMax, NewManagedAnimationCurve(curve.FindMaxCurve()));
    if (curve.minMaxState == kMinMaxCurveTwoCurves)
        ScriptingStoreReference(&managed.curveMin, NewManagedAnimationCurve(curve.FindMinCurve()));
}

void MinMaxGradientToManaged(const MinMaxGradient& gradient, ScriptingMinMaxGradient& managed)
{
    const uint16_t state = gradient.minMaxState;
    managed.mode = state;
    switch (state)
    {
        case kMinMaxGradientColor:
            managed.colorMax = gradient.maxColor;
            break;
        case kMinMaxGradientTwoColors:
            managed.colorMin = gradient.minColor;
            managed.colorMax = gradient.maxColor;
            break;
        case kMinMaxGradientTwoGradients:
            ScriptingStoreReference(&managed.gradientMin, NewManagedGradient(gradient.FindMinGradient()));
            ScriptingStoreReference(&managed.gradientMax, NewManagedGradient(gradient.FindMaxGradient()));
            break;
        default:
            ScriptingStoreReference(&managed.gradientMax, NewManagedGradient(gradient.FindMaxGradient()));
            break;
    }
}

// Null for a system without a game object (it has no hierarchy to walk).
Transform* TransformOf(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

void ParticleSystem_Play(ScriptingObjectPtr self, ScriptingBool withChildren)
{
    if (Transform* transform = TransformOf(CoreBindingReceiver<ParticleSystem>(self)))
        ParticleSystem::PlayHierarchy(*transform, withChildren != 0);
}

void ParticleSystem_Stop(ScriptingObjectPtr self, ScriptingBool withChildren, int32_t stopBehavior)
{
    if (Transform* transform = TransformOf(CoreBindingReceiver<ParticleSystem>(self)))
        ParticleSystem::StopHierarchy(*transform, withChildren != 0, stopBehavior);
}

ScriptingBool ParticleSystem_get_isPlaying(ScriptingObjectPtr self)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(false);
    return system.IsPlaying();
}

int32_t ParticleSystem_get_particleCount(ScriptingObjectPtr self)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(false);
    return system.GetParticleCount();
}

int32_t ParticleSystem_GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size, int32_t offset)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(false);
    if (particles == nullptr)
    {
        ErrorString("ParticleSystem.GetParticles was given no array; nothing is copied.");
        return 0;
    }
    const int64_t count = system.GetParticleCount();
    const int64_t first = std::clamp<int64_t>(offset, 0, count);
    int64_t n = std::min<int64_t>(ScriptingArrayLength(particles), count - first);
    if (size >= 0)
        n = std::min<int64_t>(n, size);
    // The record holds no managed reference: a plain copy needs no write barrier.
    for (int64_t i = 0; i < n; ++i)
    {
        const ParticleSystemParticle particle = system.GetParticle(int32_t(first + i));
        std::memcpy(ScriptingArrayElementPtr(particles, int32_t(i), int32_t(sizeof(ParticleSystemParticle))), &particle, sizeof(particle));
    }
    return int32_t(n);
}

float MainModule_get_duration(ScriptingObjectPtr system)
{
    return ModuleStructReceiver<ParticleSystem>(system).GetDuration();
}

void ParticleSystem_Emit_Internal(ScriptingObjectPtr self, int32_t count)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(true);
    system.SetScriptModified();
    system.Emit(count);
}

void ParticleSystem_Emit_Injected(ScriptingObjectPtr self, const ParticleSystemEmitParams* emitParams, int32_t count)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(true);
    system.SetScriptModified();
    system.Emit(*emitParams, count);
}

void ParticleSystem_Internal_EmitOld(ScriptingObjectPtr self, const ParticleSystemParticle* particle)
{
    ParticleSystem& system = CoreBindingReceiver<ParticleSystem>(self);
    system.CompletePendingUpdate(true);
    system.SetScriptModified();
    system.EmitOld(*particle);
}

int32_t ParticleSystemRenderer_Internal_GetMeshCount(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<ParticleSystemRenderer>(self).GetMeshCount();
}

void EmissionModule_GetRateOverTime(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve)
{
    MinMaxCurveToManaged(ModuleStructReceiver<ParticleSystem>(system).GetModules().emission.GetData().rateOverTime, *curve);
}

// The noise module's animated values go through its property bindings (a write waits for the
// running update and clamps as the module's own); the four other settings are read and written
// here: 0 separateAxes, 1 remapEnabled, 2 octaveCount ([1, 4]), 3 quality ([0, 2]).
NoiseModulePropertyBindings& NoiseBindings()
{
    static NoiseModulePropertyBindings bindings;
    return bindings;
}

float NoiseModule_GetFloat(ScriptingObjectPtr system, int32_t row)
{
    ParticleSystem& native = ModuleStructReceiver<ParticleSystem>(system);
    native.CompletePendingUpdate(false);
    return NoiseBindings().GetFloatValue(native, row);
}

void NoiseModule_SetFloat(ScriptingObjectPtr system, int32_t row, float value)
{
    NoiseBindings().SetFloatValue(ModuleStructReceiver<ParticleSystem>(system), row, value);
}

int32_t NoiseModule_GetInt(ScriptingObjectPtr system, int32_t setting)
{
    ParticleSystem& native = ModuleStructReceiver<ParticleSystem>(system);
    native.CompletePendingUpdate(false);
    const NoiseModule& noise = native.GetModules().noise;
    switch (setting)
    {
        case 0: return noise.separateAxes ? 1 : 0;
        case 1: return noise.remapEnabled ? 1 : 0;
        case 2: return noise.octaves;
        case 3: return noise.quality;
        default: return 0;
    }
}

void NoiseModule_SetInt(ScriptingObjectPtr system, int32_t setting, int32_t value)
{
    ParticleSystem& native = ModuleStructReceiver<ParticleSystem>(system);
    native.CompletePendingUpdate(false);
    NoiseModule& noise = native.GetModules().noise;
    switch (setting)
    {
        case 0: noise.separateAxes = value != 0; break;
        case 1: noise.remapEnabled = value != 0; break;
        case 2: noise.octaves = std::clamp(value, 1, 4); break;
        case 3: noise.quality = std::clamp(value, 0, 2); break;
        default: break;
    }
}

// The curve of an animated value's row (the curve rows: strength x, y, z, scroll speed, remap
// x, y, z and the three amounts); a constant 0 for any other row.
void NoiseModule_GetCurve(ScriptingObjectPtr system, int32_t row, ScriptingMinMaxCurve* curve)
{
    ParticleSystem& native = ModuleStructReceiver<ParticleSystem>(system);
    native.CompletePendingUpdate(false);
    NoiseModule& noise = native.GetModules().noise;
    MinMaxCurve* const curves[] = {&noise.strength, &noise.strengthY, &noise.strengthZ, &noise.scrollSpeed, &noise.remap, &noise.remapY,
        &noise.remapZ, &noise.positionAmount, &noise.rotationAmount, &noise.sizeAmount};
    const int32_t index = row >= 1 && row <= 6 ? (row - 1) / 2 : (row >= 11 && row <= 24 ? 3 + (row - 11) / 2 : -1);
    if (index < 0)
    {
        curve->mode = kMinMaxCurveScalar;
        curve->curveMultiplier = curve->constantMin = curve->constantMax = 0.0f;
        return;
    }
    MinMaxCurveToManaged(*curves[index], *curve);
}

void MainModule_GetStartColor(ScriptingObjectPtr system, ScriptingMinMaxGradient* gradient)
{
    MinMaxGradientToManaged(ModuleStructReceiver<ParticleSystem>(system).GetInitialModule().startColor, *gradient);
}

void MainModule_SetStartColor(ScriptingObjectPtr system, const ScriptingMinMaxGradient* gradient)
{
    ParticleSystem& native = ModuleStructReceiver<ParticleSystem>(system);
    native.CompletePendingUpdate(false);
    if (!MinMaxGradientFromManaged(*gradient, native.GetInitialModule().startColor))
    {
        ErrorStringMsg("The start colour's gradient mode %d is not a known mode; the start colour is unchanged.", int(gradient->mode));
        return;
    }
    native.SetScriptModified();
}
}

void RegisterParticleSystemBindings()
{
    AddCoreBinding("KestuEngine.ParticleSystem::Play", &ParticleSystem_Play);
    AddCoreBinding("KestuEngine.ParticleSystem::Stop", &ParticleSystem_Stop);
    AddCoreBinding("KestuEngine.ParticleSystem::Emit_Internal", &ParticleSystem_Emit_Internal);
    AddCoreBinding("KestuEngine.ParticleSystem::Emit_Injected", &ParticleSystem_Emit_Injected);
    AddCoreBinding("KestuEngine.ParticleSystem::Internal_EmitOld", &ParticleSystem_Internal_EmitOld);
    AddCoreBinding("KestuEngine.ParticleSystemRenderer::Internal_GetMeshCount", &ParticleSystemRenderer_Internal_GetMeshCount);
    AddCoreBinding("KestuEngine.ParticleSystem::get_isPlaying", &ParticleSystem_get_isPlaying);
    AddCoreBinding("KestuEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
    AddCoreBinding("KestuEngine.ParticleSystem::GetParticles", &ParticleSystem_GetParticles);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::get_duration", &MainModule_get_duration);
    AddCoreBinding("KestuEngine.ParticleSystem/EmissionModule::GetRateOverTime", &EmissionModule_GetRateOverTime);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::GetStartColor", &MainModule_GetStartColor);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::SetStartColor", &MainModule_SetStartColor);
    AddCoreBinding("KestuEngine.ParticleSystem/NoiseModule::GetFloat", &NoiseModule_GetFloat);
    AddCoreBinding("KestuEngine.ParticleSystem/NoiseModule::SetFloat", &NoiseModule_SetFloat);
    AddCoreBinding("KestuEngine.ParticleSystem/NoiseModule::GetInt", &NoiseModule_GetInt);
    AddCoreBinding("KestuEngine.ParticleSystem/NoiseModule::SetInt", &NoiseModule_SetInt);
    AddCoreBinding("KestuEngine.ParticleSystem/NoiseModule::GetCurve", &NoiseModule_GetCurve);
}
