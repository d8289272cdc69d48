// A game object with script behaviours driven by the player loop, the player core's script
// systems in their slots (the other systems need a graphics device and input). Scripts report
// to the test through "KestuTest.Probe::Record"; the test reads what they recorded.
#pragma once
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace scriptloop
{
typedef std::vector<std::string> Calls;

// What the scripts recorded since the last take.
Calls TakeRecordedCalls();
// The probe destroys target when a script records text; null target: never.
void DestroyWhenRecorded(const char* text, Object* target);

class ScriptLoopTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A behaviour of the lifecycle fixtures' class on the game object (with a script for it).
    MonoBehaviour* Add(const char* className);
    // One frame after seconds of time; the first two frames after the reset run one fixed step each.
    Calls Frame(double seconds);
    Calls TakeCalls() { return TakeRecordedCalls(); }

    GameObject* go = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_Saved;
};
}
