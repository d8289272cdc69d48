// A controller that plays another controller's state machines with some of its clips replaced.
// Every query without a clip in it goes to the base; the clip list, the dependent clips and the
// binding set are the override's own, computed on first request and dropped whenever the base
// or one of the clips changes (the override's users then hear "OnDidModifyAnimatorController"
// and rebind).
//
// A base that does not resolve answers none, false or the empty text; so does a chain of
// overrides that leads back to one of its members, which would otherwise pass every query and
// every change message round without end.
#pragma once
#include <cstdint>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

// An entry with an empty m_OverrideClip overrides nothing.
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_OriginalClip);
        TRANSFER(m_OverrideClip);
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    REGISTER_CLASS(AnimatorOverrideController, RuntimeAnimatorController);
    DECLARE_OBJECT_SERIALIZE()

public:
    // How many overrides a chain of overrides may pass through to reach its controller.
    static constexpr int32_t kMaxOverrideChain = 32;

    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    // The handlers of the base's and the clips' change messages.
    static void InitializeClass();

    // Leaves the base's users, then the controller clean-up; the caches go after the users heard.
    void CleanupBeforeDestroy() override;
    // Joins the base's users, tells its own users, and builds the binding set when there is none.
    void PostLoad(int32_t mode) override;

    const sorvel::ControllerConstant* GetControllerConstant() const override;
    // Built on first request; null without a base that has a constant.
    const AnimationSetBindings* GetAnimationSetBindings() override;
    // The base's clips in its order, each replaced by the override clip of the first entry for
    // it when that clip loads.
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const override;
    basic_string StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() const override;
    bool GetMultiThreadedStateMachine() const override;
    const dynamic_array<AnimationClipOverride>* GetOverrideClips() const override { return &m_Clips; }
    // Per distinct clip of the base (ascending instance IDs), the ID of the first entry's
    // override clip, or 0.
    dynamic_array<int32_t> GetDependentClipIDs() override;

    // The caches emptied, then, with a base that has a constant, the clip links and the binding
    // set made again; without one the entries are dropped.
    void RebuildBindings();
    void ClearCaches();

    // The base, or null when it does not resolve to a controller or closes a chain of overrides.
    RuntimeAnimatorController* GetController() const;
    // Leaves the old base's users and joins the new one's; the users are told.
    void SetController(PPtr<RuntimeAnimatorController> controller);
    const dynamic_array<AnimationClipOverride>& GetClips() const { return m_Clips; }
    // The users are told.
    void SetClips(const dynamic_array<AnimationClipOverride>& clips);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        RuntimeAnimatorController::Transfer(transfer);
        TRANSFER(m_Controller);
        TRANSFER(m_Clips);
        transfer.Align();
        // What was computed from the former data is gone; post-load builds it again.
        if constexpr (TransferFunction::IsReading())
        {
            m_BaseLink.Clear();
            ClearCaches();
        }
    }

private:
    // The base's clips as sorted, distinct instance IDs; empty without a base.
    const dynamic_array<int32_t>& GetBaseClipIDs() const;
    // The first entry for the original, or null.
    const AnimationClipOverride* FindOverride(int32_t originalID) const;
    void JoinBaseUsers();

    PPtr<RuntimeAnimatorController> m_Controller;
    dynamic_array<AnimationClipOverride> m_Clips;
    AnimationSetBindings* m_AnimationSetBindings;
    sorvel::memory::HeapAllocator m_Allocator;
    ObjectLinkNode m_BaseLink;
    mutable dynamic_array<int32_t> m_BaseClips;
    mutable dynamic_array<PPtr<AnimationClip>> m_EffectiveClips;
};
