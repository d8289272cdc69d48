#include "Runtime/Shaders/ShaderPropertySheet.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_Names{dynamic_array<FastPropertyName>(label), dynamic_array<FastPropertyName>(label),
              dynamic_array<FastPropertyName>(label), dynamic_array<FastPropertyName>(label),
              dynamic_array<FastPropertyName>(label)}
    , m_Descriptors{dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label),
                    dynamic_array<uint32_t>(label), dynamic_array<uint32_t>(label)}
    , m_Values(label)
{
}

int ShaderPropertySheet::FindPropertyOfKind(FastPropertyName name, ShaderPropertyKind kind) const
{
    const dynamic_array<FastPropertyName>& names = m_Names[kind];
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

bool ShaderPropertySheet::SetValues(ShaderPropertyKind kind, FastPropertyName name, const void* values, int32_t count,
                                    size_t elementSize)
{
    const size_t bytes = size_t(count) * elementSize;
    const int index = FindPropertyOfKind(name, kind);
    // Same element count: the values are replaced where they lie.
    if (index >= 0 && GetShaderPropertyCount(m_Descriptors[kind][size_t(index)]) == uint32_t(count))
    {
        std::memcpy(m_Values.data() + GetShaderPropertyOffset(m_Descriptors[kind][size_t(index)]), values, bytes);
        return true;
    }
    // Every value starts 4-aligned; records that hold a pointer start 8-aligned.
    const size_t offset = elementSize % 8 == 0 ? (m_Values.size() + 7) & ~size_t(7) : m_Values.size();
    if (count <= 0 || uint32_t(count) > kShaderPropertyCountMask || offset > kShaderPropertyOffsetMask)
    {
        ErrorStringMsg("Shader property '%s' with %d elements does not fit the property sheet", name.GetName(), count);
        return false;
    }
    m_Values.resize_initialized(offset + bytes, 0);
    std::memcpy(m_Values.data() + offset, values, bytes);
    const uint32_t descriptor = uint32_t(offset) | (uint32_t(count) << kShaderPropertyCountShift);
    if (index >= 0)
    {
        m_Descriptors[kind][size_t(index)] = descriptor;
        return true;
    }
    m_Names[kind].push_back(name);
    m_Descriptors[kind].push_back(descriptor);
    return true;
}

bool ShaderPropertySheet::SetFloats(FastPropertyName name, const float* values, int32_t count)
{
    return SetValues(kShaderPropertyFloat, name, values, count, sizeof(float));
}

bool ShaderPropertySheet::SetVectors(FastPropertyName name, const Vector4f* values, int32_t count)
{
    return SetValues(kShaderPropertyVector, name, values, count, sizeof(Vector4f));
}

bool ShaderPropertySheet::SetMatrices(FastPropertyName name, const Matrix4x4f* values, int32_t count)
{
    return SetValues(kShaderPropertyMatrix, name, values, count, sizeof(Matrix4x4f));
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    SetValues(kShaderPropertyBuffer, name, &buffer, 1, sizeof(buffer));
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f value;
    std::memcpy(&value, m_Values.data() + GetShaderPropertyOffset(m_Descriptors[kShaderPropertyVector][size_t(index)]),
                sizeof(value));
    return value;
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, Texture* texture, TextureID textureID, int32_t dimension)
{
    ShaderTexturePropertyValue value;
    value.textureID = textureID;
    value.dimension = dimension;
    value.texture = texture;
    SetValues(kShaderPropertyTexture, name, &value, 1, sizeof(value));
}

void ShaderPropertySheet::SetTextureToBuiltin(FastPropertyName name, int32_t texEnvIndex)
{
    ShaderTexturePropertyValue value;
    value.dimension = kTexDimAny;
    value.builtinTexEnv = texEnvIndex;
    SetValues(kShaderPropertyTexture, name, &value, 1, sizeof(value));
}

int32_t ShaderPropertySheet::FindTextureValueOffset(FastPropertyName name) const
{
    const int index = FindPropertyOfKind(name, kShaderPropertyTexture);
    return index < 0 ? -1 : int32_t(GetShaderPropertyOffset(m_Descriptors[kShaderPropertyTexture][size_t(index)]));
}

int32_t ShaderPropertySheet::FindBufferValueOffset(FastPropertyName name) const
{
    const int index = FindPropertyOfKind(name, kShaderPropertyBuffer);
    return index < 0 ? -1 : int32_t(GetShaderPropertyOffset(m_Descriptors[kShaderPropertyBuffer][size_t(index)]));
}

TextureID ShaderPropertySheet::FindTextureID(FastPropertyName name) const
{
    const int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
        return 0;
    ShaderTexturePropertyValue value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value.textureID;
}
