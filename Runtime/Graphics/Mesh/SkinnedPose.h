// The pose record CPU skinning of a skinned mesh reads: where the source vertices and their bone
// weights are, the bone matrices and the blend-shape weights in use. One allocation that jobs
// share through its reference count: the header, then the matrices, then the weights.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

struct BlendShapeData;
class SharedMeshData;

// The range frame weights are clamped to (the skinned renderers' blend-shape setting).
struct BlendShapeWeightRange
{
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct alignas(64) SkinnedPose
{
    // The header's size in the allocation: the matrices start here.
    static constexpr size_t kHeaderSize = 192;

    const void* sourceVertices = nullptr;
    int32_t sourceStride = 0;
    // Records of bonesPerVertex influences (BoneWeight, BoneWeight2 or one bone index).
    const void* boneWeights = nullptr;
    int32_t bonesPerVertex = 0;
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    // 64 bytes each; at least one (the identity without bones).
    Matrix4x4f* boneMatrices = nullptr;
    float* blendShapeWeights = nullptr;
    int32_t blendShapeWeightCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    BlendShapeWeightRange blendShapeWeightRange;
    JobGroupHandle fence;
    // Keeps the geometry the record points into alive; released with the record.
    SharedMeshData* sharedMeshData = nullptr;
    std::atomic<int32_t> refCount{1};

    // One record with room for max(boneCount, 1) matrices (the first the identity) and
    // blendShapeCount weights, from TempJobAlloc, 64-byte aligned. Negative counts are refused
    // with an error (null).
    static SkinnedPose* Create(int32_t boneCount, int32_t blendShapeCount);

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release waits for the fence, releases the shared geometry and frees the record.
    void Release();
};

static_assert(sizeof(SkinnedPose) <= SkinnedPose::kHeaderSize, "the matrices follow the header");
