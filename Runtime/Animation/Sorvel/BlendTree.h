// Blend tree evaluation: a state's motion for one motion set turned, from the controller's
// parameters, into weighted leaves (clips) and a duration. A tree is a flat node array in which
// children follow their parent; inner nodes share their weight out by one of five blend types.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Math/Vector2.h"

namespace sorvel
{
struct MotionSetTable;

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant;
    const ValueArray* m_Values;
};

struct BlendTreeLeafOutput
{
    float m_Weight = 0.0f;
    // -1 ends the entries in use.
    int32_t m_ClipID = 0;
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // The leaf's position among all leaves in node order: the state mixer's input.
    int32_t m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Leaves;
    uint32_t m_Capacity;
    float m_Duration;
};

// Scratch space sized to the largest node count of the trees it serves.
struct BlendTreeWorkspace
{
    uint32_t m_Size;
    float* m_NodeWeights;
    float* m_ChildWeights;
    int32_t* m_NeighborIndices;
    Vector2f* m_ChildCoordinates;
};

// One input, output and workspace per motion set.
struct BlendTreeWorkspaceSet
{
    BlendTreeInput* m_Inputs;
    BlendTreeOutput* m_Outputs;
    BlendTreeWorkspace* m_Workspaces;
    uint32_t m_Count;
};

// Null (nothing left allocated) when the allocator runs out.
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCount, uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
// Null is ignored.
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, RuntimeBaseAllocator& allocator);

// Nodes with a clip: the state mixer's motion inputs for the tree.
uint32_t GetBlendTreeLeafCount(const BlendTreeConstant& tree);

// The weighted leaves (at most the output's capacity) and the duration the full weight would
// have; 1 for a tree without nodes or without weight. Clip lengths come through the table (none
// without one). A node whose parameter is missing gives its children no weight.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
    const MotionSetTable* table);

// The child weights of one node by blend type, into weights (one per child); false when the node
// cannot be computed (a missing parameter, data too short, an unknown type), with weights zeroed.
bool ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* weights, Vector2f* coordinates);
} // namespace sorvel
