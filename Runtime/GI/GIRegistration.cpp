// Graphics and quality settings.
#include "Runtime/GI/GraphicsSettings.h"
#include "Runtime/GI/QualitySettings.h"
#include "Runtime/GI/QualitySettingsBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kGIModule = {
    .name = "GI",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<QualitySettings>("QualitySettings"),
        DeclareClass<GraphicsSettings>("GraphicsSettings"),
    },
    .internalCalls = {&RegisterQualitySettingsBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kGIModule);
