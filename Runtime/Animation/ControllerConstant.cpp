#include "Runtime/Animation/ControllerConstant.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Containers/DynamicArray.h"

namespace sorvel
{
void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* infos, uint32_t infoCount)
{
    if (infos == nullptr || state.m_BlendTreeConstantArray.IsNull())
        return;
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr || tree->m_NodeArray.IsNull())
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            const uint32_t id = node->m_ClipID;
            for (uint32_t k = 0; k < infoCount; ++k)
            {
                const LeafInfoConstant& info = infos[k];
                for (uint32_t l = 0; !info.m_IDArray.IsNull() && l < info.m_IDCount; ++l)
                {
                    if (info.m_IDArray[l] == id)
                        node->m_ClipID = info.m_IndexOffset + l;
                }
            }
        }
    }
}

namespace
{
// Walks the tree once; the first fault found is kept.
class ControllerValidator
{
public:
    ControllerValidator(uint32_t clipCount, ControllerValidationError& error) : m_ClipCount(clipCount), m_Error(error) { m_Error.text[0] = 0; }

    bool Controller(const ControllerConstant& constant)
    {
        if (!Array(constant.m_LayerCount, constant.m_LayerArray, "the layer array") ||
            !Array(constant.m_StateMachineCount, constant.m_StateMachineArray, "the state machine array"))
            return false;
        if (!Values(constant))
            return false;
        for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
            if (machine == nullptr)
                return Fail("state machine %u is missing", i);
            // Motion sets size per-layer memory: no more than there are layers.
            if (machine->m_SynchronizedLayerCount > constant.m_LayerCount)
                return Fail("state machine %u has %u motion sets for %u layers", i, machine->m_SynchronizedLayerCount, constant.m_LayerCount);
            if (!StateMachine(*machine, i))
                return false;
        }
        for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
        {
            const LayerConstant* layer = constant.m_LayerArray[i].Get();
            if (layer == nullptr)
                return Fail("layer %u is missing", i);
            if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
                return Fail("layer %u plays state machine %u of %u", i, layer->m_StateMachineIndex, constant.m_StateMachineCount);
            const StateMachineConstant& machine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
            if (layer->m_StateMachineSynchronizedLayerIndex >= machine.m_SynchronizedLayerCount)
                return Fail("layer %u uses motion set %u of %u", i, layer->m_StateMachineSynchronizedLayerIndex, machine.m_SynchronizedLayerCount);
            if (const SkeletonMask* mask = layer->m_SkeletonMask.Get())
            {
                if (!Array(mask->m_Count, mask->m_Data, "a skeleton mask"))
                    return false;
            }
        }
        return true;
    }

private:
    bool Fail(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(m_Error.text, sizeof(m_Error.text), format, arguments);
        va_end(arguments);
        return false;
    }

    // A count promises its block.
    template<class T>
    bool Array(uint32_t count, const OffsetPtr<T>& data, const char* what)
    {
        if (count != 0 && data.IsNull())
            return Fail("%s claims %u entries but has none", what, count);
        return true;
    }

