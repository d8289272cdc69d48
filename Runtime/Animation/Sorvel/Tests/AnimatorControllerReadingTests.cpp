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
std::vector<uint8_t> HandLaidController(uint32_t controllerSize)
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
    put(0); // m_StateMachineBehaviourRanges
    put(0); // m_StateMachineBehaviourIndices
    put(0); // m_StateMachineBehaviours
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
