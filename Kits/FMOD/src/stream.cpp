// Streams and compressed samples: frames decoded ahead in play order, by the "FMOD stream" thread
// (real-time outputs) or before each block (the others); a channel of a compressed sample decodes
// its own frames as it plays. Also the "FMOD nonblock" opener. A stream whose bytes are not there
// yet plays silence and keeps its place; its channel goes on once they arrive.
#include <time.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
// Frames decoded at a time.
constexpr int64_t kChunkFrames = 4096;

void* OpenerMain(void* argument)
{
    SystemImpl& system = *static_cast<SystemImpl*>(argument);
    ApiLock lock(system.api);
    while (!system.stopWorkers)
    {
        if (system.pendingOpens.empty())
        {
            system.openerWake.wait(lock);
            continue;
        }
        SoundImpl* sound = system.pendingOpens.front();
        system.pendingOpens.erase(system.pendingOpens.begin());
        sound->opening = true;
        lock.unlock();
        const FMOD_RESULT result = OpenSound(*sound, *sound->request);
        lock.lock();
        FinishOpen(system, *sound, result);
    }
    return nullptr;
}

void* StreamMain(void* argument)
{
    SystemImpl& system = *static_cast<SystemImpl*>(argument);
    ApiLock lock(system.api);
    // Half a block between passes at the most; the mixer wakes it after every block.
    const auto period = std::chrono::microseconds(int64_t(system.block) * 500000 / system.rate);
    while (!system.stopWorkers)
    {
        lock.unlock();
        FillStreams(system);
        lock.lock();
        if (!system.stopWorkers)
            system.streamWake.wait_for(lock, period);
    }
    return nullptr;
}

bool StartWorker(SystemImpl& system, pthread_t& thread, void* (*main)(void*), const char* name)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const size_t stack = system.advanced.streamThreadStackSize;
    if (stack != 0)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stack, PTHREAD_STACK_MIN));
    const bool started = pthread_create(&thread, &attributes, main, &system) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_setname_np(thread, name);
    return started;
}

bool HasStreams(const SystemImpl& system)
{
    for (const SoundImpl* sound : system.sounds)
    {
        if (sound->kind == SoundKind::Stream && sound->openState == FMOD_OPENSTATE_READY)
            return true;
    }
    return false;
}

// Moves the producer's decoded frames into the queue (stream mutex held).
void Append(Stream& stream, int64_t frames)
{
    if (frames <= 0 || !stream.queue.Reserve(frames, stream.queue.capacity))
        return;
    memcpy(stream.queue.Tail(), stream.chunk, size_t(frames) * size_t(stream.queue.channels) * sizeof(float));
    stream.queue.count += frames;
    stream.next += frames;
}

// The window of a voice: frames needed from its position on, frames there are.
struct Window
{
    const float* frames = nullptr;
    int64_t count = 0;
};

// A compressed sample's channel: its decoder brings the queue to the frames the block needs.
Window DecodeAhead(Feed& feed, const Voice& voice, int64_t position, int64_t needed)
{
    const SoundImpl& sound = *voice.sound;
    FrameQueue& queue = feed.queue;
    if (feed.decoder == nullptr && feed.failure == FMOD_OK)
    {
        ByteSource* source = NewMemorySource(sound.bytes, sound.byteCount);
        feed.failure = source != nullptr ? OpenOggDecoder(source, nullptr, 0, feed.decoder) : FMOD_ERR_MEMORY;
        queue.channels = sound.channels;
        queue.Clear(0);
    }
    if (feed.decoder == nullptr)
    {
        feed.endedEarly = true;
        return Window{};
    }
    if (queue.count == 0 || queue.front != position)
    {
        queue.Clear(position); // a new position: the channel was moved, or skipped blocks
        if (feed.next != position && feed.decoder->Seek(position) != FMOD_OK)
        {
            feed.endedEarly = true;
            return Window{};
        }
        feed.next = position;
    }
    for (int guard = 0; queue.count < needed && guard < 4096; ++guard)
    {
        if (voice.loop && feed.next >= voice.loopEnd)
        {
            if (feed.decoder->Seek(voice.loopStart) != FMOD_OK)
                break;
            feed.next = voice.loopStart;
        }
        const int64_t end = voice.loop ? voice.loopEnd : sound.frames;
        const int64_t n = std::min(kChunkFrames, end - feed.next);
        if (n <= 0 || !queue.Reserve(n, needed + kChunkFrames))
            break;
        int64_t got = 0;
        const FMOD_RESULT result = feed.decoder->Read(queue.Tail(), n, got);
        queue.count += got;
        feed.next += got;
        if (got == 0 || result != FMOD_OK)
        {
            if (voice.loop && result == FMOD_OK && feed.next > voice.loopStart)
            {
                feed.next = voice.loopEnd; // the data ended before the loop's end: wrap here
                continue;
            }
            feed.endedEarly = queue.count < needed && !voice.loop;
            break;
        }
    }
    return Window{queue.Front(), std::min(queue.count, needed)};
}
}

