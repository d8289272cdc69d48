#include "Modules/Audio/Public/AudioSampleProvider.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/Audio/AudioScriptingInvokers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
const char kSampleProviderFile[] = "Modules/Audio/Public/AudioSampleProvider";

struct SampleProviderRegistry
{
    SampleProviderRegistry() : providers(MemLabelIdentifier::Audio) {}
    ReadWriteSpinLock lock;
    dynamic_array<AudioSampleProvider*> providers;
    uint32_t lastId = 0;
};

LazyStaticObject s_SampleProviderRegistry(MemLabelIdentifier::Audio);

SampleProviderRegistry& GetSampleProviderRegistry()
{
    if (SampleProviderRegistry* registry = s_SampleProviderRegistry.Get<SampleProviderRegistry>())
        return *registry;
    return *s_SampleProviderRegistry.Create<SampleProviderRegistry>();
}

// Under the registry's lock.
AudioSampleProvider* FindSampleProviderLocked(SampleProviderRegistry& registry, uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (AudioSampleProvider* provider : registry.providers)
    {
        if (provider->GetId() == id)
            return provider;
    }
    return nullptr;
}

void InvokeSampleProviderOverflowInScripts(ScriptingObjectPtr object, ScriptingDomainPtr domain, uint32_t droppedFrames)
{
    ScriptingThreadScope scope(domain);
    InvokeSampleFramesOverflow(object, int32_t(droppedFrames));
}

std::atomic<AudioSampleProvider::OverflowInvoker> s_OverflowInvoker{&InvokeSampleProviderOverflowInScripts};

struct SampleProviderFadeTable
{
    SampleProviderFadeTable()
    {
        for (uint32_t i = 0; i < AudioSampleProvider::kFadeFrames; ++i)
            values[i] = float(0.5 - 0.5 * std::cos(double(i) * M_PI / double(AudioSampleProvider::kFadeFrames)));
        values[AudioSampleProvider::kFadeFrames] = 1.0f;
    }
    float values[AudioSampleProvider::kFadeFrames + 1];
};

const SampleProviderFadeTable& GetSampleProviderFadeTable()
{
    static const SampleProviderFadeTable table;
    return table;
}
}

// ---- History

AudioSampleProviderHistory::AudioSampleProviderHistory(uint16_t channelCount, uint64_t capacity)
    : m_Channels(channelCount)
    , m_Capacity(capacity)
    , m_Samples(static_cast<float*>(KESTU_MALLOC(MemLabelIdentifier::Audio, size_t(capacity) * sizeof(float))))
    , m_End(0)
    , m_Total(0)
    , m_BlockSizes()
    , m_Oldest(0)
    , m_BlockCount(0)
{
}

AudioSampleProviderHistory::~AudioSampleProviderHistory()
{
    KESTU_FREE(MemLabelIdentifier::Audio, m_Samples);
}

void AudioSampleProviderHistory::Clear()
{
    m_Total = 0;
    m_BlockCount = 0;
    m_Oldest = 0;
}

uint64_t AudioSampleProviderHistory::GetOldestSize() const
{
    return m_BlockCount != 0 ? m_BlockSizes[m_Oldest] : 0;
}

void AudioSampleProviderHistory::RecycleOldest()
{
    if (m_BlockCount == 0)
        return;
    m_Total -= m_BlockSizes[m_Oldest];
    m_Oldest = (m_Oldest + 1) % kMaxBlocks;
    --m_BlockCount;
}

void AudioSampleProviderHistory::BeginBlock(uint64_t count, float** first, uint64_t* firstCount, float** second, uint64_t* secondCount)
{
    count = std::min(count, m_Capacity);
    while (m_BlockCount != 0 && (m_BlockCount == kMaxBlocks || m_Total + count > m_Capacity))
        RecycleOldest();
    const uint64_t start = m_End % m_Capacity;
    *first = m_Samples + start;
    *firstCount = std::min(count, m_Capacity - start);
    *second = m_Samples;
    *secondCount = count - *firstCount;
}

void AudioSampleProviderHistory::CommitBlock(uint64_t count)
{
    if (count == 0)
        return;
    m_End = (m_End + count) % m_Capacity;
    m_Total += count;
    m_BlockSizes[(m_Oldest + m_BlockCount) % kMaxBlocks] = count;
    ++m_BlockCount;
}

