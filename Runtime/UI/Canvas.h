// The canvas: the component that turns a subtree of the scene into one user-interface surface.
// A canvas is a root canvas or a nested one (a canvas on an ancestor takes it as a child). The
// render mode, camera, scale factor, reference pixels per unit and target display are always
// the root's; pixel perfect, sorting layer and sorting order come from the nearest canvas that
// overrides them. Screen-space root canvases drive their own RectTransform to cover their
// display or their camera's view.
//
// Top-level canvases (roots, and nested canvases that override sorting) are listed by the canvas
// manager (CanvasManager.h); the others sit in their parent's child list. A canvas is filed while
// it is enabled on an active game object, and re-files itself whenever its place in the hierarchy
// changes ("OnCanvasHierarchyChanged", a new transform parent, its override flag).
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/UI/UIStructs.h"

class Camera;
class Material;
class MessageIdentifier;
class Transform;

namespace UI
{
class CanvasBatchIntermediateRenderer;
class RectTransform;

enum RenderMode : int32_t
{
    kRenderModeScreenSpaceOverlay = 0, // in screen pixels over everything, per display
    kRenderModeCameraPlane = 1,        // on a plane at a distance in front of one camera
    kRenderModeInWorld = 2,            // a surface in the scene, seen by every camera
};

class Canvas : public Behaviour
{
    REGISTER_CLASS(Canvas, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinScaleFactor = 1e-4f;
    static constexpr float kMinConsistentScaleFactor = 0.001f;
    // The extra vertex channels data of version 2 and below had: texture coordinates 1, normal
    // and tangent.
    static constexpr int32_t kLegacyShaderChannels = 1 | 8 | 16;

    Canvas(MemLabelId label, ObjectCreationMode mode);
    ~Canvas() override;

    // The message handler, the canvas manager and the change systems; the clean-up undoes them.
    static void InitializeClass();
    static void CleanupClass();

    // The render pipeline's default UI material (kind 4) when it gives one; else "Default UI
    // Material", made for the shader "UI/Default" (the error shader when that is missing) on the
    // first request and kept (hide flags 61; made again only when it was destroyed).
    static Material* GetDefaultCanvasMaterial();
    // The same for textures with a separate alpha texture: kind 6, "ETC1 Supported UI Material",
    // shader "UI/DefaultETC1".
    static Material* GetETC1SupportedCanvasMaterial();

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Frees what the canvas drew last and has it built again.
    virtual void DiscardBatches();

    // Version 3: the behaviour's fields, then the 12 fields of the canvas.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Hierarchy.
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }
    // The canvas sorting layer and order are read from: the first canvas up from this one that
    // overrides sorting or has no parent.
    Canvas& GetSortingOwner();
    const Canvas& GetSortingOwner() const;
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    // The canvas's transform, null while it is on no game object.
    Transform* GetCanvasTransform() const;
    // The transform as a RectTransform, null when it is a plain Transform.
    RectTransform* GetCanvasRectTransform() const;
    // Parent resolution (the message "OnCanvasHierarchyChanged" and new transform parents):
    // finds the new parent canvas and files the canvas in the manager or under it.
    void OnCanvasHierarchyChanged();

