#pragma once

namespace sorvel
{
// The older field names the animation records accept when read from type-tree data: the avatar
// constant's skeleton fields and the state and state machine constants' synchronized-layer
// fields. Run by the Animation module's load; registering again changes nothing.
void RegisterAnimationRecordFieldRenames();
}
