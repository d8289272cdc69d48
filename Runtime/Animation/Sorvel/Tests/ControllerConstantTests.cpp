// The controller constant's records through the transfers: their layout sizes, defaults, the
// completing writer, the type tree's names, and data stored at older versions or under former
// field names read through the tolerant reader.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace sorvel;
using namespace transfertest;

namespace
{
const TestModules kControllerRenameModules = {.modules = {"Animation"}, .loadModules = true};

template<class T>
size_t EmptyLayoutSize()
{
    T record{};
    return Write(record).size();
}

template<class T>
T* Array(memory::ChainedAllocator& chain, std::initializer_list<T> values)
{
    T* array = NewRuntimeRecordArray<T>(&chain, values.size());
    std::copy(values.begin(), values.end(), array);
    return array;
}

// A leaf node playing clip.
BlendTreeNodeConstant* Leaf(memory::ChainedAllocator& chain, uint32_t clip)
{
    BlendTreeNodeConstant* node = NewRuntimeRecord<BlendTreeNodeConstant>(&chain);
    node->m_ClipID = clip;
    return node;
}

// A state with one blend tree of leaves playing the given clip ids.
BlendTreeConstant* TreeOfLeaves(memory::ChainedAllocator& chain, std::initializer_list<uint32_t> clips)
{
    BlendTreeConstant* tree = NewRuntimeRecord<BlendTreeConstant>(&chain);
    OffsetPtr<BlendTreeNodeConstant>* nodes = NewRuntimeRecordArray<OffsetPtr<BlendTreeNodeConstant>>(&chain, clips.size());
    uint32_t i = 0;
    for (uint32_t clip : clips)
        nodes[i++].Set(Leaf(chain, clip));
    tree->m_NodeCount = uint32_t(clips.size());
    tree->m_NodeArray.Set(nodes);
    return tree;
}

// ---- records as older versions stored them ----

// A layer before the IK pass and the skeleton mask.
struct LayerWithoutMaskOrIKPass
{
    uint32_t m_StateMachineIndex = 0;
    float m_DefaultWeight = 0.5f;

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineIndex);
        TRANSFER(m_DefaultWeight);
    }
};

// A state at version 1 or 2: the current fields, then the leaf infos.
template<int Version>
struct FormerState
{
    StateConstant state;
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(state.m_BlendTreeConstantCount, "m_BlendTreeConstantCount");
        TransferOffsetPtrArray(transfer, state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(state.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(state.m_Speed, "m_Speed");
        TransferOffsetPtrArray(transfer, m_LeafInfoCount, m_LeafInfoArray, "m_LeafInfoArray");
    }
};

// A 1D node at version 1: the thresholds on the node itself.
struct FormerBlendNode
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_BlendType);
        TRANSFER_OFFSET_ARRAY(m_ChildThresholdCount, m_ChildThresholdArray);
    }
};

// Fields under their former names.
struct FormerLayer
{
    uint32_t m_StateMachineMotionSetIndex = 3;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineMotionSetIndex);
    }
};

struct FormerStateIds
{
    uint32_t m_ID = 77;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_ID);
    }
};

struct FormerMachine
{
    uint32_t m_MotionSetCount = 4;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_MotionSetCount);
    }
};

struct FormerController
{
    uint32_t m_HumanLayerCount = 0;
    OffsetPtr<OffsetPtr<FormerLayer>> m_HumanLayerArray;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_HumanLayerCount, m_HumanLayerArray);
    }
};
} // namespace

