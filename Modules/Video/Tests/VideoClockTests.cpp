// The presentation clocks: anchoring to a reference across pauses, seeks and speed changes,
// drift across the loop point, and the clip clock on its source clock. Expected values are
// worked by hand from the reference times the tests set.
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <vector>
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Video/VideoClock.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// A clock whose presented time and speed the test sets; it records its hooks.
class FixedClock : public VideoPresentationClock
{
public:
    double GetClockTime() const override { return time; }
    double GetClockSpeed() const override { return speed; }

    double time = 0.0;
    double speed = 1.0;
    std::vector<double> setTimes;
    int pauses = 0;

protected:
    void OnSetTime(double t) override { setTimes.push_back(t); }
    void OnPause(int32_t, double) override { ++pauses; }
};

class ManualSource : public VideoSourceClock
{
public:
    double GetTime() const override { return now; }
    double now = 0.0;
};

TEST(VideoClock, WithoutAReferenceNothingIsAskedAndNothingCorrected)
{
    FixedClock clock;
    clock.Start();
    clock.time = 3.0;
    EXPECT_EQ(0.0, clock.GetReferenceTime(1.0));
    double drift = 42.0;
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    EXPECT_EQ(42.0, drift);
}

TEST(VideoClock, APauseDoesNotCountAndTheTimeGoesOnWhereItStopped)
{
    VideoReferenceClock reference;
    reference.time = 5.0;
    FixedClock clock;
    clock.SetReferenceClock(&reference);
    clock.Start();
    EXPECT_EQ(5.0, clock.GetStartTime());
    reference.time = 10.0;
    EXPECT_EQ(5.0, clock.GetReferenceTime(1.0));
    clock.Pause();
    reference.time = 13.0;
    EXPECT_EQ(5.0, clock.GetReferenceTime(1.0));
    clock.Start();
    EXPECT_EQ(8.0, clock.GetStartTime());
    EXPECT_EQ(5.0, clock.GetReferenceTime(1.0));
    reference.time = 14.5;
    EXPECT_EQ(6.5, clock.GetReferenceTime(1.0));
    EXPECT_EQ(13.0, clock.GetReferenceTime(2.0));
}

TEST(VideoClock, SpeedZeroFreezesAndTheNextSpeedResumesFromTheFrozenTime)
{
    VideoReferenceClock reference;
    FixedClock clock;
    clock.SetReferenceClock(&reference);
    clock.Start();
    reference.time = 4.0;
    clock.ChangeSpeed(1.0, 0.0);
    EXPECT_EQ(4.0, clock.GetFrozenTime());
    reference.time = 6.0;
    EXPECT_EQ(4.0, clock.GetReferenceTime(0.0));
    double drift = 0.0;
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 100.0)) << "no correction while frozen";
    clock.ChangeSpeed(0.0, 2.0);
    EXPECT_EQ(-1.0, clock.GetFrozenTime());
    EXPECT_EQ(4.0, clock.GetReferenceTime(2.0));
    reference.time = 7.0;
    EXPECT_EQ(6.0, clock.GetReferenceTime(2.0));
}

TEST(VideoClock, SetTimeReanchorsByStateAndSpeed)
{
    struct Case
    {
        const char* name;
        double speed;
        bool paused;
        bool syncSeek;
        bool withReference;
        double expectedStart; // the reference stands at 10, the pause was at 6
        double expectedFrozen;
        bool hookRuns;
    };
    const Case cases[] = {
        {"playing at speed 2", 2.0, false, false, true, 10.0 - 4.0 / 2.0, -1.0, true},
        {"paused", 1.0, true, false, true, 6.0 - 4.0, -1.0, true},
        {"free running", 1.0, false, false, false, -4.0, -1.0, true},
        {"during the correction seek", 1.0, false, true, true, 0.0, -1.0, true},
        {"speed 0", 0.0, false, false, true, 0.0, 4.0, true},
        {"backwards", -1.0, false, false, true, 0.0, -1.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoReferenceClock reference;
        FixedClock clock;
        if (c.withReference)
            clock.SetReferenceClock(&reference);
        clock.Start();
        EXPECT_EQ(0.0, clock.GetStartTime());
        reference.time = 6.0;
        if (c.paused)
            clock.Pause();
        reference.time = 10.0;
        clock.speed = c.speed;
        clock.SetSyncSeekInProgress(c.syncSeek);
        clock.MarkSeekPending();
        clock.SetTime(4.0);
        EXPECT_FALSE(clock.IsSeekPending());
        EXPECT_EQ(c.expectedStart, clock.GetStartTime());
        EXPECT_EQ(c.expectedFrozen, clock.GetFrozenTime());
        EXPECT_EQ(c.hookRuns ? std::vector<double>{4.0} : std::vector<double>{}, clock.setTimes);
    }
}

TEST(VideoClock, DriftTakesTheShorterWayAcrossTheLoopPoint)
{
    struct Case
    {
        bool loop;
        double duration;
        double wanted;
        double actual;
        std::optional<double> drift;
    };
    const Case cases[] = {
        {true, 10.0, 9.9, 0.1, -0.2},
        {true, 10.0, 0.1, 9.9, 0.2},
        {true, 10.0, 15.0, 4.0, 1.0},
        {true, 10.0, 6.0, 4.0, 2.0},
        {false, 10.0, 12.0, 9.0, 1.0},
        {false, 10.0, 3.0, 4.0, -1.0},
        {false, 10.0, 9.9, 0.1, 9.8},
        {true, 0.0, 3.0, 1.0, std::nullopt}, // a looping clip without a duration
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loop << " " << c.wanted << " " << c.actual);
        VideoReferenceClock reference;
        FixedClock clock;
        clock.SetReferenceClock(&reference);
        clock.Start();
        reference.time = c.wanted;
        clock.time = c.actual;
        double drift = 42.0;
        EXPECT_EQ(c.drift.has_value(), clock.ComputeDrift(c.loop, &drift, c.duration));
        if (c.drift.has_value())
            EXPECT_NEAR(*c.drift, drift, 1e-12);
        else
            EXPECT_EQ(42.0, drift);
    }
}

