// The recorder's frame store: the ring and the unlimited list, selection by time, the cursor,
// recording after scrubbing and the refusal without a capacity.
#include <gtest/gtest.h>
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Tests/ControllerMemoryFixture.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;

namespace
{
// The store, with frames whose avatar copies carry their number in m_PivotWeight.
struct Recorder
{
    Recorder() : playback(MemLabelIdentifier::Animation)
    {
        source.m_AvatarX = IdentityXform();
        source.m_PivotWeight = 0.5f;
    }

    void Record(int count, float step, ControllerMemory* controller = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            source.m_PivotWeight = float(recorded++);
            playback.RecordFrame(source, controller, step);
        }
    }

    std::vector<float> Times() const
    {
        std::vector<float> times;
        for (int32_t i = playback.GetFirst();; i = playback.GetCapacity() > 0 ? (i + 1) % playback.GetCapacity() : i + 1)
        {
            times.push_back(playback.GetFrames()[i].time);
            if (i == playback.GetLast())
                break;
        }
        return times;
    }

    ::AvatarPlayback playback;
    AvatarMemory source{};
    int recorded = 0;
};
} // namespace

TEST(AvatarPlayback, RingOfThreeKeepsTheNewestFrames)
{
    Recorder t;
    t.playback.SetCapacity(3);
    t.Record(5, 0.1f);
    ASSERT_EQ(3u, t.playback.GetFrames().size());
    const std::vector<float> times = t.Times();
    ASSERT_EQ(3u, times.size());
    EXPECT_FLOAT_EQ(0.2f, times[0]);
    EXPECT_FLOAT_EQ(0.3f, times[1]);
    EXPECT_FLOAT_EQ(0.4f, times[2]);
    EXPECT_FLOAT_EQ(0.2f, t.playback.GetFrames()[t.playback.GetFirst()].time);
    EXPECT_FLOAT_EQ(0.4f, t.playback.GetLastFrameTime());
}

TEST(AvatarPlayback, SelectsTheLastFrameNotLaterThanTheTime)
{
    Recorder t;
    t.playback.SetCapacity(3);
    t.Record(5, 0.1f);
    struct Case
    {
        float time;
        float selected;
        float pivotWeight; // the frame's number
    };
    const Case cases[] = {{0.25f, 0.2f, 2.0f}, {-1.0f, 0.2f, 2.0f}, {0.3f, 0.3f, 3.0f}, {7.0f, 0.4f, 4.0f}};
    for (const Case& c : cases)
    {
        AvatarMemory* avatar = nullptr;
        ControllerMemory* controller = reinterpret_cast<ControllerMemory*>(uintptr_t(16));
        EXPECT_FLOAT_EQ(c.selected, t.playback.GetFrameAt(c.time, avatar, controller)) << c.time;
        ASSERT_NE(nullptr, avatar);
        EXPECT_EQ(c.pivotWeight, avatar->m_PivotWeight) << c.time;
        EXPECT_EQ(nullptr, controller) << "recorded without controller memory";
        EXPECT_FLOAT_EQ(c.selected, t.playback.GetCursorTime());
    }
}

TEST(AvatarPlayback, NothingRecordedAnswersMinusOneAndLeavesOutputsAlone)
{
    Recorder t;
    EXPECT_EQ(-1.0f, t.playback.GetCursorTime());
    EXPECT_EQ(-1.0f, t.playback.GetLastFrameTime());
    t.playback.SetCapacity(2);
    EXPECT_EQ(-1.0f, t.playback.GetCursorTime());
    EXPECT_EQ(-1.0f, t.playback.GetLastFrameTime());
    AvatarMemory* avatar = &t.source;
    ControllerMemory* controller = nullptr;
    EXPECT_EQ(0.0f, t.playback.GetFrameAt(1.0f, avatar, controller));
    EXPECT_EQ(&t.source, avatar);
}

