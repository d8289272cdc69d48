// Where a draw's parameter values come from: the draw's own sheet, then the global sheet, then the
// device's built-in values for a tagged built-in name, else a default of the kind. The records
// point into the sheets or the device and are valid while those stay unchanged.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;

enum ShaderParamSource : int32_t
{
    kShaderParamSourceLocal = 0,
    kShaderParamSourceGlobal = 1,
    kShaderParamSourceBuiltin = 2,
    kShaderParamSourceNotInitialized = 3,
    kShaderParamSourceDefault = 4,
};

// The tag a built-in id carries in its top two bits (vector 1, matrix 2, texture 3), 0 for an
// ordinary id and for -1.
inline uint32_t GetBuiltinPropertyTag(FastPropertyName name)
{
    return name.index == -1 ? 0u : uint32_t(name.index) >> 30;
}
inline int32_t GetBuiltinPropertyIndex(FastPropertyName name)
{
    return int32_t(uint32_t(name.index) & 0x3FFFFFFFu);
}

struct ShaderParamValue
{
    // Elements of 4 bytes (floats), 16 (vectors) or 64 (matrices); for a float taken from a
    // vector property, its first component.
    const void* values = nullptr;
    // The property's index among its sheet's properties of the kind, or the built-in index; -1 for
    // a default.
    int32_t sourceIndex = -1;
    int32_t count = 1;
    ShaderParamSource source = kShaderParamSourceDefault;
};

// A texture value: its first word the texture id, its second the dimension.
struct ShaderTextureParamValue
{
    const TextureID* value = nullptr;
    int32_t sourceIndex = -1;
    ShaderParamSource source = kShaderParamSourceDefault;
};

// Either sheet may be null.
ShaderParamValue FetchFloatParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
ShaderParamValue FetchVectorParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
ShaderParamValue FetchMatrixParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
// A requested dimension of 1 accepts a texture of any dimension.
ShaderTextureParamValue FetchTextureParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                               FastPropertyName name, int32_t dimension, bool multisampled);
// The first word of the value is the buffer handle; a handle of 0 does not count as found.
ShaderParamValue FetchBufferParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);

// The texture value a parameter of the dimension falls back to (the multisampled flag selects
// the multisampled default).
const TextureID* GetDefaultTexEnvForDimension(int32_t dimension, bool multisampled);

// The binding the device's SetTextures takes, from a texture value.
GfxTextureBinding SetupTextureBinding(const TextureID* textureValue, int32_t unit, int32_t samplerIndex, bool multisampled);