TEST(ControllerConstantLayout, EmptyRecordSizesAreTheirMinimumStoredSizes)
{
    struct Row
    {
        const char* record;
        size_t written;
        uint32_t minimum;
        size_t expected;
    };
    const Row rows[] = {
        {"ConditionConstant", EmptyLayoutSize<ConditionConstant>(), ConditionConstant::kMinimumStoredSize, 16},
        {"TransitionConstant", EmptyLayoutSize<TransitionConstant>(), TransitionConstant::kMinimumStoredSize, 44},
        {"StateConstant", EmptyLayoutSize<StateConstant>(), StateConstant::kMinimumStoredSize, 56},
        {"LayerConstant", EmptyLayoutSize<LayerConstant>(), LayerConstant::kMinimumStoredSize, 40},
        {"SelectorStateConstant", EmptyLayoutSize<SelectorStateConstant>(), SelectorStateConstant::kMinimumStoredSize, 12},
        {"SelectorTransitionConstant", EmptyLayoutSize<SelectorTransitionConstant>(), SelectorTransitionConstant::kMinimumStoredSize, 8},
        {"BlendTreeNodeConstant", EmptyLayoutSize<BlendTreeNodeConstant>(), BlendTreeNodeConstant::kMinimumStoredSize, 64},
        {"ControllerConstant", EmptyLayoutSize<ControllerConstant>(), ControllerConstant::kMinimumStoredSize, 36},
        {"StateMachineConstant", EmptyLayoutSize<StateMachineConstant>(), StateMachineConstant::kMinimumStoredSize, 20},
        {"ValueConstant", EmptyLayoutSize<ValueConstant>(), ValueConstant::kMinimumStoredSize, 12},
        {"Blend2dDataConstant", EmptyLayoutSize<Blend2dDataConstant>(), Blend2dDataConstant::kMinimumStoredSize, 20},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.expected, row.written) << row.record;
        EXPECT_EQ(row.expected, row.minimum) << row.record;
    }
}

// The layout writer with an allocator completes a tree: missing values records are written empty
// and linked into the tree.
TEST(ControllerConstantLayout, WriterCompletesAndLinksMissingValues)
{
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ControllerConstant constant{};
    BlockMemoryCacheWriter cache(MemLabelIdentifier::Serialization);
    LayoutBinaryWriter writer;
    writer.SetAllocator(&chain);
    writer.BeginWriting(cache);
    writer.Transfer(constant, "Base");
    writer.CompleteWriting();
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    CopyWrittenBytes(cache, bytes);

    EXPECT_EQ(36u, bytes.size());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_FALSE(constant.m_Values.IsNull());
    EXPECT_EQ(0u, constant.m_Values->m_Count);
    ASSERT_FALSE(constant.m_DefaultValues.IsNull());
    EXPECT_EQ(0u, constant.m_DefaultValues->m_FloatCount);
    EXPECT_EQ(0u, constant.m_DefaultValues->m_BoolCount);
}

TEST(ControllerConstantLayout, Defaults)
{
    const TransitionConstant transition;
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    const LayerConstant layer;
    EXPECT_TRUE(layer.m_IKPass);
    const StateConstant state;
    EXPECT_TRUE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    EXPECT_EQ(1.0f, state.m_Speed);
    const BlendTreeNodeConstant node;
    EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventID);
    EXPECT_EQ(0xFFFFFFFFu, node.m_ClipID);
    const ConditionConstant condition;
    EXPECT_EQ(1u, condition.m_ConditionMode);
    const ValueConstant value;
    EXPECT_EQ(10u, value.m_Type);

    // Records a reader creates start with the same defaults.
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    TransitionConstant* created = NewRuntimeRecord<TransitionConstant>(&chain);
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(0.9f, created->m_ExitTime);
}

TEST(ControllerConstantLayout, TypeTreeNamesTheBlendingModeAsAnInt)
{
    LayerConstant layer;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(layer, tree);
    const TypeTreeIterator mode = FindChild(tree.Root(), "(int&)m_LayerBlendingMode");
    ASSERT_FALSE(mode.IsNull()) << DescribeTree(tree);
    EXPECT_STREQ("int", mode.Type());
}

