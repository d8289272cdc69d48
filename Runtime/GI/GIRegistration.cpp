// Graphics and quality settings, and the wind that the wind manager publishes from the engine's
// initialisation on.
#include "Runtime/GI/GraphicsSettings.h"
#include "Runtime/GI/QualitySettings.h"
#include "Runtime/GI/QualitySettingsBindings.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Utilities/ModuleInterface.h"

const ModuleDeclaration kGIModule = {
    .name = "GI",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<QualitySettings>("QualitySettings"),
        DeclareClass<GraphicsSettings>("GraphicsSettings"),
    },
    .internalCalls = {&RegisterQualitySettingsBindings},
    .interfaces = {DeclareInterface<IWind>("IWind")},
};
KESTU_REGISTER_MODULE_DECLARATION(kGIModule);
