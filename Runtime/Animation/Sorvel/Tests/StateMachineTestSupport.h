// Hand-built state machines and a recording double of the layer's mixers, for the frame's tests,
// its property run, its benchmark and the controller fuzz target.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/StateMachineMixerOps.h"

namespace machinetest
{
using namespace sorvel;

// Records that never move (relative pointers), all released with the builder.
class MachineBuilder
{
public:
    MachineBuilder() : m_Allocator(16 * 1024, MemLabelIdentifier::Animation) {}

    template<class T>
    T* New(uint32_t count = 1)
    {
        return NewRuntimeRecordArray<T>(&m_Allocator, count);
    }
    template<class T>
    void SetList(uint32_t& count, OffsetPtr<OffsetPtr<T>>& array, const std::vector<T*>& items)
    {
        OffsetPtr<T>* slots = New<OffsetPtr<T>>(uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            slots[i].Set(items[i]);
        count = uint32_t(items.size());
        array.Set(slots);
    }

    // A tree of one clip.
    BlendTreeConstant* ClipTree(uint32_t clipID)
    {
        BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>();
        node->m_ClipID = clipID;
        node->m_Duration = 1.0f;
        BlendTreeConstant* tree = New<BlendTreeConstant>();
        SetList(tree->m_NodeCount, tree->m_NodeArray, {node});
        return tree;
    }

    // A state with one motion per motion set (null: none there); returns its index.
    uint32_t AddState(uint32_t nameID, std::initializer_list<BlendTreeConstant*> motions)
    {
        StateConstant* state = New<StateConstant>();
        state->m_NameID = nameID;
        state->m_PathID = nameID + 1000;
        state->m_FullPathID = nameID + 2000;
        std::vector<BlendTreeConstant*> trees;
        int32_t* indices = New<int32_t>(uint32_t(motions.size()));
        uint32_t i = 0;
        for (BlendTreeConstant* tree : motions)
        {
            indices[i++] = tree != nullptr ? int32_t(trees.size()) : -1;
            if (tree != nullptr)
                trees.push_back(tree);
        }
        state->m_BlendTreeConstantIndexCount = uint32_t(motions.size());
        state->m_BlendTreeConstantIndexArray.Set(indices);
        SetList(state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray, trees);
        m_States.push_back(state);
        m_Transitions.emplace_back();
        m_MotionSets = std::max(m_MotionSets, uint32_t(motions.size()));
        return uint32_t(m_States.size() - 1);
    }
    StateConstant& State(uint32_t index) { return *m_States[index]; }

    // A transition of a state's list (from -1: the any-state list) with If conditions on the
    // given bools or triggers; 0.25 s fixed, interruptible by its source, by default.
    TransitionConstant& AddTransition(int32_t from, uint32_t destination, std::initializer_list<uint32_t> ifParameters)
    {
        TransitionConstant* transition = New<TransitionConstant>();
        transition->m_DestinationState = destination;
        transition->m_TransitionDuration = 0.25f;
        transition->m_HasFixedDuration = true;
        transition->m_InterruptionSource = kInterruptionSource;
        std::vector<ConditionConstant*> conditions;
        for (uint32_t id : ifParameters)
        {
            ConditionConstant* condition = New<ConditionConstant>();
            condition->m_ConditionMode = kConditionIf;
            condition->m_EventID = id;
            conditions.push_back(condition);
        }
        SetList(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, conditions);
        (from < 0 ? m_AnyState : m_Transitions[uint32_t(from)]).push_back(transition);
        return *transition;
    }

    const StateMachineConstant& Finish()
    {
        for (size_t i = 0; i < m_States.size(); ++i)
            SetList(m_States[i]->m_TransitionConstantCount, m_States[i]->m_TransitionConstantArray, m_Transitions[i]);
        m_Machine = New<StateMachineConstant>();
        SetList(m_Machine->m_StateConstantCount, m_Machine->m_StateConstantArray, m_States);
        SetList(m_Machine->m_AnyStateTransitionConstantCount, m_Machine->m_AnyStateTransitionConstantArray, m_AnyState);
        m_Machine->m_SynchronizedLayerCount = std::max(m_MotionSets, 1u);
        return *m_Machine;
    }

    // A parameter table of the given kinds (ids in order), each kind indexed from 0.
    ValueArrayConstant* Parameters(std::initializer_list<std::pair<uint32_t, uint32_t>> idAndType)
    {
        ValueArrayConstant* constant = New<ValueArrayConstant>();
        ValueConstant* values = New<ValueConstant>(uint32_t(idAndType.size()));
        uint32_t floats = 0, ints = 0, bools = 0, i = 0;
        for (const auto& [id, type] : idAndType)
        {
            uint32_t& next = type == kFloatValueType ? floats : type == kIntValueType ? ints : bools;
            values[i++] = ValueConstant{id, type, next++};
        }
        constant->m_Count = uint32_t(idAndType.size());
        constant->m_ValueArray.Set(values);
        return constant;
    }

    RuntimeBaseAllocator& Allocator() { return m_Allocator; }

private:
    memory::ChainedAllocator m_Allocator;
    std::vector<StateConstant*> m_States;
    std::vector<std::vector<TransitionConstant*>> m_Transitions;
    std::vector<TransitionConstant*> m_AnyState;
    StateMachineConstant* m_Machine = nullptr;
    uint32_t m_MotionSets = 0;
};

// Each slot's state mixer holds one input per leaf of its tree and the extra input last.
class RecordingMixers : public StateMachineMixerOps
{
public:
    struct Slot
    {
        bool present = false;
        uint32_t state = 0;
        std::vector<float> inputs;
        float time = 0.0f;
    };
    struct MotionSet
    {
        float weights[2] = {0.0f, 0.0f};
        Slot slots[2];
        bool frozen = false, frozenEmpty = false;
    };

