// A controller's run-time records, created from its constant when a controller playable starts
// and destroyed when it stops: the memory (one StateMachineMemory per state machine, the layer
// weights, the parameter values), the input (a speed scale and one start request per layer), and
// the motion set table through which clip playables sample the controller's clips. Everything
// comes from one RuntimeBaseAllocator and goes back to it; every destroy ignores null.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/ClipValueBindings.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/BaseClasses/PPtr.h"

class Object;

namespace sorvel
{
// 48 bytes in memory and in blobs.
struct ControllerMemory
{
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 after creation; 1 at the first evaluation with a time step, 2 later in that frame.
    int32_t m_FirstEval;
    // Restored from a saved copy: the state machines wait for a forced evaluation.
    bool m_StateRestored;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_StateMachineCount, m_StateMachineMemory);
        TRANSFER_OFFSET_ARRAY(m_LayerCount, m_LayerWeights);
        TRANSFER(m_Values);
        TRANSFER(m_FirstEval);
        TRANSFER(m_StateRestored);
    }
};

// Plain pointers; never copied or stored.
struct ControllerInput
{
    // Every state machine's speed scale.
    float m_SpeedScale;
    // The controller playable's.
    uint64_t m_PlayableWords[2];
    uint32_t m_LayerCount;
    // One per layer.
    GotoStateInfo* m_GotoStateInfos;
};

// Per-frame scratch space of a controller; plain pointers, never copied or stored.
struct ControllerWorkspace
{
    // One each per state machine.
    StateMachineWorkspace** m_StateMachineWorkspaces;
    StateMachineOutput** m_StateMachineOutputs;
    // One entry per bool or trigger value, shared by every state machine; null when there is none.
    bool* m_TriggerResetMask;
    uint32_t m_StateMachineCount;
    // As many as the largest synchronized layer count; null for none.
    float* m_MotionSetWeights;
};

// A clip's row of the motion set table.
struct MotionSetEntry
{
    PPtr<Object> m_Clip;
    // Filled by the table's builder.
    uint32_t m_CurveCount;
    ClipValueBindings m_Bindings;
};

struct MotionSetTable
{
    uint32_t m_EntryCount;
    MotionSetEntry* m_Entries;
    // The value layout every entry writes into; owned by the table.
    ValueArrayConstant* m_ValuesConstant;
    // m_Index of the value of "GravityWeight", or -1.
    int32_t m_GravityWeightIndex;
    int32_t m_IntegerStride;
    // Every clip's flag, ORed.
    int32_t m_Flags;
};

// Layer weights from the layers' m_DefaultWeight, values from m_DefaultValues, one state machine
// memory per state machine. The constant must have passed ValidateControllerConstant. Null (with
// nothing left allocated) when the allocator runs out.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
// Field by field; a memory held as one blob is released with one Deallocate instead.
void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator);

// Speed scale 1, the words 0, one zeroed start request per layer.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator);

// A workspace and an output per state machine, each machine's leaf capacity its largest blend
// tree, the motion set weights and the trigger reset mask. Null (nothing left allocated) when the
// allocator runs out.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator);

// entryCount zeroed entries, no values constant, gravity index and stride -1, flags 0.
MotionSetTable* CreateMotionSetTable(uint32_t entryCount, RuntimeBaseAllocator& allocator);
// Each entry's eight index arrays, the entries, the values constant, the table.
void DestroyMotionSetTable(MotionSetTable* table, RuntimeBaseAllocator& allocator);
} // namespace sorvel
