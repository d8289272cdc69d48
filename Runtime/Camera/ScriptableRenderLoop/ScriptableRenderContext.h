// The native side of a scriptable render pipeline: whether the graphics settings' pipeline asset
// takes over camera rendering, the context a hand-over gives the managed render loop with the
// cameras it may ask for, and the asset's replacements of the engine's default materials.
//
// Main thread. A context lives on the stack of the camera pass that hands cameras over; its
// camera list is readable only while the managed render loop runs.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class CullResults;
class Material;
class RenderingCommandBuffer;

// A pipeline asset is set, loaded and has a managed object while scripting runs.
bool IsScriptableRenderPipelineActive();
// The managed object of the graphics settings' pipeline asset; null without one (or when the
// object is no render pipeline asset).
ScriptingObjectPtr GetRenderPipelineScriptingObject();
// Kinds 0 to 7 ask the asset's matching "GetDefault...Material" method; null (use the built-in
// default) for other kinds, without an asset or method, or when the method answers no material.
Material* GetRenderPipelineDefaultMaterial(uint32_t kind);
// Every camera's per-frame renderers dropped; once a frame after all displays.
void ClearScriptablePipelineIntermediateRenderers();

class ScriptableRenderContext
{
public:
    ScriptableRenderContext();
    // Culling results, then command-buffer references, then the temporary render textures back
    // to the pool, then the lists and pages.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The managed render loop over the cameras, then the cameras' own per-frame renderers dropped.
    void Render(const dynamic_array<Camera*>& cameras, Camera::CameraCallback callback, void* userData);
    void InvokeRenderPipeline(const dynamic_array<Camera*>& cameras, Camera::CameraCallback callback, void* userData);
    static void ClearIntermediateRenderers(const dynamic_array<Camera*>& cameras);

    // Outside the managed render loop both log "Trying to access invalid active cameras pointer"
    // once and answer 0 or null; a bad index logs "Index %d is out of bounds" once.
    int32_t GetNumberOfCameras() const;
    Camera* GetCamera(int32_t index) const;

    Camera::CameraCallback GetRenderCallback() const { return m_RenderCallback; }
    void* GetRenderUserData() const { return m_RenderUserData; }
    // The temporaries the command buffers the context runs take (their outside list).
    dynamic_array<TempRTPair>& GetTempRTs() { return m_TempRTs; }
    // Made from "Hidden/BlitCopyWithDepth" by the first context built once the shader exists.
    static Material* GetBlitMaterial();
    // Whether the address is a context that still exists (the managed side may keep one).
    static bool IsLive(const void* context);

private:
    PageAllocator m_PageAllocator;
    LinearPageBuffer m_PageBuffer;
    dynamic_array<uint64_t> m_Commands;
    dynamic_array<TempRTPair> m_TempRTs;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<CullResults*> m_CullResults;
    Camera::CameraCallback m_RenderCallback = nullptr;
    void* m_RenderUserData = nullptr;
    const dynamic_array<Camera*>* m_ActiveCameras = nullptr;
    ScriptableRenderContext* m_NextLive = nullptr;
};

// "KestuEngine.Experimental.Rendering.ScriptableRenderContext::GetNumberOfCameras_Internal_Injected"
// and "...::GetCamera_Internal_Injected".
void RegisterScriptableRenderContextBindings();
// The graphics settings' default-material bridge answered by the pipeline asset.
void InstallRenderPipelineDefaultMaterials();
void RemoveRenderPipelineDefaultMaterials();