void AudioSampleProviderHistory::Copy(uint64_t position, uint64_t count, float* output, uint64_t crossfade) const
{
    position = std::min(position, m_Total);
    count = std::min(count, position);
    crossfade = std::min(crossfade, count);
    const uint64_t crossfadeFrames = crossfade / m_Channels;
    uint64_t index = (m_End + m_Capacity - position) % m_Capacity;
    for (uint64_t i = 0; i < crossfade; ++i)
    {
        const float gain = AudioSampleProvider::FadeGain(float(i / m_Channels) * float(AudioSampleProvider::kFadeFrames) / float(crossfadeFrames));
        output[i] = m_Samples[index] * gain + output[i] * (1.0f - gain);
        if (++index == m_Capacity)
            index = 0;
    }
    // The rest in at most two contiguous pieces.
    for (uint64_t i = crossfade; i < count;)
    {
        const uint64_t piece = std::min(count - i, m_Capacity - index);
        std::memcpy(output + i, m_Samples + index, size_t(piece) * sizeof(float));
        i += piece;
        index = (index + piece) % m_Capacity;
    }
}

// ---- Reference

AudioSampleProvider::Reference& AudioSampleProvider::Reference::operator=(const Reference& other)
{
    if (other.m_Provider != nullptr)
        other.m_Provider->AddRef();
    Reset(other.m_Provider);
    return *this;
}

void AudioSampleProvider::Reference::Reset(AudioSampleProvider* provider)
{
    AudioSampleProvider* previous = m_Provider;
    m_Provider = provider;
    if (previous != nullptr)
        previous->Release();
}

// ---- Provider

AudioSampleProvider::AudioSampleProvider(MemLabelId label, uint32_t id, uint16_t channelCount, uint32_t sampleRate)
    : ThreadSharedObject<AudioSampleProvider>(label)
    , m_Id(id)
    , m_ChannelCount(channelCount)
    , m_SampleRate(sampleRate)
    , m_ScriptingDomain(nullptr)
    , m_PendingSkip(0)
    , m_Ring(static_cast<float*>(KESTU_MALLOC(label, size_t(sampleRate) * channelCount * sizeof(float))))
    , m_RingSize(uint64_t(sampleRate) * channelCount)
    , m_History(channelCount, uint64_t(sampleRate) * channelCount)
    , m_SilencePadding(false)
    , m_FadedOut(true)
    , m_SpliceRemaining(0)
    , m_RandomState(0)
    , m_ProducerEnabled(true)
    , m_ConsumerEnabled(true)
    , m_Speed(1.0f)
    , m_ReadIndex(0)
    , m_WriteIndex(0)
{
}

AudioSampleProvider::~AudioSampleProvider()
{
    m_ScriptingObject.Release();
    KESTU_FREE(GetMemoryLabel(), m_Ring);
}

