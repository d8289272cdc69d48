#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr int32_t kDefaultBindingCount = 7;

// Filled by the built-in textures when they exist; until then every default names no texture.
// The default texture of dimension 1 is entered after the bindings are built, so the two tables
// differ there.
TextureBinding s_DefaultBindings[kDefaultBindingCount];
TextureBinding s_AlternateDefaultBinding;
TextureID s_DefaultTextureIDs[kDefaultBindingCount] = {};
}

void TextureBinding::SetChecked(TextureBinding& binding, TextureID textureID, int32_t dimension, int32_t extraValue,
                                int32_t multisampleRequest, FastPropertyName propertyName)
{
    binding.textureID = textureID;
    binding.dimension = dimension;
    if ((textureID != 0 || dimension != 0) && binding.declaredDimension != kTexDimAny && binding.declaredDimension != dimension)
        ErrorStringMsg("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                       GetTextureDimensionName(binding.declaredDimension), propertyName.GetName());
    binding.extraValue = extraValue;
    binding.multisampled = multisampleRequest == 1 ? 1 : 0;
}

const char* GetTextureDimensionName(int32_t dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension < int32_t(sizeof(kNames) / sizeof(kNames[0])) ? kNames[dimension] : "Invalid";
}

const TextureBinding* GetDefaultTexEnvForDimension(int32_t dimension, bool multisampled)
{
    if (multisampled)
        return &s_AlternateDefaultBinding;
    return &s_DefaultBindings[dimension >= 0 && dimension < kDefaultBindingCount ? dimension : 0];
}

TextureID GetDefaultTextureIDForDimension(int32_t dimension)
{
    return dimension >= 0 && dimension < kDefaultBindingCount ? s_DefaultTextureIDs[dimension] : 0;
}

void SetDefaultTextureIDForDimension(int32_t dimension, TextureID textureID)
{
    if (dimension >= 0 && dimension < kDefaultBindingCount)
        s_DefaultTextureIDs[dimension] = textureID;
}

void BuildDefaultTexEnvs(TextureID alternateTextureID)
{
    const FastPropertyName name("default TexEnvs");
    for (int32_t dimension = 0; dimension < kDefaultBindingCount; ++dimension)
        TextureBinding::SetChecked(s_DefaultBindings[dimension], s_DefaultTextureIDs[dimension], dimension, 0, 0, name);
    TextureBinding::SetChecked(s_AlternateDefaultBinding, alternateTextureID, kTexDim2D, 0, 1, name);
}

void ResetDefaultTexEnvs()
{
    for (int32_t dimension = 0; dimension < kDefaultBindingCount; ++dimension)
    {
        s_DefaultBindings[dimension] = TextureBinding();
        s_DefaultTextureIDs[dimension] = 0;
    }
    s_AlternateDefaultBinding = TextureBinding();
}