// A state's fields survive the layout form with their arrays.
TEST(ControllerConstantLayout, StateReadsBackWithItsTreeAndTransitions)
{
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    StateConstant state;
    state.m_BlendTreeConstantArray.Set(NewRuntimeRecordArray<OffsetPtr<BlendTreeConstant>>(&chain, 1));
    state.m_BlendTreeConstantArray[0].Set(TreeOfLeaves(chain, {2, 5}));
    state.m_BlendTreeConstantCount = 1;
    state.m_BlendTreeConstantIndexArray.Set(Array<int32_t>(chain, {0, -1}));
    state.m_BlendTreeConstantIndexCount = 2;
    TransitionConstant* transition = NewRuntimeRecord<TransitionConstant>(&chain);
    transition->m_DestinationState = kSelectorStateIdBase + 1;
    transition->m_InterruptionSource = kInterruptionDestinationThenSource;
    state.m_TransitionConstantArray.Set(NewRuntimeRecordArray<OffsetPtr<TransitionConstant>>(&chain, 1));
    state.m_TransitionConstantArray[0].Set(transition);
    state.m_TransitionConstantCount = 1;
    state.m_Speed = 2.5f;
    state.m_Mirror = true;
    const Bytes bytes = Write(state);
    // The state, its transition, two tree indices, the tree and its two nodes.
    EXPECT_EQ(56u + 44u + 2u * 4u + 4u + 2u * 64u, bytes.size());

    memory::ChainedAllocator readChain(4096, MemLabelIdentifier::Animation);
    StateConstant read;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read, kNoTransferFlags, &readChain));
    ASSERT_EQ(1u, read.m_TransitionConstantCount);
    EXPECT_EQ(kSelectorStateIdBase + 1, read.m_TransitionConstantArray[0]->m_DestinationState);
    EXPECT_EQ(int32_t(kInterruptionDestinationThenSource), read.m_TransitionConstantArray[0]->m_InterruptionSource);
    ASSERT_EQ(2u, read.m_BlendTreeConstantIndexCount);
    EXPECT_EQ(-1, read.m_BlendTreeConstantIndexArray[1]);
    ASSERT_EQ(2u, read.m_BlendTreeConstantArray[0]->m_NodeCount);
    EXPECT_EQ(5u, read.m_BlendTreeConstantArray[0]->m_NodeArray[1]->m_ClipID);
    EXPECT_EQ(2.5f, read.m_Speed);
    EXPECT_TRUE(read.m_Mirror);
}

// A transition with one condition, laid out by hand: the count, the condition record, then the
// fields in order, the two flags and the last two padded to four bytes each.
TEST(ControllerConstantLayout, HandLaidTransitionReads)
{
    Bytes bytes;
    const auto put = [&bytes](uint32_t value) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4); };
    const auto putFloat = [&put](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put(bits);
    };
    put(1);
    put(kConditionGreater);
    put(0x1234);
    putFloat(0.5f);
    putFloat(0.0f);
    put(kSelectorStateIdBase + 1);
    put(0xF0F0);
    put(0xABCD);
    put(77);
    putFloat(0.25f);
    putFloat(0.125f);
    putFloat(0.75f);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    put(uint32_t(kInterruptionDestination));
    bytes.insert(bytes.end(), {0, 1, 0, 0});
    ASSERT_EQ(44u + 16u, bytes.size());

    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    TransitionConstant read;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, read, kNoTransferFlags, &chain));
    ASSERT_EQ(1u, read.m_ConditionConstantCount);
    const ConditionConstant& condition = *read.m_ConditionConstantArray[0];
    EXPECT_EQ(uint32_t(kConditionGreater), condition.m_ConditionMode);
    EXPECT_EQ(0x1234u, condition.m_EventID);
    EXPECT_EQ(0.5f, condition.m_EventThreshold);
    EXPECT_EQ(kSelectorStateIdBase + 1, read.m_DestinationState);
    EXPECT_EQ(0xF0F0u, read.m_FullPathID);
    EXPECT_EQ(0xABCDu, read.m_ID);
    EXPECT_EQ(77u, read.m_UserID);
    EXPECT_EQ(0.25f, read.m_TransitionDuration);
    EXPECT_EQ(0.125f, read.m_TransitionOffset);
    EXPECT_EQ(0.75f, read.m_ExitTime);
    EXPECT_TRUE(read.m_HasExitTime);
    EXPECT_FALSE(read.m_HasFixedDuration);
    EXPECT_EQ(int32_t(kInterruptionDestination), read.m_InterruptionSource);
    EXPECT_FALSE(read.m_OrderedInterruption);
    EXPECT_TRUE(read.m_CanTransitionToSelf);
    EXPECT_EQ(bytes, Write(read)) << "written back as laid out";
}

