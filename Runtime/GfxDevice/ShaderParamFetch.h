// Where a program parameter's value comes from, in this order: the local sheet (a material's
// built properties or one draw's sheet), the global sheet, the device's built-in values for a
// name with a built-in tag, else a default of the kind. The records point into the sheets or the
// device and stay valid while those stay unchanged; fetches lock nothing and run on the thread
// that prepares a program's values. Also the texture binding the device receives, and the pass
// context: the keywords and global values a pass is applied with.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

enum ShaderParamSource : int32_t
{
    kShaderParamSourceLocal = 0,
    kShaderParamSourceGlobal = 1,
    kShaderParamSourceBuiltin = 2,
    kShaderParamSourceNotInitialized = 3, // the name was -1
    kShaderParamSourceDefault = 4,        // found nowhere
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

struct FetchedParamValue
{
    // The first element: 4-byte floats, 16-byte vectors, 64-byte matrices, a 32-bit buffer
    // handle, or a texture environment (a TextureBinding at its head). A float read from a
    // built-in is its vector's first component.
    const void* value = nullptr;
    // The value's byte offset in its sheet (sources 0 and 1), the built-in index (source 2), else -1.
    int32_t valueOffset = -1;
    int32_t count = 1;
    ShaderParamSource source = kShaderParamSourceDefault;
};

// Either sheet may be null. A built-in index beyond the device's tables gives the default.
FetchedParamValue FetchFloatParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
FetchedParamValue FetchVectorParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
FetchedParamValue FetchMatrixParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
// A handle of 0 does not count as found: the search goes on in the next place.
FetchedParamValue FetchBufferParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
// A requested dimension of 1 accepts any. A texture of another dimension, or none, falls back to
// its default name's built-in texture, then to the global sheet, then to the dimension's default
// environment (the multisampled one when the sampler expects a multisampled texture).
FetchedParamValue FetchTextureParamValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                                         int32_t dimension, bool multisampled);
// The device's built-in texture environment of a tagged name when it has a texture of the
// dimension (1: any); else null.
const TextureBinding* GetBuiltinTexEnvForDimension(FastPropertyName name, int32_t dimension);

// The binding the device's SetTextures takes, from a texture environment: a multisample mismatch
// between texture and sampler logs an error and binds the dimension's default texture instead;
// texture 0 becomes the default texture too. The texture id bound.
TextureID SetupTextureBinding(const TextureBinding* environment, int32_t unit, int32_t samplerIndex, bool samplerMultisampled,
                              GfxTextureBinding& out);

// The keywords and global values a pass is applied with; render loops start from a copy of the
// global context.
struct ShaderPassContext
{
    explicit ShaderPassContext(MemLabelId label = MemLabelIdentifier::Shader) : properties(label) {}
    ShaderPassContext(const ShaderPassContext&) = delete;
    ShaderPassContext& operator=(const ShaderPassContext&) = delete;

    void CopyFrom(const ShaderPassContext& other);

    // Render-loop flags carried with the rest: soft particles may read the camera's depth texture;
    // a cube face capture is being rendered.
    static constexpr uint32_t kFlagSoftParticlesDepth = 0x400000u;
    static constexpr uint32_t kFlagCubeRendering = 0x80000000u;
    uint32_t flags = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    // 1: passes apply their whole stencil state; 0: only the reference.
    uint8_t applyStencil = 1;
};
