// The animator's lookup of state-machine-behaviour methods for real C# classes, beside the forms
// StateMachineBehaviourMessages covers: a float layer index is refused with the script error, the
// long state form with the controller playable is kept, two parameters that are not the form's
// first two are refused, and a user base class's methods are found on the classes deriving from it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/Tests/Harness/StateMachineBehaviourTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Testing/LogCollector.h"

namespace behaviourlookuptest
{
using namespace statebehaviourtest;

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}
} // namespace behaviourlookuptest

// Qualified: the unity build joins this file with the other harness tests.
namespace bl = behaviourlookuptest;

TEST(AnimatorBehaviourLookup, FloatLayerIsRefusedAndTheControllerFormKept)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* lookup = bl::CacheOf("LookupState");
    ASSERT_NE(nullptr, lookup);
    EXPECT_EQ(nullptr, lookup->GetMethod(bl::kOnStateEnter)) << "(Animator, AnimatorStateInfo, float)";
    ScriptingMethodPtr exit = lookup->GetMethod(bl::kOnStateExit);
    ASSERT_NE(nullptr, exit) << "(Animator, AnimatorStateInfo, int, AnimatorControllerPlayable)";
    EXPECT_EQ(4, ScriptingMethodGetArgumentCount(exit));
    EXPECT_EQ(nullptr, lookup->GetMethod(bl::kOnStateMove)) << "(Animator, int)";

    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(2u, messages.size());
    bool enterReported = false;
    for (const std::string& message : messages)
    {
        EXPECT_TRUE(bl::StartsWith(message, "Script error(")) << message;
        EXPECT_NE(std::string::npos, message.find("The function parameters have to be of type: ")) << message;
        EXPECT_NE(std::string::npos, message.find("The function will be ignored.")) << message;
        enterReported |= message.find("OnStateEnter") != std::string::npos;
    }
    EXPECT_TRUE(enterReported);
    lookup->Release();
}

TEST(AnimatorBehaviourLookup, BaseClassMethodsAreFoundButNotStateMachineBehaviours)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* derived = bl::CacheOf("LookupDerivedState");
    ASSERT_NE(nullptr, derived);
    ScriptingClassPtr base = ManagedTestClass("KestuTest", "LookupBaseState");
    ScriptingClassPtr own = ManagedTestClass("KestuTest", "LookupDerivedState");
    struct Found
    {
        int32_t slot;
        ScriptingClassPtr declaredBy; // null: not found
    };
    const Found cases[] = {
        {bl::kOnStateEnter, nullptr},
        {bl::kOnStateExit, nullptr},
        {bl::kOnStateUpdate, base},
        {bl::kOnStateMove, nullptr},
        {bl::kOnStateIK, own},
        {bl::kOnStateMachineEnter, base},
        {bl::kOnStateMachineExit, nullptr},
    };
    for (const Found& c : cases)
    {
        ScriptingMethodPtr method = derived->GetMethod(c.slot);
        if (c.declaredBy == nullptr)
            EXPECT_EQ(nullptr, method) << "slot " << c.slot << ": only StateMachineBehaviour declares it";
        else if (method == nullptr)
            ADD_FAILURE() << "slot " << c.slot << " not found";
        else
            EXPECT_EQ(c.declaredBy, ScriptingMethodGetClass(method)) << "slot " << c.slot;
    }
    EXPECT_EQ(1, derived->isStateMachineBehaviour);
    EXPECT_TRUE(log.Messages().empty());
    derived->Release();
}
