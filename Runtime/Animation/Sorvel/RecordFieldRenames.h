#pragma once

namespace sorvel
{
// The older field names the animation records accept when read from type-tree data: the avatar
// constant's skeleton fields and the controller constant's layer, path and synchronized-layer
// fields. Run by the Animation module's load; registering again changes nothing.
void RegisterAnimationRecordFieldRenames();
}
