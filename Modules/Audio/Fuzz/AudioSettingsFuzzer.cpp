// Fuzz target of the audio settings: any bytes are read as the audio manager's stored settings,
// which then start the kit system on its non-real-time output, mix, answer the script queries
// and take a script's reset. Whatever the data, the settings in force stay in their ranges, the
// clock stays finite and nothing crashes; refused kit calls and clamped values are expected.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <kits/fmod/fmod_kit_test.h>
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"

namespace
{
void CheckRanges(const AudioManager& manager)
{
    const bool inRange = manager.GetVolume() >= 0.0f && manager.GetVolume() <= 1.0f && manager.GetSpeakerModeSetting() >= 1 &&
        manager.GetSpeakerModeSetting() <= 7 && manager.GetSampleRateSetting() >= 0 && manager.GetSampleRateSetting() <= 96000 &&
        manager.GetVirtualVoiceCount() >= 1 && manager.GetVirtualVoiceCount() <= 4095 && manager.GetRealVoiceCount() >= 1 &&
        manager.GetRealVoiceCount() <= 255 && manager.GetRequestedDSPBufferSize() >= 0 && manager.GetRequestedDSPBufferSize() <= 8192;
    if (!inRange)
        abort();
}

void Exercise(AudioManager& manager)
{
    if (manager.GetFMODSystem() == nullptr)
        return;
    kits::fmod::MixBlocks(manager.GetFMODSystem(), 2);
    manager.Update();
    if (!std::isfinite(manager.GetDSPTime()))
        abort();
    manager.GetConfiguration();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeAudioSettingsFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioManager* manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    ReadAudioSettingsLayout(data, size, *manager);
    manager->PostLoad(0);
    if (manager->GetFMODSystem() != nullptr)
        CheckRanges(*manager);
    Exercise(*manager);
    if (size >= sizeof(AudioConfiguration) && manager->GetFMODSystem() != nullptr)
    {
        AudioConfiguration configuration;
        std::memcpy(&configuration, data, sizeof(configuration));
        manager->ResetConfiguration(configuration);
        CheckRanges(*manager);
        Exercise(*manager);
    }
    DestroySingleObject(manager);
    return 0;
}