    bool Values(const ControllerConstant& constant)
    {
        const ValueArrayConstant* values = constant.m_Values.Get();
        const ValueArray* defaults = constant.m_DefaultValues.Get();
        if (values == nullptr)
            return Fail("the parameter table is missing");
        if (defaults == nullptr)
            return Fail("the default values are missing");
        if (!Array(values->m_Count, values->m_ValueArray, "the parameter table"))
            return false;
        const ValueArrayCounts counts = CountValueArrayConstant(*values);
        const uint32_t expected[6] = {counts.position, counts.quaternion, counts.scale, counts.floats, counts.ints, counts.bools};
        const uint32_t held[6] = {defaults->m_PositionCount, defaults->m_QuaternionCount, defaults->m_ScaleCount, defaults->m_FloatCount,
            defaults->m_IntCount, defaults->m_BoolCount};
        const bool present[6] = {!defaults->m_PositionValues.IsNull(), !defaults->m_QuaternionValues.IsNull(), !defaults->m_ScaleValues.IsNull(),
            !defaults->m_FloatValues.IsNull(), !defaults->m_IntValues.IsNull(), !defaults->m_BoolValues.IsNull()};
        static const char* const kKinds[6] = {"position", "quaternion", "scale", "float", "int", "bool"};
        for (int k = 0; k < 6; ++k)
        {
            if (held[k] != expected[k])
                return Fail("the default values hold %u %s values for %u parameters", held[k], kKinds[k], expected[k]);
            if (held[k] != 0 && !present[k])
                return Fail("the default %s values are missing", kKinds[k]);
        }
        // Each kind's slots taken at most once.
        dynamic_array<uint8_t> taken(MemLabelIdentifier::TempAlloc);
        const uint32_t firsts[6] = {0, counts.position, counts.position + counts.quaternion, counts.position + counts.quaternion + counts.scale,
            counts.position + counts.quaternion + counts.scale + counts.floats,
            counts.position + counts.quaternion + counts.scale + counts.floats + counts.ints};
        taken.resize_initialized(size_t(firsts[5]) + counts.bools, 0);
        for (uint32_t i = 0; i < values->m_Count; ++i)
        {
            const ValueConstant& value = values->m_ValueArray[i];
            int kind;
            switch (value.m_Type)
            {
                case kPositionValueType: kind = 0; break;
                case kQuaternionValueType: kind = 1; break;
                case kScaleValueType: kind = 2; break;
                case kFloatValueType: kind = 3; break;
                case kIntValueType: kind = 4; break;
                case kBoolValueType:
                case kTriggerValueType: kind = 5; break;
                default: return Fail("parameter %u has no known kind (%u)", i, value.m_Type);
            }
            if (value.m_Index >= expected[kind])
                return Fail("parameter %u uses %s slot %u of %u", i, kKinds[kind], value.m_Index, expected[kind]);
            uint8_t& slot = taken[firsts[kind] + value.m_Index];
            if (slot != 0)
                return Fail("parameter %u shares %s slot %u with another", i, kKinds[kind], value.m_Index);
            slot = 1;
        }
        return true;
    }

    bool Destination(uint32_t destination, const StateMachineConstant& machine, uint32_t machineIndex)
    {
        // -1 is the runtime's "none" (state 0).
        if (destination == kNoIndex || destination < machine.m_StateConstantCount)
            return true;
        if (destination >= kSelectorStateIdBase && destination - kSelectorStateIdBase < machine.m_SelectorStateConstantCount)
            return true;
        return Fail("state machine %u has a transition to %u (%u states, %u selector states)", machineIndex, destination, machine.m_StateConstantCount,
            machine.m_SelectorStateConstantCount);
    }

    bool Conditions(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t machineIndex)
    {
        if (!Array(count, conditions, "a condition array"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (conditions[i].IsNull())
                return Fail("state machine %u has a missing condition", machineIndex);
        }
        return true;
    }

    bool Transitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, const StateMachineConstant& machine, uint32_t machineIndex)
    {
        if (!Array(count, transitions, "a transition array"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransitionConstant* transition = transitions[i].Get();
            if (transition == nullptr)
                return Fail("state machine %u has a missing transition", machineIndex);
            if (!Destination(transition->m_DestinationState, machine, machineIndex) ||
                !Conditions(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, machineIndex))
                return false;
        }
        return true;
    }

    bool StateMachine(const StateMachineConstant& machine, uint32_t m)
    {
        if (!Array(machine.m_StateConstantCount, machine.m_StateConstantArray, "a state array") ||
            !Array(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, "a selector state array"))
            return false;
        if (machine.m_DefaultState >= machine.m_StateConstantCount)
            return Fail("state machine %u starts in state %u of %u", m, machine.m_DefaultState, machine.m_StateConstantCount);
        if (!Transitions(machine.m_AnyStateTransitionConstantCount, machine.m_AnyStateTransitionConstantArray, machine, m))
            return false;
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant* state = machine.m_StateConstantArray[s].Get();
            if (state == nullptr)
                return Fail("state machine %u: state %u is missing", m, s);
            if (!Transitions(state->m_TransitionConstantCount, state->m_TransitionConstantArray, machine, m) || !State(*state, machine, m, s))
                return false;
        }
        for (uint32_t k = 0; k < machine.m_SelectorStateConstantCount; ++k)
        {
            const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[k].Get();
            if (selector == nullptr)
                return Fail("state machine %u: selector state %u is missing", m, k);
            if (!Array(selector->m_TransitionConstantCount, selector->m_TransitionConstantArray, "a selector transition array"))
                return false;
            for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
            {
                const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
                if (transition == nullptr)
                    return Fail("state machine %u: selector state %u has a missing transition", m, k);
                if (!Destination(transition->m_Destination, machine, m) ||
                    !Conditions(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, m))
                    return false;
            }
        }
        return SelectorChains(machine, m);
    }

