// The input of the audio settings fuzz target: the audio manager's stored settings in the plain
// layout, read as the global managers file gives them, then started on the kit's non-real-time
// output; the input's first 20 bytes, as a script's configuration, reset it afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Modules/Audio/Public/AudioManager.h"

// Reads bytes through the layout reader into the manager; false when the data ran short.
bool ReadAudioSettingsLayout(const uint8_t* data, size_t size, AudioManager& manager);
// The classes registered and numbered, the kit on its non-real-time output, the console quiet.
void InitializeAudioSettingsFuzzing();
