// The internal calls of the managed VideoPlayer ("KestuEngine.Video.VideoPlayer::Play" and the
// others) and VideoClip.
#pragma once

void RegisterVideoBindings();
