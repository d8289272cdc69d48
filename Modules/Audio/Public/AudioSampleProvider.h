// Sample providers: thread-safe queues of interleaved float frames through which a producer
// outside the audio system (the video player) hands sound to the kit. Each provider has a
// process-wide id (never 0, never reused until the counter wraps) in a registry guarded by a
// reader-writer spin lock; references are counted, so a provider outlives its registry entry
// while a channel still reads it.
//
// One producer thread queues (QueueSampleFrames, ClearQueue, SkipSampleFrames); one consumer,
// the kit's mixing thread, reads (ConsumeSampleFrames). They share only the two sample indices
// and the pending skip, all atomic. The consumer hides underruns and skips with 64-frame
// raised-cosine fades, and plays faster or slower than real time without changing pitch by
// splicing segments of recently read audio (the history).
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/SharedObject.h"

// Recently read blocks of one provider, newest last, in one circular sample buffer made at
// creation: reading never allocates. Beyond its capacity (one second) or its block slots the
// oldest blocks are recycled.
class AudioSampleProviderHistory
{
public:
    static constexpr uint32_t kMaxBlocks = 64;

    AudioSampleProviderHistory(uint16_t channelCount, uint64_t capacity);
    ~AudioSampleProviderHistory();
    AudioSampleProviderHistory(const AudioSampleProviderHistory&) = delete;
    AudioSampleProviderHistory& operator=(const AudioSampleProviderHistory&) = delete;

    void Clear();
    uint64_t GetTotal() const { return m_Total; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint32_t GetBlockCount() const { return m_BlockCount; }
    // Samples of the oldest block (0 when empty).
    uint64_t GetOldestSize() const;
    void RecycleOldest();
    // Room for a new block of up to count samples at the newest end (older blocks recycled to
    // make room); the pointers of its one or two contiguous pieces.
    void BeginBlock(uint64_t count, float** first, uint64_t* firstCount, float** second, uint64_t* secondCount);
    // The block begun holds count samples.
    void CommitBlock(uint64_t count);
    // Copies count samples starting position samples before the end of the newest sample into
    // output; the first crossfade samples of output are blended (what is there fades out).
    void Copy(uint64_t position, uint64_t count, float* output, uint64_t crossfade) const;

private:
    uint16_t m_Channels;
    uint64_t m_Capacity;
    float* m_Samples;
    uint64_t m_End; // where the next sample goes, modulo the capacity
    uint64_t m_Total;
    uint64_t m_BlockSizes[kMaxBlocks];
    uint32_t m_Oldest;
    uint32_t m_BlockCount;
};

class alignas(64) AudioSampleProvider : public ThreadSharedObject<AudioSampleProvider>
{
public:
    static constexpr uint32_t kFadeFrames = 64;
    // Formats come from media files: anything outside these is refused before allocating.
    static constexpr uint16_t kMinChannels = 1;
    static constexpr uint16_t kMaxChannels = 8;
    static constexpr uint32_t kMinSampleRate = 8000;
    static constexpr uint32_t kMaxSampleRate = 192000;

    // A counted reference.
    class Reference
    {
    public:
        Reference() = default;
        ~Reference() { Reset(); }
        Reference(const Reference& other) : m_Provider(other.m_Provider)
        {
            if (m_Provider != nullptr)
                m_Provider->AddRef();
        }
        Reference& operator=(const Reference& other);
        void Reset(AudioSampleProvider* provider = nullptr);
        AudioSampleProvider* Get() const { return m_Provider; }
        AudioSampleProvider* operator->() const { return m_Provider; }
        explicit operator bool() const { return m_Provider != nullptr; }

    private:
        AudioSampleProvider* m_Provider = nullptr;
    };

    // A new provider in the registry; its id, or 0 (with an error) for a format out of range.
    static uint32_t Create(uint16_t channelCount, uint32_t sampleRate);
    // Drops the registry's reference; false for an unknown id.
    static bool Destroy(uint32_t id);
    // Takes a reference into reference (replacing what it held); false for an unknown id or 0.
    static bool Lookup(uint32_t id, Reference& reference);
    // The internal call: links the provider to the managed object (null unlinks); nothing for an
    // unknown id.
    static void SetScriptingPtr(uint32_t id, ScriptingObjectPtr object);

