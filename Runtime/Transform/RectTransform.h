// A transform laid out in its parent's rectangle (canvas user interface): anchors (fractions of
// the parent rectangle), an anchored position of the pivot relative to the anchors' reference
// point, a size delta and a pivot. Its local position and its own rectangle follow these values,
// and any Transform write that moves it changes the anchored position back (gathered through
// the change system "gRectTransformGlobalTChangeSystem" by the next setter, GetRect or the
// player-loop system "PostLateUpdate/UpdateRectTransform").
//
// One process-wide recursion counter is raised around every operation; nested operations skip
// the gather, which bounds the recursion between setters, messages and transform writes.
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
class RectTransform : public Transform
{
    REGISTER_CLASS(RectTransform, Transform);
    DECLARE_OBJECT_SERIALIZE()

public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;

    void PostLoad(int32_t mode) override;
    void Reset() override;
    // Sizing after a sprite renderer's sprite waits for the sprite classes; nothing changes
    // without one.
    void SmartReset() override;
    // Destroyed while active: "OnRectTransformRemoved" to the subtree. Always asks the
    // scripts to reapply their driven values.
    void Deactivate(int32_t operation) override;
    void ResetAfterReplacement() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // The rectangle in the transform's own local space, brought up to date first.
    const Rectf& GetRect();
    // Each answers whether the value changed (more than 10 units in the last place).
    bool SetAnchorMin(const Vector2f& value);
    bool SetAnchorMax(const Vector2f& value);
    bool SetAnchoredPosition(const Vector2f& value);
    bool SetSizeDelta(const Vector2f& value);
    bool SetPivot(const Vector2f& value);
    // The anchored position after gathering pending transform moves.
    Vector2f GetAnchoredPosition();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Stores the anchored position and nothing else (a transform replaced by this one).
    void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_AnchoredPosition = value; }
    // A clone's copy takes the source's anchors, anchored position, size delta and pivot; its
    // rectangle follows at the next read.
    void CopyLayoutFrom(const RectTransform& source);

    // notify 1 sends "OnRectTransformDimensionsChange" (children first) where the rectangle changed.
    void UpdateRectTransform(uint32_t notify, const Rectf* newRect);
    void UpdateIfTransformDispatchIsDirty(bool notify);

    // Around a re-parenting or copy that keeps the world position: the rectangle keeps its size.
    void SaveWorldPositionAndSize(Vector3f& worldPosition, Vector2f& size);
    void RestoreWorldPositionAndSize(const Vector3f& worldPosition, const Vector2f& size, uint32_t notify);

    // Calls the managed static "SendReapplyDrivenProperties" of KestuEngine.RectTransform with
    // this transform's wrapper when the scripting manager exists.
    void SendReapplyDrivenProperties();
    // Replaceable so that the calls can be observed without a managed runtime.
    typedef void (*ReapplyDrivenPropertiesHandler)(RectTransform& rectTransform);
    static ReapplyDrivenPropertiesHandler SetReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler handler);

    // Kept for the layout code: nothing is recorded.
    void SetDrivenByObject(Object*) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(uint32_t) {}

    // The player-loop system: moves the anchored position of every gathered rect transform.
    static void UpdateAllChangedRectTransforms();
    // The change-system bit of the rect transforms (0 before class initialisation).
    static uint64_t GetChangeSystemBit();

private:
    // Minimum and maximum anchor reference points in the parent's space.
    void GetParentAnchorPoints(Vector2f& minRef, Vector2f& maxRef);
    // Bits: 1 position moved, 2 rectangle changed.
    uint32_t RecalculateRect();
    void UpdateAnchoredPositionFromTransform(bool notify);
    // The setters' shared body.
    bool SetVector(Vector2f& field, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_PositionFromAnchorsPending;
    bool m_RectDirty;
};

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}
}
