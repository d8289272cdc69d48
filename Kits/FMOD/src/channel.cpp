// Channels: opaque handles, the voice pass (positions, delays exact to the frame, ends, virtual
// voices) and the resampler that renders a voice into its source unit.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
// Handle: bits 0-15 the slot + 1, 16-23 the system's registry index, 24-63 a generation that is
// never reused, so a stale handle never reaches a later channel.
constexpr uint64_t kGenerationMask = (uint64_t(1) << 40) - 1;
std::atomic<uint64_t> g_NextGeneration{1};
const float kSilence[8] = {};
constexpr double kFixedOne = 4294967296.0;

bool Decode(const FMOD::Channel* channel, int& systemIndex, int& slot, uint64_t& generation)
{
    const uint64_t handle = reinterpret_cast<uintptr_t>(channel);
    slot = int(handle & 0xFFFF) - 1;
    systemIndex = int((handle >> 16) & 0xFF);
    generation = handle >> 24;
    return slot >= 0 && generation != 0;
}

bool Valid(const SystemImpl& system, int slot, uint64_t generation)
{
    return slot >= 0 && size_t(slot) < system.slots.size() && system.slots[slot].generation == generation && system.slots[slot].state != SlotState::Free;
}

// Runs body(system, slot record, slot index, lock) with the channel's system locked, or answers
// FMOD_ERR_INVALID_HANDLE.
template <class Body>
FMOD_RESULT WithChannel(const FMOD::Channel* channel, Body&& body, const char* call = __builtin_FUNCTION())
{
    CountCall(call);
    int systemIndex, slot;
    uint64_t generation;
    if (!Decode(channel, systemIndex, slot, generation))
        return FMOD_ERR_INVALID_HANDLE;
    ApiLock lock;
    SystemImpl* system = LockRegistered(systemIndex, lock);
    if (system == nullptr || !Valid(*system, slot, generation))
        return FMOD_ERR_INVALID_HANDLE;
    return body(*system, system->slots[slot], slot, lock);
}

