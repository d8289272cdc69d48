// A set of named shader properties: vector properties, which is what the lighting code reads,
// and texture properties, which refer to a texture by its texture id.
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Texture;

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelId label = MemLabelIdentifier::Shader);

    // Sets the vector property, adding it when the sheet has none of that name.
    void SetVector(FastPropertyName name, const Vector4f& value);

    int GetVectorCount() const { return int(m_VectorNames.size()); }
    FastPropertyName GetVectorName(int index) const { return m_VectorNames[size_t(index)]; }
    const Vector4f& GetVector(int index) const { return m_VectorValues[size_t(index)]; }

    // Makes the texture property refer to the texture (its object may be null when only the id
    // is known), adding the property when the sheet has none of that name.
    void SetTextureByID(FastPropertyName name, Texture* texture, TextureID textureID);
    // The texture id of the named property; 0 when the sheet has none.
    TextureID FindTextureID(FastPropertyName name) const;

private:
    struct TextureValue
    {
        Texture* texture;
        TextureID textureID;
    };

    dynamic_array<FastPropertyName> m_VectorNames;
    dynamic_array<Vector4f> m_VectorValues;
    dynamic_array<FastPropertyName> m_TextureNames;
    dynamic_array<TextureValue> m_TextureValues;
};
