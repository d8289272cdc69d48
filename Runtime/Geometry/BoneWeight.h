// Per-vertex skin influences as meshes store them: the weights first, then the bone indices.
#pragma once
#include <cstdint>

// Four influences, 32 bytes.
struct BoneWeight
{
    float weight[4];
    int32_t boneIndex[4];
};

// Two influences, 16 bytes.
struct BoneWeight2
{
    float weight[2];
    int32_t boneIndex[2];
};

static_assert(sizeof(BoneWeight) == 32 && sizeof(BoneWeight2) == 16, "meshes store influences packed");
