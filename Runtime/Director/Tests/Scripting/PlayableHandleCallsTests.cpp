// Scripts test playable handles through KestuEngine.Playables.PlayableHandle: its two internal
// calls, called from real C# on handles the director hands out.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The fixtures of every script-path test of the director.
ManagedTestAssembly s_DirectorFixtures("KestuTests.Director.dll");

// The script side reaches a playable's input count only through this test call.
void Probe_SetInputCount(const HPlayable* handle, int32_t count)
{
    if (Playable* playable = handle->Resolve())
        playable->SetInputCount(count);
}
ManagedTestStartupHook s_RegisterProbeCalls([] {
    ScriptingAddInternalCall("KestuTests.Director.PlayableProbe::SetInputCount", reinterpret_cast<const void*>(&Probe_SetInputCount));
});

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

class PlayableHandleCalls : public ::testing::Test
{
protected:
    void TearDown() override { GetDirectorManager().DestroyAllGraphs(); }
    LogCollector m_Log{LogCollector::kQuietConsole};
};
}

TEST_F(PlayableHandleCalls, ScriptsSeeValidityAndTypeUntilThePlayableIsGone)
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

TEST_F(PlayableHandleCalls, TheNullHandleIsTheDefaultValue)
{
    PlayableGraph* graph = PlayableGraph::Create("Null");
    HPlayable handle = graph->CreatePlayable<ScriptedPlayable>()->GetOrCreateNode();
    ScriptingInvocation invocation = ProbeCall("NullHandleIsTheDefault", handle);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_TRUE(invocation.InvokeReturningBool(&exception));
    EXPECT_EQ(nullptr, exception);
}

namespace
{
std::string CallProbe(const char* method, HPlayable handle, int32_t count = 0, bool withCount = false)
{
    ScriptingInvocation invocation(FindScriptingClass("KestuTests.Director.dll", "KestuTests.Director", "PlayableProbe"), method);
    invocation.Arguments().AddStruct(&handle);
    if (withCount)
        invocation.Arguments().AddInt(count);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr result = invocation.InvokeReturningString(&exception);
    return result != nullptr ? std::string(ScriptingStringToUTF8(result).c_str()) : std::string("<exception>");
}
}

TEST_F(PlayableHandleCalls, AClipPlayableIsSeenAsItsOwnType)
{
    PlayableGraph* graph = PlayableGraph::Create("Clip");
    AnimationClipPlayable* clip = graph->CreatePlayable<AnimationClipPlayable>();
    EXPECT_EQ("AnimationClipPlayable", CallProbe("TypeName", clip->GetOrCreateNode()));
}

TEST_F(PlayableHandleCalls, ANegativeInputCountRaisesInTheScript)
{
    PlayableGraph* graph = PlayableGraph::Create("Inputs");
    ScriptedPlayable* playable = graph->CreatePlayable<ScriptedPlayable>();
    EXPECT_EQ("ArgumentException Playable Input Count cannot be a negative number.", CallProbe("TrySetInputCount", playable->GetOrCreateNode(), -1, true));
    EXPECT_EQ(0, playable->GetInputCount());
    EXPECT_EQ("none", CallProbe("TrySetInputCount", playable->GetOrCreateNode(), 3, true));
    EXPECT_EQ(3, playable->GetInputCount());
}

// The offset of a field inside a value-type field counts from the object's start once.
TEST_F(PlayableHandleCalls, FieldPathsResolveThroughValueTypesToFloatingPointAndBoolFields)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuTests.Director.dll", "KestuTests.Director", "FieldsBehaviour");
    ASSERT_NE(nullptr, klass);
    ScriptingObjectPtr object = ScriptingObjectNewConstructed(klass);
    ScriptingFieldPtr s = ScriptingClassGetFieldFromName(klass, "s");
    ScriptingFieldPtr f = ScriptingClassGetFieldFromName(ScriptingClassFromType(ScriptingFieldGetType(s)), "f");
    ASSERT_NE(nullptr, f);

    ManagedFieldReference reference;
    ASSERT_TRUE(ResolveManagedFieldPath("s.f", object, reference));
    EXPECT_EQ(kScriptingTypeR4, reference.kind);
    EXPECT_EQ(ScriptingFieldGetOffset(s) + ScriptingFieldGetOffset(f) - kScriptingObjectHeaderSize, reference.offset);
    EXPECT_EQ(0, reference.flags);
    WriteManagedFieldValue(reference, object, 2.5f);
    float stored = 0.0f;
    std::memcpy(&stored, reinterpret_cast<uint8_t*>(object) + reference.offset, sizeof(stored));
    EXPECT_EQ(2.5f, stored);

    struct Case
    {
        const char* path;
        bool resolves;
        int32_t kind;
    };
    const Case cases[] = {
        {"s.count", false, kScriptingTypeI4},
        {"before", true, kScriptingTypeR8},
        {"flag", true, kScriptingTypeBoolean},
        {"s", false, kScriptingTypeValueType},
        {"s.missing", false, 0},
        {"s.f.deeper", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        ManagedFieldReference found;
        EXPECT_EQ(c.resolves, ResolveManagedFieldPath(c.path, object, found)) << c.path;
        if (c.kind != 0)
        {
            EXPECT_EQ(c.kind, found.kind) << c.path;
        }
    }

    ManagedFieldReference flag;
    ASSERT_TRUE(ResolveManagedFieldPath("flag", object, flag));
    for (const auto& [value, expected] : {std::pair<float, uint8_t>{0.002f, 1}, {0.0005f, 0}, {-0.002f, 1}})
    {
        WriteManagedFieldValue(flag, object, value);
        EXPECT_EQ(expected, reinterpret_cast<uint8_t*>(object)[flag.offset]) << value;
    }
    ManagedFieldReference before;
    ASSERT_TRUE(ResolveManagedFieldPath("before", object, before));
    WriteManagedFieldValue(before, object, 0.25f);
    double wide = 0.0;
    std::memcpy(&wide, reinterpret_cast<uint8_t*>(object) + before.offset, sizeof(wide));
    EXPECT_EQ(0.25, wide);
}
