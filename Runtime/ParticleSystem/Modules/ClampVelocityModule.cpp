#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ClampVelocityModule::ClampVelocityModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label), y(label), z(label)
    , magnitude(label)
    , drag(label)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    drag.Initialize(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    ClampMinMaxCurveScalarsToRange(x, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(y, "y");
    ClampMinMaxCurveScalarsToRange(y, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(z, "z");
    ClampMinMaxCurveScalarsToRange(z, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(magnitude, "magnitude");
    ClampMinMaxCurveScalarsToRange(magnitude, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    ParticleSystemModule::WriteAndClamp01(transfer, dampen, "dampen");
    transfer.Transfer(drag, "drag");
    ClampMinMaxCurveScalarsPositive(drag);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ClampVelocityModule)

namespace
{
const ModulePropertyInfo kClampVelocityModuleProperties[] = {
    {"ClampVelocityModule.enabled", &NonObjectTypes::Bool, 0},
    {"ClampVelocityModule.x.scalar", &NonObjectTypes::Float, 1},
    {"ClampVelocityModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"ClampVelocityModule.y.scalar", &NonObjectTypes::Float, 3},
    {"ClampVelocityModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"ClampVelocityModule.z.scalar", &NonObjectTypes::Float, 5},
    {"ClampVelocityModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"ClampVelocityModule.magnitude.scalar", &NonObjectTypes::Float, 7},
    {"ClampVelocityModule.magnitude.minScalar", &NonObjectTypes::Float, 8},
    {"ClampVelocityModule.dampen", &NonObjectTypes::Float, 9},
    {"ClampVelocityModule.drag.scalar", &NonObjectTypes::Float, 10},
    {"ClampVelocityModule.drag.minScalar", &NonObjectTypes::Float, 11},
};

template<class Module>
auto& ClampVelocityLimitOfRow(Module& module, int32_t index)
{
    decltype(&module.x) limits[] = {&module.x, &module.y, &module.z, &module.magnitude};
    return *limits[(index - 1) / 2];
}
}

void ClampVelocityModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kClampVelocityModuleProperties, ModulePropertyCount(kClampVelocityModuleProperties));
}

float ClampVelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index >= 1 && index <= 8)
        return index % 2 == 1 ? ClampVelocityLimitOfRow(module, index).scalar : ClampVelocityLimitOfRow(module, index).minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 9: return module.dampen;
        case 10: return module.drag.scalar;
        case 11: return module.drag.minScalar;
        default: return 0.0f;
    }
}

void ClampVelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kClampVelocityModuleProperties, ModulePropertyCount(kClampVelocityModuleProperties), index, value, false))
        return;
    ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index >= 1 && index <= 8)
    {
        WriteMinMaxCurveScalarClamped(ClampVelocityLimitOfRow(module, index), index % 2 == 0, value, 0.0f, ParticleSystemModule::kNoUpperBound);
        return;
    }
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 9: module.dampen = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: WriteMinMaxCurveScalarClamped(module.drag, index == 11, value, 0.0f, 100000.0f); break;
    }
}
