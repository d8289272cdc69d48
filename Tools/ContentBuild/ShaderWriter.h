// The shader writer: turns a shader description (ShaderDescription.h) into a Shader asset through
// the engine's own records (the parsed form of Runtime/Shaders/Serialized) and gives it its
// compiled programs (BinaryProgramWriter.h), which the shader writes into its file.
//
// Programs, per pass and variant (the pass's program mask: vertex and fragment):
// - platform 9 (OpenGL ES 3), written when the pass names a "glsl" text: a vertex sub-program of
//   GPU program type 4 whose code is the text with the variant's "#define KEYWORD 1" lines after
//   each "#version" line (in front of a text without one), and a
//   fragment sub-program of type 4 with no code (the device links the vertex text's two blocks);
//   the vertex sub-program binds the described channels to their inputs;
// - platform 14 (Metal), when the pass names a "metal" text: a type-23 vertex and a type-24
//   fragment sub-program whose code is a Metal program blob of that stage's text, entry
//   "xlatMtlMain"; the vertex inputs are numbered from 13 in the order the channels are described.
// Platforms are written in that order; each sub-program's blob index is its entry in its
// platform's program data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Tools/ContentBuild/ShaderDescription.h"

class Shader;
class TypeTree;

struct ShaderWriteOutput
{
    // "<file>: <JSON path>: <problem>".
    std::vector<std::string> errors;
    // The file name the shader is written under, without ".shader".
    std::string name;
};

// Fills shader, which must be new, from the description. False with the problems in output.
bool BuildShaderFromDescription(const std::string& file, const ShaderDescription& description, Shader& shader, ShaderWriteOutput& output);
bool BuildShaderFromFile(const std::string& path, Shader& shader, ShaderWriteOutput& output);

// The shader's stored form of version 1, for the files that test the engine's upgrades: every
// pass state of version 1 (the first blend state inline, no per-target blend states), passes
// without "m_HasProceduralInstancingVariant", their sub-programs' channel bindings in the older
// numbering. tree and data are the object's type tree and data (references as persistent
// identifiers). False with the problem when a binding has no older number (tangent input 2,
// channel 8).
bool DescribeShaderVersion1(Shader& shader, TypeTree& tree, dynamic_array<uint8_t>& data, std::string& problem);

// The text outside a text's "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks with the body of the
// stage's block ("VERTEX" or "FRAGMENT"); false when the text has no such block.
bool ExtractShaderStageText(const std::string& text, const char* stage, std::string& out);
// A GLSL text with a variant's defines after each stage's "#version" line, which must stay the
// stage's first line (in front of the whole text when it has none).
std::string DefineInGlsl(const std::string& text, const std::string& defines);
