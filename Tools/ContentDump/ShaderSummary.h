// How kestu-content-dump shows a Shader: its parsed form as the engine reads it (properties with
// their defaults, sub-shaders with their tags, passes with their state values and programs, each
// sub-program with its program type, blob entry, tier, channel bindings and variant keywords),
// then the other stored fields as stored (the platforms among them).
#pragma once
#include <cstdint>

class SerializedFile;
struct ObjectEntry;
struct ObjectValue;

// False when the engine cannot read the object as a Shader.
bool PrintShaderSummary(SerializedFile& file, const ObjectEntry& entry, const ObjectValue& values, int indent);
