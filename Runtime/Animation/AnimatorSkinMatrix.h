// Bone matrices for skinned meshes straight from an animator's evaluated skeleton pose, for
// animators whose transform hierarchy is optimized away: the request the skinned-mesh renderer
// builds (in temporary job memory) and the job function the animation module installs as the
// renderer's skin-matrix hook. The job runs on a skinning job worker after the animator's
// evaluation of the frame.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Skeleton.h"

class Animator;
class Matrix4x4f;
struct TransformHierarchy;
namespace sorvel
{
struct AvatarConstant;
struct AvatarOutput;
}

// What the job reads of a mesh's shared data: its bind poses (one per bone, column-major), and
// the release of one reference (thread-safe; the last release frees the data, on whichever
// thread drops it).
class ISkinnedMeshData
{
public:
    virtual const Matrix4x4f* GetBindPoses() const = 0;
    virtual uint32_t GetBindPoseCount() const = 0;
    virtual void ReleaseReference() const = 0;

protected:
    virtual ~ISkinnedMeshData() {}
};

struct SkinMatrixRequest
{
    ::Animator* animator;
    const uint16_t* boneIndices;       // count skeleton node indices
    int32_t rootBone;                  // skeleton node of the renderer's root bone
    int32_t count;                     // nothing is written below 1
    const ISkinnedMeshData* meshData;  // or null
    uint8_t poseSpace;                 // the pose matrices as they are: no root or bind pose
    TransformHierarchy* hierarchy;     // the animator's transform
    uint32_t transformIndex;
    uint8_t ownsRequest;               // the job releases the mesh data and frees the request
    float* output;                     // count column-major 4x4 matrices; 16-byte aligned
};

// The global matrix of every skeleton node and the global rotation of the root bone.
struct AnimatorSkinningPose
{
    const sorvel::AffineX* matrices;
    uint32_t count;
    sorvel::float4 rootRotation;
};

typedef void (*SkinMatrixHook)(SkinMatrixRequest* request);

// The hook the skinned-mesh renderer runs on its skinning jobs (null while none is installed).
void SetSkinMatrixHook(SkinMatrixHook hook);
SkinMatrixHook GetSkinMatrixHook();

// The skinning pose of an evaluated avatar into matrices (node count entries, 16-aligned) from
// the avatar output's skeleton pose; false without a skeleton pose.
bool ComputeAvatarSkinningPose(const sorvel::AvatarConstant* constant, const sorvel::AvatarOutput* output, int32_t rootBone,
    RuntimeBaseAllocator& allocator, AnimatorSkinningPose& pose, sorvel::AffineX*& matrices);

// Writes the request's matrices from pose; without a pose, the error "no animated pose. thread
// failure." and identities. A misaligned output is reported and written with unaligned stores.
void WriteSkinMatrices(const SkinMatrixRequest& request, const AnimatorSkinningPose* pose);
