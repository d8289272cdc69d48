// The twist pass over arms and legs: each upper and lower limb bone's twist about its own axis is
// scaled by the avatar's factor, and the bone below is turned back so it keeps the orientation it
// had (part of the twist moves into it for a factor below 1). Lower pairs go before the upper pair
// of the same limb. A pair with an unmapped bone, or whose top bone has no axes record, is skipped.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Avatar.h"

namespace sorvel
{
// Rotations of local change in place; work is scratch (rotations on the limb chains).
void HumanDistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& work);
void HumanScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t topBone, int32_t bottomBone, float factor);

// The animator's twist step: for an avatar whose human skeleton has nodes, humanLocal is copied
// into twisted, the pass runs there with work, and the result goes to the avatar skeleton's nodes
// in avatarPose. twisted and work hold the human skeleton's node count, avatarPose the avatar
// skeleton's. False when nothing ran.
bool EvaluateHumanTwist(const AvatarConstant& constant, const SkeletonPose& humanLocal, SkeletonPose& twisted, SkeletonPose& work,
    SkeletonPose& avatarPose);
} // namespace sorvel
