// One controller layer's motion set as a mixer of three inputs: the source slot (the current
// state's blend tree, or a frozen pose), the destination slot (the next state's blend tree) and a
// spare holding the pose playable (or, while frozen, the former current blend tree). Transitions
// rewire the three; StateMachineMixers lets a state machine drive the mixers of its motion sets.
#pragma once
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Sorvel/StateMachineMixerOps.h"

class AnimationBlendTreePlayable;
class AnimationPosePlayable;

namespace sorvel
{
struct StateMachineConstant;
struct StateMachineMemory;
}

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    // Input 0 holds the pose while the source is frozen; 2 otherwise.
    static constexpr int32_t kPoseInputWhileFrozen = 0;
    static constexpr int32_t kPoseInput = 2;

    AnimationStateMachineMixerPlayable();
    // Seen from scripts as a mixer.
    ScriptingClassPtr GetScriptClass() const override;

    // A mixer with two blend trees of leafCapacity clip inputs and a pose input each, then a
    // pose playable; weights 1, 0, 0, pose index 2. Null when the graph makes no playable.
    static AnimationStateMachineMixerPlayable* CreateTree(PlayableGraph& graph, int32_t leafCapacity);

    // The blend tree of input 0 (current) or 1; null when the slot holds something else.
    AnimationBlendTreePlayable* GetStateMixer(bool current) const;
    AnimationPosePlayable* GetPosePlayable() const;
    void SetPoseInputIndex(int32_t index);
    int32_t GetPoseInputIndex() const { return m_PoseInputIndex; }
    bool IsSourceFrozen() const { return m_PoseInputIndex == kPoseInputWhileFrozen; }
    bool GetFrozenSourceEmpty() const { return m_FrozenSourceEmpty; }

    // The next state's blend tree moves to input 0; weights end 1, 0, 0 and the pose on input 2.
    void CommitTransition();
    // The pose takes input 0 and the former current blend tree input 2.
    void FreezeSource(bool ikOnFeet, bool sourceEmpty);
    // After a restore: brings the layout in line with the restored frozen flag.
    void SyncWithMemory(bool frozen, bool ikOnFeet);

private:
    // Moves source from whatever input it is on to input index, keeping the topology flags clear.
    void Reconnect(AnimationPlayable* source, int32_t sourcePort, int32_t index);

    int32_t m_PoseInputIndex;
    bool m_FrozenSourceEmpty;
};

// Entry s of the controller playable's mixers: the state machine mixer of each motion set of
// state machine s. The state machine's frame drives them through the ops interface.
class StateMachineMixers : public sorvel::StateMachineMixerOps
{
public:
    StateMachineMixers() = default;
    // Handles, so that a mixer a script destroyed reads as none.
    StateMachineMixers(HPlayable* mixers, uint32_t count) : m_Mixers(mixers), m_Count(count) {}

    AnimationStateMachineMixerPlayable* GetMixer(uint32_t motionSet) const
    {
        return motionSet < m_Count ? static_cast<AnimationStateMachineMixerPlayable*>(m_Mixers[motionSet].Resolve()) : nullptr;
    }
    HPlayable* GetMixerHandles() const { return m_Mixers; }
    uint32_t GetCount() const { return m_Count; }
    // Read at every call; the controller sets both before each evaluation of the state machine.
    void Bind(const sorvel::StateMachineConstant* constant, const sorvel::StateMachineMemory* memory)
    {
        m_Constant = constant;
        m_Memory = memory;
    }

    void SetInputWeight(uint32_t motionSet, uint32_t input, float weight) override;
    float GetInputWeight(uint32_t motionSet, uint32_t input) const override;
    bool HasStateMixer(uint32_t motionSet, sorvel::StateMixerSlot slot) const override;
    uint32_t GetStateMixerInputCount(uint32_t motionSet, sorvel::StateMixerSlot slot) const override;
    void SetStateMixerInputWeight(uint32_t motionSet, sorvel::StateMixerSlot slot, uint32_t input, float weight) override;
    float GetStateMixerInputWeight(uint32_t motionSet, sorvel::StateMixerSlot slot, uint32_t input) const override;
    void SetupStateMixer(uint32_t motionSet, sorvel::StateMixerSlot slot, uint32_t stateIndex, const sorvel::BlendTreeConstant* tree,
        const sorvel::MotionSetTable* table) override;
    void ApplyBlendTree(uint32_t motionSet, sorvel::StateMixerSlot slot, const sorvel::BlendTreeOutput& result, bool mirror, float cycleOffset) override;
    bool SetStateMixerTimes(uint32_t motionSet, sorvel::StateMixerSlot slot, float sampleTime, float time, float previousTime, float duration,
        float speedModifier, bool drivenByTimeParameter) override;
    void SetExtraInputActive(uint32_t motionSet, sorvel::StateMixerSlot slot, bool active) override;
    void CommitTransition(uint32_t motionSet) override;
    void FreezeSource(uint32_t motionSet, bool ikOnFeet, bool sourceEmpty) override;
    void MarkFrozenSlot(uint32_t motionSet) override;
    bool IsFrozenSourceEmpty(uint32_t motionSet) const override;

private:
    AnimationBlendTreePlayable* StateMixerOf(uint32_t motionSet, sorvel::StateMixerSlot slot) const;

    HPlayable* m_Mixers = nullptr;
    uint32_t m_Count = 0;
    const sorvel::StateMachineConstant* m_Constant = nullptr;
    const sorvel::StateMachineMemory* m_Memory = nullptr;
};
