// Graphics and quality settings with the services above them they call, the lighting helpers,
// the wind that the wind manager publishes from the engine's initialisation on, and the trees'
// wind it drives once per frame.
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/QualitySettingsBindings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SettingsServices.h"
#include "Runtime/GI/TreeWind.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
// The device's dynamic-resolution records carry the current quality level's vSync count.
int32_t GetCurrentQualityVSyncCount()
{
    return GetQualitySettings().GetCurrent().vSyncCount;
}

void LoadGIModule()
{
    SetScalableBufferVSyncCountFunction(&GetCurrentQualityVSyncCount);
    InstallSettingsServices();
    SetMaterialRenderPipelineDefaultFunction(&GraphicsSettings::GetRenderPipelineDefaultMaterial);
}

void UnloadGIModule()
{
    RemoveSettingsServices();
    SetMaterialRenderPipelineDefaultFunction(nullptr);
    SetScalableBufferVSyncCountFunction(nullptr);
}
} // namespace

const ModuleDeclaration kGIModule = {
    .name = "GI",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses", "Graphics", "Camera"},
    .classes = {
        DeclareClass<QualitySettings>("QualitySettings"),
        DeclareClass<GraphicsSettings>("GraphicsSettings"),
        DeclareClass<RenderSettings>("RenderSettings"),
        DeclareClass<LightmapSettings>("LightmapSettings"),
    },
    .internalCalls = {&RegisterQualitySettingsBindings},
    .playerLoop = {{"PreUpdate/WindUpdate", &UpdateTreeWind}},
    .interfaces = {DeclareInterface<IWind>("IWind")},
    .load = &LoadGIModule,
    .unload = &UnloadGIModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kGIModule);
