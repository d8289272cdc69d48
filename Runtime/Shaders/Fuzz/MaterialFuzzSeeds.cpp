// Writes the seed corpus of the material fuzz target: materials the content builder's material
// writer makes from descriptions (on the builder's "Unlit/Color" and "Sprites/Default" shaders,
// with colours, a texture entry, keywords, a queue and tags, and one without a shader), as their
// type tree and data, native and big-endian, with and without the layout read.
// Usage: kestu_fuzz_material_seeds <corpus folder>
#include <cstdio>
#include <map>
#include <string>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/ContentFieldValues.h"
#include "Tools/ContentBuild/MaterialWriter.h"
#include "Tools/ContentBuild/ShaderWriter.h"

namespace
{
const char kDescription[] = R"({"assets": [
    {"name": "Tinted", "class": "Material", "shader": "Unlit/Color", "colors": {"_Color": [0.25, 0.6, 0.75, 1]}, "keywords": ["FOG_EXP", "_EMISSION"],
     "renderQueue": 2450, "tags": {"RenderType": "Opaque", "IgnoreProjector": "True"}},
    {"name": "Sprite", "class": "Material", "shader": "Sprites/Default", "colors": {"_Color": [1, 0.5, 0.25, 1], "_Flip": [1, -1, 1, 1]},
     "textures": {"_MainTex": {"asset": "Texture", "scale": [2, 3], "offset": [0.5, 0.25]}}, "keywords": ["ETC1_EXTERNAL_ALPHA"]},
    {"name": "Bare", "class": "Material"}
]})";

// Every texture named resolves to one made-up instance ID.
class FixedReferences : public ContentReferenceResolver
{
public:
    int32_t Resolve(const JsonValue&, const char*, std::string&) override { return 4242; }
};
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
    std::map<std::string, Shader*> shaders;
    bool ok = true;
    for (const char* file : {"Unlit-Color", "Sprites-Default"})
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ShaderWriteOutput output;
        ok = ok && BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR "/") + file + ".json", *shader, output);
        for (const std::string& error : output.errors)
            fprintf(stderr, "%s\n", error.c_str());
        shaders[shader->GetShaderName()] = shader;
    }
    ContentDescription description;
    ok = ok && description.ReadText("materials.json", ".", kDescription);
    FixedReferences references;
    for (const DescribedAsset& asset : description.assets)
    {
        if (!ok)
            break;
        Material* material = ProduceObject<Material>(MemLabelIdentifier::BaseObject);
        material->SetName(asset.name.c_str());
        ok = WriteMaterialAsset(asset, *material, [&shaders](const std::string& name) { return shaders.count(name) != 0 ? shaders[name] : nullptr; },
            references, description);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
        GenerateTypeTree(*material, tree, kNoTransferFlags);
        WriteObjectLayout(*material, data);
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(folder + "/" + asset.name + "." + std::to_string(options), tree, data, options);
        DestroySingleObject(material);
    }
    for (const std::string& error : description.Errors())
        fprintf(stderr, "%s\n", error.c_str());
    for (auto& entry : shaders)
        DestroySingleObject(entry.second);
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
