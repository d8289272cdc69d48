// The audio manager's per-frame costs, each against an anchor in the same run:
// - BM_GetDSPTime: the script clock (two kit calls and a division), against BM_AtomicLoad, a
//   relaxed load of a 64-bit atomic; scripts read the clock every frame.
// - BM_AudioManagerUpdate_Empty: the per-frame update with no sources, mixers or listeners, the
//   kit's clock held still so no block is mixed, against BM_EmptyLoopCallback, one call of an
//   empty player-loop callback through its slot.
// - BM_ReloadFMOD: closing and starting the kit system again (informational).
// - BM_SoundHandleCopy: copying and dropping a sound handle, against BM_SharedPtrCopy, the same
//   with a std::shared_ptr (both count atomically).
// - BM_ChannelBufferedApply: a channel's buffer with 14 marked values sent to its kit channel,
//   against BM_DirectKitCalls, the same 14 kit calls made directly.
// - BM_GetHandleShared: a request that shares the last of 500 loaded sounds (the manager walks
//   its list), against BM_UnorderedMapLookup, a std::unordered_map keyed by the resource path
//   (informational: the list walk is the manager's own rule).
// - BM_AudioSourceUpdate/sources:{16,128} against BM_AudioSourceDirectKit (AudioSourceBenchmarks.cpp).
// - The mixer's BM_MixerUpdate, BM_FaderBlock and BM_FastDbToGain (AudioMixerBenchmarks.cpp).
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/Audio/AudioSourceBenchmarks.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
AudioManager* s_Manager = nullptr;

void BM_GetDSPTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Manager->GetDSPTime());
}
BENCHMARK(BM_GetDSPTime);

std::atomic<uint64_t> s_Clock{1024};
void BM_AtomicLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Clock.load(std::memory_order_relaxed));
}
BENCHMARK(BM_AtomicLoad);

void BM_AudioManagerUpdate_Empty(benchmark::State& state)
{
    for (auto _ : state)
        s_Manager->Update();
}
BENCHMARK(BM_AudioManagerUpdate_Empty);

uint64_t s_EmptyCalls = 0;
void EmptyLoopCallback() { benchmark::DoNotOptimize(++s_EmptyCalls); }
void (*volatile s_LoopSlot)() = &EmptyLoopCallback;
void BM_EmptyLoopCallback(benchmark::State& state)
{
    for (auto _ : state)
        s_LoopSlot();
}
BENCHMARK(BM_EmptyLoopCallback);

void BM_ReloadFMOD(benchmark::State& state)
{
    for (auto _ : state)
        s_Manager->ReloadFMOD();
}

constexpr FMOD_MODE kMemoryMode = FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE | FMOD_OPENMEMORY;
std::vector<uint8_t> s_Wav;
SoundHandle* s_Handle = nullptr;
std::vector<StreamedResource>* s_Resources = nullptr;
std::vector<SoundHandle>* s_Loaded = nullptr;
FMOD::Channel* s_KitChannel = nullptr;

FMOD_CREATESOUNDEXINFO MemoryInfo()
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = int(sizeof(info));
    info.length = unsigned(s_Wav.size());
    return info;
}

void BM_SoundHandleCopy(benchmark::State& state)
{
    for (auto _ : state)
    {
        SoundHandle copy(*s_Handle);
        benchmark::DoNotOptimize(copy.GetInstance());
    }
}
BENCHMARK(BM_SoundHandleCopy);

void BM_SharedPtrCopy(benchmark::State& state)
{
    const std::shared_ptr<int> shared = std::make_shared<int>(1);
    for (auto _ : state)
    {
        std::shared_ptr<int> copy(shared);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopy);

// The 14 values a buffer may hold for a channel, all marked.
SoundChannelInstance::ParameterBuffer MarkedBuffer()
{
    using Buffer = SoundChannelInstance::ParameterBuffer;
    Buffer buffer = {};
    buffer.pos = {1, 2, 3};
    buffer.vel = {0, 0, 1};
    buffer.minDist = 1;
    buffer.maxDist = 100;
    buffer.panlevel = 1;
    buffer.spread = 90;
    buffer.group = s_Manager->GetChannelGroup_FX_UseVolume();
    for (int type = FMOD_DELAYTYPE_DSPCLOCK_START; type < FMOD_DELAYTYPE_MAX; ++type)
        buffer.delaylo[type] = 1u << 30;
    buffer.pan = 0.25f;
    buffer.position_pcm = 10;
    buffer.priority = 64;
    buffer.mute = false;
    buffer.loop = true;
    buffer.marks = Buffer::kMute | Buffer::kLoop | Buffer::kPositionPCM | Buffer::kGroup | Buffer::kPriority | Buffer::kReverb | Buffer::kPan | Buffer::kPosition3D |
                   Buffer::kVelocity | Buffer::kMinDistance | Buffer::kMaxDistance | Buffer::kPanLevel | Buffer::kSpread | Buffer::kAny;
    for (int type = FMOD_DELAYTYPE_DSPCLOCK_START; type < FMOD_DELAYTYPE_MAX; ++type)
        buffer.marks |= (Buffer::kDelayHi | Buffer::kDelayLo) << type;
    return buffer;
}

void BM_ChannelBufferedApply(benchmark::State& state)
{
    const SoundChannelInstance::ParameterBuffer marked = MarkedBuffer();
    for (auto _ : state)
    {
        SoundChannelInstance::ParameterBuffer buffer = marked;
        buffer.Apply(s_KitChannel);
        benchmark::DoNotOptimize(buffer.marks);
    }
}
BENCHMARK(BM_ChannelBufferedApply);

void BM_DirectKitCalls(benchmark::State& state)
{
    const SoundChannelInstance::ParameterBuffer b = MarkedBuffer();
    FMOD::Channel* channel = s_KitChannel;
    for (auto _ : state)
    {
        channel->setMute(b.mute);
        channel->setMode(b.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        channel->setPosition(b.position_pcm, FMOD_TIMEUNIT_PCM);
        channel->setChannelGroup(b.group);
        channel->setPriority(b.priority);
        channel->setReverbProperties(&b.reverbproperties);
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, b.delayhi[1], b.delaylo[1]);
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, b.delayhi[2], b.delaylo[2]);
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, b.delayhi[3], b.delaylo[3]);
        channel->setPan(b.pan);
        channel->set3DAttributes(&b.pos, &b.vel);
        channel->set3DMinMaxDistance(b.minDist, b.maxDist);
        channel->set3DPanLevel(b.panlevel);
        benchmark::DoNotOptimize(channel->set3DSpread(b.spread));
    }
}
BENCHMARK(BM_DirectKitCalls);