// One report waits per channel at the most, with its latest state: a channel that flips every
// block between updates does not grow the queue.
void QueueVirtualReport(SystemImpl& system, uint64_t handle, bool isVirtual)
{
    for (Event& event : system.events)
    {
        if (event.handle == handle && event.type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
        {
            event.flag = isVirtual;
            return;
        }
    }
    system.events.push_back({handle, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, isVirtual});
}

int64_t Wrap(int64_t position, int64_t step, int64_t loopStart, int64_t loopEnd)
{
    const int64_t length = loopEnd - loopStart;
    if (position >= loopEnd)
        return loopStart + (position - loopStart) % length;
    if (step < 0 && position < loopStart)
    {
        const int64_t rest = (loopStart - position) % length;
        return rest == 0 ? loopStart : loopEnd - rest;
    }
    return position;
}

bool Loops(const ChannelSlot& channel)
{
    return channel.sound != nullptr && (channel.mode & FMOD_LOOP_NORMAL) != 0 && channel.sound->loopEnd > channel.sound->loopStart;
}

// Where a delay clock falls in the block starting at clock: 0 for the past, block for beyond it.
int64_t OffsetIn(uint64_t delay, uint64_t clock, int64_t block)
{
    if (delay <= clock)
        return 0;
    return delay - clock >= uint64_t(block) ? block : int64_t(delay - clock);
}

// Per output channel, the gain of each source channel: a mono source pans at constant power, a
// multichannel one by balance (a centred stereo source passes unchanged); a mono output takes
// the mean.
void Gains(float gain, float pan, int sourceChannels, int outputChannels, float* gains)
{
    std::fill(gains, gains + 8, 0.0f);
    if (outputChannels == 1)
    {
        gains[0] = gain / float(sourceChannels);
        return;
    }
    if (sourceChannels == 1)
    {
        const double angle = (double(pan) + 1.0) * M_PI / 4.0;
        gains[0] = gain * float(cos(angle));
        gains[1] = gain * float(sin(angle));
        return;
    }
    for (int c = 0; c < std::min(sourceChannels, outputChannels); ++c)
        gains[c] = gain;
    gains[0] *= pan > 0.0f ? 1.0f - pan : 1.0f;
    gains[1] *= pan < 0.0f ? 1.0f + pan : 1.0f;
}

// Calls emit(frame, sample a, sample b, fraction) for every produced frame, interpolating
// between a and b (frames of sourceChannels floats). Runs of frames whose next sample lies
// inside the data and that need no wrap go through a loop without checks.
template <class Emit>
void Resample(const Voice& voice, Emit&& emit)
{
    const int channels = voice.sourceChannels;
    const float* data = voice.data;
    const int64_t limit = voice.loop ? voice.loopEnd : voice.frames;
    const int64_t loopStart = voice.loopStart << 32, loopEnd = voice.loopEnd << 32;
    const int64_t step = voice.step;
    const float scale = float(1.0 / kFixedOne);
    const int64_t lastFast = ((limit - 1) << 32) - 1; // the last position whose next sample is inside
    int64_t position = voice.position;
    const int end = voice.first + voice.count;
    for (int f = voice.first; f < end;)
    {
        if (step > 0 && position <= lastFast)
        {
            const int run = int(std::min<int64_t>((lastFast - position) / step + 1, end - f));
            for (const int stop = f + run; f < stop; ++f)
            {
                const float* a = data + (position >> 32) * channels;
                emit(f, a, a + channels, float(uint32_t(position)) * scale);
                position += step;
            }
            if (voice.loop && position >= loopEnd)
                position = Wrap(position, step, loopStart, loopEnd); // a step above one frame leaps past the end
            continue;
        }
        const int64_t index = position >> 32;
        const float* a = data + index * channels;
        const float* b = index + 1 < limit ? a + channels : (voice.loop ? data + voice.loopStart * channels : kSilence);
        emit(f, a, b, float(uint32_t(position)) * scale);
        position += step;
        if (voice.loop && (position >= loopEnd || position < loopStart))
            position = Wrap(position, step, loopStart, loopEnd);
        ++f;
    }
}
}

int64_t FramesLeft(int64_t position, int64_t step, int64_t frames)
{
    const int64_t end = frames << 32;
    if (position < 0 || position >= end)
        return 0;
    if (step > 0)
        return (end - position + step - 1) / step;
    if (step < 0)
        return position / -step + 1;
    return INT64_MAX;
}

uint64_t HandleOf(const SystemImpl& system, int slot)
{
    return (system.slots[slot].generation << 24) | (uint64_t(system.registrySlot) << 16) | uint64_t(slot + 1);
}

FMOD::Channel* ChannelOf(const SystemImpl& system, int slot)
{
    return reinterpret_cast<FMOD::Channel*>(static_cast<uintptr_t>(HandleOf(system, slot)));
}

void MoveChannel(SystemImpl& system, int slot, GroupImpl* group)
{
    ChannelSlot& channel = system.slots[slot];
    if (channel.group == group)
        return;
    Reroute(channel.tail, channel.group->head, group->head);
    EraseValue(channel.group->channels, slot);
    group->channels.push_back(slot);
    channel.group = group;
}

void FreeSlot(SystemImpl& system, int slot)
{
    ChannelSlot& channel = system.slots[slot];
    // Units added to the channel go back to standing alone.
    Unit* unit = channel.source;
    while (unit != nullptr)
    {
        Unit* next = unit->outputs.empty() ? nullptr : unit->outputs[0]->output;
        if (unit != channel.source)
        {
            if (unit->slot != slot)
                break;
            unit->slot = -1;
            DisconnectAll(unit, true, true);
        }
        if (unit == channel.tail)
            break;
        unit = next;
    }
    RetireUnit(system, channel.source);
    EraseValue(channel.group->channels, slot);
    const uint64_t generation = channel.generation;
    channel = ChannelSlot();
    channel.generation = generation;
    system.freeSlots.push_back(slot);
    g_LiveChannels.fetch_sub(1);
}

