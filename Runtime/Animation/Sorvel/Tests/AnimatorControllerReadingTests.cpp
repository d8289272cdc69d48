// The controller asset's read from bytes laid out by hand: a 200-byte object whose stored size
// claims 0xFFFFFFFF bytes reserves nothing for it, and what the read allocates is counted.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
const TestModules kControllerAssetModules = {.modules = {"Animation"}};

// The layout form of an AnimatorController with an empty constant: the name (a 132-character
// one, padded to four), the stored size, the constant with no layers, machines or parameters,
// the empty name table, clip list, behaviour ranges and behaviours, and the multi-threaded flag.
// behaviours: the description and behaviour list words (range count, ranges as state id,
// layer, start, count; index count, indices; behaviour count, references as file id and a
// 64-bit path id); all three empty by default.
std::vector<uint8_t> HandLaidController(uint32_t controllerSize, const std::vector<uint32_t>& behaviours = {0, 0, 0})
{
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](uint32_t value) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4); };
    const std::string name(132, 'c');
    put(uint32_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    put(controllerSize);
    put(0); // m_LayerCount
    put(0); // m_StateMachineCount
    put(0); // m_Values: no parameters
    for (int kind = 0; kind < 6; ++kind)
        put(0); // m_DefaultValues: six empty arrays
    put(0); // m_TOS
    put(0); // m_AnimationClips
    for (uint32_t word : behaviours)
        put(word);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    return bytes;
}

// The bytes read into a new controller made under label.
AnimatorController* Read(std::vector<uint8_t>& bytes, MemLabelId label)
{
    AnimatorController* controller = ProduceObject<AnimatorController>(label);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    controller->Transfer(reader);
    EXPECT_EQ(bytes.size(), reader.EndReading());
    return controller;
}
} // namespace

TEST(AnimatorControllerReading, HandLaidControllerMatchesTheWriter)
{
    SetUpTestModules(kControllerAssetModules);
    std::vector<uint8_t> bytes = HandLaidController(0);
    ASSERT_EQ(200u, bytes.size());
    AnimatorController* controller = Read(bytes, MemLabelIdentifier::Animation);
    ASSERT_NE(nullptr, controller->GetControllerConstant());
    EXPECT_EQ(0u, controller->GetControllerConstant()->m_LayerCount);
    EXPECT_EQ(std::string(132, 'c'), controller->GetName());
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*controller, written);
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
    DestroySingleObject(controller);
}

// The cap is 16 times the object's 200 bytes: a stored size of 0xFFFFFFFF reserves nothing, and
// no allocation of the read comes near it.
TEST(AnimatorControllerReading, HostileStoredSizeReservesNothing)
{
    SetUpTestModules(kControllerAssetModules);
    std::vector<uint8_t> bytes = HandLaidController(0xFFFFFFFFu);
    recordtest::RecordingLabel label;
    LogCollector log(LogCollector::kQuietConsole);
    AnimatorController* controller = Read(bytes, label.Label());
    ASSERT_NE(nullptr, controller->GetControllerConstant());
    EXPECT_EQ(0xFFFFFFFFu, controller->GetControllerSize());
    ASSERT_FALSE(label.Sizes().empty());
    EXPECT_GE(AnimatorController::kDefaultBlockSize + 64, *std::max_element(label.Sizes().begin(), label.Sizes().end()));
    EXPECT_EQ(AnimatorController::kDefaultBlockSize, controller->GetConstantAllocator().GetTotalCapacity());
    EXPECT_TRUE(log.MessagesOf({LogTypeError}).empty());
    DestroySingleObject(controller);
    EXPECT_EQ(0u, label.LiveBlocks());
}

// Ranges past the index list and indices past the behaviour list are refused at load: the
// description is emptied with one error, the constant stays.
TEST(AnimatorControllerReading, BehaviourDescriptionOutOfBoundsIsDropped)
{
    SetUpTestModules(kControllerAssetModules);
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        bool kept;
    };
    // One behaviour reference: file 0, path 7.
    const Case cases[] = {
        {"in bounds", {1, 5, 0, 0, 1, 1, 0, 1, 0, 7, 0}, true},
        {"range past the indices", {1, 5, 0, 1, 1, 1, 0, 1, 0, 7, 0}, false},
        {"range whose end wraps", {1, 5, 0, 0xFFFFFFFFu, 2, 1, 0, 1, 0, 7, 0}, false},
        {"index past the behaviours", {1, 5, 0, 0, 1, 1, 3, 1, 0, 7, 0}, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = HandLaidController(0, row.words);
        LogCollector log(LogCollector::kQuietConsole);
        AnimatorController* controller = Read(bytes, MemLabelIdentifier::Animation);
        EXPECT_NE(nullptr, controller->GetControllerConstant());
        const StateMachineBehaviourVectorDescription& description = controller->GetBehaviourVectorDescription();
        EXPECT_EQ(row.kept ? 1u : 0u, description.m_StateMachineBehaviourRanges.size());
        EXPECT_EQ(row.kept ? 1u : 0u, description.m_StateMachineBehaviourIndices.size());
        EXPECT_EQ(1u, controller->GetBehaviours().size());
        EXPECT_EQ(row.kept ? 0 : 1, log.Count("has a damaged behaviour description"));
        const StateRange range = FindBehaviourRange(StateKey{5, 0}, description);
        EXPECT_EQ(row.kept ? 1u : 0u, range.m_Count);
        DestroySingleObject(controller);
    }
}

// Type-tree data stored without the multi-threading flag (its node renamed, so the bytes stay
// those of the layout) leaves a new controller's true; the same data with the node reads false.
TEST(AnimatorControllerAsset, DataWithoutTheMultiThreadedFlagReadsTrue)
{
    SetUpTestModules(kControllerAssetModules);
    std::vector<uint8_t> bytes = HandLaidController(0);
    bytes[bytes.size() - 4] = 0; // the flag false
    AnimatorController* described = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    for (const bool stored : {true, false})
    {
        SCOPED_TRACE(stored ? "stored" : "absent");
        TypeTree tree(MemLabelIdentifier::TypeTree);
        GenerateTypeTree(*described, tree, kNoTransferFlags);
        bool found = false;
        for (size_t i = 0; i < tree.GetNodes().size(); ++i)
        {
            const TypeTreeIterator node(&tree, i);
            if (!stored && std::strcmp(node.Name(), "m_MultiThreadedStateMachine") == 0)
            {
                tree.SetName(node, "m_SomethingElse");
                found = true;
            }
        }
        EXPECT_EQ(!stored, found);
        AnimatorController* controller = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
        uint8_t* block = bytes.data();
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        TypeTreeBinaryReader reader(tree.Root());
        reader.BeginReading(cacher, 0, bytes.size());
        reader.TransferObject(*controller);
        reader.EndReading();
        ASSERT_NE(nullptr, controller->GetControllerConstant());
        EXPECT_EQ(!stored, controller->GetMultiThreadedStateMachine());
        DestroySingleObject(controller);
    }
    DestroySingleObject(described);
}
