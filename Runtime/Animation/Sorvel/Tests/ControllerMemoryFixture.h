// A controller memory filled with distinct values, for the blob checks and benchmarks.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"

namespace recordtest
{
// A controller memory of separate allocations: stateMachines machines with two auto weights
// each, one weight per layer, and the given values (linked, not owned). Everything comes from
// the allocator, which must release it all at once (a chained allocator).
inline sorvel::ControllerMemory* BuildControllerMemory(uint32_t stateMachines, uint32_t layers, sorvel::ValueArray* values, RuntimeBaseAllocator& allocator)
{
    sorvel::ControllerMemory* memory = NewRuntimeRecord<sorvel::ControllerMemory>(&allocator);
    OffsetPtr<sorvel::StateMachineMemory>* slots = NewRuntimeRecordArray<OffsetPtr<sorvel::StateMachineMemory>>(&allocator, stateMachines);
    sorvel::StateMachineConstant machineConstant;
    machineConstant.m_SynchronizedLayerCount = 2;
    for (uint32_t i = 0; i < stateMachines; ++i)
    {
        machineConstant.m_DefaultState = i;
        sorvel::StateMachineMemory* machine = sorvel::CreateStateMachineMemory(machineConstant, allocator);
        machine->m_ExitStatePreviousTime = 0.25f * float(i);
        machine->m_RestoredFromPlayback = (i & 1) != 0;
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