    // The overflow report to the managed object (on the producer's thread). Tests replace it;
    // null restores the managed invocation.
    typedef void (*OverflowInvoker)(ScriptingObjectPtr object, ScriptingDomainPtr domain, uint32_t droppedFrames);
    static void SetOverflowInvoker(OverflowInvoker invoker);

    uint32_t GetId() const { return m_Id; }
    uint16_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRate; }

    // ---- Producer side.
    // Frames queued; what does not fit is dropped, reported and logged.
    uint32_t QueueSampleFrames(const float* samples, uint32_t frameCount);
    uint32_t QueueSampleFrames(ScriptingArrayPtr samples);
    uint32_t GetFreeSampleFrameCount() const;
    uint32_t GetAvailableSampleFrameCount() const;
    // Everything queued now is skipped at the next read (at most 64 frames of it fade out).
    void ClearQueue();
    void SkipSampleFrames(uint32_t frames);
    void SetProducerEnabled(bool enabled) { m_ProducerEnabled.store(enabled, std::memory_order_relaxed); }
    bool GetProducerEnabled() const { return m_ProducerEnabled.load(std::memory_order_relaxed); }
    void SetConsumerEnabled(bool enabled) { m_ConsumerEnabled.store(enabled, std::memory_order_relaxed); }
    bool GetConsumerEnabled() const { return m_ConsumerEnabled.load(std::memory_order_relaxed); }
    // Values below 0 and NaN are refused.
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed.load(std::memory_order_relaxed); }
    void SetSilencePadding(bool padding);
    bool GetSilencePadding() const { return m_SilencePadding.load(std::memory_order_relaxed); }
    uint64_t GetReadIndex() const { return m_ReadIndex.load(std::memory_order_acquire); }
    uint64_t GetWriteIndex() const { return m_WriteIndex.load(std::memory_order_acquire); }

    // ---- Consumer side (the kit's mixing thread).
    // Fills output (sampleCount samples, whole frames only); the frames written.
    uint32_t ConsumeSampleFrames(float* output, uint32_t sampleCount);
    const AudioSampleProviderHistory& GetHistory() const { return m_History; }

    void SetScriptingPtr(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingPtr() const { return m_ScriptingObject.Resolve(); }

    // The fade gain at position 0..64 (interpolated between the table's entries).
    static float FadeGain(float position);

    AudioSampleProvider(MemLabelId label, uint32_t id, uint16_t channelCount, uint32_t sampleRate);
    virtual ~AudioSampleProvider();

private:
    uint64_t Available() const { return m_WriteIndex.load(std::memory_order_acquire) - m_ReadIndex.load(std::memory_order_relaxed); }
    // Copies up to count samples from the ring; the number copied.
    uint64_t ReadRing(float* output, uint64_t count);
    // Up to count samples at the current speed; the number produced.
    uint64_t ReadAtSpeed(float* output, uint64_t count);
    uint64_t AppendToHistory(uint64_t count, bool emptyFirst);
    uint64_t NextRandom();
    void Fade(float* frames, uint32_t frameCount, bool fadeIn) const;

    uint32_t m_Id;
    uint16_t m_ChannelCount;
    uint32_t m_SampleRate;
    ScriptingGCHandle m_ScriptingObject;
    std::atomic<ScriptingDomainPtr> m_ScriptingDomain;
    std::atomic<int32_t> m_PendingSkip;
    float* m_Ring;
    uint64_t m_RingSize;
    AudioSampleProviderHistory m_History;
    std::atomic<bool> m_SilencePadding;
    std::atomic<bool> m_FadedOut;
    uint64_t m_SpliceRemaining;
    uint64_t m_RandomState;
    std::atomic<bool> m_ProducerEnabled;
    std::atomic<bool> m_ConsumerEnabled;
    std::atomic<float> m_Speed;
    alignas(64) std::atomic<uint64_t> m_ReadIndex;
    alignas(64) std::atomic<uint64_t> m_WriteIndex;
};
