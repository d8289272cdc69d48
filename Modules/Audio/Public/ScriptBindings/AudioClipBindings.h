// The internal calls of the managed AudioClip: its length, sample count, frequency and the
// ambisonic flag, read from the clip's serialized values; and the link of a native sample
// provider to its managed object.
#pragma once

void RegisterAudioClipBindings();
