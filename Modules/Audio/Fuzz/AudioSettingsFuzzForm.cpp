#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include <cstdlib>
#include <vector>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"

bool ReadAudioSettingsLayout(const uint8_t* data, size_t size, AudioManager& manager)
{
    return ReadAudioLayout(data, size, manager);
}

void InitializeAudioSettingsFuzzing()
{
    InitializeFuzzTargetWithClasses();
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
}