// A count is checked against the records' minimum stored size, not the pointers': two layers
// need 80 bytes, which 32 bytes cannot hold, so nothing is allocated for them.
TEST(ControllerConstantLayout, CountsPastTheRecordsMinimumSizeAllocateNothing)
{
    Bytes bytes(36, 0);
    const uint32_t layers = 2;
    std::memcpy(bytes.data(), &layers, 4);
    LogCollector log(LogCollector::kQuietConsole);
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    ControllerConstant read;
    ReadLayout(bytes, read, kNoTransferFlags, &chain);
    EXPECT_EQ(0u, read.m_LayerCount);
    EXPECT_TRUE(read.m_LayerArray.IsNull());
    EXPECT_FALSE(log.Messages().empty());
}

TEST(ControllerConstantConversions, LayerWithoutIKPassOrSkeletonMask)
{
    LayerWithoutMaskOrIKPass former;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(former, tree);
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    LayerConstant* layer = NewRuntimeRecord<LayerConstant>(&chain);
    ReadTolerant(tree, bytes, *layer, kNoTransferFlags, &chain);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    EXPECT_EQ(0.5f, layer->m_DefaultWeight);
}

// Version 1 had no cycle offset of its own: whatever was stored reads 0.
TEST(ControllerConstantConversions, StateVersion1CycleOffsetReadsZero)
{
    FormerState<1> former;
    former.state.m_CycleOffset = 0.25f;
    former.state.m_Speed = 3.0f;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(former, tree);
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    StateConstant read;
    ReadTolerant(tree, bytes, read, kNoTransferFlags, &chain);
    EXPECT_EQ(0.0f, read.m_CycleOffset);
    EXPECT_EQ(3.0f, read.m_Speed);

    // Version 3 keeps it.
    StateConstant current;
    current.m_CycleOffset = 0.25f;
    TypeTree currentTree(MemLabelIdentifier::TypeTree);
    const Bytes currentBytes = WriteWithTree(current, currentTree);
    StateConstant again;
    ReadTolerant(currentTree, currentBytes, again, kNoTransferFlags, &chain);
    EXPECT_EQ(0.25f, again.m_CycleOffset);
}

