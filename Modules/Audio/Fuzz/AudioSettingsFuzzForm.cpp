#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include <cstdlib>
#include <vector>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

bool ReadAudioSettingsLayout(const uint8_t* data, size_t size, AudioManager& manager)
{
    // One block holding the data and a spare byte: a reader block is never empty.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, size, bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, size);
    manager.Transfer(reader);
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    return reader.EndReading() == size && inBounds;
}

void InitializeAudioSettingsFuzzing()
{
    InitializeFuzzTargetWithClasses();
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
}
