#include "Runtime/Shaders/Shader.h"
#include "Runtime/Allocator/MemoryMacros.h"

IMPLEMENT_REGISTER_CLASS(Shader, 48);

namespace ShaderLab
{
RuntimeShader::RuntimeShader()
    : m_SubShaders(MemLabelIdentifier::Shader)
    , m_ActiveSubShader(-1)
{
}

RuntimeShader::~RuntimeShader()
{
    for (SubShader* subShader : m_SubShaders)
        KESTU_DELETE(subShader, MemLabelIdentifier::Shader);
}

void RuntimeShader::AddSubShader(SubShader* subShader)
{
    m_SubShaders.push_back(subShader);
}

const SubShader* RuntimeShader::GetActiveSubShader() const
{
    if (m_ActiveSubShader < 0 || size_t(m_ActiveSubShader) >= m_SubShaders.size())
        return nullptr;
    return m_SubShaders[size_t(m_ActiveSubShader)];
}
} // namespace ShaderLab

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Shader(nullptr)
{
}

Shader::~Shader()
{
    KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
}

void Shader::SetShaderLabShader(ShaderLab::RuntimeShader* shader)
{
    if (shader == m_Shader)
        return;
    KESTU_DELETE(m_Shader, MemLabelIdentifier::Shader);
    m_Shader = shader;
}

Shader* Shader::GetDefaultErrorShader()
{
    return nullptr;
}

void Shader::ReleaseDefaultErrorShader()
{
}