void StopAndReport(SystemImpl& system, ApiLock& lock, int slot)
{
    ChannelSlot& channel = system.slots[slot];
    const uint64_t generation = channel.generation;
    const uint64_t handle = HandleOf(system, slot);
    if (channel.state == SlotState::Playing)
        Trace(system, "end", system.clock.load(), channel.sound);
    channel.state = SlotState::Delivering;
    auto& events = system.events;
    events.erase(std::remove_if(events.begin(), events.end(), [&](const Event& event) { return event.handle == handle; }), events.end());
    const FMOD_CHANNEL_CALLBACK callback = channel.callback;
    if (callback != nullptr)
    {
        lock.unlock();
        callback(reinterpret_cast<FMOD::Channel*>(static_cast<uintptr_t>(handle)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        lock.lock();
    }
    if (Valid(system, slot, generation) && system.slots[slot].state == SlotState::Delivering)
        FreeSlot(system, slot);
}

void VoicePass(SystemImpl& system, uint64_t clock)
{
    const int64_t block = system.block;
    system.voices.clear();
    auto& ranking = system.ranking;
    ranking.clear();
    for (size_t i = 0; i < system.slots.size(); ++i)
    {
        ChannelSlot& channel = system.slots[i];
        if (channel.state == SlotState::Free)
            continue;
        channel.source->render = -1;
        if (channel.state != SlotState::Playing)
            continue;
        float gain = channel.mute ? 0.0f : channel.volume, pitch = 1.0f, audibility = channel.volume;
        for (const GroupImpl* group = channel.group; group != nullptr; group = group->parent)
        {
            gain *= group->mute ? 0.0f : group->volume;
            audibility *= group->volume * group->audibility;
            pitch *= group->pitch;
        }
        channel.pathGain = gain;
        channel.pathPitch = pitch;
        channel.audibility = gain == 0.0f ? 0.0f : audibility;
        ranking.push_back(int(i));
    }

    // The most important channels are real: priority first (lower wins), then audibility, then
    // index. The others are virtual: they advance but are not mixed.
    const size_t real = size_t(std::max(system.softwareChannels, 0));
    if (ranking.size() > real)
    {
        std::nth_element(ranking.begin(), ranking.begin() + real, ranking.end(), [&](int a, int b) {
            const ChannelSlot& x = system.slots[a];
            const ChannelSlot& y = system.slots[b];
            if (x.priority != y.priority)
                return x.priority < y.priority;
            if (x.audibility != y.audibility)
                return x.audibility > y.audibility;
            return a < b;
        });
    }
    for (size_t r = 0; r < ranking.size(); ++r)
    {
        ChannelSlot& channel = system.slots[ranking[r]];
        const bool isVirtual = r >= real;
        if (channel.isVirtual != isVirtual)
        {
            channel.isVirtual = isVirtual;
            QueueVirtualReport(system, HandleOf(system, ranking[r]), isVirtual);
        }
    }

    for (int slot : ranking)
    {
        ChannelSlot& channel = system.slots[slot];
        if (channel.paused)
            continue;
        enum
        {
            None,
            End,
            Pause
        } why = None;
        const int64_t first = channel.delays[FMOD_DELAYTYPE_DSPCLOCK_START] != 0 ? OffsetIn(channel.delays[FMOD_DELAYTYPE_DSPCLOCK_START], clock, block) : 0;
        int64_t stop = block;
        if (channel.delays[FMOD_DELAYTYPE_DSPCLOCK_END] != 0)
        {
            const int64_t at = OffsetIn(channel.delays[FMOD_DELAYTYPE_DSPCLOCK_END], clock, block);
            if (at < stop)
            {
                stop = at;
                why = End;
            }
        }
        if (channel.delays[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] != 0)
        {
            const int64_t at = OffsetIn(channel.delays[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], clock, block);
            if (at < stop)
            {
                stop = at;
                why = Pause;
            }
        }
        int64_t count = std::max<int64_t>(stop - first, 0);
        const SoundImpl* sound = channel.sound;
        const bool loop = Loops(channel);
        int64_t step = 0;
        if (sound != nullptr)
        {
            const double ratio = std::clamp(double(channel.frequency) * double(channel.pathPitch) / double(system.rate), -1024.0, 1024.0);
            step = int64_t(llround(ratio * kFixedOne));
            if (count > 0 && !loop)
            {
                const int64_t left = FramesLeft(channel.position, step, sound->frames);
                if (left < count)
                {
                    count = left;
                    stop = first + left;
                    why = End;
                }
            }
        }
        if (count > 0)
        {
            if (!channel.started)
            {
                channel.started = true;
                Trace(system, "start", clock + uint64_t(first), sound);
            }
            const bool heard = !channel.isVirtual && channel.pathGain != 0.0f && channel.source->planStamp == system.planEpoch;
            if (heard && (sound != nullptr || channel.dsp != nullptr))
            {
                Voice voice;
                voice.unit = channel.source;
                voice.first = int(first);
                voice.count = int(count);
                voice.gain = channel.pathGain;
                voice.pan = channel.pan;
                if (sound != nullptr)
                {
                    voice.data = sound->data;
                    voice.sourceChannels = sound->channels;
                    voice.frames = sound->frames;
                    voice.loop = loop;
                    voice.loopStart = sound->loopStart;
                    voice.loopEnd = sound->loopEnd;
                    voice.position = channel.position;
                    voice.step = step;
                }
                channel.source->render = int(system.voices.size());
                system.voices.push_back(voice);
            }
            if (sound != nullptr)
            {
                channel.position += step * count;
                if (loop)
                    channel.position = Wrap(channel.position, step, sound->loopStart << 32, sound->loopEnd << 32);
            }
        }
        if (why == End)
        {
            channel.state = SlotState::Ended;
            system.events.push_back({HandleOf(system, slot), FMOD_CHANNEL_CALLBACKTYPE_END, false});
            Trace(system, "end", clock + uint64_t(stop), sound);
        }
        else if (why == Pause)
        {
            channel.paused = true; // keeps its position; setPaused(false) resumes it
            channel.delays[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
        }
    }
}

void RenderVoice(const SystemImpl& system, const Voice& voice, const float* input, int inputChannels)
{
    const int frames = int(system.block);
    const int channels = system.outputChannels;
    float* out = voice.unit->buffer;
    memset(out, 0, size_t(voice.first) * size_t(channels) * sizeof(float));
    const int end = voice.first + voice.count;
    memset(out + size_t(end) * size_t(channels), 0, size_t(frames - end) * size_t(channels) * sizeof(float));
    const int sourceChannels = voice.data != nullptr ? voice.sourceChannels : inputChannels;
    float gains[8];
    Gains(voice.gain, voice.pan, sourceChannels, channels, gains);
    if (voice.data == nullptr)
    {
        // A DSP channel: its input through volume and pan.
        for (int f = voice.first; f < end; ++f)
        {
            const float* a = input + size_t(f) * size_t(inputChannels);
            float* o = out + size_t(f) * size_t(channels);
            if (channels == 1)
            {
                float sum = 0.0f;
                for (int c = 0; c < inputChannels; ++c)
                    sum += a[c];
                o[0] = sum * gains[0];
            }
            else if (inputChannels == 1)
            {
                for (int c = 0; c < channels; ++c)
                    o[c] = a[0] * gains[c];
            }
            else
            {
                for (int c = 0; c < channels; ++c)
                    o[c] = c < inputChannels ? a[c] * gains[c] : 0.0f;
            }
        }
        return;
    }
    if (sourceChannels == 1 && channels == 2)
    {
        const float left = gains[0], right = gains[1];
        Resample(voice, [&](int f, const float* a, const float* b, float t) {
            const float value = a[0] + (b[0] - a[0]) * t;
            out[2 * f] = value * left;
            out[2 * f + 1] = value * right;
        });
    }
    else if (sourceChannels == 2 && channels == 2)
    {
        const float left = gains[0], right = gains[1];
        Resample(voice, [&](int f, const float* a, const float* b, float t) {
            out[2 * f] = (a[0] + (b[0] - a[0]) * t) * left;
            out[2 * f + 1] = (a[1] + (b[1] - a[1]) * t) * right;
        });
    }
    else
    {
        Resample(voice, [&](int f, const float* a, const float* b, float t) {
            float* o = out + size_t(f) * size_t(channels);
            if (channels == 1)
            {
                float sum = 0.0f;
                for (int c = 0; c < sourceChannels; ++c)
                    sum += a[c] + (b[c] - a[c]) * t;
                o[0] = sum * gains[0];
            }
            else if (sourceChannels == 1)
            {
                const float value = a[0] + (b[0] - a[0]) * t;
                for (int c = 0; c < channels; ++c)
                    o[c] = value * gains[c];
            }
            else
            {
                for (int c = 0; c < channels; ++c)
                    o[c] = c < sourceChannels ? (a[c] + (b[c] - a[c]) * t) * gains[c] : 0.0f;
            }
        });
    }
}

void DeliverEvents(SystemImpl& system)
{
    {
        ApiLock lock(system.api);
        if (system.inDelivery)
            return; // a callback called update
        system.inDelivery = true;
        system.delivering.clear();
        system.delivering.swap(system.events);
    }
    for (const Event& event : system.delivering)
    {
        int systemIndex, slot;
        uint64_t generation;
        Decode(reinterpret_cast<FMOD::Channel*>(static_cast<uintptr_t>(event.handle)), systemIndex, slot, generation);
        ApiLock lock(system.api);
        if (!Valid(system, slot, generation))
            continue;
        if (event.type == FMOD_CHANNEL_CALLBACKTYPE_END)
        {
            if (system.slots[slot].state == SlotState::Ended)
                StopAndReport(system, lock, slot);
            continue;
        }
        const FMOD_CHANNEL_CALLBACK callback = system.slots[slot].callback;
        lock.unlock();
        if (callback != nullptr)
            callback(reinterpret_cast<FMOD::Channel*>(static_cast<uintptr_t>(event.handle)), event.type, event.flag ? reinterpret_cast<void*>(1) : nullptr, nullptr);
    }
    ApiLock lock(system.api);
    system.delivering.clear();
    system.inDelivery = false;
}
}

namespace FMOD
{
using namespace kits::fmod;

namespace
{
FMOD_RESULT OpenSlot(SystemImpl& system, int& slot)
{
    if (system.freeSlots.empty())
        return FMOD_ERR_CHANNEL_ALLOC;
    Unit* source = nullptr;
    if (!system.sourcePool.empty())
    {
        source = system.sourcePool.back();
        system.sourcePool.pop_back();
    }
    else
    {
        source = NewUnit(system, UnitKind::Source, system.outputChannels);
        if (source == nullptr)
            return FMOD_ERR_MEMORY;
    }
    if (Connect(source, system.master->head, 1.0f) == nullptr)
    {
        system.sourcePool.push_back(source);
        return FMOD_ERR_MEMORY;
    }
    slot = system.freeSlots.back();
    system.freeSlots.pop_back();
    ChannelSlot& channel = system.slots[slot];
    channel = ChannelSlot();
    channel.generation = g_NextGeneration.fetch_add(1) & kGenerationMask;
    channel.state = SlotState::Playing;
    channel.source = source;
    channel.tail = source;
    channel.group = system.master;
    source->slot = slot;
    source->render = -1;
    system.master->channels.push_back(slot);
    g_LiveChannels.fetch_add(1);
    return FMOD_OK;
}
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    CountCall();
    if (channel != nullptr)
        *channel = nullptr;
    if (sound == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(this);
    ApiLock lock(system.api);
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    SoundImpl* played = Impl(sound);
    if (played->system != &system)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_RESULT fault = InjectedFault(FaultCall::Play, 0);
    if (fault != FMOD_OK)
        return fault;
    int slot;
    const FMOD_RESULT result = OpenSlot(system, slot);
    if (result != FMOD_OK)
        return result;
    ChannelSlot& made = system.slots[slot];
    made.sound = played;
    made.frequency = float(played->rate);
    made.mode = played->mode;
    made.paused = paused;
    if (channel != nullptr)
        *channel = ChannelOf(system, slot);
    return FMOD_OK;
}

FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    CountCall();
    if (channel != nullptr)
        *channel = nullptr;
    if (dsp == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(this);
    ApiLock lock(system.api);
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    Unit* unit = Impl(dsp);
    if (unit->system != &system || unit->kind != UnitKind::Custom)
        return FMOD_ERR_INVALID_PARAM;
    for (const ChannelSlot& other : system.slots)
    {
        if (other.state != SlotState::Free && other.dsp == unit)
            return FMOD_ERR_INVALID_PARAM; // one channel per unit
    }
    int slot;
    const FMOD_RESULT result = OpenSlot(system, slot);
    if (result != FMOD_OK)
        return result;
    ChannelSlot& made = system.slots[slot];
    // The unit feeds the channel; refused when the channel's output already reaches the unit.
    const bool cycle = Reaches(system, made.source, unit);
    if (cycle || Connect(unit, made.source, 1.0f) == nullptr)
    {
        made.state = SlotState::Delivering;
        FreeSlot(system, slot);
        return cycle ? FMOD_ERR_INVALID_PARAM : FMOD_ERR_MEMORY;
    }
    made.dsp = unit;
    made.frequency = float(system.rate);
    made.mode = FMOD_LOOP_NORMAL | FMOD_2D;
    made.paused = paused;
    if (channel != nullptr)
        *channel = ChannelOf(system, slot);
    return FMOD_OK;
}

FMOD_RESULT Channel::getSystemObject(System** system)
{
    return WithChannel(this, [&](SystemImpl& owner, ChannelSlot&, int, ApiLock&) {
        return Out(system, &owner);
    });
}

FMOD_RESULT Channel::stop()
{
    return WithChannel(this, [&](SystemImpl& system, ChannelSlot& channel, int slot, ApiLock& lock) {
        if (channel.state != SlotState::Delivering) // a stop inside the end report has nothing left to do
            StopAndReport(system, lock, slot);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        channel.paused = paused;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(paused, channel.paused);
    });
}

FMOD_RESULT Channel::setVolume(float volume)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return SetClamped(channel.volume, volume, 0.0f, FLT_MAX);
    });
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(volume, channel.volume);
    });
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    return WithChannel(this, [&](SystemImpl& system, ChannelSlot& channel, int, ApiLock&) {
        if (frequency < 0.0f && channel.sound == nullptr)
            return FMOD_ERR_INVALID_PARAM; // only samples play backwards
        const float limit = 1024.0f * float(system.rate);
        return SetClamped(channel.frequency, frequency, -limit, limit);
    });
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(frequency, channel.frequency);
    });
}

