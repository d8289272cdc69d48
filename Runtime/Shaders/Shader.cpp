#include "Runtime/Shaders/Shader.h"

Shader* Shader::GetDefaultErrorShader()
{
    return nullptr;
}

void Shader::ReleaseDefaultErrorShader()
{
}

void ResetMaterial(Material* material)
{
    // Materials carry no property data in this build.
}
