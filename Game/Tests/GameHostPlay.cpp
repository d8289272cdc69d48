// What the game's sound and effect tests need beyond the game host: clips of a constant level
// written as WAV files into a folder of the process, bare mixer groups, the audio kit's channel
// trace, and what scripts did to a particle system.
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
TemporaryFolder& ClipFolder()
{
    static TemporaryFolder folder("kestu-game-clips");
    return folder;
}
}

extern "C" {
// A mono clip at the output rate: frames of the level, named (the trace names its file
// "<name>.wav"). The instance id, 0 on failure.
__attribute__((visibility("default"))) int32_t KestuGameHostMakeClip(const char* name, int32_t frames, float level)
{
    if (name == nullptr || frames <= 0 || ClipFolder().Path().empty())
        return 0;
    const std::vector<float> samples(size_t(frames), level);
    const std::string path = ClipFolder() / (std::string(name) + ".wav");
    if (kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), samples.size()) != FMOD_OK)
        return 0;
    StreamedResource resource;
    resource.m_Source.assign(path.c_str());
    resource.m_Size = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), samples.size()).size();
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetName(name);
    clip->SetFormat(48000, 1, float(double(frames) / 48000.0));
    clip->SetResource(resource);
    return clip->GetInstanceID();
}

__attribute__((visibility("default"))) int32_t KestuGameHostMakeMixerGroup(const char* name)
{
    AudioMixerGroup* group = ProduceObject<AudioMixerGroup>(MemLabelIdentifier::Audio);
    group->SetName(name != nullptr ? name : "");
    return group->GetInstanceID();
}

// The kit's line per channel start and end goes to the file; null stops it.
__attribute__((visibility("default"))) bool KestuGameHostTrace(const char* path)
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr && kits::fmod::SetTraceFile(audio->GetFMODSystem(), path) == FMOD_OK;
}


// Plays, stops and emitted particles of the particle system (the native object of a live
// wrapper), and the sequence number of its last play; false for anything else.
__attribute__((visibility("default"))) bool KestuGameHostParticleSystem(Object* object, int32_t* plays, int32_t* stops, int32_t* particles,
    uint64_t* lastPlay)
{
    ParticleSystem* system = object != nullptr && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
    if (system == nullptr)
        return false;
    *plays = system->GetPlayCount();
    *stops = system->GetStopCount();
    *particles = system->GetParticleCount();
    *lastPlay = system->GetLastPlaySerial();
    return true;
}
}
