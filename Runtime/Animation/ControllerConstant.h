// The controller constant: an animator controller's compiled behaviour as one read-only record
// tree (layers, state machines with their states, transitions, conditions and selector states,
// blend trees, the parameter table with its default values, and the layers' masks). Records of
// the relative-pointer convention (Runtime/Serialize/OffsetPtrTransfer.h): read from the owning
// asset's chained allocator, every record, array and element a separate allocation, nothing freed
// on its own. The same value-layout table (ValueArrayConstant) describes the values an animator's
// bindings produce.
//
// Readers take cross-references as stored; ValidateControllerConstant checks them once after a
// load, before anything indexes with them.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace sorvel
{
// The kinds of ValueConstant::m_Type; bools and triggers share the bool array.
enum ValueType : uint32_t
{
    kFloatValueType = 1,
    kIntValueType = 3,
    kBoolValueType = 4,
    kPositionValueType = 6,
    kQuaternionValueType = 7,
    kScaleValueType = 8,
    kTriggerValueType = 9,
    // A record just created: no kind yet, no storage.
    kUnsetValueType = 10,
};

// Destinations from this value on name a selector state of the machine (value - 30000).
constexpr uint32_t kSelectorStateIdBase = 30000;
// The "none" of the uint32 id and index fields.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

enum BlendTreeType : uint32_t
{
    kBlend1d = 0,
    kBlendSimpleDirectional2d = 1,
    kBlendFreeformDirectional2d = 2,
    kBlendFreeformCartesian2d = 3,
    kBlendDirect = 4,
};

enum LayerBlendingMode : int32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1,
};

// kMinimumStoredSize below: the bytes a record takes in the layout form with every array empty;
// readers check array counts against it before they allocate.

struct ValueConstant
{
    // The value's id: the name hash of a parameter, or a binding's path or attribute hash.
    uint32_t m_ID = 0;
    uint32_t m_Type = kUnsetValueType;
    // Position in the ValueArray array of its kind.
    uint32_t m_Index = 0;

    static constexpr uint32_t kMinimumStoredSize = 12;
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static constexpr uint32_t kMinimumStoredSize = 4;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_Count, m_ValueArray);
    }
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    // The tested parameter's ValueConstant::m_ID.
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    // Stored only.
    float m_ExitTime = 0.0f;

    static constexpr uint32_t kMinimumStoredSize = 16;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ConditionMode);
        TRANSFER(m_EventID);
        TRANSFER(m_EventThreshold);
        TRANSFER(m_ExitTime);
    }
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // A state index, or a selector state from kSelectorStateIdBase.
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static constexpr uint32_t kMinimumStoredSize = 44;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray);
        TRANSFER(m_DestinationState);
        TRANSFER(m_FullPathID);
        TRANSFER(m_ID);
        TRANSFER(m_UserID);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_ExitTime);
        TRANSFER(m_HasExitTime);
        TRANSFER(m_HasFixedDuration);
        transfer.Align();
        TRANSFER(m_InterruptionSource);
        TRANSFER(m_OrderedInterruption);
        TRANSFER(m_CanTransitionToSelf);
        transfer.Align();
    }
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    // All must hold; none means always.
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static constexpr uint32_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Destination);
        TRANSFER_OFFSET_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray);
    }
};

// An entry selector (a sub-state machine's entry) or an exit selector; its transitions are tried
// in order.
struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static constexpr uint32_t kMinimumStoredSize = 12;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray);
        TRANSFER(m_FullPathID);
        TRANSFER(m_IsEntry);
        transfer.Align();
    }
};

struct Blend1dDataConstant
{
    // One per child in the order of the node's children, ascending.
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static constexpr uint32_t kMinimumStoredSize = 4;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_ChildThresholdCount, m_ChildThresholdArray);
    }
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static constexpr uint32_t kMinimumStoredSize = 4;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_NeighborCount, m_NeighborArray);
    }
};

// Per child (and per ordered pair of children (i, j), at i + j x child count).
struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static constexpr uint32_t kMinimumStoredSize = 20;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_ChildPositionCount, m_ChildPositionArray);
        TRANSFER_OFFSET_ARRAY(m_ChildMagnitudeCount, m_ChildMagnitudeArray);
        TRANSFER_OFFSET_ARRAY(m_ChildPairVectorCount, m_ChildPairVectorArray);
        TRANSFER_OFFSET_ARRAY(m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray);
        TRANSFER_OFFSET_ARRAY(m_ChildNeighborListCount, m_ChildNeighborListArray);
    }
};

struct BlendDirectDataConstant
{
    // Per child, the id of the float parameter that is its weight (kNoIndex: none).
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static constexpr uint32_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_ChildBlendEventIDCount, m_ChildBlendEventIDArray);
        TRANSFER(m_NormalizedBlendValues);
        transfer.Align();
    }
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_BlendEventID = kNoIndex;
    uint32_t m_BlendEventYID = kNoIndex;
    // Children in the order of the blend data's per-child arrays (inner nodes only).
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // A leaf's clip in the controller's clip list; kNoIndex for an inner node.
    uint32_t m_ClipID = kNoIndex;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static constexpr uint32_t kMinimumStoredSize = 64;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    // Node 0 is the root; children come after their parent.
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static constexpr uint32_t kMinimumStoredSize = 4;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_NodeCount, m_NodeArray);
    }
};

