// The internal calls of the managed AudioSettings: the audio clock, the output rate, the
// configuration and the effect plugin names.
#pragma once

void RegisterAudioSettingsBindings();
