// Shaders. So far the built-in error shader's life, which the engine's graphics start and
// clean-up drive; the shader class itself joins with the serialized shaders.
#pragma once

class Shader
{
public:
    // Loads the built-in "Internal-ErrorShader.shader" once and answers it; null while this
    // build has no shader class to load it as.
    static Shader* GetDefaultErrorShader();
    // Drops the reference GetDefaultErrorShader keeps.
    static void ReleaseDefaultErrorShader();
};

class Material;
// Unshares and clears the material's property data.
void ResetMaterial(Material* material);
