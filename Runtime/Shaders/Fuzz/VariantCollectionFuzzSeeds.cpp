// Writes the seed corpus of the shader variant collection fuzz target: collections the content
// builder's collection writer makes from a description (variants of the builder's "Unlit/Color"
// and "Sprites/Default" shaders, with and without keywords, of two light modes, and an empty
// collection), as their type tree and data, native and big-endian, with and without the layout
// read.
// Usage: kestu_fuzz_variant_collection_seeds <corpus folder>
#include <cstdio>
#include <map>
#include <string>
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/ContentBuild/VariantCollectionWriter.h"

namespace
{
const char kDescription[] = R"({"assets": [
    {"name": "Listed", "class": "ShaderVariantCollection", "variants": [
        {"shader": "Unlit/Color", "keywords": ["FOG_EXP", "_EMISSION"]},
        {"shader": "Unlit/Color"},
        {"shader": "Sprites/Default", "keywords": ["ETC1_EXTERNAL_ALPHA"], "passType": 4}]},
    {"name": "Empty", "class": "ShaderVariantCollection", "variants": []}
]})";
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
    ok = ok && description.ReadText("collections.json", ".", kDescription);
    for (const DescribedAsset& asset : description.assets)
    {
        if (!ok)
            break;
        ShaderVariantCollection* collection = ProduceObject<ShaderVariantCollection>(MemLabelIdentifier::Shader);
        collection->SetName(asset.name.c_str());
        ok = WriteVariantCollectionAsset(asset, *collection, [&shaders](const std::string& name) { return shaders.count(name) != 0 ? shaders[name] : nullptr; },
            description);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
        GenerateTypeTree(*collection, tree, kNoTransferFlags);
        WriteObjectLayout(*collection, data);
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(folder + "/" + asset.name + "." + std::to_string(options), tree, data, options);
        DestroySingleObject(collection);
    }
    for (const std::string& error : description.Errors())
        fprintf(stderr, "%s\n", error.c_str());
    for (auto& entry : shaders)
        DestroySingleObject(entry.second);
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