FMOD_RESULT Channel::setPan(float pan)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return SetClamped(channel.pan, pan, -1.0f, 1.0f);
    });
}

FMOD_RESULT Channel::getPan(float* pan)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(pan, channel.pan);
    });
}

FMOD_RESULT Channel::setMute(bool mute)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        channel.mute = mute;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(mute, channel.mute);
    });
}

FMOD_RESULT Channel::setPriority(int priority)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (priority < 0 || priority > 256)
            return FMOD_ERR_INVALID_PARAM;
        channel.priority = priority;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(priority, channel.priority);
    });
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        const FMOD_MODE loop = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL;
        const FMOD_MODE space = FMOD_2D | FMOD_3D;
        if ((mode & loop) == loop || (mode & space) == space)
            return FMOD_ERR_INVALID_PARAM;
        if ((mode & loop) != 0)
            channel.mode = (channel.mode & ~loop) | (mode & loop);
        if ((mode & space) != 0)
            channel.mode = (channel.mode & ~space) | (mode & space);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(mode, channel.mode);
    });
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        const SoundImpl* sound = channel.sound;
        if (sound == nullptr)
            return postype == FMOD_TIMEUNIT_PCM || postype == FMOD_TIMEUNIT_MS ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
        uint64_t frame;
        if (postype == FMOD_TIMEUNIT_PCM)
            frame = position;
        else if (postype == FMOD_TIMEUNIT_MS)
            frame = SaturateToU64(double(position) * double(sound->rate) / 1000.0);
        else
            return FMOD_ERR_INVALID_PARAM;
        if (frame >= uint64_t(sound->frames))
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::Position, int(std::min<unsigned int>(position, INT32_MAX)));
        if (fault != FMOD_OK)
            return fault;
        channel.position = int64_t(frame) << 32;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (position == nullptr || (postype != FMOD_TIMEUNIT_PCM && postype != FMOD_TIMEUNIT_MS))
            return FMOD_ERR_INVALID_PARAM;
        const uint64_t frame = channel.position > 0 ? uint64_t(channel.position >> 32) : 0;
        const int rate = channel.sound != nullptr ? channel.sound->rate : 0;
        const uint64_t value = postype == FMOD_TIMEUNIT_PCM ? frame : (rate > 0 ? frame * 1000 / uint64_t(rate) : 0);
        *position = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
            return FMOD_ERR_INVALID_PARAM;
        channel.delays[delaytype] = (uint64_t(delayhi) << 32) | delaylo; // 0 clears it
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype >= FMOD_DELAYTYPE_MAX)
            return FMOD_ERR_INVALID_PARAM;
        if (delayhi != nullptr)
            *delayhi = unsigned(channel.delays[delaytype] >> 32);
        if (delaylo != nullptr)
            *delaylo = unsigned(channel.delays[delaytype]);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(isplaying, channel.state == SlotState::Playing);
    });
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(isvirtual, channel.isVirtual);
    });
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (prop == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        channel.reverb = *prop; // kept for the caller: the kit has no reverb unit
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(prop, channel.reverb);
    });
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    return WithChannel(this, [&](SystemImpl& system, ChannelSlot&, int slot, ApiLock&) {
        GroupImpl* group = channelgroup != nullptr ? Impl(channelgroup) : system.master;
        if (group->system != &system)
            return FMOD_ERR_INVALID_PARAM;
        MoveChannel(system, slot, group);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(channelgroup, channel.group);
    });
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(sound, channel.sound);
    });
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    return WithChannel(this, [&](SystemImpl& system, ChannelSlot& channel, int slot, ApiLock&) {
        if (connection != nullptr)
            *connection = nullptr;
        if (dsp == nullptr || Impl(dsp)->system != &system || Impl(dsp) == channel.dsp)
            return FMOD_ERR_INVALID_PARAM;
        Unit* unit = Impl(dsp);
        ConnectionImpl* made = nullptr;
        const FMOD_RESULT result = InsertAfter(system, channel.tail, unit, &made);
        if (result != FMOD_OK)
            return result;
        unit->slot = slot;
        channel.tail = unit;
        if (connection != nullptr)
            *connection = made;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        for (const FMOD_VECTOR* vector : {pos, vel})
        {
            if (vector != nullptr && !(Finite(vector->x) && Finite(vector->y) && Finite(vector->z)))
                return FMOD_ERR_INVALID_PARAM;
        }
        if (pos != nullptr)
            channel.position3D = *pos;
        if (vel != nullptr)
            channel.velocity3D = *vel;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (pos != nullptr)
            *pos = channel.position3D;
        if (vel != nullptr)
            *vel = channel.velocity3D;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        if (!Finite(mindistance) || !Finite(maxdistance) || mindistance < 0.0f || mindistance > maxdistance)
            return FMOD_ERR_INVALID_PARAM;
        channel.minDistance = mindistance;
        channel.maxDistance = maxdistance;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return SetClamped(channel.panLevel, level, 0.0f, 1.0f);
    });
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return SetClamped(channel.spread, angle, 0.0f, 360.0f);
    });
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        channel.callback = callback;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        channel.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    return WithChannel(this, [&](SystemImpl&, ChannelSlot& channel, int, ApiLock&) {
        return Out(userdata, channel.userData);
    });
}
}
