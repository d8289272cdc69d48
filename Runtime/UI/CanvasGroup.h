// The canvas group: fades and gates a whole subtree of user interface at once. Its alpha
// multiplies into the alpha of everything below it; its interactable and blocks-raycasts flags
// are read by the managed UI; a group can cut the inheritance from the groups above it. No
// manager holds groups: enabling, disabling and alpha changes announce "OnCanvasGroupChanged"
// to the subtree. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"

class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
    REGISTER_CLASS(CanvasGroup, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);
    ~CanvasGroup() override;

    void Reset() override;
    void PostLoad(int32_t mode) override;
    // Alpha back into 0..1 (1 for NaN).
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The behaviour's fields, then the four of the group and alignment to 4 bytes. An alpha read
    // as NaN becomes 1.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetAlpha() const { return m_Alpha; }
    // Nothing for the stored value (or NaN); otherwise clamped to 0..1, stored and, while the
    // group is enabled, announced.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    // For native code (scripts only read the flags): each stores and, when the value changed and
    // the group is enabled, announces.
    void SetInteractable(bool interactable) { SetFlag(m_Interactable, interactable); }
    void SetBlocksRaycasts(bool blocksRaycasts) { SetFlag(m_BlocksRaycasts, blocksRaycasts); }
    void SetIgnoreParentGroups(bool ignoreParentGroups) { SetFlag(m_IgnoreParentGroups, ignoreParentGroups); }

    // "OnCanvasGroupChanged" to the group's object and all objects below it, when its game
    // object is active in the hierarchy.
    void AnnounceChange();

private:
    void SetFlag(bool& flag, bool value);

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

// The alpha the enabled groups give a transform: the product of their alphas from the start
// transform up to the stop transform (included) or the top, times startValue. A group that
// ignores its parent groups ends the walk, and then startValue is not applied either.
float ComputeInheritedAlpha(const Transform& start, const Transform* stop, float startValue);

// A stored alpha that is no number would reach every colour below the group: it reads as 1,
// reported as an error of the object.
void SanitizeReadGroupAlpha(int32_t instanceID, float& alpha);
} // namespace UI

template<class TransferFunction>
void UI::CanvasGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        SanitizeReadGroupAlpha(GetInstanceID(), m_Alpha);
}
