// The AudioSource internal calls whose native side is built: the play forms with their start
// times, the scheduled end, the playback time and the stored settings scripts read or set.
#pragma once

void RegisterAudioSourceBindings();
