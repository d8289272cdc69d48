// Outputs: the WAV file of the WAV writers (its header rewritten every second of audio and at
// close, so a crashed run still leaves a readable file) and the paced mixer thread of the
// real-time outputs.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include "internal.h"

namespace kits::fmod
{
// A plug-in output: the kit calls its description's operations; it reads the mix through
// readfrommixer, which mixes blocks on demand on the reading thread.
struct PluginOutput
{
    FMOD_OUTPUT_STATE state{}; // first: readfrommixer finds the output from it
    SystemImpl* system = nullptr;
    FMOD_OUTPUT_DESCRIPTION description{};
    std::atomic<bool> active{false};
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int channels = 0;
    float* staged = nullptr; // one mixed block, under the mixing lock
    int64_t stagedHead = 0, stagedCount = 0;
    int64_t stagedCapacity = 0;
};

struct WavWriter
{
    FILE* file = nullptr;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int channels = 0;
    int rate = 0;
    uint64_t frames = 0;
    uint64_t framesAtHeader = 0;
    uint64_t firstClock = 0;
    bool failed = false;
    uint8_t* encoded = nullptr;
    float* mono = nullptr;
};

namespace
{
const char kDefaultWavFile[] = "kestu_fmod.wav";

void WriteHeader(WavWriter& wav)
{
    uint8_t header[64];
    const uint64_t dataBytes = wav.frames * uint64_t(wav.channels) * uint64_t(BytesPerSample(wav.format));
    const size_t length = WavHeader(header, wav.format, wav.channels, wav.rate, dataBytes, &wav.firstClock);
    if (fseeko(wav.file, 0, SEEK_SET) != 0 || fwrite(header, 1, length, wav.file) != length || fseeko(wav.file, 0, SEEK_END) != 0 || fflush(wav.file) != 0)
        wav.failed = true;
    wav.framesAtHeader = wav.frames;
}

void FreeWriter(WavWriter* wav)
{
    Free(wav->encoded, FMOD_MEMORY_NORMAL);
    Free(wav->mono, FMOD_MEMORY_NORMAL);
    Delete(wav);
}

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Paces blocks against absolute deadlines. After a stall it catches up at most four blocks, then
// takes the present as the new start, so the clock lags wall time as after an underrun.
void* MixerMain(void* argument)
{
    SystemImpl& system = *static_cast<SystemImpl*>(argument);
    const int64_t frames = system.block;
    const int64_t rate = system.rate;
    const int64_t blockNanoseconds = frames * 1000000000 / rate;
    int64_t anchor = MonotonicNanoseconds();
    int64_t mixed = 0;
    while (!system.stopThread.load(std::memory_order_acquire))
    {
        MixOneBlock(system);
        ++mixed;
        int64_t deadline = anchor + int64_t(__int128(mixed) * frames * 1000000000 / rate);
        const int64_t now = MonotonicNanoseconds();
        if (now - deadline > 4 * blockNanoseconds)
        {
            anchor = now;
            mixed = 0;
            deadline = now;
        }
        if (deadline > now)
        {
            const timespec until{time_t(deadline / 1000000000), long(deadline % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
            {
            }
        }
    }
    return nullptr;
}
}

FMOD_RESULT OpenOutput(SystemImpl& system)
{
    if (system.output != FMOD_OUTPUTTYPE_WAVWRITER && system.output != FMOD_OUTPUTTYPE_WAVWRITER_NRT)
        return FMOD_OK;
    WavWriter* wav = New<WavWriter>();
    if (wav == nullptr)
        return FMOD_ERR_MEMORY;
    wav->format = system.format == FMOD_SOUND_FORMAT_PCM16 ? FMOD_SOUND_FORMAT_PCM16 : FMOD_SOUND_FORMAT_PCMFLOAT;
    wav->channels = system.monoWav ? 1 : system.outputChannels;
    wav->rate = system.rate;
    wav->encoded = static_cast<uint8_t*>(Allocate(size_t(system.block) * size_t(wav->channels) * 4, FMOD_MEMORY_NORMAL));
    wav->mono = system.monoWav ? static_cast<float*>(Allocate(size_t(system.block) * sizeof(float), FMOD_MEMORY_NORMAL)) : nullptr;
    const char* path = system.outputFile[0] != 0 ? system.outputFile : kDefaultWavFile;
    wav->file = wav->encoded != nullptr && (wav->mono != nullptr || !system.monoWav) ? fopen(path, "wb") : nullptr;
    if (wav->file == nullptr)
    {
        FreeWriter(wav);
        return FMOD_ERR_OUTPUT_INIT;
    }
    WriteHeader(*wav);
    system.wav = wav;
    return FMOD_OK;
}

void WriteOutput(SystemImpl& system, const float* mix, uint64_t clock)
{
    PluginOutput* plugin = system.plugin;
    if (plugin != nullptr && plugin->active.load(std::memory_order_acquire))
    {
        // The plug-in takes the block through readfrommixer (the mixing lock is held).
        memcpy(plugin->staged, mix, size_t(system.block) * size_t(system.outputChannels) * sizeof(float));
        plugin->stagedHead = 0;
        plugin->stagedCount = system.block;
        return;
    }
    WavWriter* wav = system.wav;
    if (wav == nullptr || wav->failed)
        return;
    if (wav->frames == 0)
        wav->firstClock = clock;
    const size_t frames = system.block;
    const float* samples = mix;
    if (wav->mono != nullptr)
    {
        const int channels = system.outputChannels;
        for (size_t f = 0; f < frames; ++f)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += mix[f * size_t(channels) + size_t(c)];
            wav->mono[f] = sum / float(channels);
        }
        samples = wav->mono;
    }
    const size_t bytes = frames * size_t(wav->channels) * size_t(BytesPerSample(wav->format));
    if ((wav->frames + frames) * uint64_t(wav->channels) * uint64_t(BytesPerSample(wav->format)) > 0xFFFFFF00u)
    {
        wav->failed = true; // a WAV file holds at most 4 GB; the file keeps what it has
        return;
    }
    EncodeSamples(samples, wav->format, frames * size_t(wav->channels), wav->encoded);
    if (fwrite(wav->encoded, 1, bytes, wav->file) != bytes)
    {
        wav->failed = true;
        return;
    }
    wav->frames += frames;
    if (wav->frames - wav->framesAtHeader >= uint64_t(wav->rate))
        WriteHeader(*wav);
}

void FlushOutput(SystemImpl& system)
{
    if (system.wav != nullptr && !system.wav->failed)
        WriteHeader(*system.wav);
}

void CloseOutput(SystemImpl& system)
{
    WavWriter* wav = system.wav;
    if (wav == nullptr)
        return;
    WriteHeader(*wav);
    fclose(wav->file);
    FreeWriter(wav);
    system.wav = nullptr;
}

bool StartMixerThread(SystemImpl& system)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const size_t stack = system.advanced.mixerThreadStackSize;
    if (stack != 0)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stack, PTHREAD_STACK_MIN));
    system.stopThread.store(false);
    const bool started = pthread_create(&system.thread, &attributes, MixerMain, &system) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_setname_np(system.thread, "FMOD mixer");
    system.threadRunning = started;
    return started;
}