// Version 2's leaf infos turn stored clip ids into clip-list positions: the info's offset plus
// the id's position, the last matching info winning; other ids stay.
TEST(ControllerConstantConversions, StateVersion2LeafInfosRemapClipIds)
{
    const uint32_t A = 0xA11CE;
    const uint32_t B = 0xB0B;
    const uint32_t other = 0xC0C0;
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    FormerState<2> former;
    former.state.m_BlendTreeConstantArray.Set(NewRuntimeRecordArray<OffsetPtr<BlendTreeConstant>>(&chain, 1));
    former.state.m_BlendTreeConstantArray[0].Set(TreeOfLeaves(chain, {A, B, other}));
    former.state.m_BlendTreeConstantCount = 1;
    LeafInfoConstant* infos = NewRuntimeRecordArray<LeafInfoConstant>(&chain, 2);
    infos[0].m_IDArray.Set(Array<uint32_t>(chain, {A, B}));
    infos[0].m_IDCount = 2;
    infos[0].m_IndexOffset = 4;
    infos[1].m_IDArray.Set(Array<uint32_t>(chain, {B}));
    infos[1].m_IDCount = 1;
    infos[1].m_IndexOffset = 9;
    former.m_LeafInfoArray.Set(infos);
    former.m_LeafInfoCount = 2;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(former, tree);

    memory::ChainedAllocator readChain(4096, MemLabelIdentifier::Animation);
    StateConstant read;
    ReadTolerant(tree, bytes, read, kNoTransferFlags, &readChain);
    ASSERT_EQ(1u, read.m_BlendTreeConstantCount);
    const BlendTreeConstant& readTree = *read.m_BlendTreeConstantArray[0];
    ASSERT_EQ(3u, readTree.m_NodeCount);
    EXPECT_EQ(4u, readTree.m_NodeArray[0]->m_ClipID);
    EXPECT_EQ(9u, readTree.m_NodeArray[1]->m_ClipID);
    EXPECT_EQ(other, readTree.m_NodeArray[2]->m_ClipID);
}

TEST(ControllerConstantConversions, BlendNodeVersion1ThresholdsMoveIntoTheBlendData)
{
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    FormerBlendNode former;
    former.m_ChildThresholdArray.Set(Array<float>(chain, {0.0f, 0.5f, 1.0f}));
    former.m_ChildThresholdCount = 3;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(former, tree);

    memory::ChainedAllocator readChain(4096, MemLabelIdentifier::Animation);
    BlendTreeNodeConstant read;
    ReadTolerant(tree, bytes, read, kNoTransferFlags, &readChain);
    ASSERT_FALSE(read.m_Blend1dData.IsNull());
    ASSERT_EQ(3u, read.m_Blend1dData->m_ChildThresholdCount);
    EXPECT_EQ(0.0f, read.m_Blend1dData->m_ChildThresholdArray[0]);
    EXPECT_EQ(0.5f, read.m_Blend1dData->m_ChildThresholdArray[1]);
    EXPECT_EQ(1.0f, read.m_Blend1dData->m_ChildThresholdArray[2]);
}

// The Animation module registers the former names when it loads.
TEST(ControllerConstantConversions, FormerFieldNamesLandInTheCurrentFields)
{
    SetUpTestModules(kControllerRenameModules);
    memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    memory::ChainedAllocator readChain(4096, MemLabelIdentifier::Animation);
    {
        FormerController former;
        former.m_HumanLayerArray.Set(NewRuntimeRecordArray<OffsetPtr<FormerLayer>>(&chain, 2));
        former.m_HumanLayerArray[0].Set(NewRuntimeRecord<FormerLayer>(&chain));
        former.m_HumanLayerArray[1].Set(NewRuntimeRecord<FormerLayer>(&chain));
        former.m_HumanLayerArray[1]->m_StateMachineMotionSetIndex = 5;
        former.m_HumanLayerCount = 2;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(former, tree);
        ControllerConstant read;
        ReadTolerant(tree, bytes, read, kNoTransferFlags, &readChain);
        ASSERT_EQ(2u, read.m_LayerCount);
        EXPECT_EQ(3u, read.m_LayerArray[0]->m_StateMachineSynchronizedLayerIndex);
        EXPECT_EQ(5u, read.m_LayerArray[1]->m_StateMachineSynchronizedLayerIndex);
    }
    {
        FormerStateIds former;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(former, tree);
        StateConstant read;
        ReadTolerant(tree, bytes, read, kNoTransferFlags, &readChain);
        EXPECT_EQ(77u, read.m_PathID);
    }
    {
        FormerMachine former;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(former, tree);
        StateMachineConstant read;
        ReadTolerant(tree, bytes, read, kNoTransferFlags, &readChain);
        EXPECT_EQ(4u, read.m_SynchronizedLayerCount);
    }
}
