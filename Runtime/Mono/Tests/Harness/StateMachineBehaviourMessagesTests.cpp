// The state-machine behaviours' messages in the scripts' method tables, as the animation module
// registers them at start-up, for real C# classes:
// the declared forms are kept, other parameter types are refused with a script error, the base
// class's empty methods are never found, and the class records carry the animator flags.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Mono/Tests/Harness/StateMachineBehaviourTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace statebehaviourtest;

TEST(StateMachineBehaviourMessages, TheDeclaredFormsAreKeptAndTheBaseMethodsNeverFound)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* music = CacheOf("MusicState");
    EXPECT_STREQ("OnStateEnter", GetScriptMethodSlotName(kOnStateEnter));
    EXPECT_STREQ("OnStateMachineExit", GetScriptMethodSlotName(kOnStateMachineExit));
    EXPECT_NE(nullptr, music->GetMethod(kOnStateEnter));
    EXPECT_NE(nullptr, music->GetMethod(kOnStateMachineExit));
    for (int32_t slot : {kOnStateExit, kOnStateUpdate, kOnStateMove, kOnStateIK, kOnStateMachineEnter})
        EXPECT_EQ(nullptr, music->GetMethod(slot)) << slot;
    EXPECT_EQ(1, music->isStateMachineBehaviour);
    EXPECT_EQ(1, music->isSharedBetweenAnimators);
    EXPECT_TRUE(log.Messages().empty());
    music->Release();
}

TEST(StateMachineBehaviourMessages, OtherParameterTypesAreRefusedWithAScriptError)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* odd = CacheOf("OddState");
    EXPECT_EQ(nullptr, odd->GetMethod(kOnStateEnter)) << "more parameters than the long form";
    EXPECT_EQ(nullptr, odd->GetMethod(kOnStateExit));
    EXPECT_NE(nullptr, odd->GetMethod(kOnStateUpdate)) << "no parameters read nothing";
    EXPECT_EQ(nullptr, odd->GetMethod(kOnStateMove)) << "one parameter that is not the form's first";
    EXPECT_NE(nullptr, odd->GetMethod(kOnStateIK)) << "the form's first two parameters";
    EXPECT_NE(nullptr, odd->GetMethod(kOnStateMachineEnter)) << "a parameter declared as object matches";
    EXPECT_EQ(nullptr, odd->GetMethod(kOnStateMachineExit));
    EXPECT_EQ(1, odd->isStateMachineBehaviour);
    EXPECT_EQ(0, odd->isSharedBetweenAnimators);
    std::vector<std::string> messages = log.Messages();
    std::sort(messages.begin(), messages.end());
    const std::vector<std::string> expected = {
        "Script error (OddState): OnStateEnter.\nThe function must have exactly 4 parameters.\nThe function will be ignored.",
        "Script error(OddState): OnStateExit.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
        "The function will be ignored.",
        "Script error(OddState): OnStateMachineExit.\nThe function parameters have to be of type: Animator.\nThe function will be ignored.",
        "Script error(OddState): OnStateMove.\nThe function parameters have to be of type: Animator.\nThe function will be ignored.",
    };
    EXPECT_EQ(expected, messages);
    odd->Release();

    MonoScriptCache* receiver = CacheOf("Runner");
    EXPECT_EQ(0, receiver->isStateMachineBehaviour);
    receiver->Release();
}
