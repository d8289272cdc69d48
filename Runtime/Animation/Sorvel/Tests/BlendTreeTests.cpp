// Blend tree weights computed by hand for each blend type, and the tree's leaf output.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
enum BlendParameter : uint32_t
{
    kBlendX = 200,
    kBlendY = 201,
    kDirectA = 202,
    kDirectB = 203,
    kDirectC = 204,
};

class BlendTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Parameters = m_Builder.Parameters(
            {{kBlendX, kFloatValueType}, {kBlendY, kFloatValueType}, {kDirectA, kFloatValueType}, {kDirectB, kFloatValueType}, {kDirectC, kFloatValueType}});
        m_Values = CreateValueArray(*m_Parameters, m_Allocator);
    }
    void TearDown() override { DestroyValueArray(m_Values, m_Allocator); }

    void SetInput(float x, float y = 0.0f)
    {
        m_Values->m_FloatValues[0] = x;
        m_Values->m_FloatValues[1] = y;
    }
    BlendTreeNodeConstant& Node(uint32_t type, uint32_t childCount)
    {
        BlendTreeNodeConstant* node = m_Builder.New<BlendTreeNodeConstant>();
        node->m_BlendType = type;
        node->m_BlendEventID = kBlendX;
        node->m_BlendEventYID = kBlendY;
        uint32_t* children = m_Builder.New<uint32_t>(childCount);
        for (uint32_t i = 0; i < childCount; ++i)
            children[i] = i + 1;
        node->m_ChildCount = childCount;
        node->m_ChildIndices.Set(children);
        return *node;
    }
    template<class T>
    void SetArray(uint32_t& count, OffsetPtr<T>& array, const std::vector<T>& items)
    {
        T* elements = m_Builder.New<T>(uint32_t(items.size()));
        std::copy(items.begin(), items.end(), elements);
        count = uint32_t(items.size());
        array.Set(elements);
    }
    BlendTreeNodeConstant& Node1d(std::vector<float> thresholds)
    {
        BlendTreeNodeConstant& node = Node(kBlend1d, uint32_t(thresholds.size()));
        Blend1dDataConstant* data = m_Builder.New<Blend1dDataConstant>();
        SetArray(data->m_ChildThresholdCount, data->m_ChildThresholdArray, thresholds);
        node.m_Blend1dData.Set(data);
        return node;
    }
    // Pair data as the neighbour builder lays it out for cartesian nodes: p_j - p_i and the
    // inverse of its squared length. Neighbour lists name every other child when connected.
    BlendTreeNodeConstant& Node2d(uint32_t type, std::vector<Vector2f> positions, bool connected, float pairScale = 1.0f)
    {
        const uint32_t count = uint32_t(positions.size());
        BlendTreeNodeConstant& node = Node(type, count);
        Blend2dDataConstant* data = m_Builder.New<Blend2dDataConstant>();
        std::vector<float> magnitudes, inverses(count * count, 0.0f);
        std::vector<Vector2f> pairs(count * count);
        for (uint32_t i = 0; i < count; ++i)
        {
            magnitudes.push_back(std::sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y));
            for (uint32_t j = 0; j < count; ++j)
            {
                const Vector2f d(positions[j].x - positions[i].x, positions[j].y - positions[i].y);
                pairs[i + j * count] = d;
                const float squared = d.x * d.x + d.y * d.y;
                inverses[i + j * count] = squared != 0.0f ? pairScale / squared : 0.0f;
            }
        }
        SetArray(data->m_ChildPositionCount, data->m_ChildPositionArray, positions);
        SetArray(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, magnitudes);
        SetArray(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, pairs);
        SetArray(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, inverses);
        MotionNeighborList* lists = m_Builder.New<MotionNeighborList>(count);
        for (uint32_t i = 0; connected && i < count; ++i)
        {
            std::vector<uint32_t> others;
            for (uint32_t j = 0; j < count; ++j)
            {
                if (j != i)
                    others.push_back(j);
            }
            SetArray(lists[i].m_NeighborCount, lists[i].m_NeighborArray, others);
        }
        data->m_ChildNeighborListCount = count;
        data->m_ChildNeighborListArray.Set(lists);
        node.m_Blend2dData.Set(data);
        return node;
    }
    BlendTreeNodeConstant& NodeDirect(uint32_t childCount, bool normalized)
    {
        BlendTreeNodeConstant& node = Node(kBlendDirect, childCount);
        BlendDirectDataConstant* data = m_Builder.New<BlendDirectDataConstant>();
        const std::vector<uint32_t> ids = {kDirectA, kDirectB, kDirectC};
        SetArray(data->m_ChildBlendEventIDCount, data->m_ChildBlendEventIDArray, std::vector<uint32_t>(ids.begin(), ids.begin() + childCount));
        data->m_NormalizedBlendValues = normalized;
        node.m_BlendDirectData.Set(data);
        return node;
    }
    std::vector<float> Weights(const BlendTreeNodeConstant& node)
    {
        std::vector<float> weights(node.m_ChildCount, -1.0f);
        std::vector<Vector2f> coordinates(node.m_ChildCount);
        ComputeBlendNodeWeights(node, BlendTreeInput{m_Parameters, m_Values}, weights.data(), coordinates.data());
        return weights;
    }
    void ExpectWeights(const std::vector<float>& expected, const BlendTreeNodeConstant& node, const char* what)
    {
        const std::vector<float> weights = Weights(node);
        ASSERT_EQ(expected.size(), weights.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], weights[i], 1e-4f) << what << ", child " << i;
    }

    // A direct root over leaves of clips 0, 1, ... whose weights are the parameters' values.
    const BlendTreeConstant& DirectTree(std::vector<float> values, bool normalized = false)
    {
        const uint32_t count = uint32_t(values.size());
        std::vector<BlendTreeNodeConstant*> nodes = {&NodeDirect(count, normalized)};
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Values->m_FloatValues[2 + i] = values[i];
            BlendTreeNodeConstant* leaf = m_Builder.New<BlendTreeNodeConstant>();
            leaf->m_ClipID = i;
            leaf->m_Duration = 1.0f;
            nodes.push_back(leaf);
        }
        BlendTreeConstant* tree = m_Builder.New<BlendTreeConstant>();
        m_Builder.SetList(tree->m_NodeCount, tree->m_NodeArray, nodes);
        return *tree;
    }

    machinetest::MachineBuilder m_Builder;
    recordtest::CheckedAllocator m_Allocator;
    ValueArrayConstant* m_Parameters = nullptr;
    ValueArray* m_Values = nullptr;
};