bool FrameQueue::Reserve(int64_t frames, int64_t limit)
{
    if (head + count + frames <= capacity)
        return true;
    if (count + frames <= capacity)
    {
        memmove(data, data + head * channels, size_t(count) * size_t(channels) * sizeof(float));
        head = 0;
        return true;
    }
    if (count + frames > limit)
        return false;
    const int64_t grown = std::min(limit, std::max(capacity * 2, count + frames));
    float* made = static_cast<float*>(Allocate(size_t(grown) * size_t(channels) * sizeof(float), type));
    if (made == nullptr)
        return false;
    if (count > 0)
        memcpy(made, data + head * channels, size_t(count) * size_t(channels) * sizeof(float));
    Free(data, type);
    data = made;
    capacity = grown;
    head = 0;
    return true;
}

void FrameQueue::Release()
{
    Free(data, type);
    data = nullptr;
    capacity = head = count = 0;
}

int64_t AdvanceFrame(int64_t frame, int64_t n, bool loop, int64_t loopStart, int64_t loopEnd)
{
    frame += n;
    if (loop && loopEnd > loopStart && frame >= loopEnd)
        frame = loopStart + (frame - loopStart) % (loopEnd - loopStart);
    return frame;
}

Stream* NewStream(Decoder* decoder, int64_t capacity)
{
    Stream* stream = New<Stream>();
    const int channels = decoder->format.channels;
    if (stream != nullptr)
    {
        stream->decoder = decoder;
        stream->queue.channels = channels;
        stream->queue.type = FMOD_MEMORY_STREAM_DECODE;
        stream->chunk = static_cast<float*>(Allocate(size_t(kChunkFrames) * size_t(channels) * sizeof(float), FMOD_MEMORY_STREAM_DECODE));
        if (stream->chunk != nullptr && stream->queue.Reserve(capacity, capacity))
            return stream;
        FreeStream(stream);
        return nullptr;
    }
    Delete(decoder);
    return nullptr;
}

void FreeStream(Stream* stream)
{
    if (stream == nullptr)
        return;
    Delete(stream->decoder);
    stream->queue.Release();
    Free(stream->chunk, FMOD_MEMORY_STREAM_DECODE);
    Delete(stream);
}

