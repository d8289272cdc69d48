// Shared by the input and time tests: class registration, a scripted startup clock, a log
// collector and a fixture that owns a time manager and an input manager in their table slots.
#pragma once
#include <gtest/gtest.h>
#include "Runtime/Testing/LogCollector.h"
#include <string>
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

// A fixture test whose suite is named after the engine class it tests (the fixture class itself
// cannot take that name).
#define KESTU_TEST_F(suite, name, fixture) GTEST_TEST_(suite, name, fixture, ::testing::internal::GetTypeId<fixture>())

// The Input module's classes registered and numbered (SetUpTestModules), the manager table's
// class records filled and the classes' initialise callbacks run, once per process.
void RegisterInputTestClasses();

// Startup seconds come from Now() while it lives.
class ScriptedClock
{
public:
    ScriptedClock();
    ~ScriptedClock();
    static void Set(double seconds) { s_Now = seconds; }
    static void Advance(double seconds) { s_Now += seconds; }

private:
    static double Now() { return s_Now; }
    static double s_Now;
};


// A reset time manager (clock at 0, then first frame and nominal frame done when asked) and a
// reset input manager, installed in their slots; the event queue starts empty.
class InputManagersTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // One frame of seconds real time through TimeManager::Update.
    void Frame(double seconds);
    // The two frames after a reset that do not measure real time.
    void SkipResetFrames();

    ScriptedClock clock;
    TimeManager* time = nullptr;
    InputManager* input = nullptr;
};
