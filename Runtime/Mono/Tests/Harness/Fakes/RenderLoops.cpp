// Test hooks of the frame's camera passes: the graphics settings' render pipeline asset (the host
// has no graphics settings until a test names one), the camera passes of a frame as the player's
// rendering step runs them (the host has no device, so only a scriptable pipeline draws), and the
// pipeline's default-material answer as the engine asks it. And a hook for the native block of a
// culling group, which scripts cannot make yet.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Null removes the settings again, so that other tests keep a host without them.
void Graphics_SetRenderPipelineAsset(ScriptingObjectPtr asset)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t instanceID = ScriptingObjectGetInstanceID(asset);
    if (instanceID == 0)
    {
        if (settings != nullptr)
        {
            SetManagerPtrInContext(kGraphicsSettings, nullptr);
            DestroySingleObject(settings);
        }
        return;
    }
    if (settings == nullptr)
    {
        settings = ProduceObject<GraphicsSettings>();
        SetManagerPtrInContext(kGraphicsSettings, settings);
    }
    settings->m_CustomRenderPipeline.SetInstanceID(instanceID);
}

void Graphics_RenderFrameCameras()
{
    RenderManager& manager = GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    if (IsScriptableRenderPipelineActive())
        ClearScriptablePipelineIntermediateRenderers();
    manager.EndOfFrameCleanup();
}

ScriptingObjectPtr Graphics_PipelineDefaultMaterial(int32_t kind)
{
    return GetOrCreateScriptingWrapper(GraphicsSettings::GetRenderPipelineDefaultMaterial(kind));
}

bool Graphics_IsScriptableRenderPipelineActive()
{
    return IsScriptableRenderPipelineActive();
}

void* Graphics_NewCullingGroupBlock()
{
    return CreateCullingGroup();
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kRenderLoopFakes[] = {
    FAKE("KestuTest.Graphics::SetRenderPipelineAsset", Graphics_SetRenderPipelineAsset),
    FAKE("KestuTest.Graphics::RenderFrameCameras", Graphics_RenderFrameCameras),
    FAKE("KestuTest.Graphics::PipelineDefaultMaterial", Graphics_PipelineDefaultMaterial),
    FAKE("KestuTest.Graphics::IsScriptableRenderPipelineActive", Graphics_IsScriptableRenderPipelineActive),
    FAKE("KestuTest.Graphics::NewCullingGroupBlock", Graphics_NewCullingGroupBlock),
};
ManagedFakeFamily s_RenderLoopFakes("render loops", kRenderLoopFakes);
} // namespace