    explicit RecordingMixers(uint32_t motionSets) : m_Sets(motionSets) {}

    void SetInputWeight(uint32_t motionSet, uint32_t input, float weight) override { m_Sets[motionSet].weights[input] = weight; }
    float GetInputWeight(uint32_t motionSet, uint32_t input) const override { return m_Sets[motionSet].weights[input]; }
    bool HasStateMixer(uint32_t motionSet, StateMixerSlot slot) const override { return m_Sets[motionSet].slots[slot].present; }
    uint32_t GetStateMixerInputCount(uint32_t motionSet, StateMixerSlot slot) const override
    {
        return uint32_t(m_Sets[motionSet].slots[slot].inputs.size());
    }
    void SetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input, float weight) override
    {
        m_Sets[motionSet].slots[slot].inputs[input] = weight;
    }
    float GetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input) const override
    {
        return m_Sets[motionSet].slots[slot].inputs[input];
    }
    void SetupStateMixer(uint32_t motionSet, StateMixerSlot slot, uint32_t stateIndex, const BlendTreeConstant* tree, const MotionSetTable*) override
    {
        Slot& mixer = m_Sets[motionSet].slots[slot];
        mixer.present = true;
        mixer.state = stateIndex;
        mixer.inputs.assign((tree != nullptr ? GetBlendTreeLeafCount(*tree) : 0) + 1, 0.0f);
        ++m_Setups;
    }
    void ApplyBlendTree(uint32_t motionSet, StateMixerSlot slot, const BlendTreeOutput& result, bool, float) override
    {
        Slot& mixer = m_Sets[motionSet].slots[slot];
        for (uint32_t i = 0; i < result.m_Capacity && result.m_Leaves[i].m_ClipID != -1; ++i)
        {
            const uint32_t input = uint32_t(result.m_Leaves[i].m_LeafIndex);
            if (input + 1 < mixer.inputs.size())
                mixer.inputs[input] = result.m_Leaves[i].m_Weight;
        }
    }
    bool SetStateMixerTimes(uint32_t motionSet, StateMixerSlot slot, float, float time, float, float, float, bool) override
    {
        Slot& mixer = m_Sets[motionSet].slots[slot];
        mixer.time = time;
        for (size_t i = 0; i + 1 < mixer.inputs.size(); ++i)
        {
            if (mixer.inputs[i] > 0.0f)
                return true;
        }
        return false;
    }
    void SetExtraInputActive(uint32_t motionSet, StateMixerSlot slot, bool active) override
    {
        Slot& mixer = m_Sets[motionSet].slots[slot];
        if (!mixer.inputs.empty())
            mixer.inputs.back() = active ? 1.0f : 0.0f;
    }
    void CommitTransition(uint32_t motionSet) override
    {
        MotionSet& set = m_Sets[motionSet];
        set.slots[0] = set.slots[1];
        set.slots[1] = Slot{};
        set.frozen = set.frozenEmpty = false;
        ++m_Commits;
    }
    void FreezeSource(uint32_t motionSet, bool, bool sourceEmpty) override
    {
        m_Sets[motionSet].frozen = true;
        m_Sets[motionSet].frozenEmpty = sourceEmpty;
        ++m_Freezes;
    }
    void MarkFrozenSlot(uint32_t) override {}
    bool IsFrozenSourceEmpty(uint32_t motionSet) const override { return m_Sets[motionSet].frozen && m_Sets[motionSet].frozenEmpty; }

    std::vector<MotionSet> m_Sets;
    int m_Setups = 0, m_Commits = 0, m_Freezes = 0;
};
} // namespace machinetest
