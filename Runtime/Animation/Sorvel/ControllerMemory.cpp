#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include <algorithm>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

namespace sorvel
{
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerMemory* memory = NewRuntimeRecord<ControllerMemory>(&allocator);
    if (memory == nullptr)
        return nullptr;
    bool complete = true;
    OffsetPtr<StateMachineMemory>* slots = NewRuntimeRecordArray<OffsetPtr<StateMachineMemory>>(&allocator, constant.m_StateMachineCount);
    memory->m_StateMachineCount = slots != nullptr ? constant.m_StateMachineCount : 0;
    memory->m_StateMachineMemory.Set(slots);
    complete = memory->m_StateMachineCount == constant.m_StateMachineCount;
    AllocateFourByteArray(memory->m_LayerCount, memory->m_LayerWeights, constant.m_LayerCount, allocator);
    complete = complete && memory->m_LayerCount == constant.m_LayerCount;
    if (complete)
    {
        memory->m_Values.Set(CreateValueArray(*constant.m_Values, allocator));
        complete = !memory->m_Values.IsNull();
    }
    if (complete)
    {
        ValueArrayCopy(*constant.m_DefaultValues, *memory->m_Values);
        for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
            memory->m_LayerWeights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
        for (uint32_t i = 0; complete && i < constant.m_StateMachineCount; ++i)
        {
            slots[i].Set(CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator));
            complete = !slots[i].IsNull();
        }
    }
    if (!complete)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; !memory->m_StateMachineMemory.IsNull() && i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    DeleteRuntimeRecord(memory->m_LayerWeights.Get(), allocator);
    DeleteRuntimeRecord(memory->m_StateMachineMemory.Get(), allocator);
    DeleteRuntimeRecord(memory, allocator);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerWorkspace* workspace = NewRuntimeRecord<ControllerWorkspace>(&allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t count = constant.m_StateMachineCount;
    workspace->m_StateMachineWorkspaces = NewRuntimeRecordArray<StateMachineWorkspace*>(&allocator, count);
    workspace->m_StateMachineOutputs = NewRuntimeRecordArray<StateMachineOutput*>(&allocator, count);
    bool complete = count == 0 || (workspace->m_StateMachineWorkspaces != nullptr && workspace->m_StateMachineOutputs != nullptr);
    workspace->m_StateMachineCount = complete ? count : 0;
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
        motionSets = std::max(motionSets, constant.m_StateMachineArray[i]->m_SynchronizedLayerCount);
    workspace->m_MotionSetWeights = NewRuntimeRecordArray<float>(&allocator, motionSets);
    complete = complete && (motionSets == 0 || workspace->m_MotionSetWeights != nullptr);
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(machine, GetStateMachineLeafCapacity(machine), allocator);
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(allocator);
        complete = workspace->m_StateMachineWorkspaces[i] != nullptr && workspace->m_StateMachineOutputs[i] != nullptr;
    }
    const uint32_t bools = constant.m_Values.IsNull() ? 0 : CountValueArrayConstant(*constant.m_Values).bools;
    workspace->m_TriggerResetMask = NewRuntimeRecordArray<bool>(&allocator, bools);
    complete = complete && (bools == 0 || workspace->m_TriggerResetMask != nullptr);
    if (!complete)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    DeleteRuntimeRecord(workspace->m_MotionSetWeights, allocator);
    DeleteRuntimeRecord(workspace->m_TriggerResetMask, allocator);
    DeleteRuntimeRecord(workspace->m_StateMachineOutputs, allocator);
    DeleteRuntimeRecord(workspace->m_StateMachineWorkspaces, allocator);
    DeleteRuntimeRecord(workspace, allocator);
}

ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    ControllerInput* input = NewRuntimeRecord<ControllerInput>(&allocator);
    if (input == nullptr)
        return nullptr;
    input->m_SpeedScale = 1.0f;
    input->m_GotoStateInfos = NewRuntimeRecordArray<GotoStateInfo>(&allocator, constant.m_LayerCount);
    if (constant.m_LayerCount != 0 && input->m_GotoStateInfos == nullptr)
    {
        DeleteRuntimeRecord(input, allocator);
        return nullptr;
    }
    input->m_LayerCount = constant.m_LayerCount;
    return input;
}

void DestroyControllerInput(ControllerInput* input, RuntimeBaseAllocator& allocator)
{
    if (input == nullptr)
        return;
    DeleteRuntimeRecord(input->m_GotoStateInfos, allocator);
    DeleteRuntimeRecord(input, allocator);
}

MotionSetTable* CreateMotionSetTable(uint32_t entryCount, RuntimeBaseAllocator& allocator)
{
    MotionSetTable* table = NewRuntimeRecord<MotionSetTable>(&allocator);
    if (table == nullptr)
        return nullptr;
    table->m_Entries = NewRuntimeRecordArray<MotionSetEntry>(&allocator, entryCount);
    if (entryCount != 0 && table->m_Entries == nullptr)
    {
        DeleteRuntimeRecord(table, allocator);
        return nullptr;
    }
    table->m_EntryCount = entryCount;
    table->m_GravityWeightIndex = -1;
    table->m_IntegerStride = -1;
    table->m_Flags = 0;
    return table;
}

void DestroyMotionSetTable(MotionSetTable* table, RuntimeBaseAllocator& allocator)
{
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table->m_EntryCount; ++i)
    {
        ClipValueBindings& bindings = table->m_Entries[i].m_Bindings;
        int16_t* const arrays[8] = {bindings.m_PositionIndices, bindings.m_QuaternionIndices, bindings.m_EulerIndices, bindings.m_EulerRotationOrders,
            bindings.m_ScaleIndices, bindings.m_FloatIndices, bindings.m_IntIndices, bindings.m_IntMappedFlags};
        for (int16_t* array : arrays)
            DeleteRuntimeRecord(array, allocator);
    }
    DeleteRuntimeRecord(table->m_Entries, allocator);
    DestroyValueArrayConstant(table->m_ValuesConstant, allocator);
    DeleteRuntimeRecord(table, allocator);
}
} // namespace sorvel
