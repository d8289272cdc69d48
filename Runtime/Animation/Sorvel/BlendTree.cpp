#include "Runtime/Animation/Sorvel/BlendTree.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"

namespace sorvel
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

bool ReadBlendParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    return input.m_ValuesConstant != nullptr && input.m_Values != nullptr && ReadFloatValue(*input.m_ValuesConstant, *input.m_Values, id, value);
}

bool AtOrigin(Vector2f p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

float Length(Vector2f p)
{
    return std::sqrt(p.x * p.x + p.y * p.y);
}

float ClipLength(const MotionSetTable* table, uint32_t clipID)
{
    if (table == nullptr || clipID >= table->m_EntryCount)
        return 0.0f;
    const AnimationClip* clip = dynamic_cast<AnimationClip*>(InstanceIDMapFind(table->m_Entries[clipID].m_Clip.GetInstanceID()));
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

bool Compute1d(const BlendTreeNodeConstant& node, float x, float* weights)
{
    const uint32_t count = node.m_ChildCount;
    const Blend1dDataConstant* data = node.m_Blend1dData.Get();
    if (data == nullptr || data->m_ChildThresholdCount < count)
        return false;
    const float* t = data->m_ChildThresholdArray.Get();
    x = std::clamp(x, std::min(t[0], t[count - 1]), std::max(t[0], t[count - 1]));
    for (uint32_t i = 0; i < count; ++i)
    {
        float w;
        if (x < t[i])
        {
            const float previous = i == 0 ? t[i] : t[i - 1];
            w = i == 0 ? 1.0f : x < previous ? 0.0f : t[i] == previous ? 1.0f : (x - previous) / (t[i] - previous);
        }
        else
        {
            const float next = i + 1 == count ? t[i] : t[i + 1];
            w = i + 1 == count ? 1.0f : next < x ? 0.0f : t[i] == next ? 1.0f : (x - next) / (t[i] - next);
        }
        weights[i] = w;
    }
    return true;
}

// Positions for every child, pair arrays for every ordered pair, a neighbour list per child.
const Blend2dDataConstant* Checked2dData(const BlendTreeNodeConstant& node, bool freeform)
{
    const uint32_t count = node.m_ChildCount;
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    if (data == nullptr || data->m_ChildPositionCount < count)
        return nullptr;
    if (!freeform)
        return data;
    const uint64_t pairs = uint64_t(count) * count;
    if (data->m_ChildMagnitudeCount < count || data->m_ChildPairVectorCount < pairs || data->m_ChildPairAvgMagInvCount < pairs ||
        data->m_ChildNeighborListCount < count)
        return nullptr;
    return data;
}

void ComputeSimpleDirectional(const Blend2dDataConstant& data, uint32_t count, Vector2f input, float* weights)
{
    const Vector2f* p = data.m_ChildPositionArray.Get();
    if (count == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    if (AtOrigin(input))
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (AtOrigin(p[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / float(count);
        return;
    }
    int32_t sideA = -1, sideB = -1, centre = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (AtOrigin(p[i]))
        {
            if (centre >= 0)
                return;
            centre = int32_t(i);
            continue;
        }
        const float length = Length(p[i]);
        const Vector2f u(p[i].x / length, p[i].y / length);
        const float dot = u.x * input.x + u.y * input.y;
        if (u.x * input.y - u.y * input.x > 0.0f)
        {
            if (dot > bestA)
                bestA = dot, sideA = int32_t(i);
        }
        else if (dot > bestB)
        {
            bestB = dot, sideB = int32_t(i);
        }
    }
    float h = 1.0f;
    if (sideA >= 0 && sideB >= 0)
    {
        const Vector2f a = p[sideA], b = p[sideB];
        const float determinant = a.x * b.y - a.y * b.x;
        // Two opposite children span no plane: the remainder keeps all the weight.
        if (determinant != 0.0f)
        {
            float v = (input.x * b.y - input.y * b.x) / determinant;
            float w = (a.x * input.y - a.y * input.x) / determinant;
            h = 1.0f - v - w;
            if (h < 0.0f)
            {
                h = 0.0f;
                const float sum = v + w;
                v /= sum;
                w /= sum;
            }
            else if (h > 1.0f)
            {
                h = 1.0f;
                v = w = 0.0f;
            }
            weights[sideA] = v;
            weights[sideB] = w;
        }
    }
    if (centre >= 0)
    {
        weights[centre] = h;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        weights[i] += h / float(count);
}

void NormalizeOrShare(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(count);
}

float FreeformDirectionalPairWeight(const Blend2dDataConstant& data, uint32_t count, uint32_t i, uint32_t j, const Vector2f* coordinates,
    bool inputAtOrigin)
{
    const uint32_t pair = i + j * count;
    const Vector2f vector = data.m_ChildPairVectorArray[pair];
    float c = vector.x;
    const float d = vector.y;
    const float k = data.m_ChildPairAvgMagInvArray[pair];
    float angle = coordinates[i].x;
    const float magnitude = coordinates[i].y;
    if (AtOrigin(data.m_ChildPositionArray[i]))
        c = coordinates[j].x;
    else if (AtOrigin(data.m_ChildPositionArray[j]))
        c = angle;
    else if (c == 0.0f || inputAtOrigin)
        angle = c;
    const float denominator = d * d + c * c;
    // Coincident children bound nothing.
    return denominator != 0.0f ? 1.0f - (d * magnitude * k + c * angle) / denominator : 1.0f;
}

void ComputeFreeformDirectional(const Blend2dDataConstant& data, uint32_t count, Vector2f input, float* weights, Vector2f* coordinates)
{
    const float g = Length(input);
    const bool inputAtOrigin = AtOrigin(input);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f p = data.m_ChildPositionArray[i];
        float angle = 0.0f;
        if (!inputAtOrigin && !AtOrigin(p))
        {
            const float cosine = (p.x * input.x + p.y * input.y) / (Length(p) * g);
            angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
            if (p.x * input.y - p.y * input.x < 0.0f)
                angle = -angle;
        }
        coordinates[i] = Vector2f(angle, g - data.m_ChildMagnitudeArray[i]);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        float weight = 1.0f - std::fabs(coordinates[i].x) / kPi;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (uint32_t n = 0; n < neighbors.m_NeighborCount; ++n)
        {
            const uint32_t j = neighbors.m_NeighborArray[n];
            if (j >= count)
                continue;
            const float h = FreeformDirectionalPairWeight(data, count, i, j, coordinates, inputAtOrigin);
            if (h <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    NormalizeOrShare(weights, count);
}

void ComputeFreeformCartesian(const Blend2dDataConstant& data, uint32_t count, Vector2f input, float* weights)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f p = data.m_ChildPositionArray[i];
        const Vector2f v(input.x - p.x, input.y - p.y);
        float weight = 1.0f;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (uint32_t n = 0; n < neighbors.m_NeighborCount; ++n)
        {
            const uint32_t j = neighbors.m_NeighborArray[n];
            if (j >= count || j == i)
                continue;
            const uint32_t pair = i + j * count;
            const Vector2f pairVector = data.m_ChildPairVectorArray[pair];
            const float h = 1.0f - (v.x * pairVector.x + v.y * pairVector.y) * data.m_ChildPairAvgMagInvArray[pair];
            if (h < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    // A zero sum would make every pose NaN: share the weight instead.
    NormalizeOrShare(weights, count);
}

bool ComputeDirect(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* weights)
{
    const uint32_t count = node.m_ChildCount;
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    if (data == nullptr || data->m_ChildBlendEventIDCount < count)
        return false;
    float total = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
    {
        float value = 0.0f;
        if (!ReadBlendParameter(input, data->m_ChildBlendEventIDArray[k], value))
            value = 0.0f;
        weights[k] = std::max(value, 0.0f);
        total += value;
    }
    if (data->m_NormalizedBlendValues && total > 1.0f)
    {
        for (uint32_t k = 0; k < count; ++k)
            weights[k] /= total;
    }
    return true;
}

} // namespace

BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCount, uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
{
    BlendTreeWorkspaceSet* set = NewRuntimeRecord<BlendTreeWorkspaceSet>(&allocator);
    if (set == nullptr)
        return nullptr;
    set->m_Inputs = NewRuntimeRecordArray<BlendTreeInput>(&allocator, motionSetCount);
    set->m_Outputs = NewRuntimeRecordArray<BlendTreeOutput>(&allocator, motionSetCount);
    set->m_Workspaces = NewRuntimeRecordArray<BlendTreeWorkspace>(&allocator, motionSetCount);
    bool complete = motionSetCount == 0 || (set->m_Inputs != nullptr && set->m_Outputs != nullptr && set->m_Workspaces != nullptr);
    if (complete)
        set->m_Count = motionSetCount;
    for (uint32_t i = 0; complete && i < motionSetCount; ++i)
    {
        BlendTreeOutput& output = set->m_Outputs[i];
        output.m_Leaves = NewRuntimeRecordArray<BlendTreeLeafOutput>(&allocator, leafCapacity);
        output.m_Capacity = output.m_Leaves != nullptr ? leafCapacity : 0;
        BlendTreeWorkspace& workspace = set->m_Workspaces[i];
        workspace.m_NodeWeights = NewRuntimeRecordArray<float>(&allocator, nodeCount);
        workspace.m_ChildWeights = NewRuntimeRecordArray<float>(&allocator, nodeCount);
        workspace.m_NeighborIndices = NewRuntimeRecordArray<int32_t>(&allocator, nodeCount);
        workspace.m_ChildCoordinates = NewRuntimeRecordArray<Vector2f>(&allocator, nodeCount);
        workspace.m_Size = workspace.m_NodeWeights != nullptr && workspace.m_ChildWeights != nullptr && workspace.m_NeighborIndices != nullptr &&
                workspace.m_ChildCoordinates != nullptr ? nodeCount : 0;
        complete = output.m_Capacity == leafCapacity && workspace.m_Size == nodeCount;
    }
    if (!complete)
    {
        set->m_Count = motionSetCount;
        DestroyBlendTreeWorkspaceSet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, RuntimeBaseAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_Count; ++i)
    {
        if (set->m_Outputs != nullptr)
            DeleteRuntimeRecord(set->m_Outputs[i].m_Leaves, allocator);
        if (set->m_Workspaces != nullptr)
        {
            BlendTreeWorkspace& workspace = set->m_Workspaces[i];
            DeleteRuntimeRecord(workspace.m_NodeWeights, allocator);
            DeleteRuntimeRecord(workspace.m_ChildWeights, allocator);
            DeleteRuntimeRecord(workspace.m_NeighborIndices, allocator);
            DeleteRuntimeRecord(workspace.m_ChildCoordinates, allocator);
        }
    }
    DeleteRuntimeRecord(set->m_Inputs, allocator);
    DeleteRuntimeRecord(set->m_Outputs, allocator);
    DeleteRuntimeRecord(set->m_Workspaces, allocator);
    DeleteRuntimeRecord(set, allocator);
}

uint32_t GetBlendTreeLeafCount(const BlendTreeConstant& tree)
{
    // Children follow their parent, so every node of a valid tree is reached from the root; each
    // node counts once, as in the leaf indices the evaluation hands out.
    uint32_t count = 0;
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
        count += tree.m_NodeArray[n]->m_ClipID != kNoIndex ? 1 : 0;
    return count;
}

bool ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* weights, Vector2f* coordinates)
{
    const uint32_t count = node.m_ChildCount;
    std::fill(weights, weights + count, 0.0f);
    if (count == 0)
        return true;
    bool computed = false;
    Vector2f position;
    switch (node.m_BlendType)
    {
    case kBlend1d:
        computed = ReadBlendParameter(input, node.m_BlendEventID, position.x) && Compute1d(node, position.x, weights);
        break;
    case kBlendSimpleDirectional2d:
    case kBlendFreeformDirectional2d:
    case kBlendFreeformCartesian2d:
    {
        const bool freeform = node.m_BlendType != kBlendSimpleDirectional2d;
        const Blend2dDataConstant* data = Checked2dData(node, freeform);
        if (data == nullptr || !ReadBlendParameter(input, node.m_BlendEventID, position.x) || !ReadBlendParameter(input, node.m_BlendEventYID, position.y))
            break;
        computed = true;
        if (node.m_BlendType == kBlendSimpleDirectional2d)
            ComputeSimpleDirectional(*data, count, position, weights);
        else if (node.m_BlendType == kBlendFreeformDirectional2d)
            ComputeFreeformDirectional(*data, count, position, weights, coordinates);
        else
            ComputeFreeformCartesian(*data, count, position, weights);
        break;
    }
    case kBlendDirect:
        computed = ComputeDirect(node, input, weights);
        break;
    default:
        break;
    }
    if (!computed)
        std::fill(weights, weights + count, 0.0f);
    return computed;
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
    const MotionSetTable* table)
{
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipID = -1;
    output.m_Duration = 0.0f;
    // A tree larger than the workspace was not counted when it was made: it plays nothing.
    if (tree.m_NodeCount == 0 || tree.m_NodeCount > workspace.m_Size)
    {
        output.m_Duration = 1.0f;
        return;
    }
    std::fill(workspace.m_NodeWeights, workspace.m_NodeWeights + tree.m_NodeCount, 0.0f);
    workspace.m_NodeWeights[0] = 1.0f;
    uint32_t used = 0;
    int32_t leafIndex = 0;
    float weightSum = 0.0f;
    float duration = 0.0f;
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        const float weight = workspace.m_NodeWeights[n];
        if (node.m_ClipID != kNoIndex)
        {
            if (weight > 0.0f)
            {
                if (used < output.m_Capacity)
                {
                    BlendTreeLeafOutput& leaf = output.m_Leaves[used++];
                    leaf.m_Weight = weight;
                    leaf.m_ClipID = int32_t(node.m_ClipID);
                    leaf.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
                    leaf.m_Mirror = node.m_Mirror;
                    leaf.m_CycleOffset = node.m_CycleOffset;
                    leaf.m_LeafIndex = leafIndex;
                }
                duration += std::fabs(ClipLength(table, node.m_ClipID) * node.m_Duration) * weight;
                weightSum += weight;
            }
            ++leafIndex;
            continue;
        }
        if (node.m_ChildCount == 0 || node.m_ChildCount > workspace.m_Size)
            continue;
        ComputeBlendNodeWeights(node, input, workspace.m_ChildWeights, workspace.m_ChildCoordinates);
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
        {
            const uint32_t child = node.m_ChildIndices[k];
            // Children follow their parent; anything else was never given a weight.
            if (child > n && child < tree.m_NodeCount)
                workspace.m_NodeWeights[child] = workspace.m_ChildWeights[k] * weight;
        }
    }
    output.m_Duration = weightSum == 0.0f ? 1.0f : weightSum < 1.0f ? duration / weightSum : duration;
}
} // namespace sorvel
