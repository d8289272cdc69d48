// Fuzz target of the scenes' lighting managers: a random stored type tree and random data (the
// input form of Runtime/Testing/FuzzTarget.h) read as a "LightmapSettings" when the stored root
// names that type, else as a "RenderSettings", the way loading reads them (twice through the
// tree, option bit 1 also with the layout reader). What was read is then used as a scene uses
// it: the render settings made consistent, their ambient probe, fog and indirect specular
// computed; the lightmap settings' textures rebuilt, decode values read, a snapshot taken and a
// write made through copy-on-write. Damaged counts, indices and values must be refused or
// clamped with a report, never read or written outside what was stored.
#include <cstdint>
#include <cstring>
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

void Use(RenderSettings& settings)
{
    settings.CheckConsistency();
    settings.UpdateAmbientProbe();
    settings.UpdateFog();
    settings.UpdateIndirectSpecularColor();
    for (float coefficient : settings.GetAmbientProbeInUse().sh)
        s_Sink = coefficient;
}

void Use(LightmapSettings& settings)
{
    settings.RebuildLightmapTextures();
    s_Sink = settings.GetLightmapDecodeValues().x;
    const LightmapSettingsSharedData* snapshot = settings.AcquireGISettings();
    settings.GetWritableGISettings().m_BounceScale += 1.0f;
    for (int32_t i = 0; i < snapshot->lightmapTextureCount; ++i)
        s_Sink = float(snapshot->lightmapTextures[i].shadowMask);
    snapshot->Release();
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
        for (uint32_t r = system.rendererIndex; r < system.rendererIndex + system.rendererSize; ++r)
            s_Sink = mapping.m_Renderers[r].dynamicLightmapSTInSystem.x;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    InitBuiltinTextures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    if (std::strcmp(tree.Root().Type(), "LightmapSettings") == 0)
        ReadObjectAsLoading<LightmapSettings>(tree, input, MemLabelIdentifier::BaseObject, [](LightmapSettings& settings, size_t) { Use(settings); });
    else
        ReadObjectAsLoading<RenderSettings>(tree, input, MemLabelIdentifier::BaseObject, [](RenderSettings& settings, size_t) { Use(settings); });
    ClearLogMessageOnceSet();
    return 0;
}
