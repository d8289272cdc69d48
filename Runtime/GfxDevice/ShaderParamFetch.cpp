#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include <algorithm>
#include <cstring>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The defaults of the kinds: float 0, vector zero, matrix identity, buffer 0.
const float kZeros[4] = {0, 0, 0, 0};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const ComputeBufferID kNoBuffer = 0;

static_assert(sizeof(BuiltinShaderParamValues::TexEnv) >= sizeof(TextureBinding), "a built-in environment starts with a binding");

const void* DefaultOfKind(int32_t kind)
{
    return kind == kShaderPropertyMatrix ? static_cast<const void*>(kIdentity) : static_cast<const void*>(kZeros);
}

FetchedParamValue Record(const void* value, int32_t offset, int32_t count, ShaderParamSource source)
{
    FetchedParamValue fetched;
    fetched.value = value;
    fetched.valueOffset = offset;
    fetched.count = count;
    fetched.source = source;
    return fetched;
}

bool FindInSheet(const ShaderPropertySheet* sheet, FastPropertyName name, int32_t kind, ShaderParamSource source, FetchedParamValue& out)
{
    if (sheet == nullptr || sheet->IsEmpty())
        return false;
    const int index = sheet->FindPropertyOfKind(name, kind);
    if (index < 0)
        return false;
    const uint32_t descriptor = sheet->GetDescriptor(index);
    const int32_t offset = int32_t(GetShaderPropertyOffset(descriptor));
    out = Record(sheet->GetValueBytes() + offset, offset, int32_t(GetShaderPropertyCount(descriptor)), source);
    return true;
}

const BuiltinShaderParamValues* Builtins()
{
    return IsGfxDeviceCreated() ? &GetGfxDevice()->GetBuiltinParamValues() : nullptr;
}

// A built-in value by its tag, whatever kind was asked. An index beyond its table (a hostile id)
// gives the default, and so does a table too short from the index for one element of the kind
// asked (floats are read one vector apart); arrays are cut where the table ends.
FetchedParamValue FetchBuiltin(FastPropertyName name, int32_t kind)
{
    const BuiltinShaderParamValues* builtins = Builtins();
    const int32_t index = GetBuiltinPropertyIndex(name);
    const void* value = nullptr;
    int32_t arraySize = 1;
    size_t bytesLeft = 0;
    switch (builtins != nullptr ? GetBuiltinPropertyTag(name) : 0u)
    {
        case 1:
            if (index >= kBuiltinVectorCount)
                break;
            value = &builtins->vectors[index];
            arraySize = GetBuiltinVectorParamArraySize(index);
            bytesLeft = size_t(kBuiltinVectorCount - index) * sizeof(Vector4f);
            break;
        case 2:
            if (index >= kBuiltinMatrixCount)
                break;
            value = &builtins->matrices[index];
            arraySize = GetBuiltinMatrixParamArraySize(index);
            bytesLeft = size_t(kBuiltinMatrixCount - index) * sizeof(Matrix4x4f);
            break;
        case 3:
            if (index >= kBuiltinTextureCount)
                break;
            value = builtins->texEnvs[index].values;
            bytesLeft = size_t(kBuiltinTextureCount - index) * sizeof(BuiltinShaderParamValues::TexEnv);
            break;
        default:
            break;
    }
    const size_t elementBytes = kind == kShaderPropertyMatrix ? sizeof(Matrix4x4f) : sizeof(Vector4f);
    if (value == nullptr || bytesLeft < elementBytes)
        return Record(DefaultOfKind(kind), -1, 1, kShaderParamSourceDefault);
    return Record(value, index, std::min<int32_t>(arraySize, int32_t(bytesLeft / elementBytes)), kShaderParamSourceBuiltin);
}

FetchedParamValue FetchValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name, int32_t kind)
{
    if (name.index == -1)
        return Record(DefaultOfKind(kind), -1, 1, kShaderParamSourceNotInitialized);
    if (GetBuiltinPropertyTag(name) != 0)
        return FetchBuiltin(name, kind);
    FetchedParamValue fetched;
    if (FindInSheet(local, name, kind, kShaderParamSourceLocal, fetched) || FindInSheet(global, name, kind, kShaderParamSourceGlobal, fetched))
        return fetched;
    return Record(DefaultOfKind(kind), -1, 1, kShaderParamSourceDefault);
}

bool Accepts(const TextureBinding& binding, int32_t dimension)
{
    return binding.textureID != 0 && (dimension == kTexDimAny || dimension == binding.dimension);
}

