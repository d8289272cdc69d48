#include "Runtime/Camera/Lighting/SettingsServices.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
const QualitySettings::TextureStreamingHooks kTextureStreamingHooks = {
    [](bool active) { GetTextureStreamingManager().SetActive(active); },
    [](float megabytes) { GetTextureStreamingManager().SetMemoryBudget(megabytes); },
    []() { return GetTextureStreamingManager().GetRenderersPerFrame(); },
    [](int32_t count) { GetTextureStreamingManager().SetRenderersPerFrame(count); },
};

// The lightmaps and cameras texture streaming reads.
class SettingsTextureStreamingScene : public TextureStreamingSceneAccess
{
public:
    void GetLightmapTextures(int32_t lightmapIndex, int32_t textures[3]) const override
    {
        const LightmapSettings* settings = GetLightmapSettingsOrNull();
        if (settings == nullptr || lightmapIndex < 0 || size_t(lightmapIndex) >= settings->GetLightmaps().size())
            return;
        const LightmapData& lightmap = settings->GetLightmaps()[lightmapIndex];
        textures[0] = lightmap.m_Lightmap.GetInstanceID();
        textures[1] = lightmap.m_DirLightmap.GetInstanceID();
        textures[2] = lightmap.m_ShadowMask.GetInstanceID();
    }

    void AppendAllCameras(dynamic_array<TextureStreamingCamera>& cameras) const override
    {
        const RenderManager& manager = GetRenderManager();
        for (const dynamic_array<int32_t>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
            for (int32_t id : *list)
            {
                Object* object = InstanceIDMapFind(id);
                if (object == nullptr || !object->Is<Camera>())
                    continue;
                const Camera& camera = *static_cast<Camera*>(object);
                const GameObject* gameObject = camera.GetGameObjectPtr();
                const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
                const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
                cameras.push_back(TextureStreamingCamera{position, camera.GetFieldOfView(), float(camera.GetPixelHeight()), 0.0f});
            }
    }
};
const SettingsTextureStreamingScene kSettingsTextureStreamingScene;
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
    SetTextureStreamingSceneAccess(&kSettingsTextureStreamingScene);
}

void RemoveSettingsServices()
{
    GraphicsSettings::SetRefreshAllLightColorsFunction(nullptr);
    GraphicsSettings::SetRenderManagerLifetimeFunctions(nullptr, nullptr);
    QualitySettings::SetTextureStreamingHooks(nullptr);
    SetTextureStreamingSceneAccess(nullptr);
}