void FillStream(Stream& stream)
{
    std::lock_guard<std::mutex> decoding(stream.decoding);
    int64_t rewind;
    {
        std::lock_guard<std::mutex> lock(stream.mutex);
        rewind = stream.rewindTo;
    }
    if (rewind >= 0)
    {
        const FMOD_RESULT result = stream.next == rewind ? FMOD_OK : stream.decoder->Seek(rewind);
        std::lock_guard<std::mutex> lock(stream.mutex);
        stream.rewindTo = -1;
        stream.queue.Clear(rewind);
        stream.next = rewind;
        stream.ended = stream.failed = result != FMOD_OK; // a stream that cannot go back stays silent
        stream.starving = false;
        stream.pristine = true;
    }
    // Bounded: a decoder that keeps giving nothing does not hold the producer.
    for (int guard = 0; guard < 1024; ++guard)
    {
        int64_t room, next, loopStart, loopEnd;
        bool loop, ended, failed;
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            room = stream.queue.capacity - stream.queue.count;
            next = stream.next;
            loop = stream.loop && stream.loopEnd > stream.loopStart;
            loopStart = stream.loopStart;
            loopEnd = stream.loopEnd;
            ended = stream.ended;
            failed = stream.failed;
        }
        if (ended && (!loop || failed))
            return;
        if (loop && (ended || next >= loopEnd))
        {
            // The loop goes back to its start (also a stream that had ended before its channel looped).
            const FMOD_RESULT result = stream.decoder->Seek(loopStart);
            std::lock_guard<std::mutex> lock(stream.mutex);
            stream.ended = stream.failed = result != FMOD_OK;
            if (result != FMOD_OK)
                return;
            stream.next = loopStart;
            continue;
        }
        const int64_t n = std::min({room, kChunkFrames, loop ? loopEnd - next : kChunkFrames});
        if (n <= 0)
            return;
        int64_t got = 0;
        const FMOD_RESULT result = stream.decoder->Read(stream.chunk, n, got);
        std::lock_guard<std::mutex> lock(stream.mutex);
        Append(stream, got);
        stream.starving = result == FMOD_ERR_NOTREADY;
        if (result == FMOD_ERR_NOTREADY)
            return; // the bytes are not there yet: the next pass asks again
        if (result != FMOD_OK || got == 0)
        {
            if (loop && result == FMOD_OK)
            {
                stream.next = loopEnd; // the data ended before the loop's end: wrap here
                continue;
            }
            stream.ended = true;
            stream.failed = result != FMOD_OK;
            return;
        }
    }
}

void FillStreams(SystemImpl& system)
{
    Vector<Stream*>& work = system.streamWork;
    {
        ApiLock lock(system.api);
        work.clear();
        for (SoundImpl* sound : system.sounds)
        {
            if (sound->kind == SoundKind::Stream && sound->openState == FMOD_OPENSTATE_READY && sound->stream != nullptr)
                work.push_back(sound->stream);
        }
        if (work.empty())
            return;
        system.streamPassInFlight = true;
    }
    for (Stream* stream : work)
        FillStream(*stream);
    {
        ApiLock lock(system.api);
        system.streamPassInFlight = false;
        ++system.streamSerial;
    }
    system.streamDone.notify_all();
}

int64_t StreamReady(Stream& stream, int64_t position, bool loop, int64_t loopStart, int64_t loopEnd, bool& ends)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    stream.loop = loop;
    stream.loopStart = loopStart;
    stream.loopEnd = loopEnd;
    ends = false;
    if (stream.rewindTo >= 0 || stream.queue.front != position)
        return 0;
    ends = stream.ended && !loop;
    return stream.queue.count;
}

void StreamTake(Stream& stream, int64_t n)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    n = std::min(n, stream.queue.count);
    if (n <= 0)
        return;
    stream.queue.head += n;
    stream.queue.count -= n;
    stream.queue.front = AdvanceFrame(stream.queue.front, n, stream.loop, stream.loopStart, stream.loopEnd);
    stream.pristine = false;
}

void RequestRewind(Stream& stream)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    if (!stream.pristine || stream.queue.front != 0)
        stream.rewindTo = 0;
}

FMOD_RESULT SeekStream(Stream& stream, int64_t frame)
{
    std::unique_lock<std::mutex> decoding(stream.decoding, std::try_to_lock);
    if (!decoding.owns_lock())
        return FMOD_ERR_NOTREADY; // the producer is decoding: the engine asks again next frame
    const FMOD_RESULT result = stream.decoder->Seek(frame);
    if (result != FMOD_OK)
        return result;
    std::lock_guard<std::mutex> lock(stream.mutex);
    stream.queue.Clear(frame);
    stream.next = frame;
    stream.rewindTo = -1;
    stream.ended = stream.failed = false;
    stream.starving = false;
    stream.pristine = false;
    return FMOD_OK;
}

