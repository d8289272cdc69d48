// Shaders found by name. So far the least of it: the loaded shaders searched by name; the script
// mapper's own table of names (and the shaders it always includes) comes with the serialized
// shaders. Main thread only.
#pragma once

class Shader;

class ScriptMapper
{
public:
    // The loaded shader of that name with the lowest instance ID; null when none is loaded.
    static Shader* FindShader(const char* name);
};
