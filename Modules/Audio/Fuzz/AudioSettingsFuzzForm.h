// The inputs of the audio fuzz targets. The settings target: the audio manager's stored settings in the plain
// layout, read as the global managers file gives them, then started on the kit's non-real-time
// output; the input's first 20 bytes, as a script's configuration, reset it afterwards. The
// assets target: byte 0 picks an audio source (even) or an audio clip (odd), the rest is the
// object's stored form in the plain layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"

// Reads bytes through the layout reader into the object; false when the data ran short.
template<class T>
bool ReadAudioLayout(const uint8_t* data, size_t size, T& object);
bool ReadAudioSettingsLayout(const uint8_t* data, size_t size, AudioManager& manager);
// The classes registered and numbered, the kit on its non-real-time output, the console quiet.
void InitializeAudioSettingsFuzzing();

template<class T>
bool ReadAudioLayout(const uint8_t* data, size_t size, T& object)
{
    // One block holding the data and a spare byte: a reader block is never empty.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, size, bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, size);
    object.Transfer(reader);
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    return reader.EndReading() == size && inBounds;
}
