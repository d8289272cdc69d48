// The canvas manager: the one object that knows every enabled top-level canvas (roots, and nested
// canvases that override sorting) in drawing order, keeps per canvas the canvas renderers with
// pending changes, and runs the canvas steps of the player loop. Made when the canvas class
// starts, destroyed when it shuts down. Main thread only.
//
// The steps walk a copy of the list and skip canvases that left it meanwhile: the messages and
// script calls they make may enable, disable or re-file canvases.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    CanvasManager();
    virtual ~CanvasManager();
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;

    // Nothing for a listed canvas. A canvas that is not an overlay is appended; an overlay goes
    // before the first listed canvas whose sorting owner orders after its own, else last.
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    bool Contains(const Canvas& canvas) const;
    // The canvas's position; the list's length when it is not listed.
    size_t GetCanvasPosition(const Canvas& canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }
    // By effective render mode (overlay, camera plane, world), then plane distance descending
    // for camera planes, sorting order ascending for overlays, then instance ID.
    void SortCanvases();

    // Only for a canvas whose game object is active in the hierarchy.
    void MarkRendererDirty(Canvas* canvas, CanvasRenderer& renderer);
    void ForgetRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void ForgetCanvas(Canvas& canvas);
    // The canvas's pending renderers in set order (by address), the set emptied.
    void TakeDirtyRenderers(Canvas& canvas, dynamic_array<CanvasRenderer*>& out);
    size_t GetDirtyRendererCount(const Canvas& canvas) const;

    // Player-loop steps.
    // Every listed canvas drives its rect transforms, without camera follow.
    void UpdateRectTransforms();
    // Every listed root camera-plane canvas follows its camera.
    void UpdateCameraCanvases();
    // The managed "SendWillRenderCanvases" (an escaping exception is logged), then the canvas
    // update of every listed canvas.
    void SendWillRenderCanvases();
    // The overlay canvases of the display in list order, after its cameras: the stencil cleared,
    // the viewport and screen parameters set to the display and "kestu_GUIZTestMode" 8 before the
    // first; "kestu_GUIZTestMode" 4 afterwards in every case.
    void RenderOverlays(int32_t display);
    // Camera-plane and world canvases become per-frame batch renderers of the listed cameras
    // (instance IDs) whose target display matches (-1: every display): world canvases for every
    // active camera, camera-plane canvases for their own camera. One sequence counter per call.
    void EmitGeometry(const dynamic_array<int32_t>& cameras, int32_t display);
    // A stand-alone render of the camera: its canvases' batches, whether or not it is active.
    void AddCameraCanvasBatches(Camera& camera);

private:
    struct DirtySet
    {
        Canvas* canvas;
        dynamic_array<CanvasRenderer*> renderers; // ascending
    };
    DirtySet* FindDirtySet(const Canvas& canvas);
    const DirtySet* FindDirtySet(const Canvas& canvas) const;
    // A copy of the list, for the steps.
    void CopyCanvases(dynamic_array<Canvas*>& out) const;

    dynamic_array<Canvas*> m_Canvases;
    dynamic_array<DirtySet> m_DirtySets; // ascending canvas address
};

// The manager while the canvas class is started; null before and after. Its creation publishes
// it (SetCanvasManager), its destruction withdraws it.
void SetCanvasManager(CanvasManager* manager);
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();
// The canvas class's start-up and shutdown.
void CreateCanvasManager();
void DestroyCanvasManager();

// The canvas module's player-loop systems: the two rect-transform steps, and the two hooks the
// player core's "PostLateUpdate/PlayerUpdateCanvases" runs in order (the camera canvases, then
// the will-render call and the canvas updates).
void CanvasUpdateRectTransformsStep();
void CanvasUpdateCameraCanvasesStep();
void CanvasSendWillRenderCanvasesStep();
// "PostLateUpdate/PlayerEmitCanvasGeometry": the cameras with a target texture, then the on-screen
// cameras.
void CanvasEmitOffscreenGeometryStep();
void CanvasEmitOnscreenGeometryStep();
// The module's load installs the hooks and sets its loaded flag; the unload undoes both.
void LoadCanvasModule();
void UnloadCanvasModule();
bool IsCanvasModuleLoaded();
} // namespace UI
