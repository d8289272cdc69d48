// The controller's run-time records as the relocatable blobs hold them (fields in order, every
// flag one byte), for the blob checks and benchmarks before the controller itself is built.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"

namespace recordtest
{
struct StateMachineMemory
{
    uint32_t m_SynchronizedLayerCount;
    OffsetPtr<float> m_SynchronizedLayerAutoWeightArray;
    uint32_t m_CurrentStateIndex;
    uint32_t m_NextStateIndex;
    uint32_t m_ExitStateIndex;
    uint32_t m_InterruptedStateIndex;
    int32_t m_TransitionIndex;
    int32_t m_TransitionSourceStateIndex;
    uint32_t m_TransitionType;
    float m_Times[17]; // previous times, durations, speed modifiers, transition times
    bool m_Flags[7];

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_SynchronizedLayerCount, m_SynchronizedLayerAutoWeightArray);
        TRANSFER(m_CurrentStateIndex);
        TRANSFER(m_NextStateIndex);
        TRANSFER(m_ExitStateIndex);
        TRANSFER(m_InterruptedStateIndex);
        TRANSFER(m_TransitionIndex);
        TRANSFER(m_TransitionSourceStateIndex);
        TRANSFER(m_TransitionType);
        for (float& time : m_Times)
            transfer.Transfer(time, "time");
        for (bool& flag : m_Flags)
            transfer.Transfer(flag, "flag");
    }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<sorvel::ValueArray> m_Values;
    int32_t m_FirstEval;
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

// A controller memory of separate allocations: stateMachines machines with two auto weights
// each, one weight per layer, and the given values (linked, not owned). Everything comes from
// the allocator, which must release it all at once (a chained allocator).
inline ControllerMemory* BuildControllerMemory(uint32_t stateMachines, uint32_t layers, sorvel::ValueArray* values, RuntimeBaseAllocator& allocator)
{
    ControllerMemory* memory = NewRuntimeRecord<ControllerMemory>(&allocator);
    OffsetPtr<StateMachineMemory>* slots = NewRuntimeRecordArray<OffsetPtr<StateMachineMemory>>(&allocator, stateMachines);
    for (uint32_t i = 0; i < stateMachines; ++i)
    {
        StateMachineMemory* machine = NewRuntimeRecord<StateMachineMemory>(&allocator);
        machine->m_CurrentStateIndex = i;
        machine->m_TransitionIndex = -1;
        machine->m_TransitionSourceStateIndex = -1;
        machine->m_TransitionType = 1;
        machine->m_Times[3] = 0.25f * float(i);
        machine->m_Flags[6] = (i & 1) != 0;
        sorvel::AllocateFourByteArray(machine->m_SynchronizedLayerCount, machine->m_SynchronizedLayerAutoWeightArray, 2, allocator);
        machine->m_SynchronizedLayerAutoWeightArray[1] = float(i) + 0.5f;
        slots[i].Set(machine);
    }
    memory->m_StateMachineCount = stateMachines;
    memory->m_StateMachineMemory.Set(slots);
    sorvel::AllocateFourByteArray(memory->m_LayerCount, memory->m_LayerWeights, layers, allocator);
    for (uint32_t i = 0; i < layers; ++i)
        memory->m_LayerWeights[i] = 1.0f / float(i + 1);
    memory->m_Values.Set(values);
    memory->m_FirstEval = 2;
    memory->m_StateRestored = true;
    return memory;
}
} // namespace recordtest
