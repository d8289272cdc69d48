#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include <type_traits>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

InitialModule::InitialModule(MemLabelId label)
    : ParticleSystemModule(true)
    , startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , startRotation{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , gravityModifier(label)
{
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.Initialize(kMinMaxCurveScalar, 5.0f);
    startSpeed.Initialize(kMinMaxCurveScalar, 5.0f);
    startColor.SetDefaults(kMinMaxGradientColor);
    for (MinMaxCurve& axis : startSize)
        axis.Initialize(kMinMaxCurveScalar, 1.0f);
    for (MinMaxCurve& axis : startRotation)
        axis.Initialize(kMinMaxCurveScalar, 0.0f);
    gravityModifier.Initialize(kMinMaxCurveScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    legacyInheritVelocity = 0.0f;
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(startLifetime, "startLifetime");
    ClampMinMaxCurveScalarsToRange(startLifetime, 0.0001f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(startSpeed, "startSpeed");
    ClampMinMaxCurveScalars(startSpeed);
    transfer.Transfer(startColor, "startColor");
    static const char* const kSizeNames[3] = {"startSize", "startSizeY", "startSizeZ"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startSize[axis], kSizeNames[axis]);
        ClampMinMaxCurveScalarsPositive(startSize[axis]);
    }
    static const char* const kRotationNames[3] = {"startRotationX", "startRotationY", "startRotation"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startRotation[axis], kRotationNames[axis]);
        ClampMinMaxCurveScalarsAngle(startRotation[axis]);
    }
    ParticleSystemModule::WriteAndClamp01(transfer, randomizeRotationDirection, "randomizeRotationDirection");
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // A plain number then, taken as it is.
            float modifier = 0.0f;
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastProperty())
                gravityModifier.Initialize(kMinMaxCurveScalar, modifier);
            return;
        }
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
    ClampMinMaxCurveScalars(gravityModifier);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(InitialModule)

namespace
{
const ModulePropertyInfo kInitialModuleProperties[] = {
    {"looping", &NonObjectTypes::Bool, 0},
    {"simulationSpeed", &NonObjectTypes::Float, 1},
    {"startDelay", &NonObjectTypes::Float, 2},
    {"InitialModule.startLifetime.scalar", &NonObjectTypes::Float, 3},
    {"InitialModule.startLifetime.minScalar", &NonObjectTypes::Float, 4},
    {"InitialModule.startSpeed.scalar", &NonObjectTypes::Float, 5},
    {"InitialModule.startSpeed.minScalar", &NonObjectTypes::Float, 6},
    {"InitialModule.startSize.scalar", &NonObjectTypes::Float, 7},
    {"InitialModule.startSize.minScalar", &NonObjectTypes::Float, 8},
    {"InitialModule.startSizeY.scalar", &NonObjectTypes::Float, 9},
    {"InitialModule.startSizeY.minScalar", &NonObjectTypes::Float, 10},
    {"InitialModule.startSizeZ.scalar", &NonObjectTypes::Float, 11},
    {"InitialModule.startSizeZ.minScalar", &NonObjectTypes::Float, 12},
    {"InitialModule.startRotationX.scalar", &NonObjectTypes::Float, 13},
    {"InitialModule.startRotationX.minScalar", &NonObjectTypes::Float, 14},
    {"InitialModule.startRotationY.scalar", &NonObjectTypes::Float, 15},
    {"InitialModule.startRotationY.minScalar", &NonObjectTypes::Float, 16},
    {"InitialModule.startRotation.scalar", &NonObjectTypes::Float, 17},
    {"InitialModule.startRotation.minScalar", &NonObjectTypes::Float, 18},
    {"InitialModule.startColor.minColor.r", &NonObjectTypes::Float, 19},
    {"InitialModule.startColor.minColor.g", &NonObjectTypes::Float, 20},
    {"InitialModule.startColor.minColor.b", &NonObjectTypes::Float, 21},
    {"InitialModule.startColor.minColor.a", &NonObjectTypes::Float, 22},
    {"InitialModule.startColor.maxColor.r", &NonObjectTypes::Float, 23},
    {"InitialModule.startColor.maxColor.g", &NonObjectTypes::Float, 24},
    {"InitialModule.startColor.maxColor.b", &NonObjectTypes::Float, 25},
    {"InitialModule.startColor.maxColor.a", &NonObjectTypes::Float, 26},
    {"InitialModule.randomizeRotationDirection", &NonObjectTypes::Float, 27},
    {"InitialModule.gravityModifier.scalar", &NonObjectTypes::Float, 28},
    {"InitialModule.gravityModifier.minScalar", &NonObjectTypes::Float, 29},
};

constexpr int32_t kInitialFirstCurveRow = 3;
constexpr int32_t kInitialFirstColorRow = 19;

// Rows 3-18: lifetime, speed, the three sizes, the three rotations.
template<class Module>
auto& InitialCurveOfRow(Module& module, int32_t index)
{
    const int32_t curve = (index - kInitialFirstCurveRow) / 2;
    if (curve == 0)
        return module.startLifetime;
    if (curve == 1)
        return module.startSpeed;
    return curve < 5 ? module.startSize[curve - 2] : module.startRotation[curve - 5];
}
}

void InitialModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties));
}

float InitialModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const InitialModule& module = system.GetModules().initial;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
        return index % 2 == 1 ? InitialCurveOfRow(module, index).scalar : InitialCurveOfRow(module, index).minScalar;
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
        return MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(settings.looping);
        case 1: return settings.simulationSpeed;
        case 2: return settings.startDelay.scalar;
        case 27: return module.randomizeRotationDirection;
        case 28: return module.gravityModifier.scalar;
        case 29: return module.gravityModifier.minScalar;
        default: return 0.0f;
    }
}

void InitialModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties), index, value, false))
        return;
    InitialModule& module = system.GetModules().initial;
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
    {
        const int32_t curve = (index - kInitialFirstCurveRow) / 2;
        const bool minScalar = index % 2 == 0;
        if (curve == 0)
            WriteMinMaxCurveScalarClamped(module.startLifetime, minScalar, value, 0.0001f, ParticleSystemModule::kNoUpperBound);
        else if (curve == 1)
            WriteMinMaxCurveScalarClamped(module.startSpeed, minScalar, value, -100000.0f, 100000.0f);
        else if (curve < 5)
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, 0.0f, 100000.0f);
        else
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, -1745.3292f, 1745.3292f);
        return;
    }
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
    {
        MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow) = value;
        return;
    }
    switch (index)
    {
        case 0: settings.looping = ModulePropertyFlag(value); break;
        case 1: settings.simulationSpeed = ParticleSystemModule::ClampToRange(value, 0.0f, 100.0f); break;
        case 2: WriteMinMaxCurveScalarClamped(settings.startDelay, false, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
        case 27: module.randomizeRotationDirection = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: WriteMinMaxCurveScalarClamped(module.gravityModifier, index == 29, value, -100000.0f, 100000.0f); break;
    }
}
