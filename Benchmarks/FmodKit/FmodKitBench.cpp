// The audio kit's hot paths, each against an anchor measured in the same run:
// - a mixed block (1024 stereo frames, voices resampled 44.1 -> 48 kHz with volume and pan)
//   against a plain float loop summing as many pre-resampled buffers with gains (target: at most
//   3x at 32 voices);
// - rendering into the non-real-time WAV writer, against real time;
// - setVolume while the mixer thread runs, against the same call without it;
// - a block whose mix plan is rebuilt, against one that reuses it, at 64 units;
// - a block of one compressed Ogg Vorbis channel (decoded as it plays, then mixed), against a
//   plain ov_read_float loop decoding as many frames;
// - a 10 s WAV file opened and decoded whole, against fread and a conversion loop;
// - a second of a stream decoded ahead (on a channel nobody hears), against ov_read_float
//   decoding a second.
// Other builds share the machine, so all but the contended call are timed in the calling thread's
// processor time.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/Common/CAllocator.h"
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

// Ten seconds of a stereo 48 kHz sine through kit_oggenc's encoder.
const std::vector<uint8_t>& TenSecondsOgg()
{
    static const std::vector<uint8_t> bytes = [] {
        kits::fmod::tools::Signal sine;
        kits::fmod::tools::ParseSignal("sine:440", sine);
        const std::vector<float> samples = kits::fmod::tools::MakeSignal(sine, 2, kRate, 10 * kRate, 0.5);
        return kits::fmod::tools::EncodeOgg(samples.data(), 2, kRate, 10 * kRate);
    }();
    return bytes;
}

FMOD::Sound* OpenOgg(FMOD::System* system, FMOD_MODE mode)
{
    const std::vector<uint8_t>& ogg = TenSecondsOgg();
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = unsigned(ogg.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(ogg.data()), mode | FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
    return sound;
}

// libvorbisfile over the same bytes, decoding interleaved frames and starting again at the end.
struct VorbisReader
{
    struct Cursor
    {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } cursor{&TenSecondsOgg(), 0};
    OggVorbis_File file{};
    std::vector<float> out;

    VorbisReader()
    {
        ov_callbacks callbacks{};
        callbacks.read_func = [](void* buffer, size_t size, size_t count, void* source) -> size_t {
            Cursor& c = *static_cast<Cursor*>(source);
            const size_t n = std::min(size * count, c.bytes->size() - c.at);
            memcpy(buffer, c.bytes->data() + c.at, n);
            c.at += n;
            return n / size;
        };
        callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
            Cursor& c = *static_cast<Cursor*>(source);
            const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(c.at) : int64_t(c.bytes->size());
            c.at = size_t(base + offset);
            return 0;
        };
        callbacks.tell_func = [](void* source) -> long { return long(static_cast<Cursor*>(source)->at); };
        ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks);
    }
    ~VorbisReader() { ov_clear(&file); }

    void Decode(int frames)
    {
        out.resize(size_t(frames) * 2);
        int got = 0;
        while (got < frames)
        {
            float** pcm;
            int link;
            const long n = ov_read_float(&file, &pcm, frames - got, &link);
            if (n <= 0)
            {
                ov_pcm_seek(&file, 0);
                continue;
            }
            for (long f = 0; f < n; ++f)
            {
                out[size_t(got + f) * 2] = pcm[0][f];
                out[size_t(got + f) * 2 + 1] = pcm[1][f];
            }
            got += int(n);
        }
        benchmark::DoNotOptimize(out.data());
    }
};

// A block of one compressed sample channel: its decoder and the mix.
void BM_VorbisChannel(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->init(8, FMOD_INIT_NORMAL, nullptr);
    FMOD::Sound* sound = OpenOgg(system, FMOD_CREATECOMPRESSEDSAMPLE);
    system->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        kits::fmod::MixBlocks(system, 1);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a block of one Ogg Vorbis channel", "kit", nanoseconds, 1);
    system->release();
}
BENCHMARK(BM_VorbisChannel);

void BM_VorbisReadFloat(benchmark::State& state)
{
    VorbisReader reader;
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        reader.Decode(kBlock);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a block of one Ogg Vorbis channel", "ov_read_float loop", nanoseconds, 1);
}
BENCHMARK(BM_VorbisReadFloat);

std::string TenSecondsWavPath()
{
    return "/tmp/kestu_bench_fmodkit_10s_" + std::to_string(getpid()) + ".wav";
}

// Ten seconds of 16-bit stereo in a file.
std::string TenSecondsWav()
{
    static const std::string path = [] {
        const std::string made = TenSecondsWavPath();
        kits::fmod::tools::Signal sine;
        kits::fmod::tools::ParseSignal("sine:440", sine);
        const std::vector<float> samples = kits::fmod::tools::MakeSignal(sine, 2, kRate, 10 * kRate, 0.5);
        kits::fmod::WriteWav(made.c_str(), FMOD_SOUND_FORMAT_PCM16, 2, kRate, samples.data(), 10 * kRate);
        return made;
    }();
    return path;
}

void BM_WavOpenDecode(benchmark::State& state)
{
    const std::string path = TenSecondsWav();
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->init(8, FMOD_INIT_NORMAL, nullptr);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        FMOD::Sound* sound = nullptr;
        system->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound);
        sound->release();
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a 10 s WAV opened and decoded", "kit", nanoseconds, 1);
    system->release();
}
BENCHMARK(BM_WavOpenDecode)->Unit(benchmark::kMillisecond);

void BM_FreadConvert(benchmark::State& state)
{
    const std::string path = TenSecondsWav();
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        FILE* file = fopen(path.c_str(), "rb");
        fseek(file, 0, SEEK_END);
        const long size = ftell(file);
        fseek(file, 44, SEEK_SET); // the kit's writer puts the samples after 44 bytes
        Kestu::Bench::CVector<int16_t> raw(size_t(size - 44) / 2);
        const size_t read = fread(raw.data(), 2, raw.size(), file);
        fclose(file);
        raw.resize(read);
        Kestu::Bench::CVector<float> samples(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            samples[i] = float(raw[i]) / 32768.0f;
        benchmark::DoNotOptimize(samples.data());
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a 10 s WAV opened and decoded", "fread and conversion", nanoseconds, 1);
}
BENCHMARK(BM_FreadConvert)->Unit(benchmark::kMillisecond);

// A second (47 blocks) of a stream whose channel nobody hears: what is left is the stream's
// decoding ahead, before each block.
constexpr int kSecondBlocks = 47;
void BM_StreamDecodeAhead(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->init(8, FMOD_INIT_NORMAL, nullptr);
    FMOD::Sound* sound = OpenOgg(system, FMOD_CREATESTREAM);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    channel->setVolume(0.0f);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        kits::fmod::MixBlocks(system, kSecondBlocks);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a second of Ogg Vorbis decoded ahead", "kit", nanoseconds, 1);
    system->release();
}
BENCHMARK(BM_StreamDecodeAhead)->Unit(benchmark::kMillisecond);

void BM_VorbisSecond(benchmark::State& state)
{
    VorbisReader reader;
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        reader.Decode(kSecondBlocks * kBlock);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "a second of Ogg Vorbis decoded ahead", "ov_read_float loop", nanoseconds, 1);
}
BENCHMARK(BM_VorbisSecond)->Unit(benchmark::kMillisecond);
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
    unlink(TenSecondsWavPath().c_str());
    return 0;
}