// The sheet's texture property, or its default name's built-in texture; false when neither is
// usable for the dimension.
bool FindTextureInSheet(const ShaderPropertySheet* sheet, FastPropertyName name, int32_t dimension, ShaderParamSource source,
                        FetchedParamValue& out)
{
    if (sheet == nullptr || sheet->IsEmpty())
        return false;
    const int32_t offset = sheet->FindTextureValueOffset(name);
    if (offset < 0)
        return false;
    const ShaderTextureValue& value = sheet->GetTextureValueAt(offset);
    if (Accepts(value.binding, dimension))
    {
        out = Record(&value, offset, 1, source);
        return true;
    }
    if (GetBuiltinPropertyTag(value.defaultName) != 0)
        if (const TextureBinding* builtin = GetBuiltinTexEnvForDimension(value.defaultName, dimension))
        {
            out = Record(builtin, GetBuiltinPropertyIndex(value.defaultName), 1, kShaderParamSourceBuiltin);
            return true;
        }
    return false;
}
} // namespace

FetchedParamValue FetchFloatParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    return FetchValue(local, global, name, kShaderPropertyFloat);
}

FetchedParamValue FetchVectorParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    return FetchValue(local, global, name, kShaderPropertyVector);
}

FetchedParamValue FetchMatrixParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    return FetchValue(local, global, name, kShaderPropertyMatrix);
}

FetchedParamValue FetchBufferParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name)
{
    if (name.index == -1)
        return Record(&kNoBuffer, -1, 1, kShaderParamSourceNotInitialized);
    FetchedParamValue fetched;
    if (FindInSheet(local, name, kShaderPropertyBuffer, kShaderParamSourceLocal, fetched) && *static_cast<const ComputeBufferID*>(fetched.value) != 0)
        return fetched;
    if (FindInSheet(global, name, kShaderPropertyBuffer, kShaderParamSourceGlobal, fetched) && *static_cast<const ComputeBufferID*>(fetched.value) != 0)
        return fetched;
    return Record(&kNoBuffer, -1, 1, kShaderParamSourceDefault);
}

const TextureBinding* GetBuiltinTexEnvForDimension(FastPropertyName name, int32_t dimension)
{
    const BuiltinShaderParamValues* builtins = Builtins();
    const int32_t index = GetBuiltinPropertyIndex(name);
    // Tagged names come from the built-in tables; a hostile id still reads nothing outside them.
    if (builtins == nullptr || index >= kBuiltinTextureCount)
        return nullptr;
    const TextureBinding* environment = reinterpret_cast<const TextureBinding*>(builtins->texEnvs[index].values);
    return Accepts(*environment, dimension) ? environment : nullptr;
}

FetchedParamValue FetchTextureParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                                         int32_t dimension, bool multisampled)
{
    if (name.index != -1 && GetBuiltinPropertyTag(name) != 0)
        if (const TextureBinding* builtin = GetBuiltinTexEnvForDimension(name, dimension))
            return Record(builtin, GetBuiltinPropertyIndex(name), 1, kShaderParamSourceBuiltin);
    FetchedParamValue fetched;
    if (FindTextureInSheet(local, name, dimension, kShaderParamSourceLocal, fetched) ||
        FindTextureInSheet(global, name, dimension, kShaderParamSourceGlobal, fetched))
        return fetched;
    return Record(GetDefaultTexEnvForDimension(dimension, multisampled), -1, 1, kShaderParamSourceDefault);
}

TextureID SetupTextureBinding(const TextureBinding* environment, int32_t unit, int32_t samplerIndex, bool samplerMultisampled,
                              GfxTextureBinding& out)
{
    out.unit = unit;
    out.samplerIndex = samplerIndex;
    const bool multisampled = environment->multisampled != 0;
    if (multisampled != samplerMultisampled)
    {
        if (multisampled)
            ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. "
                        "Please use Texture2DMS in the shader.");
        else
            ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. "
                        "Please enable the bindMS flag on the texture.");
        out.multisampled = multisampled ? 1 : 0;
        out.texture = GetDefaultTextureIDForDimension(environment->dimension);
        return out.texture;
    }
    out.multisampled = samplerMultisampled ? 1 : 0;
    out.texture = environment->textureID != 0 ? environment->textureID : GetDefaultTextureIDForDimension(environment->dimension);
    return out.texture;
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    flags = other.flags;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    applyStencil = other.applyStencil;
}
