// What a state machine's frame asks of the mixers of its layer. Each motion set has one state
// machine mixer whose input 0 is the source slot (the current state) and input 1 the destination
// slot (the next state); each slot holds a state mixer with one input per blend tree leaf and one
// extra input last. The animation playables implement it; the frame only drives it.
#pragma once
#include <cstdint>

namespace sorvel
{
struct BlendTreeConstant;
struct BlendTreeOutput;
struct MotionSetTable;

enum StateMixerSlot : uint32_t
{
    kCurrentStateSlot = 0,
    kNextStateSlot = 1,
};

class StateMachineMixerOps
{
public:
    virtual ~StateMachineMixerOps() = default;

    // The state machine mixer's inputs 0 and 1.
    virtual void SetInputWeight(uint32_t motionSet, uint32_t input, float weight) = 0;
    virtual float GetInputWeight(uint32_t motionSet, uint32_t input) const = 0;

    // The state mixer of a slot; a slot without one has no inputs.
    virtual bool HasStateMixer(uint32_t motionSet, StateMixerSlot slot) const = 0;
    virtual uint32_t GetStateMixerInputCount(uint32_t motionSet, StateMixerSlot slot) const = 0;
    virtual void SetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input, float weight) = 0;
    virtual float GetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input) const = 0;

    // Rebuilds the slot's state mixer for a state and its motion (null: none in this motion set).
    virtual void SetupStateMixer(uint32_t motionSet, StateMixerSlot slot, uint32_t stateIndex, const BlendTreeConstant* tree,
        const MotionSetTable* table) = 0;
    // Leaf weights, time scales, mirror and cycle offsets of an evaluated tree.
    virtual void ApplyBlendTree(uint32_t motionSet, StateMixerSlot slot, const BlendTreeOutput& result, bool mirror, float cycleOffset) = 0;
    // Sets the clip inputs' times; true when any motion input has a positive weight.
    virtual bool SetStateMixerTimes(uint32_t motionSet, StateMixerSlot slot, float sampleTime, float time, float previousTime, float duration,
        float speedModifier, bool drivenByTimeParameter) = 0;
    virtual void SetExtraInputActive(uint32_t motionSet, StateMixerSlot slot, bool active) = 0;

    // The destination slot's mixer becomes the source slot's.
    virtual void CommitTransition(uint32_t motionSet) = 0;
    // Keeps the present blend of both slots as a fixed pose in the source slot.
    virtual void FreezeSource(uint32_t motionSet, bool ikOnFeet, bool sourceEmpty) = 0;
    virtual void MarkFrozenSlot(uint32_t motionSet) = 0;
    // True when the frozen source holds no pose.
    virtual bool IsFrozenSourceEmpty(uint32_t motionSet) const = 0;
};
} // namespace sorvel
