// The value of one texture property, wherever it lives (a property sheet, the device's built-in
// texture environments, the default bindings of each dimension): the texture bound, its
// dimension, the dimension the property expects, the texture's extra (stereo usage) value and
// whether it is bound as a multisampled texture. Every assignment goes through SetChecked, which
// reports a dimension mismatch. Also the record a texture gives the property setters
// (TexEnvData) and the default binding of each dimension.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/ShaderResourceTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

struct TextureBinding
{
    TextureID textureID = 0;
    int32_t dimension = kTexDimNone;
    int32_t declaredDimension = kTexDimAny;
    int32_t extraValue = 0;
    int32_t multisampled = 0;

    // Stores the id and the dimension; when either is not 0 and the binding expects a dimension
    // other than "any" and the given one, logs "Error assigning ... Dimensions must match" with the
    // property's name. Then the extra value, and the multisample flag (1 only for a request of 1).
    // The binding is stored in every case.
    static void SetChecked(TextureBinding& binding, TextureID textureID, int32_t dimension, int32_t extraValue,
                           int32_t multisampleRequest, FastPropertyName propertyName);
};
static_assert(sizeof(TextureBinding) == 20, "the five 32-bit fields every texture environment starts with");

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "Invalid" for other codes.
const char* GetTextureDimensionName(int32_t dimension);

// What renderers and property setters keep of a bound texture (48 bytes); filled from a texture
// by BuildTexEnvData. A texture id of 0 means no texture, and then nothing else is set.
struct TexEnvData
{
    TextureID textureID;
    int32_t dimension;
    int32_t bindingUsage; // the extra value of the binding
    bool multisampled;
    Vector2f texelSize;
    float width;
    float height;
    Vector4f decodeValues;
};

// The default binding of a texture dimension (0 to 6), or the one alternate default, whatever the
// dimension, when multisampled is set. Before the built-in textures exist each names texture 0
// with dimension 0, expecting any dimension.
const TextureBinding* GetDefaultTexEnvForDimension(int32_t dimension, bool multisampled);
// The texture id of the built-in default texture of a dimension; 0 when there is none.
TextureID GetDefaultTextureIDForDimension(int32_t dimension);
// Filled by the built-in textures: the default texture id of a dimension (0 to 6; others are
// ignored), then the bindings built from the ids as they stand at that moment (record d names
// dimension d; the alternate names the alternate id as a 2D texture with the multisample flag set).
void SetDefaultTextureIDForDimension(int32_t dimension, TextureID textureID);
void BuildDefaultTexEnvs(TextureID alternateTextureID);
// Every default back to no texture, as before the built-in textures existed.
void ResetDefaultTexEnvs();
