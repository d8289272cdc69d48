// A pass's render state: conversion from the stored state, the property names it reads, the
// state key materials compute from them, and the device state objects per key.
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace ShaderLab
{
namespace
{
constexpr uint32_t kStateKeySeed = 0x8F37154Bu;
constexpr int32_t kFirstBuiltinName = 0x40000000;

FloatValue Convert(const SerializedShaderFloatValue& value)
{
    FloatValue converted;
    converted.name = value.name;
    converted.value = value.name.IsValid() ? 0.0f : value.val;
    return converted;
}

void ConvertStencil(const SerializedStencilOp& from, StencilOpValues& to)
{
    to.compare = Convert(from.comp);
    to.pass = Convert(from.pass);
    to.fail = Convert(from.fail);
    to.depthFail = Convert(from.zFail);
}

// Property values are outside input: clamp in float (NaN to the low end) before converting.
int32_t ClampToInt(float value, int32_t low, int32_t high)
{
    if (!(value >= float(low)))
        return low;
    if (value >= float(high))
        return high;
    return int32_t(value);
}

void AddNameOnce(dynamic_array<FastPropertyName>& names, FastPropertyName name)
{
    for (FastPropertyName present : names)
        if (present == name)
            return;
    names.push_back(name);
}
} // namespace

float FloatValue::Get(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const
{
    if (!name.IsValid())
        return value;
    const FetchedParamValue fetched = FetchFloatParamValue(local, global, name);
    float result = 0.0f;
    if (fetched.value != nullptr)
        std::memcpy(&result, fetched.value, sizeof(result));
    return result;
}

void ConvertShaderState(const SerializedShaderState& serialized, ShaderState& state, dynamic_array<FastPropertyName>& passNames)
{
    for (int i = 0; i < kSerializedBlendTargetCount; ++i)
    {
        const SerializedShaderRTBlendState& from = serialized.rtBlend[i];
        TargetBlendValues& to = state.blend[i];
        to.source = Convert(from.srcBlend);
        to.destination = Convert(from.destBlend);
        to.sourceAlpha = Convert(from.srcBlendAlpha);
        to.destinationAlpha = Convert(from.destBlendAlpha);
        to.operation = Convert(from.blendOp);
        to.alphaOperation = Convert(from.blendOpAlpha);
        to.colorMask = Convert(from.colMask);
    }
    state.alphaToMask = Convert(serialized.alphaToMask);
    state.separateBlend = serialized.rtSeparateBlend;
    state.depthWrite = Convert(serialized.zWrite);
    state.depthTest = Convert(serialized.zTest);
    state.cull = Convert(serialized.culling);
    state.offsetUnits = Convert(serialized.offsetUnits);
    state.offsetFactor = Convert(serialized.offsetFactor);
    state.depthClip = Convert(serialized.zClip);
    state.stencilReadMask = Convert(serialized.stencilReadMask);
    state.stencilWriteMask = Convert(serialized.stencilWriteMask);
    state.stencilRef = Convert(serialized.stencilRef);
    ConvertStencil(serialized.stencilOp, state.stencilOp);
    ConvertStencil(serialized.stencilOpFront, state.stencilOpFront);
    ConvertStencil(serialized.stencilOpBack, state.stencilOpBack);
    state.gpuProgramID = serialized.gpuProgramID;

    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    if (state.offsetUnits.IsLiteral(1.0f) && state.offsetFactor.IsLiteral(1.0f) &&
        serialized.m_Tags.Get(tags.lightMode) == tags.shadowCaster)
    {
        state.offsetUnits = FloatValue(0.0f);
        state.offsetFactor = FloatValue(0.0f);
    }
    if (state.stencilRef.name.IsValid() && state.stencilRef.name.index < kFirstBuiltinName)
        passNames.push_back(state.stencilRef.name);
    const ShaderPropertySheet* global = GetGlobalShaderPropertySheet();
    state.EnsureStateObjects(0, global, global);
}

bool ShaderState::IsSupported() const
{
    if (incomplete)
        return false;
    if (m_StateObjects.empty() || m_StateObjects[0].blendState == nullptr)
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GfxBlendState& blendState = m_StateObjects[0].blendState->sourceState;
    const int targets = blendState.separateMRTBlend ? GfxBlendState::kRenderTargetCount : 1;
    for (int i = 0; i < targets; ++i)
    {
        const GfxRenderTargetBlendState& target = blendState.renderTarget[i];
        const bool minMax = target.colorOperation == 3 || target.colorOperation == 4 || target.alphaOperation == 3 || target.alphaOperation == 4;
        if (minMax && !caps.hasBlendMinMax)
            return false;
        // No device here does logic or advanced blend equations.
        if (target.colorOperation >= 5 || target.alphaOperation >= 21)
            return false;
    }
    return true;
}

void ShaderState::BindToProperties(const ShaderPropertySheet& defaults, dynamic_array<FastPropertyName>& shaderUsedNames)
{
    propertyNames.clear();
    dependsOnOtherProperties = false;
    auto consider = [&](const FloatValue& value) {
        if (!value.name.IsValid() || value.name.index >= kFirstBuiltinName)
            return;
        AddNameOnce(propertyNames, value.name);
        if (defaults.FindFloatProperty(value.name) < 0)
            dependsOnOtherProperties = true;
    };
    const int targets = separateBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
        for (const FloatValue* value : {&blend[i].source, &blend[i].destination, &blend[i].sourceAlpha, &blend[i].destinationAlpha,
                 &blend[i].operation, &blend[i].alphaOperation, &blend[i].colorMask})
            consider(*value);
    consider(alphaToMask);
    for (const FloatValue* value : {&depthWrite, &depthTest, &cull, &offsetUnits, &offsetFactor, &depthClip, &stencilReadMask, &stencilWriteMask})
        consider(*value);
    for (const StencilOpValues* ops : {&stencilOp, &stencilOpFront, &stencilOpBack})
        for (const FloatValue* value : {&ops->compare, &ops->pass, &ops->fail, &ops->depthFail})
            consider(*value);
    for (FastPropertyName name : propertyNames)
        AddNameOnce(shaderUsedNames, name);
}

PassStateObjects ShaderState::CreateStateObjects(GfxDevice& device, const ShaderPropertySheet* local, const ShaderPropertySheet* global) const
{
    GfxBlendState blendState;
    const int targets = separateBlend ? GfxBlendState::kRenderTargetCount : 1;
    for (int i = 0; i < targets; ++i)
    {
        const TargetBlendValues& values = blend[i];
        GfxRenderTargetBlendState& target = blendState.renderTarget[i];
        target.renderTargetWriteMask = uint8_t(ClampToInt(values.colorMask.Get(local, global), 0, 15));
        target.sourceColor = uint8_t(ClampToInt(values.source.Get(local, global), 0, 10));
        target.destinationColor = uint8_t(ClampToInt(values.destination.Get(local, global), 0, 10));
        target.sourceAlpha = uint8_t(ClampToInt(values.sourceAlpha.Get(local, global), 0, 10));
        target.destinationAlpha = uint8_t(ClampToInt(values.destinationAlpha.Get(local, global), 0, 10));
        target.colorOperation = uint8_t(ClampToInt(values.operation.Get(local, global), 0, 35));
        target.alphaOperation = uint8_t(ClampToInt(values.alphaOperation.Get(local, global), 0, 35));
    }
    blendState.separateMRTBlend = separateBlend;
    blendState.alphaToMask = alphaToMask.Get(local, global) != 0.0f;

    GfxDepthState depthState;
    depthState.depthWrite = depthWrite.Get(local, global) != 0.0f;
    depthState.depthFunction = CompareFunction(ClampToInt(depthTest.Get(local, global), 0, 8));

    GfxRasterState rasterState;
    const int32_t cullMode = ClampToInt(cull.Get(local, global), 0, 2);
    rasterState.cullMode = CullMode(cullMode);
    rasterState.depthBias = ClampToInt(offsetUnits.Get(local, global), -1000000, 1000000);
    const float slope = offsetFactor.Get(local, global);
    rasterState.slopeScaledDepthBias = std::isfinite(slope) ? slope : 0.0f;
    rasterState.depthClip = ClampToInt(depthClip.Get(local, global), 0, 1) != 0;

    GfxStencilState stencilState;
    stencilState.readMask = uint8_t(ClampToInt(stencilReadMask.Get(local, global), 0, 255));
    stencilState.writeMask = uint8_t(ClampToInt(stencilWriteMask.Get(local, global), 0, 255));
    stencilState.stencilEnabled = false;
    const StencilOpValues* faces[2] = {&stencilOpFront, &stencilOpBack};
    if (!stencilOp.IsDefault())
    {
        faces[0] = cullMode == kCullFront ? &stencilOpFront : &stencilOp;
        faces[1] = cullMode == kCullBack ? &stencilOpBack : &stencilOp;
    }
    for (int face = 0; face < 2; ++face)
    {
        stencilState.stencilFunction[face] = kFuncAlways;
        if (faces[face]->IsDefault())
            continue;
        stencilState.stencilFunction[face] = CompareFunction(ClampToInt(faces[face]->compare.Get(local, global), 0, 8));
        stencilState.stencilPassOperation[face] = uint8_t(ClampToInt(faces[face]->pass.Get(local, global), 0, 7));
        stencilState.stencilFailOperation[face] = uint8_t(ClampToInt(faces[face]->fail.Get(local, global), 0, 7));
        stencilState.stencilZFailOperation[face] = uint8_t(ClampToInt(faces[face]->depthFail.Get(local, global), 0, 7));
        stencilState.stencilEnabled = true;
    }

    PassStateObjects objects;
    objects.blendState = device.CreateBlendState(blendState);
    objects.depthState = device.CreateDepthState(depthState);
    objects.rasterState = device.CreateRasterState(rasterState);
    objects.stencilState = device.CreateStencilState(stencilState);
    return objects;
}

void ShaderState::EnsureStateObjects(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    for (const PassStateObjects& entry : m_StateObjects)
        if (entry.key == key)
            return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    PassStateObjects objects = CreateStateObjects(*device, local, global);
    objects.key = key;
    m_StateObjects.push_back(objects);
}

const PassStateObjects* ShaderState::FindStateObjects(int32_t key) const
{
    for (const PassStateObjects& entry : m_StateObjects)
        if (entry.key == key)
            return &entry;
    return m_StateObjects.empty() ? nullptr : &m_StateObjects[0];
}

int32_t ComputeStateKey(const dynamic_array<FastPropertyName>& usedNames, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    if (usedNames.empty())
        return 0;
    dynamic_array<uint32_t> bits(MemLabelIdentifier::TempAlloc);
    bits.resize_uninitialized(usedNames.size());
    for (size_t i = 0; i < usedNames.size(); ++i)
    {
        FloatValue value;
        value.name = usedNames[i];
        const float resolved = value.Get(local, global);
        std::memcpy(&bits[i], &resolved, sizeof(uint32_t));
    }
    return int32_t(XXH32(bits.data(), bits.size() * sizeof(uint32_t), kStateKeySeed));
}
} // namespace ShaderLab
