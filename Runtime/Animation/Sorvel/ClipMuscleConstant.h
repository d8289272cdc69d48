// The run-time form of an animation clip: its sampled data, its timing and loop settings as the
// runtime reads them, root-motion summaries, the table that finds humanoid values in the clip
// output, each value's start and stop, and the additive reference pose. 2400 bytes, aligned to
// 16, in the clip's run-time allocator with its arrays; its memory layout is its blob layout.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/MathRecords.h"

namespace sorvel
{
struct ValueDelta
{
    float m_Start;
    float m_Stop;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_Stop);
    }
};

struct alignas(16) ClipMuscleConstant
{
    ClipMuscleConstant();

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime;
    float m_StopTime;
    float m_OrientationOffsetY;
    float m_Level;
    float m_CycleOffset;
    float m_AverageAngularSpeed;
    int32_t m_IndexArray[kHumanCurveAttributeCount];
    uint32_t m_ValueArrayCount;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror;
    bool m_LoopTime;
    bool m_LoopBlend;
    bool m_LoopBlendOrientation;
    bool m_LoopBlendPositionY;
    bool m_LoopBlendPositionXZ;
    bool m_StartAtOrigin;
    bool m_KeepOriginalOrientation;
    bool m_KeepOriginalPositionY;
    bool m_KeepOriginalPositionXZ;
    bool m_HeightFromFeet;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    // The blob kinds (measuring the run-time form) and the file forms (inside the clip).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Constants stored at version 2 lacked three humanoid values before entry 51.
    void MoveVersion2IndexArray();
};
static_assert(sizeof(ClipMuscleConstant) == 2400, "the clip muscle constant's size");

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
    {
        // The pose's memory layout is its blob layout: float3, float4 and xform members in 16-byte slots.
        float* pose = reinterpret_cast<float*>(&m_DeltaPose);
        for (size_t i = 0; i < sizeof(HumanPose) / sizeof(float); ++i)
            transfer.Transfer(pose[i]);
    }
    else
    {
        transfer.SetVersion(3);
        TRANSFER(m_DeltaPose);
    }
    TRANSFER(m_StartX);
    TRANSFER(m_StopX);
    TRANSFER(m_LeftFootStartX);
    TRANSFER(m_RightFootStartX);
    TRANSFER(m_AverageSpeed);
    TRANSFER(m_Clip);
    TRANSFER(m_StartTime);
    TRANSFER(m_StopTime);
    TRANSFER(m_OrientationOffsetY);
    TRANSFER(m_Level);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_AverageAngularSpeed);
    if constexpr (kIsBlobTransfer<TransferFunction>)
    {
        for (int32_t& index : m_IndexArray)
            transfer.Transfer(index);
    }
    else
        TransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    TRANSFER_OFFSET_ARRAY(m_ValueArrayCount, m_ValueArrayDelta);
    TRANSFER_OFFSET_ARRAY(m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose);
    TRANSFER(m_Mirror);
    TRANSFER(m_LoopTime);
    TRANSFER(m_LoopBlend);
    TRANSFER(m_LoopBlendOrientation);
    TRANSFER(m_LoopBlendPositionY);
    TRANSFER(m_LoopBlendPositionXZ);
    TRANSFER(m_StartAtOrigin);
    TRANSFER(m_KeepOriginalOrientation);
    TRANSFER(m_KeepOriginalPositionY);
    TRANSFER(m_KeepOriginalPositionXZ);
    TRANSFER(m_HeightFromFeet);
    if constexpr (!kIsBlobTransfer<TransferFunction>)
    {
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(2))
            MoveVersion2IndexArray();
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
    }
}

// The default constant over the clip (null for none), with one zeroed delta per clip output
// component; null when the allocator gave nothing.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeBaseAllocator& allocator);
// Components of the constant's clip output (0 without a clip).
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
// Any humanoid value beyond root motion and root (entries 14-199) animated.
bool ClipHasHumanCurves(const ClipMuscleConstant& constant);
// Entries 0-6 (root motion) or 7-13 (the root) of the index table bound.
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// The blocks of seven attributes (translation x, y, z, rotation x, y, z, w) the readers take.
constexpr int32_t kMotionBlock = 0;
constexpr int32_t kRootBlock = 7;
constexpr int32_t kLeftFootBlock = 14;
constexpr int32_t kRightFootBlock = 21;

// The transform of block k from clip values (one float per clip value), from the start or from
// the stop members of the constant's value deltas: unbound entries read 0 (the rotation's w 1),
// the rotation normalised, unit scale. An index beyond the constant's values reads as unbound.
xform ReadValuesXform(const ClipMuscleConstant& constant, const float* values, int32_t block);
xform ReadStartXform(const ClipMuscleConstant& constant, int32_t block);
xform ReadStopXform(const ClipMuscleConstant& constant, int32_t block);
// The root, the goals' transforms (their scales, weights and hints kept), the muscles, both
// hands' finger muscles (their grab transforms and single values kept) and the offsets; the
// look-at fields are kept.
void ReadValuesHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from the start members of a value-delta array laid out like the constant's.
void ReadStartHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);

// Each component's value at the start and stop times and the root transforms there; for a
// humanoid clip also the delta pose that closes the loop (start relative to stop) and the feet
// goals at the start.
void ComputeClipMuscleStartStop(ClipMuscleConstant& constant, bool humanoid);
// Average velocity and angular speed of the motion (or of the root's heading) over sampleCount
// steps.
void ComputeClipMuscleAverages(ClipMuscleConstant& constant, int32_t sampleCount);

struct ClipMuscleInput;
struct RootMotionRecord;
// The pose of one evaluation from the clip values: loop blended by the position in the cycle,
// mirrored when exactly one of clip and input asks, the root from the record's root in motion and
// the goals placed under it.
void EvaluateMuscleClipPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const RootMotionRecord& record,
    HumanPose& pose);
} // namespace sorvel
