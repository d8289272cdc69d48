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
// Each component's value at the start and stop times, and the root transforms there (entries
// 7-13 of the index table; identity where unbound).
void ComputeClipMuscleStartStop(ClipMuscleConstant& constant, bool humanoid);
// Average velocity and angular speed of the root over sampleCount steps.
void ComputeClipMuscleAverages(ClipMuscleConstant& constant, int32_t sampleCount);
} // namespace sorvel
