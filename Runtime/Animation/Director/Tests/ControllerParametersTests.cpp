// Parameter operations and their codes, state queries and gotos of a controller playable.
#include <cmath>
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Testing/LogCollector.h"

using namespace controllertest;
using namespace sorvel;

namespace
{
// Base plays A or B; Synced follows it.
const char* kWithSyncedLayer = R"({"name": "Synced", "clips": ["A", "B"],
    "parameters": [{"name": "Go", "type": "trigger"}],
    "layers": [{"name": "Base", "stateMachine": {"defaultState": "A", "states": [{"name": "A", "motion": "A"}, {"name": "B", "motion": "B"}]}},
        {"name": "Follow", "syncedLayer": "Base", "motions": {"A": "B", "B": "A"}}]})";

class ControllerParameters : public ControllerFixture
{
protected:
    AnimatorControllerPlayable* TwoStates() { return Play(Compile(kTwoStates, 2)); }
};

TEST_F(ControllerParameters, OperationsAnswerTheirCodes)
{
    AnimatorControllerPlayable* playable = TwoStates();
    AnimatorControllerPlayable* empty = graph->CreatePlayable<AnimatorControllerPlayable>();
    float f = 7.0f;
    int32_t i = 7;
    bool b = true;
    struct Case
    {
        const char* what;
        int32_t code, expected;
    };
    const Case cases[] = {
        {"SetBool on a trigger", playable->SetBool(Hash("Go"), true), kParameterDone},
        {"SetTrigger on a bool", playable->SetTrigger(Hash("Flag")), kParameterDone},
        {"ResetTrigger on a bool", playable->ResetTrigger(Hash("Flag")), kParameterDone},
        {"SetInteger", playable->SetInteger(Hash("Count"), 9), kParameterDone},
        {"SetFloat on an int", playable->SetFloat(Hash("Count"), 1.0f), kParameterTypeMismatch},
        {"SetBool on a float", playable->SetBool(Hash("Speed"), true), kParameterTypeMismatch},
        {"unknown id", playable->SetFloat(Hash("Nothing"), 1.0f), kParameterNotFound},
        {"no memory", empty->SetFloat(Hash("Speed"), 1.0f), kParameterControllerInvalid},
        {"no memory getter", empty->GetBool(Hash("Go"), b), kParameterControllerInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.code) << c.what;
    EXPECT_FALSE(b) << "a failed getter writes false";

    EXPECT_EQ(kParameterTypeMismatch, playable->GetInteger(Hash("Speed"), i));
    EXPECT_EQ(0, i);
    EXPECT_EQ(kParameterDone, playable->GetInteger(Hash("Count"), i));
    EXPECT_EQ(9, i);
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), f));
    EXPECT_EQ(1.5f, f);
}

TEST_F(ControllerParameters, ACurveDrivenParameterCannotBeSet)
{
    AnimatorControllerPlayable* playable = TwoStates();
    GenericBinding bindings[2] = {};
    bindings[1].path = 0;
    bindings[1].attribute = Hash("Speed");
    bindings[1].typeID = 95;
    AnimationPlayableEvaluationConstant constant;
    constant.floatBindings = bindings;
    constant.floatBindingCount = 2;
    playable->AllocateBindings(constant);
    ASSERT_TRUE(playable->GetBindingsAllocated());
    EXPECT_EQ(kParameterControlledByCurve, playable->SetFloat(Hash("Speed"), 3.0f));
    float value = 0.0f;
    EXPECT_EQ(kParameterDone, playable->GetFloat(Hash("Speed"), value));
    EXPECT_EQ(1.5f, value) << "unchanged";
    EXPECT_EQ(kParameterDone, playable->SetInteger(Hash("Count"), 2)) << "other parameters stay settable";
}

TEST_F(ControllerParameters, GetParametersListsNamesTypesAndDefaults)
{
    AnimatorControllerPlayable* playable = TwoStates();
    dynamic_array<AnimatorControllerParameterRecord> parameters(MemLabelIdentifier::DynamicArray);
    playable->GetParameters(parameters);
    ASSERT_EQ(4u, parameters.size());
    EXPECT_STREQ("Go", parameters[0].name.c_str());
    EXPECT_EQ(int32_t(kTriggerValueType), parameters[0].type);
    EXPECT_EQ(0.0f, parameters[0].defaultFloat);
    EXPECT_EQ(0, parameters[0].defaultInt);
    EXPECT_FALSE(parameters[0].defaultBool);
    EXPECT_EQ(1.5f, parameters[2].defaultFloat);
    EXPECT_EQ(4, parameters[3].defaultInt);
}

TEST_F(ControllerParameters, StateInfoOfTheNextStateNeedsATransition)
{
    AnimatorControllerPlayable* playable = TwoStates();
    AnimatorStateInfo info = {};
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, kNextAnimatorState, info));
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    EXPECT_EQ(int32_t(Hash("Base.A")), info.fullPathHash);
    EXPECT_EQ(int32_t(Hash("A")), info.nameHash);
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 7, info));
    playable->SetTrigger(Hash("Go"));
    playable->UpdateStateMachines(1.0f / 30.0f);
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kNextAnimatorState, info));
    EXPECT_EQ(int32_t(Hash("Base.B")), info.fullPathHash);
}

TEST_F(ControllerParameters, GotoStateFindsItsLayerOrSaysWhy)
{
    AnimatorControllerPlayable* playable = Play(Compile(kWithSyncedLayer, 2));
    LogCollector log(LogCollector::kQuietConsole);
    const GotoStateInfo& request = playable->GetMemory().m_ControllerInput->m_GotoStateInfos[0];

    playable->GotoState(-1, 0, false, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE(playable->GetStateMachineMemory(0)->m_StartRequestPending) << "hash 0 targets layer 0";
    EXPECT_EQ(0.5f, request.m_NormalizedTime);
    EXPECT_TRUE(log.Messages().empty());

    playable->GotoState(-1, Hash("Nowhere"), false, 0.0f, 0.0f, 0.0f);
    const std::vector<std::string> expected = {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"};
    EXPECT_EQ(expected, log.Messages());
    log.Clear();

    playable->GotoState(1, Hash("A"), false, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(std::vector<std::string>{"Calling Animator.GotoState on Synchronize layer"}, log.Messages());

    playable->GotoState(-1, Hash("B"), true, 0.25f, 0.1f, 0.0f);
    EXPECT_EQ(Hash("B"), request.m_StateID);
    EXPECT_EQ(0.0f, request.m_NormalizedTime);
    EXPECT_EQ(0.25f, request.m_TimeOffset);
    EXPECT_TRUE(request.m_FixedTime);
}

TEST_F(ControllerParameters, GotoTheCurrentStateKeepingItsTimeDoesNothing)
{
    AnimatorControllerPlayable* playable = TwoStates();
    playable->GotoState(0, Hash("Base.A"), false, -INFINITY, 0.0f, 0.0f);
    EXPECT_FALSE(playable->GetStateMachineMemory(0)->m_StartRequestPending);
    playable->GotoState(0, Hash("B"), false, -INFINITY, 0.0f, 0.0f);
    EXPECT_TRUE(playable->GetStateMachineMemory(0)->m_StartRequestPending);
    EXPECT_EQ(0.0f, playable->GetMemory().m_ControllerInput->m_GotoStateInfos[0].m_NormalizedTime);
}
} // namespace
