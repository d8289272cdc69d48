// A controller's state kept as one relocatable block and put back into a running playable.
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace controllertest;
using namespace sorvel;

namespace
{
class ControllerMemorySnapshot : public ControllerFixture
{
protected:
    ControllerMemorySnapshot()
    {
        controller = Compile(kTwoStates, 2);
        playable = Play(controller);
        saved = Play(controller);
    }

    // The saved playable's state as a blob, with the trigger set and half a second played.
    const ControllerMemory& Saved()
    {
        saved->SetInteger(Hash("Count"), 11);
        saved->UpdateStateMachines(0.5f);
        saved->PrepareMemorySnapshot();
        return *saved->GetMemory().m_ControllerMemory;
    }

    PlayableVisit Visit(float deltaTime)
    {
        PlayableVisit visit = {};
        visit.playable = playable;
        visit.deltaTime = deltaTime;
        return visit;
    }

    AnimatorController* controller;
    AnimatorControllerPlayable* playable;
    AnimatorControllerPlayable* saved;
};

TEST_F(ControllerMemorySnapshot, PrepareReplacesTheMemoryWithOneBlock)
{
    playable->SetInteger(Hash("Count"), 6);
    playable->PrepareMemorySnapshot();
    const size_t size = playable->GetMemory().m_MemoryBlockSize;
    EXPECT_GT(size, sizeof(ControllerMemory));
    int32_t count = 0;
    EXPECT_EQ(kParameterDone, playable->GetInteger(Hash("Count"), count));
    EXPECT_EQ(6, count);
    playable->PrepareMemorySnapshot();
    EXPECT_EQ(size, playable->GetMemory().m_MemoryBlockSize) << "a block stays as it is";
}

TEST_F(ControllerMemorySnapshot, RestoreCopiesInPlaceOrIntoAFreshBlock)
{
    const ControllerMemory& blob = Saved();
    const size_t size = saved->GetMemory().m_MemoryBlockSize;
    for (const bool snapshotFirst : {true, false})
    {
        AnimatorControllerPlayable* target = snapshotFirst ? playable : Play(controller);
        if (snapshotFirst)
            target->PrepareMemorySnapshot();
        const ControllerMemory* before = target->GetMemory().m_ControllerMemory;
        ASSERT_TRUE(target->RestoreMemory(blob));
        if (snapshotFirst)
            EXPECT_EQ(before, target->GetMemory().m_ControllerMemory) << "same controller: in place";
        EXPECT_EQ(size, target->GetMemory().m_MemoryBlockSize);
        EXPECT_TRUE(target->GetMemory().m_ControllerMemory->m_StateRestored);
        int32_t count = 0;
        target->GetInteger(Hash("Count"), count);
        EXPECT_EQ(11, count);
        EXPECT_EQ(0.5f, target->GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
    }
}

TEST_F(ControllerMemorySnapshot, RestoredMemoryWaitsForAForcedFrame)
{
    ASSERT_TRUE(playable->RestoreMemory(Saved()));
    playable->PrepareFrame(Visit(0.25f));
    EXPECT_EQ(0.5f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
    playable->PrepareFrame(Visit(0.25f), true);
    EXPECT_NE(0.5f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
}

TEST_F(ControllerMemorySnapshot, MixersFollowTheRestoredFrozenFlag)
{
    saved->PrepareMemorySnapshot();
    ControllerMemory& blob = *saved->GetMemory().m_ControllerMemory;
    blob.m_StateMachineMemory[0]->m_SourcePoseFrozen = true;
    AnimationStateMachineMixerPlayable* mixer = LayerMixer(*playable, 0);
    ASSERT_FALSE(mixer->IsSourceFrozen());
    ASSERT_TRUE(playable->RestoreMemory(blob));
    EXPECT_TRUE(mixer->IsSourceFrozen());
    blob.m_StateMachineMemory[0]->m_SourcePoseFrozen = false;
    ASSERT_TRUE(playable->RestoreMemory(blob));
    EXPECT_FALSE(mixer->IsSourceFrozen());
}

TEST_F(ControllerMemorySnapshot, ABlobOfAnotherControllerIsRefused)
{
    AnimatorControllerPlayable* other = Play(Compile(R"({"name": "One", "clips": ["A"], "parameters": [{"name": "X", "type": "float"}],
        "layers": [{"name": "Base", "stateMachine": {"defaultState": "A", "states": [{"name": "A", "motion": "A"}]}}]})", 1));
    other->PrepareMemorySnapshot();
    ControllerMemory& foreign = *other->GetMemory().m_ControllerMemory;
    playable->SetInteger(Hash("Count"), 3);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(playable->RestoreMemory(foreign));
    EXPECT_EQ(1u, log.Messages().size());
    int32_t count = 0;
    playable->GetInteger(Hash("Count"), count);
    EXPECT_EQ(3, count) << "the state stays";

    // Same layout, a state index the controller lacks.
    saved->PrepareMemorySnapshot();
    ControllerMemory& damaged = *saved->GetMemory().m_ControllerMemory;
    damaged.m_StateMachineMemory[0]->m_CurrentStateIndex = 9;
    EXPECT_FALSE(playable->RestoreMemory(damaged));
}
} // namespace
