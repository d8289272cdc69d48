// Shaders: the shader asset and its run-time form, the tree of sub-shaders (each with its
// passes) of which one is active. So far the least of it: a shader's run-time form records its
// sub-shaders' pass counts and the active index, and the built-in error shader's life, which the
// engine's graphics start and clean-up drive. The serialized shader and its parse come later;
// until then no shader read from a file has a run-time form.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"

namespace ShaderLab
{
class SubShader
{
public:
    explicit SubShader(int32_t passCount) : m_PassCount(passCount) {}
    int32_t GetPassCount() const { return m_PassCount; }

private:
    int32_t m_PassCount;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Appends a sub-shader (owned).
    void AddSubShader(SubShader* subShader);
    int32_t GetSubShaderCount() const { return int32_t(m_SubShaders.size()); }
    // -1 until resolved.
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    void SetActiveSubShaderIndex(int32_t index) { m_ActiveSubShader = index; }
    // The active sub-shader; null when the index lies outside the list (an index from shader
    // data indexes nothing it does not hold).
    const SubShader* GetActiveSubShader() const;

private:
    dynamic_array<SubShader*> m_SubShaders;
    int32_t m_ActiveSubShader;
};
} // namespace ShaderLab

class Shader : public NamedObject
{
    REGISTER_CLASS(Shader, NamedObject);

public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    // The run-time form; null while the shader has none.
    ShaderLab::RuntimeShader* GetShaderLabShaderFast() const { return m_Shader; }
    // Takes the run-time form over (the previous one is freed).
    void SetShaderLabShader(ShaderLab::RuntimeShader* shader);

    // Loads the built-in "Internal-ErrorShader.shader" once and answers it; null while this
    // build has no serialized shader to load it from.
    static Shader* GetDefaultErrorShader();
    // Drops the reference GetDefaultErrorShader keeps.
    static void ReleaseDefaultErrorShader();

private:
    ShaderLab::RuntimeShader* m_Shader;
};
