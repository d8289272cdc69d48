#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPath.h"
#include "Runtime/Utilities/CRC32.h"

IMPLEMENT_REGISTER_CLASS(SkinnedMeshRenderer, 137);

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSkinnedMesh), m_Bones(label), m_BlendShapeWeights(label), m_SkeletonIndices(label)
{
    // Nothing draws a skinned mesh here: the renderer never joins the scene.
    Renderer::SetVisibleInScene(false);
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    ReleaseSkeleton();
    Renderer::CleanupBeforeDestroy();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetBones(const int32_t* transformInstanceIDs, uint32_t count)
{
    m_Bones.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
        m_Bones[i] = PPtr<Transform>(transformInstanceIDs[i]);
}

void SkinnedMeshRenderer::SetBlendShapeWeights(const float* weights, uint32_t count)
{
    m_BlendShapeWeights.assign(weights, weights + count);
}

int32_t SkinnedMeshRenderer::GetBonesPerVertex(bool useQualitySettings) const
{
    const Mesh* mesh = GetMesh();
    const int32_t limit = mesh != nullptr ? int32_t(mesh->GetVertexData().GetChannel(kShaderChannelBlendIndices).dimension & 0xF) : 0;
    int32_t bones = 4;
    if (m_Quality != 0)
        bones = m_Quality;
    else if (useQualitySettings)
        if (const QualitySettings* quality = GetQualitySettingsPtr())
            bones = quality->GetCurrent().blendWeights;
    return std::min(limit, bones);
}

int32_t SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const Mesh* mesh = GetMesh();
    if (mesh == nullptr || m_BlendShapeWeights.empty())
        return 0;
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    if (shapes.channels.empty() || shapes.vertices.empty())
        return 0;
    const int32_t count = int32_t(std::min(m_BlendShapeWeights.size(), shapes.channels.size()));
    for (float full : shapes.fullWeights)
        if (full < 0.0f)
            return count;
    for (int32_t i = count - 1; i >= 0; --i)
        if (std::fabs(m_BlendShapeWeights[size_t(i)]) > kBlendShapeWeightEpsilon)
            return i + 1;
    return 0;
}

int32_t SkinnedMeshRenderer::GetBindPoseCount() const
{
    const Mesh* mesh = GetMesh();
    return mesh != nullptr ? int32_t(mesh->GetBindPoses().size()) : 0;
}

Transform* SkinnedMeshRenderer::GetRootBoneTransform() const
{
    return GetRenderTransform();
}

SkinnedPose* SkinnedMeshRenderer::PrepareSkin(const Matrix4x4f& root)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return nullptr;
    // Read through the const accessors: the writable ones would unshare the geometry.
    const Mesh& readMesh = *mesh;
    const VertexData& vertices = readMesh.GetVertexData();
    const bool hasSkin = vertices.HasChannel(kShaderChannelBlendIndices);
    const BlendShapeData& shapes = readMesh.GetBlendShapeData();
    const bool hasBlendShapes = !shapes.channels.empty() && !shapes.vertices.empty();
    if ((!hasSkin && !hasBlendShapes) || vertices.GetDataPtr() == nullptr)
        return nullptr;

    const int32_t bindPoses = GetBindPoseCount();
    const int32_t weightCount = GetValidBlendShapeWeightCount();
    if (bindPoses > 0 && !mesh->GetMaxBoneIndex(bindPoses))
    {
        ErrorStringObject(kBoneWeightsMismatchMessage, GetInstanceID());
        return nullptr;
    }
    const bool skinning = bindPoses > 0 && hasSkin;
    SkinnedPose* pose = SkinnedPose::Create(skinning ? bindPoses : 0, weightCount);
    if (pose == nullptr)
        return nullptr;
    SharedMeshData* shared = mesh->AcquireSharedMeshData();
    pose->sharedMeshData = shared;
    if (skinning)
    {
        // The skin caches hold 1, 2 or 4 influences. Three take the four-bone records, whose
        // fourth weight a three-bone skin leaves 0: two would drop the third influence.
        const int32_t asked = GetBonesPerVertex(true);
        pose->bonesPerVertex = asked >= 3 ? 4 : asked == 2 ? 2 : 1;
        pose->boneWeights = shared->GetBoneWeights(uint32_t(pose->bonesPerVertex));
        if (pose->boneWeights == nullptr || !CalculateSkinMatrices(root, shared->m_BindPose.data(), pose->boneMatrices, bindPoses))
        {
            // Matrices that were not made must not be sampled.
            pose->Release();
            return nullptr;
        }
    }
    if (weightCount > 0)
    {
        std::memcpy(pose->blendShapeWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(weightCount));
        pose->blendShapes = &shared->m_Shapes;
    }
    const StreamInfo& stream = shared->m_VertexData.GetStream(0);
    pose->sourceVertices = shared->m_VertexData.GetDataPtr() + stream.offset;
    pose->sourceStride = int32_t(stream.stride);
    pose->vertexCount = int32_t(shared->m_VertexData.GetVertexCount());
    pose->hasNormals = shared->m_VertexData.HasChannel(kShaderChannelNormal);
    pose->hasTangents = shared->m_VertexData.HasChannel(kShaderChannelTangent);
    return pose;
}

