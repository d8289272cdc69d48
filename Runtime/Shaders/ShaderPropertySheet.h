// A set of named shader properties: vector properties, which is what the lighting code reads.
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelId label = MemLabelIdentifier::Shader);

    // Sets the vector property, adding it when the sheet has none of that name.
    void SetVector(FastPropertyName name, const Vector4f& value);

    int GetVectorCount() const { return int(m_VectorNames.size()); }
    FastPropertyName GetVectorName(int index) const { return m_VectorNames[size_t(index)]; }
    const Vector4f& GetVector(int index) const { return m_VectorValues[size_t(index)]; }

private:
    dynamic_array<FastPropertyName> m_VectorNames;
    dynamic_array<Vector4f> m_VectorValues;
};
