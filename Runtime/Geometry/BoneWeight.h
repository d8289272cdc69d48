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
