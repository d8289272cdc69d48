// The controller asset an animator plays: its compiled controller constant (read into a chained
// allocator of its own), the table of names behind the constant's hashes, the clips its blend
// tree leaves play, the state-machine behaviours and which states they belong to.
//
// Loading is guarded: the constant's first block is reserved only when the stored size is
// plausible for the object's size, the whole read may take no more than a bounded multiple of
// the object's size, a re-read starts from an empty allocator, and the tree that was read is
// validated before anything uses it. A constant that fails is dropped with one error naming the
// controller; the controller then has no constant. Behaviour ranges that reach past the index
// list, or indices past the behaviour list, drop the behaviour description the same way.
//
// After loading, PostLoad links the controller with its clips and builds the clips' binding set
// in the same allocator. A clip's change or deletion reaches the controller's users as
// "OnDidModifyAnimatorController". Clean-up tells the users and drops the playables'
// connections before the allocator lets go of the constant they may still point into.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"
#include "Runtime/Utilities/BasicString.h"

class LayoutBinaryWriter;
class MonoBehaviour;
class PPtrVisitTransfer;

// One entry of the name table: a hash and the text behind it, stored as a map's "pair".
struct ControllerNameEntry
{
    uint32_t first = 0;
    basic_string second{MemLabelIdentifier::Animation};

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
        transfer.Align();
    }
};

class AnimatorController : public RuntimeAnimatorController
{
    REGISTER_CLASS(AnimatorController, RuntimeAnimatorController);
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef dynamic_array<ControllerNameEntry> NameTable;

    // The chain allocator's block size when the stored size reserves nothing.
    static constexpr size_t kDefaultBlockSize = 4096;
    // The constant's stored size is reserved only up to this multiple of the object's size, and
    // never above kMaxReservation; a read may take the multiple plus kReadSlack in all.
    static constexpr uint64_t kReservationFactor = 16;
    static constexpr uint64_t kMaxReservation = 64ull * 1024 * 1024;
    static constexpr uint64_t kReadSlack = 64 * 1024;

    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;

    // The handlers of the clips' change and deletion messages.
    static void InitializeClass();

    // Users and playables are told first; then the constant, binding set, name table, clips and
    // behaviours go. The stored size stays.
    void CleanupBeforeDestroy() override;
    // Once there is a constant and no binding set yet: links the clips and builds the set.
    void PostLoad(int32_t mode) override;

    const sorvel::ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    const AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const override { return m_AnimationClips; }
    // The text of a hash; empty when the table has none.
    basic_string StringFromID(uint32_t id) const override;
    const NameTable& GetNameTable() const { return m_TOS; }
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() const override { return m_StateMachineBehaviourVectorDescription; }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    // The clips' instance IDs in list order, duplicates and empty references kept.
    dynamic_array<int32_t> GetDependentClipIDs() override;
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const sorvel::memory::ChainedAllocator& GetConstantAllocator() const { return m_Allocator; }

    // The content builder's side: the tree is built in the controller's own allocator, then
    // handed over with the rest. The layout writer completes a handed-over tree (missing records
    // get their defaults); a tree that was loaded is never changed by a write.
    sorvel::memory::ChainedAllocator& GetConstantAllocatorForBuilding() { return m_Allocator; }
    void SetBuiltController(sorvel::ControllerConstant* constant, uint32_t controllerSize);
    void SetNameTable(NameTable&& table);
    void SetAnimationClips(const dynamic_array<PPtr<AnimationClip>>& clips);
    void SetBehaviours(const dynamic_array<PPtr<MonoBehaviour>>& behaviours, const StateMachineBehaviourVectorDescription& description);
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Drops the constant and every block of the allocator.
    void ResetConstant();
    // Before the constant is read: an empty allocator with its limit, the first block reserved
    // when m_ControllerSize is within the cap, and a new record to read into.
    void BeginReadingConstant(uint64_t objectSize);
    // After the whole object is read: the name table in key order (the first of equal keys
    // kept), then the constant validated.
    void EndReading(bool constantStored);
    // Bounds of the behaviour ranges and indices; a failure empties the description.
    void ValidateBehaviourDescription();
    template<class TransferFunction>
    void TransferConstant(TransferFunction& transfer);

    sorvel::memory::ChainedAllocator m_Allocator;
    sorvel::ControllerConstant* m_Controller;
    // In m_Allocator; null before PostLoad.
    AnimationSetBindings* m_AnimationSetBindings;
    uint32_t m_ControllerSize;
    // The tree was read, not handed over: writes leave it as it is.
    bool m_ConstantLoaded;
    NameTable m_TOS;
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours;
    bool m_MultiThreadedStateMachine;
};

template<class TransferFunction>
void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    RuntimeBaseAllocator* const previous = transfer.GetAllocator();
    if constexpr (TransferFunction::IsReading())
    {
        const CachedStreamReader& stream = transfer.GetCachedReader();
        BeginReadingConstant(stream.GetRangeEnd() - stream.GetRangeStart());
        transfer.SetAllocator(&m_Allocator);
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        else
        {
            // Nothing could be made: the stored constant is read past.
            sorvel::ControllerConstant skipped;
            transfer.Transfer(skipped, "m_Controller");
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
    {
        if (m_Controller == nullptr)
            SetBuiltController(NewRuntimeRecord<sorvel::ControllerConstant>(&m_Allocator), m_ControllerSize);
        transfer.SetAllocator(m_ConstantLoaded ? nullptr : &m_Allocator);
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        else
        {
            sorvel::ControllerConstant defaults;
            transfer.Transfer(defaults, "m_Controller");
        }
    }
    else if constexpr (!std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        // Described (or visited) with the defaults of what is missing; the constant holds no
        // references.
        sorvel::ControllerConstant defaults;
        transfer.Transfer(m_Controller != nullptr ? *m_Controller : defaults, "m_Controller");
    }
    transfer.SetAllocator(previous);
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    RuntimeAnimatorController::Transfer(transfer);
    TRANSFER(m_ControllerSize);
    TransferConstant(transfer);
    const bool constantStored = transfer.DidReadLastProperty();
    transfer.TransferWithTypeString(m_TOS, "m_TOS", "map");
    TRANSFER(m_AnimationClips);
    transfer.Align();
    TRANSFER(m_StateMachineBehaviourVectorDescription);
    TRANSFER(m_StateMachineBehaviours);
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", 1);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        EndReading(constantStored);
}
