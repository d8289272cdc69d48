#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

UVModule::UVModule(MemLabelId label)
    : ParticleSystemModule(false)
    , frameOverTime(label)
    , startFrame(label)
    , sprites(label)
    , spriteFrames(label)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    mode = 0;
    timeMode = 0;
    fps = 30.0f;
    // The whole sheet over the particle's life: the 0-to-1 ramp, just short of the last frame's end.
    frameOverTime.Initialize(kMinMaxCurveCurve, 0.9999f);
    startFrame.Initialize(kMinMaxCurveScalar, 0.0f);
    speedRange = Vector2f(0.0f, 1.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    randomRow = true;
    sprites.resize_initialized(1, SpriteData());
    flipU = 0.0f;
    flipV = 0.0f;
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemModule::WriteAndClampRange(transfer, mode, 0, 1, "mode");
    ParticleSystemModule::WriteAndClampRange(transfer, timeMode, 0, 2, "timeMode");
    ParticleSystemModule::WriteAndClampRange(transfer, fps, 0.0001f, 100000.0f, "fps");
    transfer.Transfer(frameOverTime, "frameOverTime");
    ClampMinMaxCurveScalarsBelowOne(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ClampMinMaxCurveScalarsBelowOne(startFrame);
    transfer.Transfer(speedRange, "speedRange");
    ClampSpeedRange(speedRange);
    transfer.Transfer(tilesX, "tilesX");
    if (tilesX <= 0)
        tilesX = 1;
    transfer.Transfer(tilesY, "tilesY");
    if (tilesY <= 0)
        tilesY = 1;
    ParticleSystemModule::WriteAndClampRange(transfer, animationType, 0, 1, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    ParticleSystemModule::WriteAndClampRange(transfer, cycles, 1.0f, ParticleSystemModule::kNoUpperBound, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(UVModule)

namespace
{
const ModulePropertyInfo kUVModuleProperties[] = {
    {"UVModule.enabled", &NonObjectTypes::Bool, 0},
    {"UVModule.frameOverTime.scalar", &NonObjectTypes::Float, 1},
    {"UVModule.frameOverTime.minScalar", &NonObjectTypes::Float, 2},
    {"UVModule.startFrame.scalar", &NonObjectTypes::Float, 3},
    {"UVModule.startFrame.minScalar", &NonObjectTypes::Float, 4},
    {"UVModule.fps", &NonObjectTypes::Float, 5},
    {"UVModule.speedRange.x", &NonObjectTypes::Float, 6},
    {"UVModule.speedRange.y", &NonObjectTypes::Float, 7},
};
}

void UVModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kUVModuleProperties, ModulePropertyCount(kUVModuleProperties));
}

float UVModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const UVModule& module = system.GetModules().uv;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.frameOverTime.scalar;
        case 2: return module.frameOverTime.minScalar;
        case 3: return module.startFrame.scalar;
        case 4: return module.startFrame.minScalar;
        case 5: return module.fps;
        case 6: return module.speedRange.x;
        case 7: return module.speedRange.y;
        default: return 0.0f;
    }
}

void UVModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the sheet settings while it writes the particles' frames.
    if (!BeginModulePropertyWrite(system, kUVModuleProperties, ModulePropertyCount(kUVModuleProperties), index, value, true))
        return;
    UVModule& module = system.GetModules().uv;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1:
        case 2: WriteMinMaxCurveScalarClamped(module.frameOverTime, index == 2, value, 0.0f, 0.9999f); break;
        case 3:
        case 4: WriteMinMaxCurveScalarClamped(module.startFrame, index == 4, value, 0.0f, 0.9999f); break;
        case 5: module.fps = ParticleSystemModule::ClampToRange(value, 0.0001f, 100000.0f); break;
        case 6: module.speedRange.x = value; ClampSpeedRange(module.speedRange); break;
        default: module.speedRange.y = value; ClampSpeedRange(module.speedRange); break;
    }
}
