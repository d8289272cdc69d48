// The game-test driver's own outcomes: a coroutine that ends passes; one that throws, or any
// script that throws while it runs, fails at once with the exception; one that runs on fails at
// its frame cap.
#include <gtest/gtest.h>
#include "Game/Tests/GameHost.h"

namespace
{
struct OutcomeCase
{
    const char* coroutine;
    int32_t frameCap;
    int32_t frames;
    const char* failure; // a part of the failure text; empty: passes
};

TEST(GameHarness, ReportsHowACoroutineEnded)
{
    const OutcomeCase cases[] = {
        {"GameHarnessFixtures.EndsAfterFiveFrames", 100, 5, ""},
        {"GameHarnessFixtures.WaitsFiveFrames", 100, 5, ""},
        {"GameHarnessFixtures.EndsAfterFiveFrames", 5, 5, ""},
        {"GameHarnessFixtures.FailsInTheSecondFrame", 100, 2, "AssertionException: failed in the second frame"},
        {"GameHarnessFixtures.FailsBeforeItsFirstYield", 100, 0, "InvalidOperationException: failed at once"},
        {"GameHarnessFixtures.FailsInsideAWait", 100, 0, "ArgumentException: the source failed"},
        {"GameHarnessFixtures.FailsWhileMade", 100, 0, "InvalidOperationException: failed while made"},
        {"GameHarnessFixtures.GivesNoCoroutine", 100, 0, "The game test GameHarnessFixtures.GivesNoCoroutine gave no coroutine"},
        {"GameHarnessFixtures.FailsWhenAScriptThrowsInUpdate", 100, 1, "InvalidOperationException: a script failed in Update"},
        {"GameHarnessFixtures.WaitsForNaNSecondsOfAudio", 100, 0, "ArgumentException: WaitForDsp needs a finite number of seconds, not NaN"},
        {"GameHarnessFixtures.NeverEnds", 30, 30, "The game test did not end within 30 frames"},
        {"GameHarnessFixtures.EndsAfterFiveFrames", 4, 4, "The game test did not end within 4 frames"},
        {"GameHarnessFixtures.Missing", 100, 0, "No game test is named GameHarnessFixtures.Missing"},
        {"GameHarness.EndsAfterFiveFrames", 100, 0, "No game test is named GameHarness.EndsAfterFiveFrames"},
    };
    for (const OutcomeCase& c : cases)
    {
        SCOPED_TRACE(c.coroutine);
        const GameTestOutcome outcome = RunGameTestCoroutine(c.coroutine, c.frameCap);
        EXPECT_EQ(c.frames, outcome.frames);
        if (*c.failure == 0)
            EXPECT_EQ("", outcome.failure);
        else
            EXPECT_NE(std::string::npos, outcome.failure.find(c.failure)) << outcome.failure;
    }
}
}
