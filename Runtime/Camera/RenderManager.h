// The render manager: the camera registry and the frame's camera rendering. Registered cameras
// are kept in two lists by ascending depth, one for the cameras that draw to the screen and one
// for those that draw into render textures; cameras of equal depth keep the order in which they
// joined. Cameras that join or leave while a pass walks the lists are queued and applied when
// the pass ends. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"

class Behaviour;
class Camera;
struct CameraStackRenderingState;
struct ProjectorSettings;

class RenderManager
{
public:
    RenderManager();
    ~RenderManager();

    // Renders the cameras that draw into render textures, stack by stack: each enabled camera is
    // culled, its velocity updated and rendered; its per-frame renderers are cleared after.
    void RenderOffscreenCameras();
    // The same for the on-screen cameras of one display (only display 0 renders cameras); the
    // callback reaches each camera's halo step.
    void RenderCameras(int32_t displayIndex, Camera::CameraCallback callback = nullptr);
    // Every camera's per-frame renderers cleared, the end-of-frame graphics jobs waited for.
    void EndOfFrameCleanup();
    // "OnRenderObject" of the behaviours that asked for it (each may leave the list meanwhile).
    void InvokeOnRenderObject();
    // The behaviours whose scripts handle "OnRenderObject", and what calls it on one.
    typedef void (*OnRenderObjectInvoker)(Behaviour& behaviour);
    void AddOnRenderObject(Behaviour& behaviour);
    void RemoveOnRenderObject(Behaviour& behaviour);
    static void SetOnRenderObjectInvoker(OnRenderObjectInvoker invoker);

    // Into the list its target chooses, before the first camera of greater depth; queued while
    // a pass runs.
    void AddCamera(Camera* camera);
    // Out of the lists (queued while a pass runs); outside a pass a removed current camera
    // gives way to the first on-screen camera. Answers the current camera before the call.
    Camera* RemoveCamera(Camera* camera);
    // The queued removals, then the queued additions (a camera queued for both ends up added).
    void ApplyPendingCameraChanges();
    // Set by the passes for as long as they walk the lists.
    void SetInsideRenderOrCull(bool inside) { m_InsideRenderOrCull = inside; }
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }

    // The camera being culled or rendered; outside a pass the one rendered last (or the first
    // on-screen camera after a removal). Null when none or destroyed.
    Camera* GetCurrentCamera() const;
    void SetCurrentCameraAndStack(Camera* camera, CameraStackRenderingState* stack);
    CameraStackRenderingState* GetCurrentCameraStack() const { return m_CurrentCameraStack; }

    // On-screen and off-screen cameras together.
    int32_t GetCameraCount() const;
    // The on-screen cameras in list order, then the off-screen ones, at most capacity of them;
    // destroyed ones are written as null. Answers how many were written.
    int32_t CopyCameras(Camera** cameras, int32_t capacity) const;
    // Instance IDs in list order.
    const dynamic_array<int32_t>& GetOnscreenCameras() const { return m_Cameras; }
    const dynamic_array<int32_t>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    // The screen size changed: on-screen cameras that follow their pixel rectangle's aspect take
    // the new one.
    void ResetAspects();

    // Whether a registered, enabled camera asks for motion vectors (depth-texture mode bit 4).
    bool AnyCameraWantsMotionVectors() const;
    // Each registered camera's current view-projection matrix becomes its previous one.
    void UpdatePreviousWorldToClipMatrices();
    // When a camera asks for motion vectors: advances the renderers' update frame and keeps the
    // previous matrices. Answers whether any camera asked.
    bool PrepareMotionVectors();

    // After the graphics device's master context exists: every registered camera that uses the
    // automatic aspect takes its pixel rectangle's width over height (1 for a zero height) and
    // marks its projection dirty.
    void UpdateAllCameraAspects();

    uint32_t GetOffscreenRenderCount() const { return m_OffscreenRenderCount; }
    uint32_t GetOnscreenRenderCount(int32_t displayIndex) const;
    void ResetRenderCounts();

    // The default perform-render object unless a test hands in its own (null: the default).
    void SetPerformRenderFunction(Camera::PerformRenderFunction* perform) { m_PerformRender = perform; }

    // The registered projectors with their keys (the render queue their node runs at), by
    // ascending key; equal keys keep the order they joined in. A projector is listed once.
    struct ProjectorEntry
    {
        int32_t key;
        ProjectorSettings* projector;
    };
    void AddProjector(int32_t key, ProjectorSettings* projector);
    void RemoveProjector(ProjectorSettings* projector);
    const dynamic_array<ProjectorEntry>& GetProjectors() const { return m_Projectors; }
    int32_t GetProjectorCount() const { return int32_t(m_Projectors.size()); }

    static constexpr int32_t kMaxDisplays = 8;

private:
    void RemoveCameraID(int32_t instanceID);
    // Stack by stack over the list; the callback and the display filter for on-screen cameras.
    void RenderCameraList(const dynamic_array<int32_t>& list, bool onscreen, int32_t displayIndex, Camera::CameraCallback callback);
    template<class Function>
    void ForEachRegisteredCamera(Function function) const;

    PPtr<Camera> m_CurrentCamera;
    CameraStackRenderingState* m_CurrentCameraStack;
    dynamic_array<int32_t> m_Cameras;
    dynamic_array<int32_t> m_OffscreenCameras;
    dynamic_array<int32_t> m_CamerasToAdd;
    dynamic_array<int32_t> m_CamerasToRemove;
    bool m_InsideRenderOrCull;
    dynamic_array<int32_t> m_OnRenderObjectCallbacks;
    Camera::PerformRenderFunction* m_PerformRender = nullptr;
    uint32_t m_OffscreenRenderCount = 0;
    uint32_t m_OnscreenRenderCounts[kMaxDisplays] = {};
    dynamic_array<ProjectorEntry> m_Projectors;
};

// The process-wide render manager, made at engine start (or on first use) and freed at its end.
RenderManager& GetRenderManager();
// The graphics settings' class start and clean-up: an empty registry from the class registry's
// start, none after its shutdown (until the next use makes one).
void ResetRenderManager();
void DestroyRenderManager();
