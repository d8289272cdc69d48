// A controller's run-time records made from its constant and given back: the memory, the state
// machines' memories, the input and the motion set table. The checked allocator fails a test
// that leaks or frees what it did not hand out.
#include <gtest/gtest.h>
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
// A constant of machines (each with the given motion set count), layers on machine 0 and
// parameters of the given types, each bool defaulting to true and each float to 0.5.
struct TestConstant
{
    memory::ChainedAllocator chain{4096, MemLabelIdentifier::Animation};
    ControllerConstant constant;

    TestConstant(std::initializer_list<uint32_t> motionSets, uint32_t layers, std::initializer_list<uint32_t> parameterTypes)
    {
        OffsetPtr<StateMachineConstant>* machines = NewRuntimeRecordArray<OffsetPtr<StateMachineConstant>>(&chain, motionSets.size());
        uint32_t m = 0;
        for (uint32_t sets : motionSets)
        {
            // Machine m has m + 1 states without motions and starts in the last.
            StateMachineConstant* machine = NewRuntimeRecord<StateMachineConstant>(&chain);
            machine->m_SynchronizedLayerCount = sets;
            machine->m_DefaultState = m;
            OffsetPtr<StateConstant>* states = NewRuntimeRecordArray<OffsetPtr<StateConstant>>(&chain, m + 1);
            for (uint32_t s = 0; s <= m; ++s)
            {
                StateConstant* state = NewRuntimeRecord<StateConstant>(&chain);
                int32_t* trees = NewRuntimeRecordArray<int32_t>(&chain, sets);
                std::fill(trees, trees + sets, -1);
                state->m_BlendTreeConstantIndexArray.Set(trees);
                state->m_BlendTreeConstantIndexCount = sets;
                states[s].Set(state);
            }
            machine->m_StateConstantArray.Set(states);
            machine->m_StateConstantCount = m + 1;
            machines[m++].Set(machine);
        }
        constant.m_StateMachineArray.Set(machines);
        constant.m_StateMachineCount = m;
        OffsetPtr<LayerConstant>* layerArray = NewRuntimeRecordArray<OffsetPtr<LayerConstant>>(&chain, layers);
        for (uint32_t i = 0; i < layers; ++i)
        {
            LayerConstant* layer = NewRuntimeRecord<LayerConstant>(&chain);
            layer->m_DefaultWeight = 0.25f * float(i + 1);
            layerArray[i].Set(layer);
        }
        constant.m_LayerArray.Set(layerArray);
        constant.m_LayerCount = layers;

        ValueArrayConstant* values = NewRuntimeRecord<ValueArrayConstant>(&chain);
        ValueConstant* entries = NewRuntimeRecordArray<ValueConstant>(&chain, parameterTypes.size());
        uint32_t counts[10] = {};
        uint32_t i = 0;
        for (uint32_t type : parameterTypes)
        {
            const uint32_t slot = type == kTriggerValueType ? kBoolValueType : type;
            entries[i++] = ValueConstant{1000 + i, type, counts[slot]++};
        }
        values->m_ValueArray.Set(entries);
        values->m_Count = i;
        constant.m_Values.Set(values);
        ValueArray* defaults = CreateValueArray(*values, chain);
        for (uint32_t k = 0; k < defaults->m_BoolCount; ++k)
            defaults->m_BoolValues[k] = true;
        for (uint32_t k = 0; k < defaults->m_FloatCount; ++k)
            defaults->m_FloatValues[k] = 0.5f;
        constant.m_DefaultValues.Set(defaults);
        ControllerValidationError error;
        EXPECT_TRUE(ValidateControllerConstant(constant, 0, error)) << error.text;
    }
};
} // namespace

