// The internal calls of the managed AudioClip: its length, sample count, frequency and the
// ambisonic flag, read from the clip's serialized values.
#pragma once

void RegisterAudioClipBindings();
