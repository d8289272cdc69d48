// The audio manager of the managed benchmarks: the kit's non-real-time "no sound" output at
// 48 kHz with 512-sample blocks, so the DSP clock moves only as the benchmark mixes.
#pragma once
#include <cstdlib>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace Kestu::Bench
{
// Null when the manager or its kit system cannot be made.
inline AudioManager* StartNrtAudioManager()
{
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
    AudioManager* audio = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    if (audio == nullptr)
        return nullptr;
    audio->SetSampleRateSetting(48000);
    audio->SetRequestedDSPBufferSize(512);
    audio->PostLoad(0);
    return audio->GetFMODSystem() != nullptr ? audio : nullptr;
}
}