void RenderFeedVoice(const SystemImpl& system, const Voice& voice)
{
    Feed& feed = *voice.feed;
    const int64_t position = voice.position >> 32;
    const int64_t fraction = voice.position & 0xFFFFFFFF;
    // The frames the block reads: up to the last one produced and the one after it.
    const int64_t needed = voice.count > 0 ? ((fraction + int64_t(voice.count - 1) * voice.step) >> 32) + 2 : 0;
    Window window;
    if (voice.sound->kind == SoundKind::Compressed)
        window = DecodeAhead(feed, voice, position, needed);
    else
    {
        Stream& stream = *voice.sound->stream;
        std::lock_guard<std::mutex> lock(stream.mutex);
        feed.queue.Clear(0); // the feed's queue is the block's copy of the stream's frames
        if (stream.rewindTo < 0 && stream.queue.front == position && feed.queue.channels == stream.queue.channels)
        {
            const int64_t n = std::min(stream.queue.count, needed);
            if (n > 0 && feed.queue.Reserve(n, n + kChunkFrames))
            {
                memcpy(feed.queue.data, stream.queue.Front(), size_t(n) * size_t(stream.queue.channels) * sizeof(float));
                window = Window{feed.queue.data, n};
            }
        }
    }
    Voice local = voice;
    local.data = window.frames;
    local.frames = window.count;
    local.loop = false;
    local.position = fraction;
    // Frames the window does not hold (data that ended early) stay silent.
    local.count = window.count > 0 ? int(std::min<int64_t>(voice.count, FramesLeft(fraction, voice.step, window.count))) : 0;
    RenderVoice(system, local, nullptr, 0);
    if (voice.sound->kind == SoundKind::Compressed)
    {
        const int64_t taken = std::min(voice.consumed, feed.queue.count);
        feed.queue.head += taken;
        feed.queue.count -= taken;
        feed.queue.front = AdvanceFrame(feed.queue.front, taken, voice.loop, voice.loopStart, voice.loopEnd);
    }
    else
        StreamTake(*voice.sound->stream, voice.consumed);
}

void FreeFeed(Feed* feed)
{
    if (feed == nullptr)
        return;
    Delete(feed->decoder);
    feed->queue.Release();
    Delete(feed);
}

void EnsureWorkers(SystemImpl& system)
{
    if (!system.initialized || !system.RealTime() || system.stopWorkers)
        return;
    if (!system.openerRunning && !system.pendingOpens.empty())
        system.openerRunning = StartWorker(system, system.openerThread, OpenerMain, "FMOD nonblock");
    if (!system.streamRunning && HasStreams(system))
        system.streamRunning = StartWorker(system, system.streamThread, StreamMain, "FMOD stream");
    system.openerWake.notify_all();
}

void StopWorkers(SystemImpl& system)
{
    bool opener, stream;
    {
        ApiLock lock(system.api);
        system.stopWorkers = true;
        opener = system.openerRunning;
        stream = system.streamRunning;
    }
    system.openerWake.notify_all();
    system.streamWake.notify_all();
    if (opener)
        pthread_join(system.openerThread, nullptr);
    if (stream)
        pthread_join(system.streamThread, nullptr);
    ApiLock lock(system.api);
    system.openerRunning = system.streamRunning = false;
    system.stopWorkers = false;
}

void WaitForStreamPass(SystemImpl& system, ApiLock& lock)
{
    if (!system.streamPassInFlight)
        return;
    const uint64_t serial = system.streamSerial;
    system.streamDone.wait(lock, [&] { return !system.streamPassInFlight || system.streamSerial != serial; });
}

void RunPendingOpens(SystemImpl& system)
{
    ApiLock lock(system.api);
    while (!system.pendingOpens.empty() && !system.openerRunning)
    {
        SoundImpl* sound = system.pendingOpens.front();
        system.pendingOpens.erase(system.pendingOpens.begin());
        sound->opening = true;
        lock.unlock();
        const FMOD_RESULT result = OpenSound(*sound, *sound->request);
        lock.lock();
        FinishOpen(system, *sound, result);
    }
}
}
