#include "Runtime/Shaders/ShaderParamFetch.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const float kDefaultValues[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kZeroValues[4] = {0, 0, 0, 0};
const ComputeBufferID kDefaultBuffer[2] = {0, 0};

bool FindInSheet(const ShaderPropertySheet* sheet, FastPropertyName name, ShaderPropertyKind kind,
                 ShaderParamSource source, ShaderParamValue* out)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindPropertyOfKind(name, kind);
    if (index < 0)
        return false;
    const uint32_t descriptor = sheet->GetPropertyDescriptor(kind, index);
    out->values = sheet->GetValueBytes() + GetShaderPropertyOffset(descriptor);
    out->sourceIndex = index;
    out->count = int32_t(GetShaderPropertyCount(descriptor));
    out->source = source;
    return true;
}

// Floats and vectors look in the vector properties and built-ins; matrices in the matrix ones.
ShaderParamValue FetchValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                            ShaderPropertyKind kind, const float* defaultValues)
{
    ShaderParamValue value;
    value.values = defaultValues;
    if (name.index == -1)
    {
        value.source = kShaderParamSourceNotInitialized;
        return value;
    }
    const uint32_t tag = GetBuiltinPropertyTag(name);
    if (tag == 0)
    {
        if (FindInSheet(local, name, kind, kShaderParamSourceLocal, &value) ||
            FindInSheet(global, name, kind, kShaderParamSourceGlobal, &value))
            return value;
        return value;
    }
    const int32_t index = GetBuiltinPropertyIndex(name);
    const bool matrix = kind == kShaderPropertyMatrix;
    if (!IsGfxDeviceCreated() || tag != (matrix ? 2u : 1u) ||
        index >= (matrix ? kBuiltinMatrixCount : kBuiltinVectorCount))
        return value;
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    value.values = matrix ? static_cast<const void*>(&builtins.matrices[index]) : static_cast<const void*>(&builtins.vectors[index]);
    value.sourceIndex = index;
    const int32_t tableCount = matrix ? kBuiltinMatrixCount : kBuiltinVectorCount;
    const int32_t arraySize = matrix ? GetBuiltinMatrixParamArraySize(index) : GetBuiltinVectorParamArraySize(index);
    // An array never reads past the block of built-in values.
    value.count = std::min<int32_t>(arraySize, tableCount - index);
    value.source = kShaderParamSourceBuiltin;
    return value;
}

bool TextureAccepted(const TextureID* record, int32_t dimension)
{
    return record[0] != 0 && (dimension == kTexDimAny || int32_t(record[1]) == dimension);
}

bool FindTextureInSheet(const ShaderPropertySheet* sheet, FastPropertyName name, int32_t dimension,
                        ShaderParamSource source, ShaderTextureParamValue* out)
{
    if (sheet == nullptr)
        return false;
    const int32_t offset = sheet->FindTextureValueOffset(name);
    if (offset < 0)
        return false;
    ShaderTexturePropertyValue record;
    std::memcpy(&record, sheet->GetValueBytes() + offset, sizeof(record));
    if (record.builtinTexEnv >= 0 && record.builtinTexEnv < kBuiltinTextureCount && IsGfxDeviceCreated())
    {
        const auto* texEnv = reinterpret_cast<const TextureID*>(GetGfxDevice().GetBuiltinParamValues().texEnvs[record.builtinTexEnv].values);
        if (!TextureAccepted(texEnv, dimension))
            return false;
        *out = ShaderTextureParamValue{texEnv, record.builtinTexEnv, kShaderParamSourceBuiltin};
        return true;
    }
    // The record's first two words: the texture id and the dimension.
    const auto* value = reinterpret_cast<const TextureID*>(sheet->GetValueBytes() + offset);
    if (!TextureAccepted(value, dimension))
        return false;
    *out = ShaderTextureParamValue{value, sheet->FindPropertyOfKind(name, kShaderPropertyTexture), source};
    return true;
}
}

ShaderParamValue FetchFloatParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    // A float property is its own kind in the sheets; a built-in float is a vector's first part.
    if (GetBuiltinPropertyTag(name) == 0)
        return FetchValue(local, global, name, kShaderPropertyFloat, kZeroValues);
    return FetchValue(local, global, name, kShaderPropertyVector, kZeroValues);
}

ShaderParamValue FetchVectorParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    return FetchValue(local, global, name, kShaderPropertyVector, kZeroValues);
}

ShaderParamValue FetchMatrixParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    return FetchValue(local, global, name, kShaderPropertyMatrix, kDefaultValues);
}

ShaderTextureParamValue FetchTextureParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                               FastPropertyName name, int32_t dimension, bool multisampled)
{
    ShaderTextureParamValue value;
    if (GetBuiltinPropertyTag(name) == 3u && IsGfxDeviceCreated())
    {
        const int32_t index = GetBuiltinPropertyIndex(name);
        if (index < kBuiltinTextureCount)
        {
            const auto* texEnv = reinterpret_cast<const TextureID*>(GetGfxDevice().GetBuiltinParamValues().texEnvs[index].values);
            if (TextureAccepted(texEnv, dimension))
                return ShaderTextureParamValue{texEnv, index, kShaderParamSourceBuiltin};
        }
    }
    if (FindTextureInSheet(local, name, dimension, kShaderParamSourceLocal, &value) ||
        FindTextureInSheet(global, name, dimension, kShaderParamSourceGlobal, &value))
        return value;
    return ShaderTextureParamValue{GetDefaultTexEnvForDimension(dimension, multisampled), -1, kShaderParamSourceDefault};
}

ShaderParamValue FetchBufferParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    ShaderParamValue value;
    value.values = kDefaultBuffer;
    for (const ShaderPropertySheet* sheet : {local, global})
    {
        ShaderParamValue found;
        const ShaderParamSource source = sheet == local ? kShaderParamSourceLocal : kShaderParamSourceGlobal;
        if (FindInSheet(sheet, name, kShaderPropertyBuffer, source, &found) && *static_cast<const ComputeBufferID*>(found.values) != 0)
            return found;
    }
    return value;
}

const TextureID* GetDefaultTexEnvForDimension(int32_t dimension, bool multisampled)
{
    // No built-in default textures exist yet: the defaults name no texture, keeping the dimension.
    static const TextureID kDefaults[2][8][2] = {
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 0}},
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 0}},
    };
    const int32_t row = dimension >= 0 && dimension < 7 ? dimension : 7;
    return kDefaults[multisampled ? 1 : 0][row];
}

GfxTextureBinding SetupTextureBinding(const TextureID* textureValue, int32_t unit, int32_t samplerIndex, bool multisampled)
{
    GfxTextureBinding binding;
    binding.texture = textureValue[0];
    binding.unit = unit;
    binding.samplerIndex = samplerIndex;
    binding.multisampled = multisampled ? 1 : 0;
    return binding;
}