TEST(AvatarPlayback, CapacityZeroAppendsWithoutLimit)
{
    Recorder t;
    t.playback.SetCapacity(0);
    t.Record(40, 0.5f);
    ASSERT_EQ(40u, t.playback.GetFrames().size());
    EXPECT_EQ(0, t.playback.GetFirst());
    EXPECT_FLOAT_EQ(19.5f, t.playback.GetLastFrameTime());
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(float(i), t.playback.GetFrames()[i].avatarMemory->m_PivotWeight);
}

TEST(AvatarPlayback, WithoutCapacityRecordingIsRefused)
{
    Recorder t;
    LogCollector log;
    t.Record(1, 0.1f);
    EXPECT_TRUE(t.playback.GetFrames().empty());
    EXPECT_EQ(-1, t.playback.GetFirst());
    EXPECT_EQ(std::vector<std::string>{"Could not record Animator. Frame allocation has failed."}, log.Messages());
    EXPECT_EQ(std::vector<std::string>{"Could not record Animator. Frame allocation has failed."}, log.MessagesOf({LogTypeWarning}));
}

// The unlimited list drops the frames after the selected one, so the next frame follows it.
TEST(AvatarPlayback, UnlimitedListRecordsOnFromTheSelectedFrame)
{
    Recorder t;
    t.playback.SetCapacity(0);
    t.Record(5, 0.1f);
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    EXPECT_FLOAT_EQ(0.1f, t.playback.GetFrameAt(0.15f, avatar, controller));
    t.Record(1, 0.05f);
    ASSERT_EQ(3u, t.playback.GetFrames().size());
    EXPECT_FLOAT_EQ(0.15f, t.playback.GetLastFrameTime());
    EXPECT_EQ(2, t.playback.GetCursor());
    EXPECT_EQ(5.0f, t.playback.GetFrames()[2].avatarMemory->m_PivotWeight);
}

// In a ring the frame after the selected one is overwritten.
TEST(AvatarPlayback, RingRecordsOverTheSlotAfterTheSelectedFrame)
{
    Recorder t;
    t.playback.SetCapacity(4);
    t.Record(4, 0.1f);
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    t.playback.GetFrameAt(0.1f, avatar, controller);
    t.Record(1, 0.5f);
    EXPECT_EQ(2, t.playback.GetLast());
    EXPECT_FLOAT_EQ(0.6f, t.playback.GetFrames()[2].time);
    EXPECT_EQ(0, t.playback.GetFirst());
}

TEST(AvatarPlayback, ControllerCopiesAreMarkedRestoredWhenSelected)
{
    Recorder t;
    memory::ChainedAllocator chained(1024, MemLabelIdentifier::Animation);
    ControllerMemory* controller = recordtest::BuildControllerMemory(3, 2, nullptr, chained);
    for (uint32_t s = 0; s < 3; ++s)
        controller->m_StateMachineMemory[s]->m_RestoredFromPlayback = false;
    t.playback.SetCapacity(2);
    t.Record(2, 0.25f, controller);
    controller->m_StateMachineMemory[0]->m_ExitStatePreviousTime = 9.0f; // the copies are apart

    AvatarMemory* avatar = nullptr;
    ControllerMemory* copy = nullptr;
    EXPECT_FLOAT_EQ(0.0f, t.playback.GetFrameAt(0.1f, avatar, copy));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(controller, copy);
    ASSERT_EQ(3u, copy->m_StateMachineCount);
    EXPECT_EQ(0.0f, copy->m_StateMachineMemory[0]->m_ExitStatePreviousTime);
    EXPECT_FLOAT_EQ(0.5f, copy->m_LayerWeights[1]);
    for (uint32_t s = 0; s < 3; ++s)
    {
        EXPECT_TRUE(copy->m_StateMachineMemory[s]->m_RestoredFromPlayback) << s;
        EXPECT_FALSE(controller->m_StateMachineMemory[s]->m_RestoredFromPlayback) << s;
    }
    t.playback.Clear();
    EXPECT_TRUE(t.playback.GetFrames().empty());
    EXPECT_EQ(-1.0f, t.playback.GetCursorTime());
}
