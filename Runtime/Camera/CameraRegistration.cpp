// Cameras, renderers and culling groups: the camera class and its internal calls. The renderer
// classes are not built yet; their component rules already hold for what stored scenes contain.
// The sprite and trail renderers' rows belong to the 2D renderers once those exist.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUILayerBindings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kCameraModule = {
    .name = "Camera",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses", "Graphics"},
    .classes = {DeclareClass<Camera>("Camera"), DeclareClass<GUIElement>("GUIElement"), DeclareClass<GUILayer>("GUILayer")},
    .requiredComponents = {
        {"Camera", "Transform"}, {"GUIElement", "Transform"}, {"GUILayer", "Camera"}, {"TrailRenderer", "Transform"},
        {"Renderer", "Transform"}, {"MeshFilter", "Transform"}, {"MeshRenderer", "Transform"},
        {"SpriteRenderer", "Transform"}, {"SpriteRenderer", "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Camera"},
    },
    .conflictingComponents = {
        {"MeshFilter", "TextMesh"},
        {"MeshFilter", "SpriteRenderer"},
        {"MeshRenderer", "SpriteRenderer"},
    },
    .internalCalls = {&RegisterCullingGroupBindings, &RegisterCameraBindings, &RegisterReflectionProbesBindings, &RegisterRuntimeReflectionSystemBindings, &RegisterGUILayerBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kCameraModule);
