// The AudioSource and AudioListener internal calls whose native side is built: the play forms
// with their start times, stop, the scheduled end, the playback position, the stored settings
// scripts read or set, and the extension properties of sources and listeners.
#pragma once

void RegisterAudioSourceBindings();
