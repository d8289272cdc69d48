#include <cmath>
#include <limits>
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
class TimeManagerTest : public InputManagersTest
{
};

int CountFixedSteps(TimeManager& time)
{
    int steps = 0;
    while (time.StepFixedTime())
        ++steps;
    return steps;
}
}

KESTU_TEST_F(TimeManager, ResetLeavesTwoFramesThatDoNotMeasureRealTime, TimeManagerTest)
{
    int resets = 0;
    auto onReset = [](void* count) { ++*static_cast<int*>(count); };
    GlobalCallbacks::Get().afterTimeReset.Register(nullptr, onReset, &resets);
    ScriptedClock::Set(5.0);
    time->ResetTime(true);
    GlobalCallbacks::Get().afterTimeReset.Unregister(onReset, &resets);
    EXPECT_EQ(1, resets);

    Frame(3.0); // consumes the reset: time stays, delta as the reset set it
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_EQ(1u, time->GetFrameCount());
    EXPECT_EQ(1, CountFixedSteps(*time)); // the first fixed step runs at fixed time 0
    EXPECT_EQ(0.0, time->GetFixedTime());

    Frame(7.0); // nominal step, whatever the real time
    EXPECT_EQ(double(0.02f), time->GetCurTime());
    EXPECT_EQ(0.0f, time->GetDynamicTime().smoothingWeight);

    Frame(0.1); // measured from here on, exactly, at scale 1
    EXPECT_NEAR(double(0.02f) + 0.1, time->GetCurTime(), 1e-12);
    EXPECT_DOUBLE_EQ(10.1, time->GetRealtime());
    EXPECT_EQ(3, time->GetRenderFrameCount());
}

KESTU_TEST_F(TimeManager, FrameStepClampsAndHasAMinimum, TimeManagerTest)
{
    SkipResetFrames();
    struct Case { float scale; double realSeconds; double expectedStep; };
    const Case cases[] = {
        {1.0f, 2.0, double(0.33333334f)},            // clamped
        {1.0f, 0.0, double(0.00001f)},               // too short: the minimum step
        {2.0f, 2.0, double(0.33333334f * 2.0f)},
        {2.0f, 0.0, double(2.0f * 0.00001f)},
        {0.5f, 0.1, double(float(0.1) * 0.5f)},       // formed in 32 bits off scale 1
    };
    for (const Case& c : cases)
    {
        time->SetTimeScale(c.scale);
        const double before = time->GetCurTime();
        Frame(c.realSeconds);
        EXPECT_NEAR(c.expectedStep, time->GetCurTime() - before, 1e-12) << c.scale << " " << c.realSeconds;
        // The next frame measures only its own duration.
        const double after = time->GetCurTime();
        Frame(0.05);
        EXPECT_NEAR(double(float(0.05) * c.scale), time->GetCurTime() - after, 1e-6);
    }
}

KESTU_TEST_F(TimeManager, ScaleZeroStopsFrameAndFixedClocks, TimeManagerTest)
{
    SkipResetFrames();
    CountFixedSteps(*time);
    time->SetTimeScale(0.0f);
    const double frozen = time->GetCurTime();
    Frame(0.5);
    EXPECT_EQ(frozen, time->GetCurTime());
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(1.0f, time->GetInvDeltaTime());
    EXPECT_EQ(0, CountFixedSteps(*time));
}

KESTU_TEST_F(TimeManager, FixedStepLandingOnFrameTimeRunsAndActiveClockFollows, TimeManagerTest)
{
    SkipResetFrames();              // frame time 0.02
    EXPECT_EQ(2, CountFixedSteps(*time)); // the reset step at 0, then one to 0.02
    // Frame time exactly 0.04 after fixed time 0.02: one step, to 0.04.
    time->SetTimeScale(0.0f);
    Frame(0.0);
    time->SetTimeScale(1.0f);
    time->SetPause();               // next frame takes the nominal 0.02
    Frame(0.3);
    ASSERT_EQ(double(0.02f) + double(0.02f), time->GetCurTime());
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTime(), time->GetCurTime()); // readers see the fixed clock
    EXPECT_FLOAT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_EQ(time->GetDynamicTime().curFrameTime, time->GetCurTime());
}

