// Per-vertex skin influences as meshes store them: the weights first, then the bone indices.
#pragma once
#include <cstdint>

// Four influences, 32 bytes: the skin record of a vertex.
struct BoneWeight
{
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t boneIndex[4] = {0, 0, 0, 0};
};

// Two influences, 16 bytes.
struct BoneWeight2
{
    float weight[2] = {0.0f, 0.0f};
    int32_t boneIndex[2] = {0, 0};
};

static_assert(sizeof(BoneWeight) == 32 && sizeof(BoneWeight2) == 16, "meshes store influences packed");

// Four bone weights and indices of one vertex, as older sprites and meshes stored them.
struct BoneWeights4
{
    float weight[4] = {};
    int32_t boneIndex[4] = {};

    static const char* GetTypeString() { return "BoneWeights4"; }
    static constexpr uint32_t kMinimumStoredSize = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};
