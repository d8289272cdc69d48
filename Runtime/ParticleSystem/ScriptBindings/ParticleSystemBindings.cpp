#include "Runtime/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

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

constexpr int32_t kStopEmittingAndClear = 0;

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

void ParticleSystem_Play(ScriptingObjectPtr self, ScriptingBool withChildren)
{
    CoreBindingReceiver<ParticleSystem>(self).Play(withChildren != 0);
}

void ParticleSystem_Stop(ScriptingObjectPtr self, ScriptingBool withChildren, int32_t stopBehavior)
{
    CoreBindingReceiver<ParticleSystem>(self).Stop(withChildren != 0, stopBehavior == kStopEmittingAndClear);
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
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::GetStartColor", &MainModule_GetStartColor);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::SetStartColor", &MainModule_SetStartColor);
}
