// The audio kit's hot paths, each against an anchor measured in the same run:
// - a mixed block (1024 stereo frames, voices resampled 44.1 -> 48 kHz with volume and pan)
//   against a plain float loop summing as many pre-resampled buffers with gains (target: at most
//   3x at 32 voices);
// - rendering into the non-real-time WAV writer, against real time;
// - setVolume while the mixer thread runs, against the same call without it;
// - a block whose mix plan is rebuilt, against one that reuses it, at 64 units.
// Other builds share the machine, so all but the contended call are timed in the calling thread's
// processor time.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
constexpr int kBlock = 1024;
constexpr int kRate = 48000;

std::string WavPath()
{
    return "/tmp/kestu_bench_fmodkit_" + std::to_string(getpid()) + ".wav";
}

// A system on the output, with voices playing a looping 44.1 kHz mono sine at spread volumes and pans.
struct Mixer
{
    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
    std::vector<FMOD::Channel*> channels;

    Mixer(FMOD_OUTPUTTYPE output, int voices)
    {
        FMOD::System_Create(&system);
        system->setOutput(output);
        if (output == FMOD_OUTPUTTYPE_WAVWRITER_NRT)
            kits::fmod::SetOutputFile(system, WavPath().c_str());
        system->setSoftwareChannels(256);
        if (system->init(256, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
            return;
        kits::fmod::tools::Signal sine;
        sine.kind = kits::fmod::tools::Signal::Kind::Sine;
        sine.value = 440.0;
        const std::vector<float> samples = kits::fmod::tools::MakeSignal(sine, 1, 44100, 44100, 0.5);
        const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 44100, samples.data(), samples.size());
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
        for (int i = 0; i < voices; ++i)
        {
            FMOD::Channel* channel = nullptr;
            system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
            channel->setVolume(0.25f + 0.5f * float(i % 4) / 4.0f);
            channel->setPan(-1.0f + 2.0f * float(i) / float(voices));
            channels.push_back(channel);
        }
    }
    ~Mixer()
    {
        system->release();
        unlink(WavPath().c_str());
    }
};

std::string BlockCase(const benchmark::State& state)
{
    return "block of " + std::to_string(state.range(0)) + " voices";
}

void BM_MixBlock(benchmark::State& state)
{
    Mixer mixer(FMOD_OUTPUTTYPE_NOSOUND_NRT, int(state.range(0)));
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        kits::fmod::MixBlocks(mixer.system, 1);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, BlockCase(state), "kit", nanoseconds, 1);
}
BENCHMARK(BM_MixBlock)->ArgName("voices")->Arg(8)->Arg(32)->Arg(128);

void BM_PlainFloatMix(benchmark::State& state)
{
    const size_t voices = size_t(state.range(0));
    std::vector<std::vector<float>> buffers(voices, std::vector<float>(kBlock * 2));
    std::vector<float> gains(voices);
    for (size_t v = 0; v < voices; ++v)
    {
        for (size_t i = 0; i < buffers[v].size(); ++i)
            buffers[v][i] = float((i * 7 + v) % 13) / 13.0f;
        gains[v] = 0.25f + 0.5f * float(v % 4) / 4.0f;
    }
    std::vector<float> out(kBlock * 2);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        std::fill(out.begin(), out.end(), 0.0f);
        for (size_t v = 0; v < voices; ++v)
        {
            const float* in = buffers[v].data();
            const float gain = gains[v];
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += in[i] * gain;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, BlockCase(state), "plain float loop", nanoseconds, 1);
}
BENCHMARK(BM_PlainFloatMix)->ArgName("voices")->Arg(8)->Arg(32)->Arg(128);

// One iteration renders a quarter of a second (12 blocks) of 32 voices into the WAV file.
constexpr int kRenderBlocks = 12;
void BM_RenderNRT(benchmark::State& state)
{
    Mixer mixer(FMOD_OUTPUTTYPE_WAVWRITER_NRT, 32);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        kits::fmod::MixBlocks(mixer.system, kRenderBlocks);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a quarter second of 32 voices", "rendered", nanoseconds, 1);
    Kestu::Bench::MeasuredTimes()["a quarter second of 32 voices"]["real time"] = double(kRenderBlocks) * kBlock * 1e9 / kRate;
}
BENCHMARK(BM_RenderNRT);

// mixer:1 with the real-time mixer thread mixing 32 voices, mixer:0 without a mixer thread.
void BM_ApiSetVolume(benchmark::State& state)
{
    Mixer mixer(state.range(0) != 0 ? FMOD_OUTPUTTYPE_NOSOUND : FMOD_OUTPUTTYPE_NOSOUND_NRT, 32);
    size_t i = 0;
    for (auto _ : state)
    {
        mixer.channels[i % mixer.channels.size()]->setVolume(float(i % 16) / 16.0f);
        ++i;
    }
}
BENCHMARK(BM_ApiSetVolume)->ArgName("mixer")->Arg(0)->Arg(1)->UseRealTime();

FMOD_RESULT PassThrough(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels, int)
{
    memcpy(out, in, sizeof(float) * length * unsigned(inchannels));
    return FMOD_OK;
}

// 16 groups of 4 pass-through units (64 units) and 8 voices; rebuild:1 invalidates the plan
// before every block.
void BM_GraphPlan(benchmark::State& state)
{
    Mixer mixer(FMOD_OUTPUTTYPE_NOSOUND_NRT, 8);
    FMOD_DSP_DESCRIPTION desc{};
    snprintf(desc.name, sizeof(desc.name), "PassThrough");
    desc.read = PassThrough;
    for (int g = 0; g < 16; ++g)
    {
        FMOD::ChannelGroup* group = nullptr;
        mixer.system->createChannelGroup("Bench", &group);
        for (int u = 0; u < 4; ++u)
        {
            FMOD::DSP* dsp = nullptr;
            mixer.system->createDSP(&desc, &dsp);
            group->addDSP(dsp, nullptr);
        }
        mixer.channels[size_t(g) % mixer.channels.size()]->setChannelGroup(group);
    }
    const bool rebuild = state.range(0) != 0;
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        if (rebuild)
            kits::fmod::InvalidatePlan(mixer.system);
        kits::fmod::MixBlocks(mixer.system, 1);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "block of 64 units", rebuild ? "rebuilt plan" : "reused plan", nanoseconds, 1);
}
BENCHMARK(BM_GraphPlan)->ArgName("rebuild")->Arg(0)->Arg(1);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Kestu::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintMeasuredRatios("kit");
    reporter.PrintMeasuredRatios("rebuilt plan");
    reporter.PrintMeasuredRatios("real time"); // audio time over rendering time: "x real time"
    reporter.PrintLabelledRatio("setVolume, mixer running / no mixer", "BM_ApiSetVolume/mixer:1/real_time", "BM_ApiSetVolume/mixer:0/real_time");
    benchmark::Shutdown();
    return 0;
}
