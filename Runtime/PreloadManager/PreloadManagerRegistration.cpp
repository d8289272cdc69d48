// Preload data, the assets a scene or bundle loads ahead of its objects, and the scene-loading
// internal calls.
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/SceneLoadingBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kPreloadManagerModule = {
    .name = "PreloadManager",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {DeclareClass<PreloadData>("PreloadData")},
    .internalCalls = {&RegisterSceneLoadingBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kPreloadManagerModule);
