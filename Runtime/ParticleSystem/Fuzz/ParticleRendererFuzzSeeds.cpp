// Writes the seed corpus of the particle renderer fuzz target: the renderer stored at versions 1
// to 6 (versions 1 and 2 with stream masks, and one without), a mesh-mode renderer with a custom
// stream list, and a stream list longer than a renderer holds, in every input option.
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/ContentBuild/ParticleRendererStoredForms.h"

namespace
{
bool WriteSeeds(const std::string& path, ParticleSystemRenderer& renderer, const particleforms::StoredRendererForm& form)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
    std::string problem;
    if (!particleforms::CheckStoredRendererForm(form, problem))
    {
        fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    particleforms::BuildStoredParticleSystemRendererTree(renderer, form, tree, kNoTransferFlags);
    particleforms::WriteStoredParticleSystemRenderer(renderer, form, data, kNoTransferFlags);
    for (uint8_t options = 0; options < 4; ++options)
        if (!WriteTreeAndDataSeed(path + "_" + std::to_string(options), tree, data, options))
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <particle renderer corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    SetUpTestGameObjects();
    ParticleSystem::InitializeClass();
    ParticleSystemRenderer::InitializeClass();
    const std::string folder = argv[1];
    const char* const components[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("Seed", components);
    if (holder->QueryComponent<ParticleSystemRenderer>() == nullptr)
        AddComponent(*holder, TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
    ParticleSystemRenderer& renderer = *holder->QueryComponent<ParticleSystemRenderer>();
    bool ok = true;
    for (int32_t version = 1; version <= 6; ++version)
    {
        particleforms::StoredRendererForm form;
        form.version = version;
        form.vertexStreamMask = version == 1 ? 0x3FFF : 48;
        ok = ok && WriteSeeds(folder + "/version" + std::to_string(version), renderer, form);
    }
    particleforms::StoredRendererForm noMask;
    noMask.version = 2;
    noMask.omitMask = true;
    ok = ok && WriteSeeds(folder + "/no_mask", renderer, noMask);

    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetUseCustomVertexStreams(true);
    const uint8_t streams[] = {0, 3, 9, 23, 26, 39, 44};
    renderer.SetVertexStreams(streams, sizeof(streams));
    ok = ok && WriteSeeds(folder + "/mesh_custom", renderer, particleforms::StoredRendererForm());
    particleforms::StoredRendererForm oversized;
    for (int i = 0; i < 60; ++i)
        oversized.streams.push_back(uint8_t(i % 47));
    ok = ok && WriteSeeds(folder + "/oversized_list", renderer, oversized);
    DestroyObjectHighLevel(holder);
    return ok ? 0 : 1;
}