struct StateConstant
{
    // Outgoing transitions in priority order.
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // One per motion set: an index into m_BlendTreeConstantArray, or -1.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameter ids, 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static constexpr uint32_t kMinimumStoredSize = 56;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    // Motion sets: the owner layer plus the layers synchronized to it.
    uint32_t m_SynchronizedLayerCount = 0;

    static constexpr uint32_t kMinimumStoredSize = 20;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_StateConstantCount, m_StateConstantArray);
        TRANSFER_OFFSET_ARRAY(m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray);
        TRANSFER_OFFSET_ARRAY(m_SelectorStateConstantCount, m_SelectorStateConstantArray);
        TRANSFER(m_DefaultState);
        TRANSFER(m_SynchronizedLayerCount);
    }
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    // 0 for the layer that owns the state machine, 1 and up for layers synchronized to it.
    uint32_t m_StateMachineSynchronizedLayerIndex = 0;
    HumanPoseMask m_BodyMask = {0, 0, 0};
    // Null: no transform mask.
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    // Kept with the layer; the runtime does not read it.
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = kLayerBlendingOverride;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static constexpr uint32_t kMinimumStoredSize = 40;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineIndex);
        TRANSFER(m_StateMachineSynchronizedLayerIndex);
        TRANSFER(m_BodyMask);
        TRANSFER(m_SkeletonMask);
        TRANSFER(m_Binding);
        // The name an enumeration read through an int once had.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        TRANSFER(m_DefaultWeight);
        TRANSFER(m_IKPass);
        TRANSFER(m_SyncedLayerAffectsTiming);
        transfer.Align();
    }
};

struct ControllerConstant
{
    // Layer 0 is the base layer.
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // The parameter table and every parameter's default, laid out as the table says.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static constexpr uint32_t kMinimumStoredSize = 36;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_LayerCount, m_LayerArray);
        TRANSFER_OFFSET_ARRAY(m_StateMachineCount, m_StateMachineArray);
        TRANSFER(m_Values);
        TRANSFER(m_DefaultValues);
        transfer.Align();
    }
};

// Older data only: the clip ids of a state's leaves before they became clip-list positions.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static constexpr uint32_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_IDCount, m_IDArray);
        TRANSFER(m_IndexOffset);
    }
};

// Every leaf of the state's blend trees whose m_ClipID is one of the leaf infos' ids takes the
// info's m_IndexOffset plus the id's position (the last match wins; ids are compared as read).
void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* infos, uint32_t infoCount);

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER_OFFSET_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray);
    TRANSFER_OFFSET_ARRAY(m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray);
    TRANSFER_OFFSET_ARRAY(m_BlendTreeConstantCount, m_BlendTreeConstantArray);
    TRANSFER(m_NameID);
    TRANSFER(m_PathID);
    TRANSFER(m_FullPathID);
    TRANSFER(m_TagID);
    TRANSFER(m_SpeedParamID);
    TRANSFER(m_MirrorParamID);
    TRANSFER(m_CycleOffsetParamID);
    TRANSFER(m_TimeParamID);
    TRANSFER(m_Speed);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_IKOnFeet);
    TRANSFER(m_WriteDefaultValues);
    TRANSFER(m_Loop);
    TRANSFER(m_Mirror);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // The leaf infos go to the allocator with the rest of the tree, as scratch.
            uint32_t infoCount = 0;
            OffsetPtr<LeafInfoConstant> infos;
            TransferOffsetPtrArray(transfer, infoCount, infos, "m_LeafInfoArray");
            RemapLeafClipIDs(*this, infos.Get(), infos.IsNull() ? 0 : infoCount);
        }
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
    }
}

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlendType);
    TRANSFER(m_BlendEventID);
    TRANSFER(m_BlendEventYID);
    TRANSFER_OFFSET_ARRAY(m_ChildCount, m_ChildIndices);
    TRANSFER(m_Blend1dData);
    TRANSFER(m_Blend2dData);
    TRANSFER(m_BlendDirectData);
    TRANSFER(m_ClipID);
    TRANSFER(m_Duration);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_Mirror);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 kept the thresholds on the node itself.
        if (transfer.IsVersion(1))
        {
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Set(NewRuntimeRecord<Blend1dDataConstant>(GetTransferAllocator(transfer)));
            if (!m_Blend1dData.IsNull())
                TransferOffsetPtrArray(transfer, m_Blend1dData->m_ChildThresholdCount, m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    }
}

// ---- checks and queries ----

// Why a constant was refused: a short text, kept in the caller's buffer.
struct ControllerValidationError
{
    char text[192];
};

// Every cross-reference and count of the tree against what it refers to: layers to state
// machines and motion sets, default states, destinations and selector chains (no cycles), blend
// tree indices, child indices (after their parent, inside the tree), clip ids (below clipCount),
// blend data sizes (thresholds and per-child arrays n, pair arrays n x n, neighbours below n),
// parameter indices (inside their kind, no two sharing a slot) and the default values' counts.
// Also every pointer a count promises. False, with the first fault described in error.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, ControllerValidationError& error);

} // namespace sorvel
