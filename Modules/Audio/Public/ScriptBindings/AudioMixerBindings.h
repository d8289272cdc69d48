// The AudioMixer internal calls: exposed parameters set, read and cleared by name.
#pragma once

void RegisterAudioMixerBindings();
