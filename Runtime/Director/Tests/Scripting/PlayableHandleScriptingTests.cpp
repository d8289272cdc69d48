// Scripts test playable handles through KestuEngine.Playables.PlayableHandle: its two internal
// calls, called from real C# on handles the director hands out.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
ManagedTestAssembly s_DirectorFixtures("KestuTests.Director.dll");

class ScriptedPlayable : public Playable
{
public:
    ScriptedPlayable() : Playable(kAnyOutputKind) {}
};

ScriptingClassPtr Probe()
{
    return FindScriptingClass("KestuTests.Director.dll", "KestuTests.Director", "PlayableHandleProbe");
}

// Calls a static method of the probe with the handle as its argument, by value as scripts hold it.
ScriptingInvocation ProbeCall(const char* method, HPlayable& handle)
{
    ScriptingInvocation invocation(Probe(), method);
    invocation.Arguments().AddStruct(&handle);
    return invocation;
}

std::string Describe(HPlayable handle)
{
    ScriptingInvocation invocation = ProbeCall("Describe", handle);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr result = invocation.InvokeReturningString(&exception);
    EXPECT_EQ(nullptr, exception);
    if (result == nullptr)
        return "<null>";
    const basic_string text = ScriptingStringToUTF8(result);
    return std::string(text.c_str());
}

class PlayableHandleScripting : public ::testing::Test
{
protected:
    void TearDown() override { GetDirectorManager().DestroyAllGraphs(); }
    LogCollector m_Log{LogCollector::kQuietConsole};
};
}

TEST_F(PlayableHandleScripting, ScriptsSeeValidityAndTypeUntilThePlayableIsGone)
{
    ASSERT_NE(nullptr, Probe());
    PlayableGraph* graph = PlayableGraph::Create("Scripted");
    ScriptedPlayable* playable = graph->CreatePlayable<ScriptedPlayable>();
    const HPlayable handle = playable->GetOrCreateNode();
    EXPECT_EQ("valid KestuEngine.Playables.Playable", Describe(handle));

    PlayableGraph::DestroyPlayable(handle);
    GetDirectorManager().ApplyPendingGraphChanges();
    const std::string invalid = "invalid ArgumentException The Playable is invalid. It has either been Disposed or was never created.";
    EXPECT_EQ(invalid, Describe(handle));
    // Also once the node serves a new playable.
    ScriptedPlayable* next = graph->CreatePlayable<ScriptedPlayable>();
    ASSERT_EQ(handle.node, next->GetOrCreateNode().node);
    EXPECT_EQ(invalid, Describe(handle));
    EXPECT_EQ("valid KestuEngine.Playables.Playable", Describe(next->GetOrCreateNode()));

    EXPECT_EQ("invalid ArgumentNullException The Playable is null.", Describe(NullDirectorHandle<Playable>()));
    EXPECT_TRUE(m_Log.Messages().empty()) << "the scripts caught every exception";
}

TEST_F(PlayableHandleScripting, TheNullHandleIsTheDefaultValue)
{
    PlayableGraph* graph = PlayableGraph::Create("Null");
    HPlayable handle = graph->CreatePlayable<ScriptedPlayable>()->GetOrCreateNode();
    ScriptingInvocation invocation = ProbeCall("NullHandleIsTheDefault", handle);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_TRUE(invocation.InvokeReturningBool(&exception));
    EXPECT_EQ(nullptr, exception);
}