uint32_t AudioSampleProvider::Create(uint16_t channelCount, uint32_t sampleRate)
{
    if (channelCount < kMinChannels || channelCount > kMaxChannels || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
    {
        DebugStringToFileFormat(kLogModeError, kSampleProviderFile, __LINE__, 0, "AudioSampleProvider: unsupported format (%u channels, %u Hz)", unsigned(channelCount), unsigned(sampleRate));
        return 0;
    }
    SampleProviderRegistry& registry = GetSampleProviderRegistry();
    registry.lock.WriteLock();
    uint32_t id = registry.lastId;
    // Skip 0 and, after a wrap, ids still in use.
    do
        id = id == 0xFFFFFFFFu ? 1 : id + 1;
    while (FindSampleProviderLocked(registry, id) != nullptr);
    registry.lastId = id;
    AudioSampleProvider* provider = KESTU_NEW(AudioSampleProvider, MemLabelIdentifier::Audio, MemLabelIdentifier::Audio, id, channelCount, sampleRate);
    registry.providers.push_back(provider);
    registry.lock.WriteUnlock();
    return id;
}

bool AudioSampleProvider::Destroy(uint32_t id)
{
    SampleProviderRegistry& registry = GetSampleProviderRegistry();
    AudioSampleProvider* found = nullptr;
    registry.lock.WriteLock();
    for (size_t i = 0; i < registry.providers.size(); ++i)
    {
        if (id != 0 && registry.providers[i]->GetId() == id)
        {
            found = registry.providers[i];
            registry.providers[i] = registry.providers.back();
            registry.providers.pop_back();
            break;
        }
    }
    registry.lock.WriteUnlock();
    if (found == nullptr)
        return false;
    found->Release();
    return true;
}

bool AudioSampleProvider::Lookup(uint32_t id, Reference& reference)
{
    SampleProviderRegistry& registry = GetSampleProviderRegistry();
    registry.lock.ReadLock();
    AudioSampleProvider* provider = FindSampleProviderLocked(registry, id);
    if (provider != nullptr)
        provider->AddRef();
    registry.lock.ReadUnlock();
    if (provider == nullptr)
        return false;
    reference.Reset(provider);
    return true;
}

void AudioSampleProvider::SetScriptingPtr(uint32_t id, ScriptingObjectPtr object)
{
    Reference provider;
    if (Lookup(id, provider))
        provider->SetScriptingPtr(object);
}

void AudioSampleProvider::SetOverflowInvoker(OverflowInvoker invoker)
{
    s_OverflowInvoker.store(invoker != nullptr ? invoker : &InvokeSampleProviderOverflowInScripts);
}

void AudioSampleProvider::SetScriptingPtr(ScriptingObjectPtr object)
{
    m_ScriptingObject.Release();
    m_ScriptingDomain.store(nullptr);
    if (object == nullptr)
        return;
    m_ScriptingObject.AcquireWeak(object);
    m_ScriptingDomain.store(ScriptingGetDomain());
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* samples, uint32_t frameCount)
{
    const uint64_t offered = uint64_t(frameCount) * m_ChannelCount;
    if (samples == nullptr || !GetProducerEnabled() || offered == 0)
        return 0;
    uint64_t written = 0;
    for (int piece = 0; piece < 2 && written < offered; ++piece)
    {
        const uint64_t write = m_WriteIndex.load(std::memory_order_relaxed);
        const uint64_t read = m_ReadIndex.load(std::memory_order_acquire);
        const uint64_t position = write % m_RingSize;
        const uint64_t count = std::min(offered - written, std::min(m_RingSize - position, m_RingSize - (write - read)));
        if (count == 0)
            break;
        std::memcpy(m_Ring + position, samples + written, size_t(count) * sizeof(float));
        m_WriteIndex.store(write + count, std::memory_order_release);
        written += count;
    }
    if (written < offered)
    {
        const uint32_t dropped = uint32_t((offered - written) / m_ChannelCount);
        if (m_ScriptingObject.HasTarget())
        {
            if (ScriptingObjectPtr object = m_ScriptingObject.Resolve())
                s_OverflowInvoker.load()(object, m_ScriptingDomain.load(), dropped);
        }
        DebugStringToFileFormat(kLogModeWarning, kSampleProviderFile, __LINE__, 0, "AudioSampleProvider buffer overflow. %u sample frames discarded.", dropped);
    }
    return uint32_t(written / m_ChannelCount);
}

uint32_t AudioSampleProvider::QueueSampleFrames(ScriptingArrayPtr samples)
{
    if (samples == nullptr)
        return 0;
    const int64_t length = ScriptingArrayLength(samples);
    if (length < int64_t(m_ChannelCount))
        return 0;
    const uint64_t frames = std::min<uint64_t>(uint64_t(length) / m_ChannelCount, 0xFFFFFFFFu);
    return QueueSampleFrames(static_cast<const float*>(ScriptingArrayElementPtr(samples, 0, sizeof(float))), uint32_t(frames));
}

uint32_t AudioSampleProvider::GetFreeSampleFrameCount() const
{
    const uint64_t used = m_WriteIndex.load(std::memory_order_acquire) - m_ReadIndex.load(std::memory_order_acquire);
    return uint32_t((m_RingSize - used) / m_ChannelCount);
}

uint32_t AudioSampleProvider::GetAvailableSampleFrameCount() const
{
    return uint32_t((m_WriteIndex.load(std::memory_order_acquire) - m_ReadIndex.load(std::memory_order_acquire)) / m_ChannelCount);
}

void AudioSampleProvider::ClearQueue()
{
    int32_t expected = m_PendingSkip.load();
    int32_t queued;
    do
        queued = int32_t(GetAvailableSampleFrameCount());
    while (!m_PendingSkip.compare_exchange_weak(expected, queued));
}

void AudioSampleProvider::SkipSampleFrames(uint32_t frames)
{
    m_PendingSkip.fetch_add(int32_t(std::min<uint32_t>(frames, 0x7FFFFFFF)));
}

void AudioSampleProvider::SetSpeed(float speed)
{
    if (speed >= 0.0f && std::isfinite(speed))
        m_Speed.store(speed, std::memory_order_relaxed);
}

void AudioSampleProvider::SetSilencePadding(bool padding)
{
    if (m_SilencePadding.exchange(padding) != padding)
        m_FadedOut.store(true);
}

float AudioSampleProvider::FadeGain(float position)
{
    const SampleProviderFadeTable& table = GetSampleProviderFadeTable();
    if (!(position > 0.0f))
        return table.values[0];
    if (position >= float(kFadeFrames))
        return table.values[kFadeFrames];
    const uint32_t index = uint32_t(position);
    const float t = position - float(index);
    return table.values[index] + (table.values[index + 1] - table.values[index]) * t;
}

void AudioSampleProvider::Fade(float* frames, uint32_t frameCount, bool fadeIn) const
{
    for (uint32_t f = 0; f < frameCount; ++f)
    {
        const float position = float(f) * float(kFadeFrames) / float(frameCount);
        const float gain = FadeGain(fadeIn ? position : float(kFadeFrames) - position);
        for (uint16_t c = 0; c < m_ChannelCount; ++c)
            frames[size_t(f) * m_ChannelCount + c] *= gain;
    }
}

uint64_t AudioSampleProvider::NextRandom()
{
    m_RandomState = m_RandomState * 1103515245u + 12345u;
    return m_RandomState;
}

uint64_t AudioSampleProvider::ReadRing(float* output, uint64_t count)
{
    uint64_t copied = 0;
    for (int piece = 0; piece < 2 && copied < count; ++piece)
    {
        const uint64_t read = m_ReadIndex.load(std::memory_order_relaxed);
        const uint64_t available = m_WriteIndex.load(std::memory_order_acquire) - read;
        const uint64_t position = read % m_RingSize;
        const uint64_t n = std::min(count - copied, std::min(available, m_RingSize - position));
        if (n == 0)
            break;
        std::memcpy(output + copied, m_Ring + position, size_t(n) * sizeof(float));
        m_ReadIndex.store(read + n, std::memory_order_release);
        copied += n;
    }
    return copied;
}

uint64_t AudioSampleProvider::AppendToHistory(uint64_t count, bool emptyFirst)
{
    if (emptyFirst)
        m_History.Clear();
    float* first;
    float* second;
    uint64_t firstCount, secondCount;
    m_History.BeginBlock(count, &first, &firstCount, &second, &secondCount);
    uint64_t appended = ReadRing(first, firstCount);
    if (appended == firstCount && secondCount != 0)
        appended += ReadRing(second, secondCount);
    m_History.CommitBlock(appended);
    return appended;
}

uint64_t AudioSampleProvider::ReadAtSpeed(float* output, uint64_t k)
{
    const float speed = GetSpeed();
    const uint64_t channels = m_ChannelCount;
    if (speed == 0.0f)
        return 0;
    const uint64_t frames = k / channels;
    const uint64_t consume = channels * uint64_t(std::floor(double(speed) * double(frames)));
    if (speed == 1.0f || consume == k)
    {
        m_History.Clear();
        m_SpliceRemaining = 0;
        m_RandomState = 0;
        return ReadRing(output, k);
    }
    if (speed > 1.0f)
    {
        // Keep the block's start and end, skip a random stretch of its middle and crossfade the
        // junction.
        const uint64_t n = AppendToHistory(consume, true);
        k = std::min(k, n);
        if (k == 0)
            return 0;
        const uint64_t overlap = std::min(k, channels * uint64_t(std::floor(64.0 * (double(speed) - 0.5))));
        const uint64_t t = k == overlap ? 0 : channels * (NextRandom() % ((k - overlap) / channels));
        m_History.Copy(n, overlap + t, output, 0);
        m_History.Copy(k - t, k - t, output + t, overlap);
        return k;
    }
    // Slower: play what arrived, then repeat segments from further back, crossfaded.
    const uint64_t overlap = channels * uint64_t(std::floor(double(speed) * 128.0));
    const uint64_t total = m_History.GetTotal();
    if (m_History.GetBlockCount() != 0 && k + 2 * consume + overlap < total - m_History.GetOldestSize())
        m_History.RecycleOldest();
    const uint64_t n = AppendToHistory(consume, false);
    uint64_t& position = m_SpliceRemaining;
    position = std::min(position + n, m_History.GetTotal());
    if (m_History.GetTotal() < channels)
        return 0;
    uint64_t u = std::min(position, k);
    m_History.Copy(position, u, output, 0);
    position -= u;
    while (u < k)
    {
        const uint64_t r = NextRandom();
        const uint64_t historyTotal = m_History.GetTotal();
        const uint64_t x = std::min(std::min(u, overlap), historyTotal - channels);
        position = std::min(historyTotal - x, consume + overlap + (r % (frames + uint64_t(std::floor(double(speed) * double(frames))))) * channels);
        const uint64_t m = std::min(position - std::min(position, x), k - u);
        if (m == 0)
            break;
        m_History.Copy(position, x + m, output + (u - x), x);
        position -= x + m;
        u += m;
    }
    return u;
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* output, uint32_t sampleCount)
{
    const uint32_t channels = m_ChannelCount;
    if (channels == 0 || output == nullptr || sampleCount < channels)
        return 0;
    const uint32_t frames = sampleCount / channels;
    const bool padding = GetSilencePadding();
    if (Available() == 0)
    {
        if (!padding)
            return 0;
        std::memset(output, 0, size_t(frames) * channels * sizeof(float));
        return frames;
    }
    float* view = output;
    uint32_t viewFrames = frames;
    const int32_t skip = m_PendingSkip.load();
    if (skip > 0)
    {
        uint64_t consumed = 0;
        if (!m_FadedOut.load(std::memory_order_relaxed))
        {
            const uint64_t before = m_ReadIndex.load(std::memory_order_relaxed);
            const uint32_t want = std::min<uint32_t>(std::min<uint32_t>(kFadeFrames, uint32_t(skip)), viewFrames);
            const uint32_t faded = uint32_t(ReadAtSpeed(view, uint64_t(want) * channels) / channels);
            Fade(view, faded, false);
            view += size_t(faded) * channels;
            viewFrames -= faded;
            consumed = (m_ReadIndex.load(std::memory_order_relaxed) - before) / channels;
        }
        const uint64_t discard = std::min<uint64_t>(uint64_t(skip) - std::min<uint64_t>(consumed, uint64_t(skip)), Available() / channels);
        m_ReadIndex.fetch_add(discard * channels, std::memory_order_release);
        m_PendingSkip.fetch_sub(int32_t(std::min<uint64_t>(consumed + discard, uint64_t(skip))));
        m_FadedOut.store(true, std::memory_order_relaxed);
    }
    else if (GetConsumerEnabled() && m_FadedOut.load(std::memory_order_relaxed))
    {
        const uint32_t silence = std::min(kFadeFrames, viewFrames);
        std::memset(view, 0, size_t(silence) * channels * sizeof(float));
        view += size_t(silence) * channels;
        viewFrames -= silence;
    }

    uint32_t read = 0;
    bool emptied = true;
    if (GetConsumerEnabled())
    {
        read = uint32_t(ReadAtSpeed(view, uint64_t(viewFrames) * channels) / channels);
        emptied = Available() == 0;
    }
    if (read > 0 && m_FadedOut.load(std::memory_order_relaxed))
    {
        Fade(view, std::min(kFadeFrames, read), true);
        m_FadedOut.store(false, std::memory_order_relaxed);
    }
    uint32_t viewEnd = viewFrames;
    if (read < viewFrames || emptied)
    {
        const uint32_t tail = std::min(kFadeFrames, read);
        Fade(view + size_t(read - tail) * channels, tail, false);
        m_FadedOut.store(true, std::memory_order_relaxed);
        if (read < viewFrames)
        {
            if (padding)
                std::memset(view + size_t(read) * channels, 0, size_t(viewFrames - read) * channels * sizeof(float));
            else
                viewEnd = read;
        }
    }
    return uint32_t((view - output) / channels) + viewEnd;
}