TEST(VideoClock, NoDriftWhileASeekRuns)
{
    VideoReferenceClock reference;
    FixedClock clock;
    clock.SetReferenceClock(&reference);
    clock.Start();
    reference.time = 3.0;
    double drift = 0.0;
    clock.MarkSeekPending();
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    clock.Start();
    EXPECT_FALSE(clock.IsSeekPending()) << "starting clears both flags";
    clock.SetSyncSeekInProgress(true);
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    clock.SetSyncSeekInProgress(false);
    EXPECT_TRUE(clock.ComputeDrift(false, &drift, 10.0));
    EXPECT_EQ(3.0, drift);
}

TEST(VideoClock, ANewReferenceReappliesTheState)
{
    VideoReferenceClock first;
    VideoReferenceClock second;
    second.time = 20.0;
    FixedClock clock;
    clock.SetReferenceClock(&first);
    clock.Start();
    first.time = 2.0;
    clock.Pause();
    EXPECT_EQ(1, clock.pauses);
    clock.SetReferenceClock(&second);
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_EQ(20.0, clock.GetPauseTime());
    EXPECT_EQ(2, clock.pauses);
    clock.SetReferenceClock(nullptr);
    EXPECT_EQ(0.0, clock.GetPauseTime());

    FixedClock playing;
    playing.SetReferenceClock(&first);
    playing.Start();
    playing.MarkSeekPending();
    playing.SetReferenceClock(&second);
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_FALSE(playing.IsSeekPending());
}

TEST(VideoClock, TheReferenceAdvancesExceptWhilePaused)
{
    VideoReferenceClock reference;
    EXPECT_EQ(VideoReferenceClock::kRunning, reference.state);
    reference.Advance(0.5);
    reference.state = VideoReferenceClock::kPaused;
    reference.Advance(1.0);
    EXPECT_EQ(0.5, reference.time);
    reference.state = VideoReferenceClock::kStopped;
    reference.Advance(0.25);
    EXPECT_EQ(0.75, reference.time);
}

TEST(VideoClock, TheRealtimeSourceReadsTheTimeManager)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    Object* previous = GetManagerPtrFromContext(kTimeManager);
    SetManagerPtrInContext(kTimeManager, nullptr);
    EXPECT_EQ(0.0, GetVideoRealtimeSourceClock().GetTime());

    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    const double before = time->GetRealtime();
    const double read = GetVideoRealtimeSourceClock().GetTime();
    const double after = time->GetRealtime();
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
    SetManagerPtrInContext(kTimeManager, previous);
    DestroySingleObject(time);
}

TEST(VideoClock, AClipClockPausedFromStoppedReadsZeroAndStartsFromZero)
{
    ManualSource source;
    VideoClipPresentationClock clock;
    clock.SetSourceClock(&source);
    source.now = 5.0;
    clock.Pause();
    EXPECT_EQ(0.0, clock.GetClockTime());
    source.now = 8.0;
    EXPECT_EQ(0.0, clock.GetClockTime());
    clock.Start();
    EXPECT_EQ(0.0, clock.GetClockTime());
    source.now = 9.0;
    EXPECT_EQ(1.0, clock.GetClockTime());
}

TEST(VideoClock, AClipClockKeepsItsTimeAcrossPausesSeeksAndSpeeds)
{
    ManualSource source;
    VideoClipPresentationClock clock;
    clock.SetSourceClock(&source);
    clock.Start();
    source.now = 3.0;
    clock.Pause();
    EXPECT_EQ(3.0, clock.GetClockTime());
    clock.SetTime(1.0);
    EXPECT_EQ(1.0, clock.GetClockTime());
    source.now = 10.0;
    clock.Start();
    EXPECT_EQ(1.0, clock.GetClockTime());
    source.now = 11.0;
    EXPECT_EQ(2.0, clock.GetClockTime());

    clock.SetSpeed(2.0);
    clock.ChangeSpeed(1.0, 2.0);
    EXPECT_EQ(2.0, clock.GetClockTime());
    source.now = 12.0;
    EXPECT_EQ(4.0, clock.GetClockTime());
    clock.SetSpeed(0.0);
    clock.ChangeSpeed(2.0, 0.0);
    source.now = 15.0;
    EXPECT_EQ(4.0, clock.GetClockTime());
    clock.SetSpeed(1.0);
    clock.ChangeSpeed(0.0, 1.0);
    EXPECT_EQ(4.0, clock.GetClockTime());
    source.now = 16.0;
    EXPECT_EQ(5.0, clock.GetClockTime());
    clock.Stop();
    EXPECT_EQ(0.0, clock.GetClockTime());
}

TEST(VideoClock, AClipClockWithoutASourceReadsZero)
{
    VideoClipPresentationClock clock;
    EXPECT_EQ(&GetVideoRealtimeSourceClock(), clock.GetSourceClock());
    clock.SetSourceClock(nullptr);
    clock.Start();
    clock.SetTime(4.0);
    clock.SetSpeed(0.0);
    clock.ChangeSpeed(1.0, 0.0);
    EXPECT_EQ(0.0, clock.GetClockTime());
}
}