bool SkinnedMeshRenderer::CalculateBoneMatrices(Matrix4x4f* out, int32_t count)
{
    if (count < 0)
        return false;
    if (m_Bones.empty() && GetBindPoseCount() > 0)
    {
        // The bones are the animator's skeleton: its hook writes the pose matrices.
        SkinMatrixRequest* request = CreateSkinInfo(reinterpret_cast<float*>(out), count, true);
        if (request == nullptr)
            return false;
        const bool complete = request->count == count;
        if (complete)
            GetSkinMatrixHook()(request);
        KESTU_DELETE(request, MemLabelIdentifier::TempJobAlloc);
        return complete;
    }
    if (size_t(count) > m_Bones.size())
        return false;
    bool resolved = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* bone = m_Bones[size_t(i)];
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            resolved = true;
        }
        else
            out[i] = Matrix4x4f::identity;
    }
    return resolved;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    if (!CalculateBoneMatrices(out, count))
        return false;
    MultiplyMatrixArraysWithPrefix4x4f(root, out, bindPoses, out, size_t(count));
    return true;
}

// --- the animator's skeleton ---

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t eventKind)
{
    if (eventKind == Animator::kAnimatorClearingEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->ReleaseSkeleton();
}

void SkinnedMeshRenderer::ReleaseSkeleton()
{
    // No skinning job of the renderer's own runs here: only the listener goes.
    if (Animator* animator = dynamic_cast<Animator*>(InstanceIDMapFind(m_SkeletonAnimatorID)))
        animator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    m_SkeletonAnimatorID = 0;
    m_SkeletonIndices.clear();
    m_SkeletonRootIndex = -1;
}

void SkinnedMeshRenderer::BindSkeleton()
{
    ReleaseSkeleton();
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& boneHashes = mesh->GetBoneNameHashes();
    if (boneHashes.size() != mesh->GetBindPoses().size())
    {
        ErrorStringObject(kBindPoseMismatchMessage, mesh->GetInstanceID());
        return;
    }
    const Transform* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    Animator* animator = nullptr;
    for (const Transform* at = own; at != nullptr && animator == nullptr; at = at->GetParent())
        animator = at->GetGameObject().QueryComponent<Animator>();
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || animation == nullptr)
        return;

    if (&animator->GetGameObject() == GetGameObjectPtr())
        m_SkeletonRootIndex = 0;
    else
    {
        uint32_t hash = mesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            const Transform* animatorTransform = animator->GetGameObject().QueryTransform();
            const basic_string path = BuildTransformPath(*own, animatorTransform);
            hash = CRC32OfText(path.c_str());
        }
        m_SkeletonRootIndex = animation->FindSkeletonNode(animator, hash);
    }
    m_SkeletonIndices.resize_initialized(boneHashes.size(), 0);
    if (!animation->ResolveAvatarBoneIndices(animator, boneHashes.data(), int32_t(boneHashes.size()), m_SkeletonIndices.data()))
        m_SkeletonIndices.clear();
    m_SkeletonAnimatorID = animator->GetInstanceID();
    animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

SkinMatrixRequest* SkinnedMeshRenderer::CreateSkinInfo(float* output, int32_t count, bool poseSpace)
{
    if (m_SkeletonIndices.empty())
        BindSkeleton();
    Animator* animator = dynamic_cast<Animator*>(InstanceIDMapFind(m_SkeletonAnimatorID));
    if (m_SkeletonIndices.empty() || animator == nullptr || GetSkinMatrixHook() == nullptr)
        return nullptr;
    SkinMatrixRequest* request = KESTU_NEW(SkinMatrixRequest, MemLabelIdentifier::TempJobAlloc);
    *request = SkinMatrixRequest{};
    request->animator = animator;
    request->boneIndices = m_SkeletonIndices.data();
    request->rootBone = m_SkeletonRootIndex;
    // The hook reads as many bones as the skeleton binding holds.
    request->count = std::min(count, int32_t(m_SkeletonIndices.size()));
    request->meshData = nullptr;
    request->poseSpace = poseSpace ? 1 : 0;
    if (const Transform* root = GetRootBoneTransform())
    {
        const TransformAccess access = root->GetTransformAccess();
        request->hierarchy = access.hierarchy;
        request->transformIndex = access.index;
    }
    request->ownsRequest = 0;
    if ((reinterpret_cast<uintptr_t>(output) & 15u) != 0)
        ErrorString(kMisalignedSkinMatricesMessage);
    request->output = output;
    return request;
}

SkinnedPose* SkinnedMeshRenderer::PrepareSkinningForEmission(SkinnedMeshRenderer& renderer, const Matrix4x4f& emission)
{
    Matrix4x4f worldToEmission;
    if (!InvertMatrix4x4Full(emission, worldToEmission))
        return nullptr;
    return renderer.PrepareSkin(worldToEmission);
}

void SkinnedMeshRenderer::ReleaseSkinningData(SkinnedPose* pose)
{
    if (pose != nullptr)
        pose->Release();
}