    // The root's mode, except that a camera-plane root without a camera counts as an overlay.
    RenderMode GetRenderMode() const;
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    // On the root: stored when it differs; the root's subtree then follows with its rect
    // transforms and the manager re-sorts. Modes other than 0, 1 and 2 are refused.
    void SetRenderMode(int32_t mode);
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    // On the root, at least 1e-4; NaN and unchanged values are ignored.
    void SetScaleFactor(float scale);
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float value);
    // The flag of the first canvas up from this one that has no parent or overrides pixel
    // perfect.
    bool GetPixelPerfect() const;
    void SetPixelPerfect(bool pixelPerfect);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool overrideSorting);
    int32_t GetSortingOrder() const { return GetSortingOwner().m_SortingOrder; }
    // Only a root or an overriding canvas takes it.
    void SetSortingOrder(int32_t order);
    int32_t GetSortingLayerID() const { return GetSortingOwner().m_SortingLayerID; }
    // The sorting owner's layer position (relative to the default layer).
    int32_t GetSortingLayerValue() const { return GetSortingOwner().m_SortingLayerValue; }
    // Ignored for overlays and for nested canvases that do not override sorting; an ID that
    // names no sorting layer becomes 0.
    void SetSortingLayerID(int32_t id);
    int32_t GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
    // The root's camera, null when it names none or no camera.
    Camera* GetCamera() const;
    // For native code (content stores the reference): the canvas's own camera; the effective
    // mode may change with it, so the rect transforms follow and the manager re-sorts.
    void SetCamera(Camera* camera);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    float GetGroupAlpha() const { return m_GroupAlpha; }

    // The size (w, h) of the display a root overlay canvas covers: a listed display's rendering
    // size, else the screen's.
    Vector2f GetTargetDisplaySize() const;
    // Drives the rect transform of a root overlay or camera-plane canvas (anchors, pivot, size,
    // position or scale), then visits the child canvases with camera follow.
    void UpdateCanvasRectTransform(bool followCamera);
    // A root camera-plane canvas moves to its plane distance in front of its camera and turns
    // with it, unless the camera is below it.
    void FollowCamera();
    // The orthographic projection over the root's display times the root transform's
    // local-to-world matrix: geometry in root-canvas space lands on display pixels.
    Matrix4x4f GetOverlayProjection() const;

    // The union of what this canvas and its child canvases draw, in root-canvas space; computed
    // when dirty. Building batches marks it and its ancestors dirty.
    const MinMaxAABB& GetAccumulatedBounds();
    void MarkAccumulatedBoundsDirty();

    // The per-frame canvas update of a top-level canvas, then of its child canvases: pending
    // transform changes, the group alpha, the renderers' pending changes, the hierarchy rebuild
    // when dirty, the sync of the dirty renderers and, when the batches are dirty, the batch jobs.
    void UpdateCanvas();
    // Render entries again from the transform subtree (separators for nested canvases), the child
    // list sorted, the absolute depths numbered from the top-level canvas.
    void RebuildHierarchy();
    // Numbers the renderers of this canvas (nested canvases in place) from counter on.
    void NumberAbsoluteDepths(int32_t& counter);
    float GetSeparatorIndex() const { return m_SeparatorIndex; }
    void SetSeparatorIndex(float index) { m_SeparatorIndex = index; }
    // The batch renderers made from this canvas in the current frame; told to let go when the
    // canvas is cleaned up.
    void AddBatchRenderer(CanvasBatchIntermediateRenderer& renderer) { m_BatchRenderers.push_back(&renderer); }
    void ForgetBatchRenderer(CanvasBatchIntermediateRenderer& renderer);
    size_t GetBatchRendererCount() const { return m_BatchRenderers.size(); }
    // Waits for the running batch jobs of this canvas.
    void SyncBatchJobs() { m_BatchOutput.Sync(); }

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchOutput& GetBatchOutput() { return m_BatchOutput; }
    void MarkDirty(uint16_t flags) { m_RenderData.flags |= flags; }
    void RefreshRootWorldToLocal();

private:
    // Where the canvas is filed follows its parent and override flag: the manager's list, or its
    // parent's child list.
    bool BelongsInManager() const { return m_ParentCanvas == nullptr || m_OverrideSorting; }
    void Unfile();
    void File();
    // Moves the canvas to the list its override flag asks for when it is in the other one, then
    // tells its hierarchy; true when it moved.
    bool RefileForSorting();
    void SetTransformInterests(bool interested);
    // The cached layer position from the tag manager.
    void ResolveSortingLayerValue();
    void SendToHierarchy(const MessageIdentifier& message);
    void DriveOverlay(RectTransform& rect, float scale);
    void DriveCameraPlane(RectTransform& rect, float scale, bool followCamera);

    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_AdditionalShaderChannelsFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_ChildCanvases;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    int32_t m_SortingLayerValue;
    float m_GroupAlpha;
    MinMaxAABB m_AccumulatedBounds;
    bool m_AccumulatedBoundsDirty;
    // The stored values as last applied, to see what outside writes changed.
    float m_PreviousPlaneDistance;
    bool m_PreviousPixelPerfect;
    bool m_PreviousOverrideSorting;
    float m_PreviousSortingBucketNormalizedSize;
    bool m_BeingDestroyed;
    float m_SeparatorIndex;
    CanvasRenderData m_RenderData;
    CanvasBatchOutput m_BatchOutput;
    dynamic_array<CanvasBatchIntermediateRenderer*> m_BatchRenderers;
};

// What reading keeps out of a canvas: a render mode other than 0, 1 and 2 becomes the default,
// a plane distance that is no finite number 100, a bucket size that is none 0; each replacement
// is reported as an error of the object.
void SanitizeReadCanvasFields(int32_t instanceID, int32_t& renderMode, float& planeDistance, float& bucketSize);

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID");
    transfer.Transfer(m_SortingOrder, "m_SortingOrder");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(2))
            m_AdditionalShaderChannelsFlag = kLegacyShaderChannels;
        SanitizeReadCanvasFields(GetInstanceID(), m_RenderMode, m_PlaneDistance, m_SortingBucketNormalizedSize);
    }
}
} // namespace UI