void StopMixerThread(SystemImpl& system)
{
    if (!system.threadRunning)
        return;
    system.stopThread.store(true, std::memory_order_release);
    pthread_join(system.thread, nullptr);
    system.threadRunning = false;
}
}

namespace kits::fmod
{
namespace
{
FMOD_RESULT ReadFromMixer(FMOD_OUTPUT_STATE* state, void* buffer, unsigned int length)
{
    if (state == nullptr || (buffer == nullptr && length > 0))
        return FMOD_ERR_INVALID_PARAM;
    PluginOutput& plugin = *reinterpret_cast<PluginOutput*>(state);
    SystemImpl& system = *plugin.system;
    const size_t frameBytes = size_t(plugin.channels) * size_t(BytesPerSample(plugin.format));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (length > 0)
    {
        {
            std::lock_guard<std::mutex> mixing(system.mixing);
            if (!plugin.active.load(std::memory_order_acquire))
                return FMOD_ERR_UNINITIALIZED;
            const int64_t n = std::min<int64_t>(plugin.stagedCount, length);
            EncodeSamples(plugin.staged + plugin.stagedHead * plugin.channels, plugin.format, size_t(n) * size_t(plugin.channels), out);
            out += size_t(n) * frameBytes;
            length -= unsigned(n);
            plugin.stagedHead += n;
            plugin.stagedCount -= n;
        }
        if (length > 0)
            MixOneBlock(system);
    }
    return FMOD_OK;
}
}

FMOD_RESULT StartPlugin(SystemImpl& system, int driver, FMOD_INITFLAGS flags, void* extradriverdata)
{
    PluginOutput* plugin;
    int rate, block, buffers;
    {
        std::lock_guard<std::mutex> mixing(system.mixing);
        ApiLock lock(system.api);
        const unsigned int handle = system.outputPlugin;
        if (handle == 0 || handle > system.outputPlugins.size())
            return FMOD_ERR_INVALID_PARAM;
        if (system.plugin == nullptr)
            system.plugin = New<PluginOutput>();
        plugin = system.plugin;
        if (plugin == nullptr)
            return FMOD_ERR_MEMORY;
        const int64_t floats = int64_t(system.block) * system.outputChannels;
        if (plugin->stagedCapacity < floats)
        {
            Free(plugin->staged, FMOD_MEMORY_NORMAL);
            plugin->staged = static_cast<float*>(Allocate(size_t(floats) * sizeof(float), FMOD_MEMORY_NORMAL));
            plugin->stagedCapacity = plugin->staged != nullptr ? floats : 0;
            if (plugin->staged == nullptr)
                return FMOD_ERR_MEMORY;
        }
        plugin->state.readfrommixer = &ReadFromMixer;
        plugin->system = &system;
        plugin->description = system.outputPlugins[handle - 1];
        plugin->channels = system.outputChannels;
        plugin->stagedHead = plugin->stagedCount = 0;
        rate = system.rate;
        block = int(system.block);
        buffers = system.numBuffers;
    }
    // The plug-in's operations run without the kit's locks: they may read the mix at once.
    const FMOD_OUTPUT_DESCRIPTION& description = plugin->description;
    int askedRate = rate;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_RESULT result = description.init(&plugin->state, driver, flags, &askedRate, plugin->channels, &format, block, buffers, extradriverdata);
    if (result == FMOD_OK && (askedRate != rate || BytesPerSample(format) == 0))
    {
        result = FMOD_ERR_OUTPUT_INIT; // the mix runs at the software format's rate, in a PCM format
        if (description.close != nullptr)
            description.close(&plugin->state);
    }
    if (result != FMOD_OK)
        return result;
    plugin->format = format;
    plugin->active.store(true, std::memory_order_release);
    if (description.start != nullptr && (result = description.start(&plugin->state)) != FMOD_OK)
        StopPlugin(system);
    return result;
}

void StopPlugin(SystemImpl& system)
{
    PluginOutput* plugin;
    {
        std::lock_guard<std::mutex> mixing(system.mixing);
        ApiLock lock(system.api);
        plugin = system.plugin;
        if (plugin == nullptr || !plugin->active.exchange(false))
            return;
    }
    if (plugin->description.stop != nullptr)
        plugin->description.stop(&plugin->state);
    if (plugin->description.close != nullptr)
        plugin->description.close(&plugin->state);
}

void UpdatePlugin(SystemImpl& system)
{
    PluginOutput* plugin = system.plugin;
    if (plugin != nullptr && plugin->active.load(std::memory_order_acquire) && plugin->description.update != nullptr)
        plugin->description.update(&plugin->state);
}

void FreePlugin(SystemImpl& system)
{
    if (system.plugin == nullptr)
        return;
    Free(system.plugin->staged, FMOD_MEMORY_NORMAL);
    Delete(system.plugin);
    system.plugin = nullptr;
}

bool PluginDriver(SystemImpl& system, int id, int* count, char* name, int namelen)
{
    FMOD_OUTPUT_DESCRIPTION description;
    FMOD_OUTPUT_STATE* state;
    FMOD_OUTPUT_STATE blank{};
    {
        ApiLock lock(system.api);
        const FMOD_OUTPUTTYPE output = system.initialized ? system.output : system.outputType;
        if (output != FMOD_OUTPUTTYPE_PLUGIN || system.outputPlugin == 0 || system.outputPlugin > system.outputPlugins.size())
            return false;
        description = system.outputPlugins[system.outputPlugin - 1];
        state = system.plugin != nullptr ? &system.plugin->state : &blank;
    }
    int drivers = 1;
    if (description.getnumdrivers != nullptr && description.getnumdrivers(state, &drivers) != FMOD_OK)
        drivers = 0;
    if (count != nullptr)
        *count = drivers;
    if (name != nullptr && namelen > 0)
    {
        name[0] = 0;
        if (id >= 0 && id < drivers && description.getdrivername != nullptr)
            description.getdrivername(state, id, name, namelen);
        name[namelen - 1] = 0;
    }
    return true;
}
}
