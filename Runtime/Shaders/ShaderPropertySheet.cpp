#include "Runtime/Shaders/ShaderPropertySheet.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_VectorNames(label)
    , m_VectorValues(label)
    , m_TextureNames(label)
    , m_TextureValues(label)
{
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    for (size_t i = 0; i < m_VectorNames.size(); ++i)
    {
        if (m_VectorNames[i] == name)
        {
            m_VectorValues[i] = value;
            return;
        }
    }
    m_VectorNames.push_back(name);
    m_VectorValues.push_back(value);
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, Texture* texture, TextureID textureID)
{
    for (size_t i = 0; i < m_TextureNames.size(); ++i)
    {
        if (m_TextureNames[i] == name)
        {
            m_TextureValues[i] = TextureValue{texture, textureID};
            return;
        }
    }
    m_TextureNames.push_back(name);
    m_TextureValues.push_back(TextureValue{texture, textureID});
}

TextureID ShaderPropertySheet::FindTextureID(FastPropertyName name) const
{
    for (size_t i = 0; i < m_TextureNames.size(); ++i)
        if (m_TextureNames[i] == name)
            return m_TextureValues[i].textureID;
    return 0;
}
