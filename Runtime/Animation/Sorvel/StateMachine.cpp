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

int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_Count; ++i)
    {
        if (constant.m_ValueArray[i].m_ID == id)
            return int32_t(i);
    }
    return -1;
}

namespace
{
const ValueConstant* FindReadableValue(const ValueArrayConstant& constant, uint32_t id, uint32_t count, uint32_t type, uint32_t otherType)
{
    if (id == 0)
        return nullptr;
    const int32_t index = FindValueIndex(constant, id);
    if (index < 0)
        return nullptr;
    const ValueConstant& value = constant.m_ValueArray[uint32_t(index)];
    return (value.m_Type == type || value.m_Type == otherType) && value.m_Index < count ? &value : nullptr;
}
} // namespace

bool ReadFloatValue(const ValueArrayConstant& constant, const ValueArray& values, uint32_t id, float& value)
{
    const ValueConstant* found = FindReadableValue(constant, id, values.m_FloatCount, kFloatValueType, kFloatValueType);
    if (found != nullptr)
        value = values.m_FloatValues[found->m_Index];
    return found != nullptr;
}

bool ReadBoolValue(const ValueArrayConstant& constant, const ValueArray& values, uint32_t id, bool& value)
{
    const ValueConstant* found = FindReadableValue(constant, id, values.m_BoolCount, kBoolValueType, kTriggerValueType);
    if (found != nullptr)
        value = values.m_BoolValues[found->m_Index];
    return found != nullptr;
}

int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant& state = *constant.m_StateConstantArray[i];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[uint32_t(index)].Get();
}

const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t position = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex < 0)
        return position < constant.m_AnyStateTransitionConstantCount ? constant.m_AnyStateTransitionConstantArray[position].Get() : nullptr;
    const uint32_t source = uint32_t(memory.m_TransitionSourceStateIndex);
    if (source >= constant.m_StateConstantCount)
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return position < state.m_TransitionConstantCount ? state.m_TransitionConstantArray[position].Get() : nullptr;
}

bool IsGraphInvalidated(const StateMachineInput& input)
{
    return input.m_BehaviourSender != nullptr && !input.m_BehaviourSender->IsValid();
}
} // namespace sorvel
