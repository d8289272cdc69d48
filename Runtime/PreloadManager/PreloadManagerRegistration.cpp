// Preload data, the assets a scene or bundle loads ahead of its objects.
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kPreloadManagerModule = {
    .name = "PreloadManager",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<PreloadData>("PreloadData")},
};
KESTU_REGISTER_MODULE_DECLARATION(kPreloadManagerModule);
