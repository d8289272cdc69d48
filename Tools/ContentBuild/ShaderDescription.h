// Shader descriptions (JSON), which the shader writer (ShaderWriter.h) builds Shader assets from:
//
//   {"name": "Unlit/Color",
//    "properties": [{"name": "_Color", "type": "color", "default": [1, 1, 1, 1]},
//                   {"name": "_MainTex", "type": "texture", "default": "white", "dim": 2},
//                   {"name": "_Cutoff", "type": "range", "default": 0.5, "range": [0, 1]}],
//    "fallback": "", "customEditor": "", "dependencies": [{"from": "BaseShader", "to": "Unlit/Color"}],
//    "disableNoSubshadersMessage": false,
//    "subShaders": [{"tags": {"RenderType": "Opaque"}, "lod": 100, "passes": [pass]}]}
//
// A property: "name" (not empty, unique), "type" "color" | "vector" | "float" | "range" |
//   "texture", "description", "attributes" (strings), "flags" (the stored flag word; 0x10 without
//   0x20: a colour default is not gamma-encoded; 0x20: a vector or float default is), "default"
//   (four numbers for colours and vectors, a number for floats and ranges, a built-in texture
//   name for textures: "white", "black", "gray", "bump" ...; colours default to white, the others
//   to zeros and "gray"), "range" ([min, max] of a range, stored after the default), "dim" (the
//   texture dimension, 1 any to 6 cube array; 2).
// A pass: a normal pass {"name", "tags", "state", "variants", "glsl", "metal", "channels"}, a pass
//   borrowed from another shader {"usePass": "Other/Shader/PASSNAME"} or a grab pass {"grab":
//   "_TextureName" or ""}.
//   "state": "cull" (0 off, 1 front, 2 back; 2), "zTest" (0-8; 4 less or equal), "zWrite" (1),
//     "zClip" (1), "blend" ([src, dst] or [src, dst, srcAlpha, dstAlpha] factors 0-10; [1, 0]),
//     "blendOp" (op or [op, opAlpha], 0-35; 0), "colorMask" (0-15; 15), "offset" ([factor,
//     units]; [0, 0]), "alphaToMask" (0), "stencil" ({"ref", "readMask", "writeMask", "comp",
//     "pass", "fail", "zFail"}), "lighting" (false). A number, or the name of a float or range
//     property whose value the pass takes when it is applied ("zWrite": "_ZWrite").
//   "variants": keyword lists, one compiled variant each ([[]]: one variant without keywords). A
//     list holding "PROCEDURAL_INSTANCING_ON" marks the pass as having a procedurally instanced
//     variant.
//   "glsl": a GLSL ES text (file beside the description) with "#ifdef VERTEX" and
//     "#ifdef FRAGMENT" blocks each starting with "#version 300 es" (or "310 es" for a stage
//     that reads storage buffers); a variant's keywords
//     follow each version line as "#define KEYWORD 1" lines.
//   "metal": a Metal text with the same two blocks, split into one text per stage; the entry
//     functions are "xlatMtlMain".
//   "channels": which mesh channel ("position", "normal", "tangent", "color", "texcoord0" ...
//     "texcoord7") feeds which vertex input number (0 position, 1 normal, 2 tangent, 3 colour, 4
//     to 12 texture coordinates): {"position": 0, "color": 3, "texcoord0": 4}.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ShaderDescriptionProperty
{
    std::string name;
    std::string description;
    std::vector<std::string> attributes;
    int32_t type = 0; // SerializedPropertyType
    uint32_t flags = 0;
    float defaults[4] = {0, 0, 0, 0};
    std::string texture;
    int32_t dimension = 2;
};

// A state value: the number, or the property that gives it (not empty).
struct ShaderDescriptionValue
{
    float value = 0;
    std::string property;
};

struct ShaderDescriptionState
{
    ShaderDescriptionValue cull{2}, zTest{4}, zWrite{1}, zClip{1};
    ShaderDescriptionValue srcBlend{1}, destBlend{0}, srcBlendAlpha{1}, destBlendAlpha{0};
    ShaderDescriptionValue blendOp{0}, blendOpAlpha{0}, colorMask{15};
    ShaderDescriptionValue offsetFactor{0}, offsetUnits{0}, alphaToMask{0};
    bool hasStencil = false;
    ShaderDescriptionValue stencilRef{0}, stencilReadMask{255}, stencilWriteMask{255};
    ShaderDescriptionValue stencilComp{8}, stencilPass{0}, stencilFail{0}, stencilZFail{0};
    bool lighting = false;
};

typedef std::vector<std::pair<std::string, std::string>> ShaderDescriptionTags;

struct ShaderDescriptionPass
{
    int32_t type = 0; // SerializedPassType
    std::string name;
    // A borrowed pass's "Shader/PASS", a grab pass's texture property.
    std::string useName;
    std::string textureName;
    ShaderDescriptionTags tags;
    ShaderDescriptionState state;
    std::vector<std::vector<std::string>> variants;
    // The texts of the files named, and those files' paths.
    std::string glsl, glslPath;
    std::string metal, metalPath;
    // (mesh channel, vertex input).
    std::vector<std::pair<int32_t, int32_t>> channels;
};

struct ShaderDescriptionSubShader
{
    ShaderDescriptionTags tags;
    int32_t lod = 0;
    std::vector<ShaderDescriptionPass> passes;
};

struct ShaderDescription
{
    std::string name;
    std::string fallback;
    std::string customEditor;
    std::vector<ShaderDescriptionProperty> properties;
    std::vector<ShaderDescriptionSubShader> subShaders;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool disableNoSubshadersMessage = false;

    // The file name the shader is written under: the name with every '/' made '-'.
    std::string FileStem() const;
};

// Reads and checks a description; false with every problem ("<file>: <JSON path>: <problem>").
// Files the passes name are read from the description's folder.
bool ReadShaderDescriptionFile(const std::string& path, ShaderDescription& description, std::vector<std::string>& errors);
bool ReadShaderDescriptionText(const std::string& file, const std::string& folder, const std::string& text, ShaderDescription& description,
    std::vector<std::string>& errors);
