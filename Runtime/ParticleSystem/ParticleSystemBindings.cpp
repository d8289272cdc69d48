#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The managed MinMaxGradient of colour modes (a sequential struct).
struct MinMaxGradientColors
{
    int32_t mode;
    ColorRGBAf colorMin;
    ColorRGBAf colorMax;
};
static_assert(sizeof(MinMaxGradientColors) == 36, "mode and two colours");

constexpr int32_t kStopEmittingAndClear = 0;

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
    CoreBindingReceiver<ParticleSystem>(self).Emit(count);
}

// The system keeps one constant colour: the gradient's maximum colour.
void MainModule_GetStartColor(ScriptingObjectPtr system, MinMaxGradientColors* gradient)
{
    const ColorRGBAf color = ModuleStructReceiver<ParticleSystem>(system).GetStartColor();
    gradient->mode = 0;
    gradient->colorMin = color;
    gradient->colorMax = color;
}

void MainModule_SetStartColor(ScriptingObjectPtr system, const MinMaxGradientColors* gradient)
{
    ModuleStructReceiver<ParticleSystem>(system).SetStartColor(gradient->colorMax);
}
}

void RegisterParticleSystemBindings()
{
    AddCoreBinding("KestuEngine.ParticleSystem::Play", &ParticleSystem_Play);
    AddCoreBinding("KestuEngine.ParticleSystem::Stop", &ParticleSystem_Stop);
    AddCoreBinding("KestuEngine.ParticleSystem::Emit_Internal", &ParticleSystem_Emit_Internal);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::GetStartColor", &MainModule_GetStartColor);
    AddCoreBinding("KestuEngine.ParticleSystem/MainModule::SetStartColor", &MainModule_SetStartColor);
}
