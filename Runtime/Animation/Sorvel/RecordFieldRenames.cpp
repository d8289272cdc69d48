#include "Runtime/Animation/Sorvel/RecordFieldRenames.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"

namespace sorvel
{
void RegisterAnimationRecordFieldRenames()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldRename("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
    RegisterFieldRename("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    RegisterFieldRename("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
}
}