    // A chain of selectors is followed within one frame: one that comes back to itself would
    // never end.
    bool SelectorChains(const StateMachineConstant& machine, uint32_t m)
    {
        const uint32_t count = machine.m_SelectorStateConstantCount;
        if (count == 0)
            return true;
        // 0 unvisited, 1 on the path, 2 done; an explicit stack of (selector, next transition).
        dynamic_array<uint8_t> mark(MemLabelIdentifier::TempAlloc);
        mark.resize_initialized(count, 0);
        struct Step
        {
            uint32_t selector;
            uint32_t transition;
        };
        dynamic_array<Step> path(MemLabelIdentifier::TempAlloc);
        for (uint32_t start = 0; start < count; ++start)
        {
            if (mark[start] != 0)
                continue;
            mark[start] = 1;
            path.push_back(Step{start, 0});
            while (!path.empty())
            {
                Step& top = path.back();
                const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[top.selector];
                if (top.transition == selector.m_TransitionConstantCount)
                {
                    mark[top.selector] = 2;
                    path.pop_back();
                    continue;
                }
                const uint32_t destination = selector.m_TransitionConstantArray[top.transition]->m_Destination;
                ++top.transition;
                if (destination == kNoIndex || destination < kSelectorStateIdBase)
                    continue;
                const uint32_t next = destination - kSelectorStateIdBase;
                if (mark[next] == 1)
                    return Fail("state machine %u: selector state %u leads back to itself", m, next);
                if (mark[next] == 0)
                {
                    mark[next] = 1;
                    path.push_back(Step{next, 0});
                }
            }
        }
        return true;
    }

