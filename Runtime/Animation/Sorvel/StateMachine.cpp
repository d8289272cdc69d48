#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/Blob.h"

namespace sorvel
{
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator)
{
    StateMachineMemory* memory = NewRuntimeRecord<StateMachineMemory>(&allocator);
    if (memory == nullptr)
        return nullptr;
    AllocateFourByteArray(memory->m_SynchronizedLayerCount, memory->m_SynchronizedLayerAutoWeightArray, constant.m_SynchronizedLayerCount, allocator);
    if (memory->m_SynchronizedLayerCount != constant.m_SynchronizedLayerCount)
    {
        DeleteRuntimeRecord(memory, allocator);
        return nullptr;
    }
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    memory->m_TransitionIndex = -1;
    memory->m_TransitionSourceStateIndex = -1;
    memory->m_TransitionType = 1;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (memory == nullptr)
        return;
    DeleteRuntimeRecord(memory->m_SynchronizedLayerAutoWeightArray.Get(), allocator);
    DeleteRuntimeRecord(memory, allocator);
}
} // namespace sorvel
