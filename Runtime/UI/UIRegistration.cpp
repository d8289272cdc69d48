// Canvases: the canvas and canvas group classes with their component rules, the internal calls,
// the scripting-class table, the canvas steps of the player loop and the hooks of the player
// core's canvas step.
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/UI/UIScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(UIScriptingClasses, KESTU_UI_SCRIPTING_CLASSES, "KestuEngine.UIModule.dll")

const ModuleDeclaration kUIModule = {
    .name = "UI",
    .engineModule = "UI",
    .dependsOn = {"BaseClasses", "Transform", "Camera", "Shaders"},
    .classes = {
        DeclareClass<UI::Canvas>("Canvas"),
        DeclareClass<UI::CanvasGroup>("CanvasGroup"),
        DeclareClass<UI::CanvasRenderer>("CanvasRenderer"),
    },
    .requiredComponents = {{"Canvas", "RectTransform"}},
    .internalCalls = {&RegisterUIBindings},
    .scriptingClassTables = {&GetUIScriptingClassesDescription},
    .playerLoop = {
        {"EarlyUpdate/UpdateCanvasRectTransform", &UI::CanvasUpdateRectTransformsStep},
        {"PostLateUpdate/UpdateCanvasRectTransform", &UI::CanvasUpdateRectTransformsStep},
    },
    // "PostLateUpdate/PlayerUpdateCanvases" is the player core's: it runs the module's two hooks.
    .load = &UI::LoadCanvasModule,
    .unload = &UI::UnloadCanvasModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kUIModule);
