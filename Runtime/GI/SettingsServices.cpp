#include "Runtime/GI/SettingsServices.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GI/GraphicsSettings.h"
#include "Runtime/GI/QualitySettings.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const QualitySettings::TextureStreamingHooks kTextureStreamingHooks = {
    [](bool active) { GetTextureStreamingManager().SetActive(active); },
    [](float megabytes) { GetTextureStreamingManager().SetMemoryBudget(megabytes); },
    []() { return GetTextureStreamingManager().GetRenderersPerFrame(); },
    [](int32_t count) { GetTextureStreamingManager().SetRenderersPerFrame(count); },
};
} // namespace

void RefreshAllLightColors(bool linear)
{
    // Loading happens between frames on the main thread: no render job reads a light's data
    // while it is replaced.
    Assert(Thread::CurrentThreadIsMainThread());
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    for (Light* light : manager->GetLights())
        light->UpdateColor(linear ? 1u : 0u);
}

void InstallSettingsServices()
{
    GraphicsSettings::SetRefreshAllLightColorsFunction(&RefreshAllLightColors);
    GraphicsSettings::SetRenderManagerLifetimeFunctions(&ResetRenderManager, &DestroyRenderManager);
    QualitySettings::SetTextureStreamingHooks(&kTextureStreamingHooks);
}

void RemoveSettingsServices()
{
    GraphicsSettings::SetRefreshAllLightColorsFunction(nullptr);
    GraphicsSettings::SetRenderManagerLifetimeFunctions(nullptr, nullptr);
    QualitySettings::SetTextureStreamingHooks(nullptr);
}
