// Native records whose addresses scripts hold as handles (GUI events, styles and style states,
// leaderboard requests). A handle is good only while its record lives: a release of a handle that
// was never handed out or was released already is refused, instead of freeing memory twice or at
// a forged address. Any thread.
#pragma once

namespace ScriptingLiveHandles
{
void Add(const void* record);
// False, and nothing changes, when the record is not live.
bool Remove(const void* record);
bool Contains(const void* record);
} // namespace ScriptingLiveHandles
