// The renderer of a skinned mesh, as far as CPU sampling of its skin needs it: its mesh, its bone
// transforms (or the skeleton of an animator without a transform hierarchy), its blend-shape
// weights and the bones-per-vertex quality, packed into the reference-counted pose record that
// particle emission samples (SkinnedPose). It draws nothing and stays out of the renderer scene:
// no module of the player declares the class, so only code that registers it (tests) makes one.
// The skinned renderers' manager does not exist here: every renderer counts as unregistered.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedPose.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Renderer/Renderer.h"

class Animator;
class Transform;
struct SkinMatrixRequest;

class SkinnedMeshRenderer : public Renderer
{
    REGISTER_CLASS(SkinnedMeshRenderer, Renderer);

public:
    static constexpr const char* kBoneWeightsMismatchMessage = "Bone weights do not match bones.";
    static constexpr const char* kBindPoseMismatchMessage = "Bones do not match bindpose.";
    static constexpr const char* kMisalignedSkinMatricesMessage = "Skin matrices must be 16-byte aligned";
    // Blend-shape weights at or below this (in magnitude) count as unused.
    static constexpr float kBlendShapeWeightEpsilon = 0.0001f;

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void CleanupBeforeDestroy() override;

    void SetMesh(int32_t meshInstanceID) { m_Mesh = PPtr<Mesh>(meshInstanceID); }
    // m_Mesh resolved; null without one.
    Mesh* GetMesh() const;
    // Bone transforms by instance ID, in the mesh's bone order.
    void SetBones(const int32_t* transformInstanceIDs, uint32_t count);
    uint32_t GetBoneCount() const { return uint32_t(m_Bones.size()); }
    void SetRootBone(int32_t transformInstanceID) { m_RootBone = PPtr<Transform>(transformInstanceID); }
    // 0 automatic, else the bones per vertex.
    void SetQuality(int32_t quality) { m_Quality = quality; }
    int32_t GetQuality() const { return m_Quality; }
    void SetBlendShapeWeights(const float* weights, uint32_t count);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // m_Quality (or, when asked, the quality level's blend weights; else 4), at most the mesh's
    // blend-index components (0 without a mesh).
    int32_t GetBonesPerVertex(bool useQualitySettings) const;
    // The weights that matter: every one up to the channels when a frame's full weight is
    // negative, else up to the last above kBlendShapeWeightEpsilon.
    int32_t GetValidBlendShapeWeightCount() const;
    int32_t GetBindPoseCount() const;
    // No root-bone map exists here: the render transform.
    Transform* GetRootBoneTransform() const;

    // The pose record for skinning relative to root (world to the wanted space), its count 1;
    // null when there is nothing to skin, when the bone weights name bones the mesh lacks
    // (kBoneWeightsMismatchMessage), or when the bone matrices cannot be made.
    SkinnedPose* PrepareSkin(const Matrix4x4f& root);
    // The bones' world matrices (identity for a bone that does not resolve); false, writing
    // nothing, for more than the bones. Without bones, a mesh with bind poses takes its matrices
    // from the animator's skeleton through the animation module's skin-matrix hook.
    bool CalculateBoneMatrices(Matrix4x4f* out, int32_t count);
    // out[i] = root x bone i x bind pose i; false when the bone matrices were not made.
    bool CalculateSkinMatrices(const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count);

    // The animator skeleton binding: the bones' skeleton nodes found from the mesh's bone-name
    // hashes under the nearest animator (kBindPoseMismatchMessage when the mesh names fewer or
    // more bones than it has bind poses); released again when the animator clears its state.
    void BindSkeleton();
    void ReleaseSkeleton();
    const dynamic_array<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    int32_t GetSkeletonRootIndex() const { return m_SkeletonRootIndex; }
    // The request the skin-matrix hook fills, in TempJobAlloc (the caller frees it); null
    // without a bound skeleton or a hook. kMisalignedSkinMatricesMessage for an output that is
    // not 16-byte aligned (still taken).
    SkinMatrixRequest* CreateSkinInfo(float* output, int32_t count, bool poseSpace);

    // The skinning in the space of an emitter whose matrix (emitter to world) is emission, for
    // particle emission: PrepareSkin with its inverse; null as PrepareSkin gives it, and for an
    // emission matrix without an inverse. The release takes null.
    static SkinnedPose* PrepareSkinningForEmission(SkinnedMeshRenderer& renderer, const Matrix4x4f& emission);
    static void ReleaseSkinningData(SkinnedPose* pose);

private:
    static void OnAnimatorEvent(void* userData, Object* sender, int32_t eventKind);

    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    int32_t m_Quality = 0;
    dynamic_array<float> m_BlendShapeWeights;
    dynamic_array<uint16_t> m_SkeletonIndices;
    int32_t m_SkeletonRootIndex = -1;
    // The animator whose events the renderer listens to (0 while unbound).
    int32_t m_SkeletonAnimatorID = 0;
};

