// The internal calls of the managed AudioSettings: the audio clock, the output rate, the
// configuration and the effect plugin names; and the listener pause, which holds the clock.
#pragma once

void RegisterAudioSettingsBindings();