KESTU_TEST_F(TimeManager, SetTimeScaleRefusesNegativeAndNonFiniteValues, TimeManagerTest)
{
    time->SetTimeScale(0.5f);
    const float refused[] = {-1.0f, -0.0001f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    for (float scale : refused)
    {
        LogCatcher log;
        time->SetTimeScale(scale);
        EXPECT_EQ(0.5f, time->GetTimeScale()) << scale;
        ASSERT_EQ(1u, log.messages.size()) << scale;
        if (scale < 0.0f && std::isfinite(scale))
        {
            EXPECT_EQ("Time.timeScale is out of range. The value cannot be less than 0.0", log.messages[0]);
        }
    }
    LogCatcher log;
    time->SetTimeScale(0.0f);
    EXPECT_EQ(0.0f, time->GetTimeScale());
    EXPECT_TRUE(log.messages.empty());
}

KESTU_TEST_F(TimeManager, HugeScaleRunsABoundedNumberOfFixedStepsPerFrame, TimeManagerTest)
{
    SkipResetFrames();
    CountFixedSteps(*time);
    ASSERT_EQ(17, time->GetMaxFixedStepsPerFrame());
    time->SetTimeScale(1e6f);
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(2.0);
        EXPECT_EQ(17, CountFixedSteps(*time));
        // The steps the frame could not afford are dropped: less than one step of lag remains.
        EXPECT_LT(time->GetDynamicTime().curFrameTime - time->GetFixedTime(), double(time->GetFixedDeltaTime()));
    }
    // At scale 1 the bound is never what stops the loop.
    time->SetTimeScale(1.0f);
    Frame(2.0);
    const int steps = CountFixedSteps(*time);
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
}

KESTU_TEST_F(TimeManager, CheckConsistencyClampsLoadedValues, TimeManagerTest)
{
    struct Case { float fixed, maximum, particle, scale; float expectedFixed, expectedMaximum, expectedParticle, expectedScale; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0.33f, 0.03f, 1.0f, 0.0001f, 0.33f, 0.03f, 1.0f},
        {20.0f, 0.33f, 0.03f, 1.0f, 10.0f, 10.0f, 10.0f, 1.0f},
        {0.02f, 0.01f, 0.01f, 1.0f, 0.02f, 0.02f, 0.02f, 1.0f},
        {nan, nan, 0.03f, nan, 0.0001f, 0.0001f, 0.03f, 1.0f},
        {0.02f, 0.33f, 0.03f, -3.0f, 0.02f, 0.33f, 0.03f, 1.0f},
    };
    for (const Case& c : cases)
    {
        time->SetFixedDeltaTime(c.fixed);
        time->SetMaximumTimestep(c.maximum);
        time->SetMaximumParticleTimestep(c.particle);
        struct ScaleWriter
        {
            float scale;
            void Transfer(float& value, const char* name) { if (std::string(name) == "m_TimeScale") value = scale; }
        } writer{c.scale};
        time->Transfer(writer);
        time->CheckConsistency();
        EXPECT_EQ(c.expectedFixed, time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumTimestep());
        EXPECT_EQ(c.expectedParticle, time->GetMaximumParticleTimestep());
        EXPECT_EQ(c.expectedScale, time->GetTimeScale());
    }
}

KESTU_TEST_F(TimeManager, LevelLoadRestartsFrameCountingAndResetDefaults, TimeManagerTest)
{
    SkipResetFrames();
    Frame(0.5);
    const double loaded = time->GetCurTime();
    time->DidFinishLoadingLevel();
    Frame(4.0); // the loading frame does not move the clock
    EXPECT_EQ(loaded, time->GetCurTime());
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());
    Frame(4.0); // nominal
    EXPECT_NEAR(0.02, time->GetTimeSinceLevelLoad(), 1e-7);

    struct Recorder
    {
        std::vector<std::string> names;
        std::vector<float> values;
        void Transfer(float& value, const char* name) { names.push_back(name); values.push_back(value); }
    } recorder;
    time->Reset();
    time->Transfer(recorder);
    const std::vector<std::string> expectedNames = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"};
    const std::vector<float> expectedValues = {0.02f, 0.33333334f, 1.0f, 0.03f};
    EXPECT_EQ(expectedNames, recorder.names);
    EXPECT_EQ(expectedValues, recorder.values);
}
