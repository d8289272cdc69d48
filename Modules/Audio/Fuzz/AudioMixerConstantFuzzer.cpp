// Fuzz target of the mixer asset: any bytes are read as a stored audio mixer (its settings and
// its compiled constant). A constant that passes the check must then build a runtime on the
// kit's non-real-time output, evaluate, take an exposed value by name and mix a block without
// reading outside what was stored; a damaged one must leave the mixer without a constant.
#include <cstdint>
#include <cstdlib>
#include <kits/fmod/fmod_kit_test.h>
#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

namespace
{
AudioManager* g_Manager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeAudioSettingsFuzzing();
    g_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    g_Manager->PostLoad(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioMixer* mixer = ProduceObject<AudioMixer>(MemLabelIdentifier::Audio);
    ReadAudioLayout(data, size, *mixer);
    if (mixer->GetConstant() != nullptr && mixer->EnsureInitialized())
    {
        if (mixer->GetRuntime() == nullptr)
            abort();
        mixer->SetFloat("MusicVolume", -12.0f);
        mixer->Update(0.25f);
        if (g_Manager->GetFMODSystem() != nullptr)
            kits::fmod::MixBlocks(g_Manager->GetFMODSystem(), 1);
        float value = 0.0f;
        mixer->GetFloat("MusicVolume", &value);
    }
    DestroySingleObject(mixer);
    return 0;
}
