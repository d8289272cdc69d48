// Per-frame audio source updates (gathering its channels, the parameter cache, handing it to
// each channel), against BM_AudioSourceDirectKit: the same number of direct kit setVolume and
// set3DAttributes calls. Each source plays one channel, kept paused so the kit mixes nothing.
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>

#include <vector>

#include "Benchmarks/Audio/AudioSourceBenchmarks.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
struct SourceSet
{
    FMOD::Sound* sound = nullptr;
    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;
    std::vector<FMOD::Channel*> channels;
};
SourceSet* s_Sets[2] = {nullptr, nullptr};

SourceSet* MakeSet(FMOD::System* system, int count)
{
    SourceSet* set = new SourceSet;
    const std::vector<float> silence(4800);
    const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, silence.data(), silence.size());
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    if (system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &info, &set->sound) != FMOD_OK)
        return set;
    const char* const components[] = {"Transform", "AudioSource", nullptr};
    for (int i = 0; i < count; ++i)
    {
        GameObject* object = CreateGameObjectWithComponents("Source", components);
        AudioSource* source = object->QueryComponent<AudioSource>();
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, set->sound, true, &channel);
        SoundChannel wrapped = SoundChannel::Create(SoundHandle(), true);
        wrapped->SetFMODChannel(channel);
        source->SetMainChannel(wrapped);
        set->objects.push_back(object);
        set->sources.push_back(source);
        set->channels.push_back(channel);
    }
    return set;
}

void FreeSet(SourceSet*& set)
{
    if (set == nullptr)
        return;
    for (GameObject* object : set->objects)
        DestroyObjectHighLevel(object);
    if (set->sound != nullptr)
        set->sound->release();
    delete set;
    set = nullptr;
}

// Made at first use, and again when a kit restart (BM_ReloadFMOD) ended the channels.
SourceSet& SetFor(int count)
{
    SourceSet*& set = s_Sets[count == 16 ? 0 : 1];
    if (set == nullptr || set->sources.empty() || !set->sources[0]->HasLiveMainChannel())
    {
        FreeSet(set);
        set = MakeSet(GetAudioManagerPtr()->GetFMODSystem(), count);
    }
    return *set;
}

void BM_AudioSourceUpdate(benchmark::State& state)
{
    SourceSet& set = SetFor(int(state.range(0)));
    for (auto _ : state)
        for (AudioSource* source : set.sources)
            source->Update();
}
BENCHMARK(BM_AudioSourceUpdate)->ArgName("sources")->Arg(16)->Arg(128);

void BM_AudioSourceDirectKit(benchmark::State& state)
{
    SourceSet& set = SetFor(int(state.range(0)));
    const FMOD_VECTOR position = {1.0f, 2.0f, 3.0f}, velocity = {0.0f, 0.0f, 0.0f};
    for (auto _ : state)
        for (FMOD::Channel* channel : set.channels)
        {
            channel->setVolume(0.5f);
            channel->set3DAttributes(&position, &velocity);
        }
}
BENCHMARK(BM_AudioSourceDirectKit)->ArgName("sources")->Arg(16)->Arg(128);
}

void TearDownAudioSources()
{
    for (SourceSet*& set : s_Sets)
        FreeSet(set);
}