TEST_F(BlendTree, OneDimensionalSharesBetweenTheTwoThresholdsAround)
{
    struct Case
    {
        std::vector<float> thresholds;
        float input;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{0, 1, 2}, -3.0f, {1, 0, 0}},
        {{0, 1, 2}, 7.0f, {0, 0, 1}},
        {{0, 1, 1, 2}, 1.0f, {0, 1, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SetInput(c.input);
        ExpectWeights(c.weights, Node1d(c.thresholds), "1D");
    }
}

TEST_F(BlendTree, TwoDimensionalTypesByHand)
{
    SetInput(0.5f, 0.5f);
    ExpectWeights({0, 0.5f, 0.5f}, Node2d(kBlendSimpleDirectional2d, {{0, 0}, {1, 0}, {0, 1}}, false), "simple directional");
    // Without a centre child the remainder is shared by all.
    SetInput(0.25f, 0.25f);
    ExpectWeights({0.25f + 0.5f / 2, 0.25f + 0.5f / 2}, Node2d(kBlendSimpleDirectional2d, {{1, 0}, {0, 1}}, false), "simple directional, no centre");

    // On a child's point its angle is 0 and it starts at 1; the other, a quarter turn away, at 1/2.
    SetInput(1.0f, 0.0f);
    ExpectWeights({2.0f / 3, 1.0f / 3}, Node2d(kBlendFreeformDirectional2d, {{1, 0}, {0, 1}}, false), "freeform directional");
    // Neighbours that bound every child to 0 leave an even share.
    SetInput(3.0f, 0.0f);
    {
        BlendTreeNodeConstant& node = Node2d(kBlendFreeformDirectional2d, {{1, 0}, {2, 0}}, true);
        Blend2dDataConstant& data = *node.m_Blend2dData;
        for (uint32_t pair = 0; pair < 4; ++pair)
            data.m_ChildPairVectorArray[pair] = Vector2f(0.0f, 1.0f), data.m_ChildPairAvgMagInvArray[pair] = 1.0f;
        ExpectWeights({0.5f, 0.5f}, node, "freeform directional, all bounded");
    }

    SetInput(1.0f, 0.0f);
    ExpectWeights({0, 1, 0}, Node2d(kBlendFreeformCartesian2d, {{0, 0}, {1, 0}, {0, 1}}, true), "freeform cartesian");
    // Damaged pair data bounding every child to 0 shares evenly instead of dividing by 0.
    SetInput(0.5f, 0.0f);
    ExpectWeights({0.5f, 0.5f}, Node2d(kBlendFreeformCartesian2d, {{0, 0}, {1, 0}}, true, 3.0f), "freeform cartesian, zero sum");
    ExpectWeights({}, Node2d(kBlendFreeformCartesian2d, {}, true), "no children");
}

TEST_F(BlendTree, DirectWeightsAndNormalization)
{
    m_Values->m_FloatValues[2] = 0.8f;
    m_Values->m_FloatValues[3] = 0.6f;
    ExpectWeights({0.8f / 1.4f, 0.6f / 1.4f}, NodeDirect(2, true), "normalized");
    ExpectWeights({0.8f, 0.6f}, NodeDirect(2, false), "kept");
    // A negative value weighs nothing but lowers the total below 1: no normalization.
    m_Values->m_FloatValues[4] = -0.5f;
    ExpectWeights({0.8f, 0.6f, 0.0f}, NodeDirect(3, true), "negative");
}

TEST_F(BlendTree, MissingParameterGivesNoWeight)
{
    SetInput(1.5f);
    BlendTreeNodeConstant& node = Node1d({0, 1, 2});
    node.m_BlendEventID = 999;
    ExpectWeights({0, 0, 0}, node, "missing x");
    BlendTreeNodeConstant& planar = Node2d(kBlendSimpleDirectional2d, {{1, 0}, {0, 1}}, false);
    planar.m_BlendEventYID = 999;
    ExpectWeights({0, 0}, planar, "missing y");
}

TEST_F(BlendTree, LeavesStopAtTheEndMarkerOrTheCapacity)
{
    const BlendTreeConstant& tree = DirectTree({0.0f, 1.0f, 1.0f});
    EXPECT_EQ(3u, GetBlendTreeLeafCount(tree));
    for (uint32_t capacity : {1u, 4u})
    {
        BlendTreeWorkspaceSet* set = CreateBlendTreeWorkspaceSet(1, tree.m_NodeCount, capacity, m_Allocator);
        ASSERT_NE(nullptr, set);
        BlendTreeOutput& output = set->m_Outputs[0];
        EvaluateBlendTree(tree, BlendTreeInput{m_Parameters, m_Values}, output, set->m_Workspaces[0], nullptr);
        // Clip 0 has no weight but still holds leaf index 0.
        EXPECT_EQ(1, output.m_Leaves[0].m_ClipID);
        EXPECT_EQ(1, output.m_Leaves[0].m_LeafIndex);
        if (capacity == 4)
        {
            EXPECT_EQ(2, output.m_Leaves[1].m_LeafIndex);
            EXPECT_EQ(1.0f, output.m_Leaves[1].m_Weight);
            EXPECT_EQ(-1, output.m_Leaves[2].m_ClipID);
        }
        DestroyBlendTreeWorkspaceSet(set, m_Allocator);
    }
}

TEST_F(BlendTree, WeightlessOrEmptyTreesLastOneSecond)
{
    const BlendTreeConstant& weightless = DirectTree({0.0f, 0.0f});
    const BlendTreeConstant empty;
    BlendTreeWorkspaceSet* set = CreateBlendTreeWorkspaceSet(1, weightless.m_NodeCount, 2, m_Allocator);
    ASSERT_NE(nullptr, set);
    for (const BlendTreeConstant* tree : {&weightless, &empty})
    {
        set->m_Outputs[0].m_Duration = 5.0f;
        EvaluateBlendTree(*tree, BlendTreeInput{m_Parameters, m_Values}, set->m_Outputs[0], set->m_Workspaces[0], nullptr);
        EXPECT_EQ(1.0f, set->m_Outputs[0].m_Duration);
        EXPECT_EQ(-1, set->m_Outputs[0].m_Leaves[0].m_ClipID);
    }
    DestroyBlendTreeWorkspaceSet(set, m_Allocator);
}
} // namespace