    bool State(const StateConstant& state, const StateMachineConstant& machine, uint32_t m, uint32_t s)
    {
        if (!Array(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, "a blend tree index array") ||
            !Array(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, "a blend tree array"))
            return false;
        if (state.m_BlendTreeConstantIndexCount < machine.m_SynchronizedLayerCount)
            return Fail("state machine %u: state %u has blend tree indices for %u of %u motion sets", m, s, state.m_BlendTreeConstantIndexCount,
                machine.m_SynchronizedLayerCount);
        for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
        {
            const int32_t index = state.m_BlendTreeConstantIndexArray[i];
            if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount))
                return Fail("state machine %u: state %u names blend tree %d of %u", m, s, index, state.m_BlendTreeConstantCount);
        }
        for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
        {
            const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
            if (tree == nullptr)
                return Fail("state machine %u: state %u has a missing blend tree", m, s);
            if (!BlendTree(*tree, m, s))
                return false;
        }
        return true;
    }

    bool BlendTree(const BlendTreeConstant& tree, uint32_t m, uint32_t s)
    {
        if (!Array(tree.m_NodeCount, tree.m_NodeArray, "a blend tree node array"))
            return false;
        for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
            if (node == nullptr)
                return Fail("state machine %u: state %u: blend tree node %u is missing", m, s, n);
            if (!BlendTreeNode(*node, tree.m_NodeCount, n, m, s))
                return false;
        }
        return true;
    }

    bool BlendTreeNode(const BlendTreeNodeConstant& node, uint32_t nodeCount, uint32_t n, uint32_t m, uint32_t s)
    {
        if (node.m_ClipID != kNoIndex && node.m_ClipID >= m_ClipCount)
            return Fail("state machine %u: state %u: blend tree node %u plays clip %u of %u", m, s, n, node.m_ClipID, m_ClipCount);
        if (!Array(node.m_ChildCount, node.m_ChildIndices, "a child index array"))
            return false;
        const uint32_t children = node.m_ChildCount;
        if (children == 0)
            return true;
        // Children come after their parent; the evaluation's per-child space holds no more.
        if (children > nodeCount - 1 - n)
            return Fail("state machine %u: state %u: blend tree node %u has %u children in a tree of %u nodes", m, s, n, children, nodeCount);
        for (uint32_t c = 0; c < children; ++c)
        {
            const uint32_t child = node.m_ChildIndices[c];
            if (child <= n || child >= nodeCount)
                return Fail("state machine %u: state %u: blend tree node %u has child %u (of %u nodes)", m, s, n, child, nodeCount);
        }
        switch (node.m_BlendType)
        {
            case kBlend1d:
            {
                const Blend1dDataConstant* data = node.m_Blend1dData.Get();
                if (data == nullptr || data->m_ChildThresholdCount != children || data->m_ChildThresholdArray.IsNull())
                    return Fail("state machine %u: state %u: blend tree node %u has %u thresholds for %u children", m, s, n,
                        data != nullptr ? data->m_ChildThresholdCount : 0, children);
                return true;
            }
            case kBlendSimpleDirectional2d:
            case kBlendFreeformDirectional2d:
            case kBlendFreeformCartesian2d: return Blend2d(node, children, n, m, s);
            case kBlendDirect:
            {
                const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
                if (data == nullptr || data->m_ChildBlendEventIDCount != children || data->m_ChildBlendEventIDArray.IsNull())
                    return Fail("state machine %u: state %u: blend tree node %u has %u direct parameters for %u children", m, s, n,
                        data != nullptr ? data->m_ChildBlendEventIDCount : 0, children);
                return true;
            }
            // Other types reuse the weights already computed; nothing is indexed.
            default: return true;
        }
    }

    bool Blend2d(const BlendTreeNodeConstant& node, uint32_t children, uint32_t n, uint32_t m, uint32_t s)
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (data == nullptr)
            return Fail("state machine %u: state %u: blend tree node %u has no 2D data", m, s, n);
        if (data->m_ChildPositionCount != children || data->m_ChildMagnitudeCount != children ||
            !Array(children, data->m_ChildPositionArray, "a child position array") || !Array(children, data->m_ChildMagnitudeArray, "a child magnitude array"))
            return Fail("state machine %u: state %u: blend tree node %u has %u positions for %u children", m, s, n, data->m_ChildPositionCount, children);
        // Pair (i, j) is read at i + j x n: n x n entries, computed without overflow.
        const uint64_t pairs = uint64_t(children) * children;
        if (data->m_ChildPairVectorCount != pairs || data->m_ChildPairAvgMagInvCount != pairs ||
            !Array(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, "a pair vector array") ||
            !Array(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, "a pair magnitude array"))
            return Fail("state machine %u: state %u: blend tree node %u has %u pair entries for %u children", m, s, n, data->m_ChildPairVectorCount, children);
        if (node.m_BlendType == kBlendSimpleDirectional2d && data->m_ChildNeighborListCount == 0)
            return true;
        if (data->m_ChildNeighborListCount != children || data->m_ChildNeighborListArray.IsNull())
            return Fail("state machine %u: state %u: blend tree node %u has %u neighbour lists for %u children", m, s, n, data->m_ChildNeighborListCount, children);
        for (uint32_t c = 0; c < children; ++c)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[c];
            if (!Array(list.m_NeighborCount, list.m_NeighborArray, "a neighbour list"))
                return false;
            for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
            {
                if (list.m_NeighborArray[k] >= children)
                    return Fail("state machine %u: state %u: blend tree node %u names neighbour %u of %u children", m, s, n, list.m_NeighborArray[k], children);
            }
        }
        return true;
    }

    uint32_t m_ClipCount;
    ControllerValidationError& m_Error;
};
} // namespace

bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, ControllerValidationError& error)
{
    ControllerValidator validator(clipCount, error);
    return validator.Controller(constant);
}
} // namespace sorvel