void BM_GetHandleShared(benchmark::State& state)
{
    SoundManager& sounds = *GetSoundManager();
    const StreamedResource& last = s_Resources->back();
    for (auto _ : state)
    {
        SoundHandle shared = sounds.GetHandle(last, -1, kMemoryMode, 0, nullptr, false);
        benchmark::DoNotOptimize(shared.GetInstance());
    }
}
BENCHMARK(BM_GetHandleShared);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<std::string, SoundHandle::Instance*> byResource;
    for (size_t i = 0; i < s_Resources->size(); ++i)
        byResource.emplace((*s_Resources)[i].m_Source.c_str(), (*s_Loaded)[i].GetInstance());
    const std::string last = s_Resources->back().m_Source.c_str();
    for (auto _ : state)
        benchmark::DoNotOptimize(byResource.find(last)->second);
}
BENCHMARK(BM_UnorderedMapLookup);
// Last: it re-creates the sound manager, which ends the sounds above.
BENCHMARK(BM_ReloadFMOD);

// 500 loaded sounds of distinct resources, one handle and one paused kit channel.
bool SetUpSounds()
{
    const std::vector<float> samples(256, 0.5f);
    s_Wav = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 48000, samples.data(), samples.size());
    SoundManager& sounds = *GetSoundManager();
    s_Resources = new std::vector<StreamedResource>(500);
    s_Loaded = new std::vector<SoundHandle>();
    for (size_t i = 0; i < s_Resources->size(); ++i)
    {
        (*s_Resources)[i].m_Source.assign(("Bench/sound" + std::to_string(i) + ".resS").c_str());
        FMOD_CREATESOUNDEXINFO info = MemoryInfo();
        SoundHandle::Instance* instance = nullptr;
        if (CreateSoundInstance(&instance, reinterpret_cast<const char*>(s_Wav.data()), kMemoryMode, nullptr, 0, 0, &info) != FMOD_OK)
            return false;
        s_Loaded->push_back(sounds.IntegrateFMODSound(instance, (*s_Resources)[i], 0, -1, SoundHandle::kLoadStateBackground));
    }
    s_Handle = new SoundHandle(s_Loaded->front());
    return s_Manager->GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, s_Handle->GetInstance()->m_Sound, true, &s_KitChannel) == FMOD_OK;
}

void TearDownSounds()
{
    delete s_Handle;
    delete s_Loaded;
    delete s_Resources;
}

double FrozenClock(void*)
{
    return 0.0;
}

const TestModules kAudioBenchModules = {.modules = {"Audio", "Transform"}, .gameObjects = true};
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kAudioBenchModules);
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
    s_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    s_Manager->PostLoad(0);
    if (s_Manager->GetFMODSystem() == nullptr)
        return 1;
    kits::fmod::SetTimeSource(s_Manager->GetFMODSystem(), &FrozenClock, nullptr);
    if (!SetUpSounds())
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_GetDSPTime", "BM_AtomicLoad");
        reporter.PrintRatio("BM_AudioManagerUpdate_Empty", "BM_EmptyLoopCallback");
        reporter.PrintRatio("BM_SoundHandleCopy", "BM_SharedPtrCopy");
        reporter.PrintRatio("BM_ChannelBufferedApply", "BM_DirectKitCalls");
        reporter.PrintRatio("BM_GetHandleShared", "BM_UnorderedMapLookup");
        reporter.PrintRatio("BM_AudioSourceUpdate/sources:16", "BM_AudioSourceDirectKit/sources:16");
        reporter.PrintRatio("BM_AudioSourceUpdate/sources:128", "BM_AudioSourceDirectKit/sources:128");
        PrintAudioMixerRatios(reporter);
        printf("BM_ReloadFMOD: %.1f us per close and start (informational)\n", reporter.Time("BM_ReloadFMOD") / 1000.0);
    });
    TearDownAudioSources();
    TearDownSounds();
    DestroySingleObject(s_Manager);
    return Kestu::Bench::FinishBenchmarks();
}
