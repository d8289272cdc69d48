#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include <atomic>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SimdMath.h"

namespace
{
std::atomic<SkinMatrixHook> s_SkinMatrixHook{nullptr};

const math::float4 kXYZMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
const math::float4 kW1 = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);

// The three rotation columns and the translation column of one output.
struct Columns
{
    math::float4 c[4];
};

template<bool kAligned>
void StoreMatrix(float* destination, const Columns& m)
{
    for (int i = 0; i < 3; ++i)
    {
        const math::float4 column = _mm_and_ps(m.c[i], kXYZMask);
        if constexpr (kAligned)
            _mm_store_ps(destination + 4 * i, column);
        else
            _mm_storeu_ps(destination + 4 * i, column);
    }
    const math::float4 translation = _mm_or_ps(_mm_and_ps(m.c[3], kXYZMask), kW1);
    if constexpr (kAligned)
        _mm_store_ps(destination + 12, translation);
    else
        _mm_storeu_ps(destination + 12, translation);
}

Columns Identity()
{
    return Columns{{_mm_set_ps(0, 0, 0, 1), _mm_set_ps(0, 0, 1, 0), _mm_set_ps(0, 1, 0, 0), _mm_setzero_ps()}};
}

// a's 3x3 part times v.
inline math::float4 Rotate(const Columns& a, math::float4 v)
{
    math::float4 r = _mm_mul_ps(a.c[0], _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(a.c[1], _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))));
    return _mm_add_ps(r, _mm_mul_ps(a.c[2], _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
}

inline Columns Load(const sorvel::AffineX& m)
{
    return Columns{{sorvel::Load(m.c0), sorvel::Load(m.c1), sorvel::Load(m.c2), sorvel::Load(m.c3)}};
}

template<bool kAligned>
void WriteMatrices(const SkinMatrixRequest& request, const AnimatorSkinningPose& pose)
{
    const Columns identity = Identity();
    if (request.poseSpace != 0)
    {
        for (int32_t i = 0; i < request.count; ++i)
        {
            const uint16_t node = request.boneIndices[i];
            StoreMatrix<kAligned>(request.output + 16 * i, node < pose.count ? Load(pose.matrices[node]) : identity);
        }
        return;
    }

    // The inverse root transform: the conjugate root rotation, and minus it applied to the root
    // bone's translation; scale is ignored.
    Columns inverseRoot = identity;
    if (request.rootBone >= 0 && uint32_t(request.rootBone) < pose.count)
    {
        const math::float4 q = math::QuatConjugate(sorvel::Load(pose.rootRotation));
        inverseRoot.c[0] = math::QuatMulVec(q, _mm_set_ps(0, 0, 0, 1));
        inverseRoot.c[1] = math::QuatMulVec(q, _mm_set_ps(0, 0, 1, 0));
        inverseRoot.c[2] = math::QuatMulVec(q, _mm_set_ps(0, 1, 0, 0));
        inverseRoot.c[3] = _mm_sub_ps(_mm_setzero_ps(), Rotate(inverseRoot, sorvel::Load(pose.matrices[request.rootBone].c3)));
    }

    const Matrix4x4f* bindPoses = nullptr;
    uint32_t bindPoseCount = 0;
    if (request.meshData != nullptr)
    {
        bindPoses = request.meshData->GetBindPoses();
        bindPoseCount = bindPoses != nullptr ? request.meshData->GetBindPoseCount() : 0;
    }
    for (int32_t i = 0; i < request.count; ++i)
    {
        const uint16_t node = request.boneIndices[i];
        Columns a = identity;
        if (node < pose.count)
        {
            const Columns m = Load(pose.matrices[node]);
            for (int c = 0; c < 3; ++c)
                a.c[c] = Rotate(inverseRoot, m.c[c]);
            a.c[3] = _mm_add_ps(Rotate(inverseRoot, m.c[3]), inverseRoot.c[3]);
        }
        if (bindPoses != nullptr && uint32_t(i) < bindPoseCount)
        {
            const float* bind = bindPoses[i].GetPtr();
            Columns out;
            for (int c = 0; c < 3; ++c)
                out.c[c] = Rotate(a, _mm_loadu_ps(bind + 4 * c));
            out.c[3] = _mm_add_ps(Rotate(a, _mm_loadu_ps(bind + 12)), a.c[3]);
            a = out;
        }
        StoreMatrix<kAligned>(request.output + 16 * i, a);
    }
}
} // namespace

void SetSkinMatrixHook(SkinMatrixHook hook)
{
    s_SkinMatrixHook.store(hook, std::memory_order_release);
}

SkinMatrixHook GetSkinMatrixHook()
{
    return s_SkinMatrixHook.load(std::memory_order_acquire);
}

bool ComputeAvatarSkinningPose(const sorvel::AvatarConstant* constant, const sorvel::AvatarOutput* output, int32_t rootBone, RuntimeBaseAllocator& allocator,
    AnimatorSkinningPose& pose, sorvel::AffineX*& matrices)
{
    matrices = nullptr;
    if (constant == nullptr || output == nullptr || constant->m_AvatarSkeleton.IsNull() || output->m_SkeletonPose.IsNull())
        return false;
    const sorvel::Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const sorvel::SkeletonPose& local = *output->m_SkeletonPose;
    if (skeleton.m_NodeCount == 0 || local.m_Count < skeleton.m_NodeCount)
        return false;
    matrices = static_cast<sorvel::AffineX*>(allocator.Allocate(sizeof(sorvel::AffineX) * 2 * skeleton.m_NodeCount, 16));
    if (matrices == nullptr)
        return false;
    // The local matrices in the second half, the global ones in the first.
    sorvel::SkeletonMatrixPose localMatrices{skeleton.m_NodeCount, {}};
    localMatrices.m_X.Set(matrices + skeleton.m_NodeCount);
    sorvel::SkeletonMatrixPose globalMatrices{skeleton.m_NodeCount, {}};
    globalMatrices.m_X.Set(matrices);
    sorvel::SkeletonPoseToMatrices(local, localMatrices);
    sorvel::SkeletonMatrixPoseLocalToGlobal(skeleton, localMatrices, globalMatrices);
    pose.matrices = matrices;
    pose.count = skeleton.m_NodeCount;
    pose.rootRotation = rootBone >= 0 && uint32_t(rootBone) < skeleton.m_NodeCount ? sorvel::SkeletonPoseGlobalRotation(skeleton, local, rootBone)
                                                                                : sorvel::IdentityQuaternion();
    return true;
}

void WriteSkinMatrices(const SkinMatrixRequest& request, const AnimatorSkinningPose* pose)
{
    if (request.count < 1 || request.output == nullptr)
        return;
    const bool aligned = (reinterpret_cast<uintptr_t>(request.output) & 15u) == 0;
    if (pose == nullptr)
    {
        ErrorString("no animated pose. thread failure.");
        const Columns identity = Identity();
        for (int32_t i = 0; i < request.count; ++i)
        {
            if (aligned)
                StoreMatrix<true>(request.output + 16 * i, identity);
            else
                StoreMatrix<false>(request.output + 16 * i, identity);
        }
        return;
    }
    if (!aligned)
    {
        // Aligned stores would fault here: the matrices go out with unaligned ones.
        DebugStringToFile("Skin matrices must be 16-byte aligned", kLogModeErrorBreak, __FILE__, __LINE__);
        WriteMatrices<false>(request, *pose);
    }
    else
        WriteMatrices<true>(request, *pose);
}
