// Cameras, renderers and culling groups: the camera, mesh filter and mesh renderer classes, the
// GUI layer and GUI elements, and their internal calls. The sprite and trail renderers' rows
// belong to the 2D renderers.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Camera/GrabPassTextures.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUILayerBindings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include "Runtime/Camera/VariantWarmUpDrawing.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
// What pass application takes from the cameras: the warm-up's drawing and the grab passes; the
// pipeline asset's default materials.
void InstallCameraPassServices()
{
    InstallVariantWarmUpServices();
    InstallGrabPassApplication();
    InstallRenderPipelineDefaultMaterials();
}

void RemoveCameraPassServices()
{
    RemoveRenderPipelineDefaultMaterials();
    RemoveGrabPassApplication();
    RemoveVariantWarmUpServices();
}
} // namespace

const ModuleDeclaration kCameraModule = {
    .name = "Camera",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses", "Graphics", "Mesh"},
    .classes = {DeclareClass<Camera>("Camera"), DeclareClass<MeshFilter>("MeshFilter"), DeclareClass<MeshRenderer>("MeshRenderer"),
        DeclareClass<GUIElement>("GUIElement"), DeclareClass<GUILayer>("GUILayer"), DeclareClass<ReflectionProbe>("ReflectionProbe")},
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
    .internalCalls = {&RegisterCullingGroupBindings, &RegisterCameraBindings, &RegisterReflectionProbesBindings, &RegisterRuntimeReflectionSystemBindings, &RegisterGUILayerBindings,
        &RegisterScriptableRenderContextBindings},
    .load = &InstallCameraPassServices,
    .unload = &RemoveCameraPassServices,
};
KESTU_REGISTER_MODULE_DECLARATION(kCameraModule);
