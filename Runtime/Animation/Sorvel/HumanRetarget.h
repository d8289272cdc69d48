// Retargeting of a HumanPose onto an avatar's human skeleton: muscles become local rotations of
// the mapped nodes, translation offsets move nodes, the hips are placed so that the body's centre
// of mass lands on the pose's root, and the root and goal transforms are carried into the avatar's
// space. Also the body measurements this rests on (bone centres, centre of mass, body
// orientation, goal hints) and the constant humanoid tables. Stateless; nothing allocates.
// Bones the avatar lacks are skipped; a centre formula naming one reads the measured bone's own
// position in its place.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Human.h"

namespace sorvel
{
// Per human bone its parent bone (-1 for Hips).
extern const int32_t HumanBoneParent[kHumanBoneCount];
// Per human bone the muscle driving its x (twist), y and z axis; -1 where the bone has no such
// axis (0 is used instead).
extern const int32_t HumanBoneMuscles[kHumanBoneCount][3];
// Default masses in bone order (sum 82.5).
extern const float HumanBoneDefaultMass[kHumanBoneCount];

// Children of bones 0-17 (Hips ... RightLowerArm); bones 18-24 have none.
struct HumanBoneChildrenRow
{
    int32_t count;
    int32_t children[3];
};
constexpr int kHumanBoneChildrenCount = 18;
extern const HumanBoneChildrenRow HumanBoneChildren[kHumanBoneChildrenCount];

// Retargets pose (goal transforms from goalPose when given) under rootX. work receives the pose in
// the avatar's space, local the result, global the global transforms of the muscle pass. False,
// with an error logged and nothing written, when the avatar lacks Hips, an upper arm or an upper
// leg or a skeleton pose holds fewer transforms than the human skeleton has nodes.
bool HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const xform& rootX, HumanPose& work,
    SkeletonPose& local, SkeletonPose& global);

// t the centre of mass of the mapped bones (the hips position when their masses sum to 0), q the
// body orientation, s 1.
xform GetBodyCenterX(const Human& human, const SkeletonPose& global);
float4 GetHumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone);
// The frame spanned by shoulders and hips, relative to the human's reference rotation.
float4 GetBodyOrientation(const Human& human, const SkeletonPose& global);

// Moves the muscles of absent neck, upper chest, chest and shoulders onto present bones.
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);
// Bones 1-24 from the muscles, then the fingers of each hand whose flag is set.
void SetSkeletonRotationsFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local);
void SetBoneRotationFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
// Each present finger bone's local rotation from the hand's muscles, fingers in order and each
// proximal to distal: the proximal from (0, "Spread", "1 Stretched"), the intermediate from
// (0, 0, "2 Stretched"), the distal from (0, 0, "3 Stretched"). boneIndices: 15 skeleton nodes,
// three per finger, -1 for a bone the avatar lacks (its pose entry stays).
void HandPoseToSkeletonPose(const int32_t* boneIndices, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local);
// Moves each offset's bone by the offset (scaled by the human scale) in the frame of its nearest
// mapped ancestor; only the chain between the two is recomputed in global.
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& local, SkeletonPose& global);

// The goal pose of a human pose under avatarX: the pose retargeted onto the human skeleton (extra's
// goals and muscles over it when given) into goalPose, local and global, then each goal placed on
// its end bone (a foot goal a foot length ahead of the foot node), in avatarX's space. False, with
// goalPose's goals as the retargeting left them, when the retargeting was skipped.
bool ComputeHumanGoals(const Human& human, const HumanPose& pose, const HumanPose* extra, const xform& avatarX, HumanPose& goalPose,
    SkeletonPose& local, SkeletonPose& global);

// A hand goal's hint: the elbow. A foot goal's: the knee, a quarter of the human scale back along
// the foot frame's y axis. The origin when the middle bone is unmapped.
float3 GetGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
// The constant frame of goal 0-3 (the identity for any other); compose on the right.
float4 GetGoalAxisRotation(int32_t goal);

// values[bone] = the bone's default mass plus its children's sums; returns values[bone].
float ComputeBoneMassSums(int32_t bone, float* values);
} // namespace sorvel