// No layers (so no state machines): no weights; the blob is the 48-byte record followed by the
// values' block.
TEST(ControllerMemory, NoLayersHasNoWeightsAndA48ByteRecord)
{
    TestConstant test({}, 0, {kFloatValueType});
    recordtest::CheckedAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(test.constant, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(0u, memory->m_LayerCount);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_EQ(0, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_StateRestored);

    size_t blobSize = 0;
    ControllerMemory* blob = CopyBlob(*memory, allocator, blobSize);
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(0u, memory->m_StateMachineCount);
    EXPECT_EQ(48u, BlobSize::Of(*memory));
    // The values' record, then its one float.
    EXPECT_EQ(48u + BlobSize::Of(*memory->m_Values) + 4u, blobSize);
    EXPECT_TRUE(blob->m_LayerWeights.IsNull());
    EXPECT_EQ(0.5f, blob->m_Values->m_FloatValues[0]);
    allocator.Deallocate(blob);
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(ControllerMemory, WeightsAndValuesStartFromTheConstant)
{
    TestConstant test({1, 2}, 3, {kBoolValueType, kFloatValueType, kTriggerValueType, kIntValueType});
    recordtest::CheckedAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(test.constant, allocator);
    ASSERT_NE(nullptr, memory);
    ASSERT_EQ(3u, memory->m_LayerCount);
    EXPECT_EQ(0.75f, memory->m_LayerWeights[2]);
    ASSERT_EQ(2u, memory->m_Values->m_BoolCount);
    EXPECT_TRUE(memory->m_Values->m_BoolValues[0]) << "a bool parameter with default true starts true";
    EXPECT_EQ(0.5f, memory->m_Values->m_FloatValues[0]);
    ASSERT_EQ(2u, memory->m_StateMachineCount);
    EXPECT_EQ(1u, memory->m_StateMachineMemory[1]->m_CurrentStateIndex);
    EXPECT_EQ(2u, memory->m_StateMachineMemory[1]->m_SynchronizedLayerCount);
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(0u, allocator.Live());
    DestroyControllerMemory(nullptr, allocator);
}

TEST(ControllerMemory, StateMachineMemoryStartsAtTheDefaultState)
{
    StateMachineConstant constant;
    constant.m_DefaultState = 4;
    constant.m_SynchronizedLayerCount = 0;
    recordtest::CheckedAllocator allocator;
    StateMachineMemory* memory = CreateStateMachineMemory(constant, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_TRUE(memory->m_SynchronizedLayerAutoWeightArray.IsNull()) << "no synchronized layers, no auto weights";
    EXPECT_EQ(0u, memory->m_SynchronizedLayerCount);
    EXPECT_EQ(4u, memory->m_CurrentStateIndex);
    EXPECT_EQ(0u, memory->m_NextStateIndex);
    EXPECT_EQ(0u, memory->m_ExitStateIndex);
    EXPECT_EQ(0u, memory->m_InterruptedStateIndex);
    EXPECT_EQ(-1, memory->m_TransitionIndex);
    EXPECT_EQ(-1, memory->m_TransitionSourceStateIndex);
    EXPECT_EQ(1u, memory->m_TransitionType);
    const float times[] = {memory->m_CurrentStatePreviousTime, memory->m_NextStatePreviousTime, memory->m_InterruptedStatePreviousTime,
        memory->m_ExitStatePreviousTime, memory->m_CurrentStateDuration, memory->m_NextStateDuration, memory->m_NextStateBaseDuration,
        memory->m_ExitStateDuration, memory->m_InterruptedStateDuration, memory->m_CurrentStateSpeedModifier, memory->m_NextStateSpeedModifier,
        memory->m_ExitStateSpeedModifier, memory->m_InterruptedStateSpeedModifier, memory->m_TransitionStartTime, memory->m_TransitionTime,
        memory->m_TransitionDuration, memory->m_TransitionOffset};
    for (float time : times)
        EXPECT_EQ(0.0f, time);
    const bool flags[] = {memory->m_SourcePoseFrozen, memory->m_TransitionActive, memory->m_GotoTransitionActive, memory->m_StartRequestPending,
        memory->m_TransitionFixedDuration, memory->m_SwapMixersPending, memory->m_RestoredFromPlayback};
    for (bool flag : flags)
        EXPECT_FALSE(flag);
    DestroyStateMachineMemory(memory, allocator);

    constant.m_SynchronizedLayerCount = 3;
    memory = CreateStateMachineMemory(constant, allocator);
    ASSERT_EQ(3u, memory->m_SynchronizedLayerCount);
    EXPECT_EQ(0.0f, memory->m_SynchronizedLayerAutoWeightArray[2]);
    DestroyStateMachineMemory(memory, allocator);
}

TEST(ControllerMemory, InputHasSpeedOneAndAZeroedStartRequestPerLayer)
{
    TestConstant test({1}, 2, {});
    recordtest::CheckedAllocator allocator;
    ControllerInput* input = CreateControllerInput(test.constant, allocator);
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(1.0f, input->m_SpeedScale);
    EXPECT_EQ(0u, input->m_PlayableWords[0]);
    EXPECT_EQ(0u, input->m_PlayableWords[1]);
    ASSERT_EQ(2u, input->m_LayerCount);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const GotoStateInfo& info = input->m_GotoStateInfos[i];
        EXPECT_EQ(0u, info.m_StateID);
        EXPECT_EQ(0.0f, info.m_NormalizedTime);
        EXPECT_EQ(0.0f, info.m_TimeOffset);
        EXPECT_EQ(0.0f, info.m_TransitionDuration);
        EXPECT_EQ(0.0f, info.m_TransitionTime);
        EXPECT_FALSE(info.m_FixedTime);
    }
    DestroyControllerInput(input, allocator);
    DestroyControllerInput(nullptr, allocator);
}

TEST(ControllerMemory, MotionSetTableStartsWithoutGravityOrStride)
{
    recordtest::CheckedAllocator allocator;
    for (uint32_t entries : {0u, 3u})
    {
        MotionSetTable* table = CreateMotionSetTable(entries, allocator);
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(entries, table->m_EntryCount);
        EXPECT_EQ(-1, table->m_GravityWeightIndex);
        EXPECT_EQ(-1, table->m_IntegerStride);
        EXPECT_EQ(0, table->m_Flags);
        EXPECT_EQ(nullptr, table->m_ValuesConstant);
        if (entries != 0)
        {
            EXPECT_EQ(0u, table->m_Entries[2].m_CurveCount);
            // An entry's index arrays go back with the table.
            table->m_Entries[1].m_Bindings.m_FloatIndices = NewRuntimeRecordArray<int16_t>(&allocator, 4);
        }
        table->m_ValuesConstant = CreateValueArrayConstant(kFloatValueType, 2, allocator);
        DestroyMotionSetTable(table, allocator);
    }
    DestroyMotionSetTable(nullptr, allocator);
}

// An allocator that runs out at any step leaves nothing allocated.
TEST(ControllerMemory, ExhaustedAllocatorLeavesNothing)
{
    // The checked heap, refusing every request after the first `allowed`.
    class RunsOut : public RuntimeBaseAllocator
    {
    public:
        explicit RunsOut(size_t allowed) : m_Allowed(allowed) {}
        void* Allocate(size_t size, size_t alignment) override { return m_Heap.Allocations() < m_Allowed ? m_Heap.Allocate(size, alignment) : nullptr; }
        void Deallocate(void* pointer) override { m_Heap.Deallocate(pointer); }
        size_t Live() const { return m_Heap.Live(); }

    private:
        recordtest::CheckedAllocator m_Heap;
        size_t m_Allowed;
    };
    TestConstant test({1, 2}, 3, {kBoolValueType, kFloatValueType});
    bool made = false;
    for (size_t allowed = 0; !made && allowed < 64; ++allowed)
    {
        RunsOut allocator(allowed);
        ControllerMemory* memory = CreateControllerMemory(test.constant, allocator);
        made = memory != nullptr;
        if (!made)
        {
            EXPECT_EQ(0u, allocator.Live()) << allowed;
        }
        DestroyControllerMemory(memory, allocator);
        ControllerInput* input = CreateControllerInput(test.constant, allocator);
        DestroyControllerInput(input, allocator);
        EXPECT_EQ(0u, allocator.Live()) << allowed;
    }
    EXPECT_TRUE(made);
}
