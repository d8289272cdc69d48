#include "Runtime/Shaders/ShaderPropertySheet.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_VectorNames(label)
    , m_VectorValues(label)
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
