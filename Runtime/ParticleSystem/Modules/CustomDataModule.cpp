#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include <cstdio>

CustomDataModule::CustomDataModule(MemLabelId label)
    : ParticleSystemModule(false)
    , vectors{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
          {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}}
    , colors{MinMaxGradient(label), MinMaxGradient(label)}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int stream = 0; stream < kStreams; ++stream)
    {
        modes[stream] = 0;
        vectorComponentCounts[stream] = kComponents;
    }
    for (auto& stream : vectors)
        for (MinMaxCurve& component : stream)
            component.Initialize(kMinMaxCurveScalar, 0.0f);
    for (MinMaxGradient& color : colors)
        color.SetDefaults(kMinMaxGradientColor);
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int stream = 0; stream < kStreams; ++stream)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "mode%d", stream);
        ParticleSystemModule::WriteAndClampRange(transfer, modes[stream], 0, 2, name);
        std::snprintf(name, sizeof(name), "vectorComponentCount%d", stream);
        ParticleSystemModule::WriteAndClampRange(transfer, vectorComponentCounts[stream], 1, kComponents, name);
        std::snprintf(name, sizeof(name), "color%d", stream);
        transfer.Transfer(colors[stream], name);
        for (int component = 0; component < kComponents; ++component)
        {
            std::snprintf(name, sizeof(name), "vector%d_%d", stream, component);
            transfer.Transfer(vectors[stream][component], name);
        }
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(CustomDataModule)

namespace
{
const ModulePropertyInfo kCustomDataModuleProperties[] = {
    {"CustomDataModule.enabled", &NonObjectTypes::Bool, 0},
    {"CustomDataModule.vector0_0.scalar", &NonObjectTypes::Float, 1},
    {"CustomDataModule.vector0_0.minScalar", &NonObjectTypes::Float, 2},
    {"CustomDataModule.vector0_1.scalar", &NonObjectTypes::Float, 3},
    {"CustomDataModule.vector0_1.minScalar", &NonObjectTypes::Float, 4},
    {"CustomDataModule.vector0_2.scalar", &NonObjectTypes::Float, 5},
    {"CustomDataModule.vector0_2.minScalar", &NonObjectTypes::Float, 6},
    {"CustomDataModule.vector0_3.scalar", &NonObjectTypes::Float, 7},
    {"CustomDataModule.vector0_3.minScalar", &NonObjectTypes::Float, 8},
    {"CustomDataModule.vector1_0.scalar", &NonObjectTypes::Float, 9},
    {"CustomDataModule.vector1_0.minScalar", &NonObjectTypes::Float, 10},
    {"CustomDataModule.vector1_1.scalar", &NonObjectTypes::Float, 11},
    {"CustomDataModule.vector1_1.minScalar", &NonObjectTypes::Float, 12},
    {"CustomDataModule.vector1_2.scalar", &NonObjectTypes::Float, 13},
    {"CustomDataModule.vector1_2.minScalar", &NonObjectTypes::Float, 14},
    {"CustomDataModule.vector1_3.scalar", &NonObjectTypes::Float, 15},
    {"CustomDataModule.vector1_3.minScalar", &NonObjectTypes::Float, 16},
    {"CustomDataModule.color0.minColor.r", &NonObjectTypes::Float, 17},
    {"CustomDataModule.color0.minColor.g", &NonObjectTypes::Float, 18},
    {"CustomDataModule.color0.minColor.b", &NonObjectTypes::Float, 19},
    {"CustomDataModule.color0.minColor.a", &NonObjectTypes::Float, 20},
    {"CustomDataModule.color0.maxColor.r", &NonObjectTypes::Float, 21},
    {"CustomDataModule.color0.maxColor.g", &NonObjectTypes::Float, 22},
    {"CustomDataModule.color0.maxColor.b", &NonObjectTypes::Float, 23},
    {"CustomDataModule.color0.maxColor.a", &NonObjectTypes::Float, 24},
    {"CustomDataModule.color1.minColor.r", &NonObjectTypes::Float, 25},
    {"CustomDataModule.color1.minColor.g", &NonObjectTypes::Float, 26},
    {"CustomDataModule.color1.minColor.b", &NonObjectTypes::Float, 27},
    {"CustomDataModule.color1.minColor.a", &NonObjectTypes::Float, 28},
    {"CustomDataModule.color1.maxColor.r", &NonObjectTypes::Float, 29},
    {"CustomDataModule.color1.maxColor.g", &NonObjectTypes::Float, 30},
    {"CustomDataModule.color1.maxColor.b", &NonObjectTypes::Float, 31},
    {"CustomDataModule.color1.maxColor.a", &NonObjectTypes::Float, 32},
};

// Rows 1-16: the eight vector curves' scalar and minScalar; 17-24 and 25-32 the two colours.
constexpr int32_t kCustomDataFirstColorRow = 17;
}

void CustomDataModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kCustomDataModuleProperties, ModulePropertyCount(kCustomDataModuleProperties));
}

float CustomDataModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const CustomDataModule& module = system.GetModules().customData;
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index >= 1 && index < kCustomDataFirstColorRow)
    {
        const MinMaxCurve& curve = module.vectors[(index - 1) / 8][((index - 1) / 2) % 4];
        return index % 2 == 1 ? curve.scalar : curve.minScalar;
    }
    if (index >= kCustomDataFirstColorRow && index < ModulePropertyCount(kCustomDataModuleProperties))
        return MinMaxGradientChannel(module.colors[(index - kCustomDataFirstColorRow) / 8], (index - kCustomDataFirstColorRow) % 8);
    return 0.0f;
}

void CustomDataModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kCustomDataModuleProperties, ModulePropertyCount(kCustomDataModuleProperties), index, value, false))
        return;
    CustomDataModule& module = system.GetModules().customData;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else if (index < kCustomDataFirstColorRow)
        WriteMinMaxCurveScalar(module.vectors[(index - 1) / 8][((index - 1) / 2) % 4], index % 2 == 0, value);
    else
        MinMaxGradientChannel(module.colors[(index - kCustomDataFirstColorRow) / 8], (index - kCustomDataFirstColorRow) % 8) = value;
}
