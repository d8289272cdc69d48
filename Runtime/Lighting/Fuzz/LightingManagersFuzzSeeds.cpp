// Writes the seed corpus of the lighting managers fuzz target: render settings with their
// defaults and with fog, a gradient and a custom probe; lightmap settings with two lightmaps and
// a scene mapping of two renderers in one system of one atlas, in every input option.
#include <cstdio>
#include <string>
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <lighting managers corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    bool ok = true;

    RenderSettings* render = ProduceObject<RenderSettings>();
    render->Reset();
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/render_default", *render);
    render->m_Fog = true;
    render->m_FogMode = kFogLinear;
    render->m_LinearFogEnd = 50.0f;
    render->m_AmbientMode = kAmbientTrilight;
    render->m_DefaultReflectionResolution = 100;
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/render_gradient", *render);
    render->m_AmbientMode = kAmbientCustom;
    for (int i = 0; i < 27; ++i)
        render->m_AmbientProbe.sh[i] = float(i) * 0.125f;
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/render_custom", *render);
    DestroySingleObject(render);

    LightmapSettings* lightmaps = ProduceObject<LightmapSettings>();
    dynamic_array<LightmapData> entries(MemLabelIdentifier::DynamicArray);
    entries.resize_initialized(2);
    lightmaps->SetLightmaps(entries);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    mapping.m_Renderers.resize_initialized(2);
    mapping.m_Systems.resize_initialized(1);
    mapping.m_Systems[0].rendererSize = 2;
    mapping.m_SystemAtlases.resize_initialized(1);
    mapping.m_Probesets.resize_initialized(1);
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/lightmaps_mapping", *lightmaps);
    DestroySingleObject(lightmaps);

    if (!ok)
        fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
