// Writes the seed corpus of the shader asset fuzz target: shaders the content builder's shader
// writer makes from the builder's shader descriptions (with their compiled programs), in the
// current stored form and in the older one the engine upgrades, as their type tree and data,
// native and big-endian, with and without the layout read.
// Usage: kestu_fuzz_shader_asset_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ShaderWriter.h"

namespace
{
// Every kind of property, pass and state value, variants with keywords, tags at every level.
const char kRichDescription[] = R"({"name": "Seeds/Rich", "fallback": "Unlit/Color", "dependencies": [{"from": "Base", "to": "Unlit/Color"}],
    "properties": [{"name": "_Color", "type": "color", "flags": 16}, {"name": "_MainTex", "type": "texture", "default": "white", "dim": 2},
        {"name": "_Cutoff", "type": "range", "default": 0.5, "range": [0, 1]}, {"name": "_Offset", "type": "vector", "default": [1, 2, 3, 4]},
        {"name": "_ZWriteOn", "type": "float", "default": 1, "attributes": ["Toggle"]}],
    "subShaders": [{"tags": {"Queue": "Transparent", "RenderType": "Transparent"}, "lod": 200, "passes": [
        {"name": "MAIN", "tags": {"LightMode": "ForwardBase"}, "state": {"cull": 0, "zWrite": "_ZWriteOn", "blend": [5, 10, 1, 10], "blendOp": [0, 4],
            "colorMask": 14, "offset": [-1, -1], "stencil": {"ref": 2, "comp": 3, "pass": 2}, "lighting": true},
         "variants": [[], ["ETC1_EXTERNAL_ALPHA"], ["FOG_EXP", "_EMISSION"]], "glsl": "Unlit-Color.glsl", "metal": "Unlit-Color.metal",
         "channels": {"position": 0, "color": 3, "texcoord0": 4}},
        {"grab": "_GrabTexture", "name": "GRAB"}, {"usePass": "Unlit/Color/MAIN"}]}]})";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    bool ok = true;
    for (const char* name : {"Unlit-Color", "Rich"})
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ShaderWriteOutput output;
        if (std::string(name) == "Rich")
        {
            ShaderDescription description;
            ok = ok && ReadShaderDescriptionText("rich.json", KESTU_SHADER_SOURCES_DIR, kRichDescription, description, output.errors) &&
                 BuildShaderFromDescription("rich.json", description, *shader, output);
        }
        else
            ok = ok && BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR "/") + name + ".json", *shader, output);
        for (const std::string& error : output.errors)
            fprintf(stderr, "%s\n", error.c_str());
        for (int version = 1; version <= 2 && ok; ++version)
        {
            TypeTree tree(MemLabelIdentifier::TypeTree);
            dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
            std::string problem;
            if (version == 1)
                ok = DescribeShaderVersion1(*shader, tree, data, problem);
            else
            {
                GenerateTypeTree(*shader, tree, kNoTransferFlags);
                WriteObjectLayout(*shader, data);
            }
            for (uint8_t options = 0; options < 4 && ok; ++options)
                ok = WriteTreeAndDataSeed(folder + "/" + name + ".v" + std::to_string(version) + "." + std::to_string(options), tree, data, options);
        }
        DestroySingleObject(shader);
    }
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
