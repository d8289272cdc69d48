#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
// The thread sanitizer does not know the system's process-wide barrier: its builds take full
// barriers on both sides.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#define KESTU_ASYMMETRIC_BARRIER 1
#endif

namespace
{
constexpr size_t kStreamBufferAlignment = 64;

inline uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    if (alignment <= 1)
        return value;
    // Every item pays for this on both sides: a power of two (all the callers') takes a mask
    // instead of a division.
    if ((alignment & (alignment - 1)) == 0)
        return (value + alignment - 1) & ~uint64_t(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

// The wake-up handshake needs a full barrier on both sides: between a side's publish and its
// look at the other's waiting flag, and between a sleeper's flag and its last look at the
// position. Publishing happens with every item, sleeping only after 10,000 spins, so where the
// system offers it the sleeper pays for both: its barrier makes every running thread of the
// process pass one, and the publisher's becomes a mere compiler barrier.
bool AsymmetricBarrierAvailable()
{
#if defined(KESTU_ASYMMETRIC_BARRIER)
    static const bool registered = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
#else
    return false;
#endif
}

inline void PublisherBarrier()
{
    if (AsymmetricBarrierAvailable())
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

void SleeperBarrier()
{
#if defined(KESTU_ASYMMETRIC_BARRIER)
    // Once registered, the command does not fail.
    if (AsymmetricBarrierAvailable())
    {
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        return;
    }
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// clamp(difference, 0, size), the difference of two wrapping 32-bit positions.
inline uint32_t ClampedDistance(uint32_t position, uint32_t base, uint32_t size)
{
    const int32_t distance = int32_t(position - base);
    if (distance <= 0)
        return 0;
    return uint32_t(distance) < size ? uint32_t(distance) : size;
}
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label)
    : m_OwnedBuffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Clear();
    m_ReaderWaitNotification = nullptr;
    m_WriterWaitNotification = nullptr;
    m_ReaderPump = nullptr;
    m_ReaderHook.store(nullptr);
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* block, uint32_t size)
    : m_OwnedBuffer(nullptr)
    , m_Label(MemLabelIdentifier::Default)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Clear();
    m_ReaderWaitNotification = nullptr;
    m_WriterWaitNotification = nullptr;
    m_ReaderPump = nullptr;
    m_ReaderHook.store(nullptr);
    m_Mode = kModeReadOnly;
    m_MaxChunk = kUnlimitedChunk;
    uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(block));
    m_Reader.buffer = bytes;
    m_Writer.buffer = bytes;
    m_Reader.size = size;
    m_Writer.size = size;
    m_Reader.limit = size;
    m_Writer.limit = size;
    m_Writer.offset = size;
    m_Committed.store(size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_OwnedBuffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Clear();
    m_Mode = kModeGrowable;
    m_MaxChunk = kUnlimitedChunk;
    m_ReaderWaitNotification = nullptr;
    m_WriterWaitNotification = nullptr;
    m_ReaderPump = nullptr;
    m_ReaderHook.store(nullptr);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    if (m_OwnedBuffer != nullptr)
        KESTU_FREE(m_Label, m_OwnedBuffer);
    KESTU_DELETE(m_WriterSemaphore, MemLabelIdentifier::Thread);
    KESTU_DELETE(m_ReaderSemaphore, MemLabelIdentifier::Thread);
}

void ThreadedStreamBuffer::Clear()
{
    m_Consumed.store(0);
    m_Committed.store(0);
    for (Side* side : {&m_Reader, &m_Writer})
    {
        side->buffer = nullptr;
        side->offset = 0;
        side->limit = 0;
        side->size = 0;
        side->base = 0;
        side->otherWaiting.store(0);
    }
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    Clear();
    if (size != 0)
        m_OwnedBuffer = static_cast<uint8_t*>(KESTU_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, size, kStreamBufferAlignment));
    m_Reader.buffer = m_OwnedBuffer;
    m_Writer.buffer = m_OwnedBuffer;
    m_Reader.size = size;
    m_Writer.size = size;
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        if (m_WriterSemaphore == nullptr)
            m_WriterSemaphore = KESTU_NEW(Semaphore, MemLabelIdentifier::Thread);
        if (m_ReaderSemaphore == nullptr)
            m_ReaderSemaphore = KESTU_NEW(Semaphore, MemLabelIdentifier::Thread);
    }
    m_MaxChunk = mode == kModeThreaded ? size / 2 : kUnlimitedChunk;
}

void ThreadedStreamBuffer::ResetState()
{
    Clear();
    m_ReaderWaitNotification = nullptr;
    m_WriterWaitNotification = nullptr;
    m_ReaderPump = nullptr;
    m_ReaderHook.store(nullptr);
}

uint32_t ThreadedStreamBuffer::ReadableLimit() const
{
    return ClampedDistance(m_Committed.load(std::memory_order_acquire), m_Reader.base, m_Reader.size);
}

uint32_t ThreadedStreamBuffer::WritableLimit() const
{
    return ClampedDistance(m_Consumed.load(std::memory_order_acquire) + m_Writer.size, m_Writer.base, m_Writer.size);
}

// --- Signals: the side that publishes checks the other side's waiting flag after its barrier,
// and the side that goes to sleep checks the position after setting its flag and its barrier,
// so one of the two always sees the other.

void ThreadedStreamBuffer::WakeIfWaiting(std::atomic<uint32_t>& waiting, Semaphore* semaphore)
{
    uint32_t expected = 1;
    if (waiting.load(std::memory_order_seq_cst) == 1 && waiting.compare_exchange_strong(expected, 0))
        semaphore->Signal();
}

void ThreadedStreamBuffer::WakeReaderIfWaiting()
{
    PublisherBarrier();
    WakeIfWaiting(m_Writer.otherWaiting, m_ReaderSemaphore);
}

void ThreadedStreamBuffer::WakeWriterIfWaiting()
{
    PublisherBarrier();
    WakeIfWaiting(m_Reader.otherWaiting, m_WriterSemaphore);
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    if (m_Mode == kModeThreaded)
        WakeReaderIfWaiting();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    if (m_Mode == kModeThreaded)
        WakeWriterIfWaiting();
}

// --- Overflow ---

ThreadedStreamBuffer::Range ThreadedStreamBuffer::HandleWriteOverflow(Range range)
{
    if (m_Mode == kModeGrowable)
    {
        uint64_t newSize = uint64_t(m_Writer.size) * 2;
        if (newSize < kGrowMinimum)
            newSize = kGrowMinimum;
        if (newSize < range.end)
            newSize = range.end;
        if (newSize > 0xFFFFFFFFu)
            newSize = 0xFFFFFFFFu;
        m_OwnedBuffer = static_cast<uint8_t*>(KESTU_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, size_t(newSize), kStreamBufferAlignment));
        m_Reader.buffer = m_OwnedBuffer;
        m_Writer.buffer = m_OwnedBuffer;
        m_Reader.size = uint32_t(newSize);
        m_Writer.size = uint32_t(newSize);
        m_Writer.limit = uint32_t(newSize);
        return range;
    }

    return WaitForRange(false, range);
}

ThreadedStreamBuffer::Range ThreadedStreamBuffer::HandleReadOverflow(Range range)
{
    return WaitForRange(true, range);
}

ThreadedStreamBuffer::Range ThreadedStreamBuffer::WaitForRange(bool reading, Range range)
{
    Side& self = reading ? m_Reader : m_Writer;
    // The other side publishes this position when it makes room; this side sleeps on its own
    // semaphore with the flag the other side checks (kept in the other side's group) set.
    const std::atomic<uint32_t>& published = reading ? m_Committed : m_Consumed;
    std::atomic<uint32_t>& waiting = reading ? m_Writer.otherWaiting : m_Reader.otherWaiting;
    Semaphore* semaphore = reading ? m_ReaderSemaphore : m_WriterSemaphore;
    const WaitNotification notification = reading ? m_ReaderWaitNotification : m_WriterWaitNotification;
    auto limit = [this, reading] { return reading ? ReadableLimit() : WritableLimit(); };
    auto runHook = [this, reading] {
        if (reading)
            if (ReaderHook hook = m_ReaderHook.load(std::memory_order_acquire))
                hook(this);
    };

    if (range.end > self.size)
    {
        range.end -= range.start;
        range.start = 0;
        self.offset = 0;
        self.base += self.size;
    }
    self.limit = limit();
    if (range.end <= self.limit)
        return range;

    uint32_t spins = 0;
    while (spins < kSpinCount)
    {
        runHook();
        if (reading && m_ReaderPump != nullptr && m_ReaderPump())
            spins = 0;
        else
            ++spins;
        self.limit = limit();
        if (range.end <= self.limit)
            return range;
        // A reader woken onto its writer's processor would otherwise spin away the writer's
        // time; the writer's spin stays without yielding.
        if (reading && spins != 0 && spins % kReaderYieldInterval == 0)
            Thread::YieldProcessor();
    }

    // The position is noted before the last check of the room, so a publish that comes after
    // that check, and whose wake-up found no flag set yet, shows as a moved position below.
    uint32_t seen = published.load(std::memory_order_acquire);
    self.limit = limit();
    if (range.end <= self.limit)
        return range;
    for (;;)
    {
        waiting.store(1);
        SleeperBarrier();
        const uint32_t now = published.load(std::memory_order_acquire);
        if (now != seen)
        {
            // The other side moved on meanwhile and may not have seen the flag: take it back and
            // let the coming wait return at once.
            uint32_t expected = 1;
            if (waiting.compare_exchange_strong(expected, 0))
                semaphore->Signal();
        }
        if (reading)
            WakeWriterIfWaiting();
        else
            WakeReaderIfWaiting();
        if (notification != nullptr)
            notification(true);
        runHook();
        semaphore->WaitForSignal();
        runHook();
        if (notification != nullptr)
            notification(false);
        seen = published.load(std::memory_order_acquire);
        self.limit = limit();
        if (range.end <= self.limit)
            return range;
    }
}

// --- Items ---

bool ThreadedStreamBuffer::ReserveWrite(uint32_t size, uint32_t alignment, Range& range)
{
    if (m_Mode == kModeReadOnly)
    {
        ErrorString("ThreadedStreamBuffer: write to a read-only stream");
        return false;
    }
    // A larger item in a ring could wait forever for room that only its own reading frees.
    if (size > m_MaxChunk)
    {
        ErrorStringMsg("ThreadedStreamBuffer: an item of %u bytes is larger than the largest one the stream takes (%u bytes)", size, m_MaxChunk);
        return false;
    }
    const uint64_t start = AlignUp(m_Writer.offset, alignment);
    const uint64_t end = start + size;
    if (end > 0xFFFFFFFFu)
    {
        ErrorStringMsg("ThreadedStreamBuffer: an item of %u bytes does not fit the stream", size);
        return false;
    }
    range.start = uint32_t(start);
    range.end = uint32_t(end);
    if (range.end > m_Writer.limit)
        range = HandleWriteOverflow(range);
    m_Writer.offset = range.end;
    return true;
}

bool ThreadedStreamBuffer::ReserveRead(uint32_t size, uint32_t alignment, Range& range)
{
    if (size > m_MaxChunk)
    {
        ErrorStringMsg("ThreadedStreamBuffer: an item of %u bytes is larger than the largest one the stream holds (%u bytes)", size, m_MaxChunk);
        return false;
    }
    const uint64_t start = AlignUp(m_Reader.offset, alignment);
    const uint64_t end = start + size;
    if (m_Mode != kModeThreaded)
    {
        // One thread: what is not written by now never will be.
        m_Reader.limit = ReadableLimit();
        if (end > m_Reader.limit)
        {
            ErrorStringMsg("ThreadedStreamBuffer: read of %u bytes past the end of the stream", size);
            return false;
        }
    }
    if (end > 0xFFFFFFFFu)
        return false;
    range.start = uint32_t(start);
    range.end = uint32_t(end);
    if (range.end > m_Reader.limit)
        range = HandleReadOverflow(range);
    m_Reader.offset = range.end;
    return true;
}

void* ThreadedStreamBuffer::GetWritePointer(uint32_t size, uint32_t alignment)
{
    Range range;
    if (!ReserveWrite(size, alignment, range))
        return nullptr;
    return m_Writer.buffer + range.start;
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    m_Committed.store(m_Writer.offset + m_Writer.base, std::memory_order_release);
    SendWriteSignal();
}

const void* ThreadedStreamBuffer::GetReadPointer(uint32_t size, uint32_t alignment)
{
    Range range;
    if (!ReserveRead(size, alignment, range))
        return nullptr;
    return m_Reader.buffer + range.start;
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    m_Consumed.store(m_Reader.offset + m_Reader.base, std::memory_order_release);
    SendReadSignal();
}

uint32_t ThreadedStreamBuffer::StreamingChunk(uint32_t chunkSize) const
{
    // Both sides cut the stream the same way; pieces stay within what one item may take.
    uint32_t chunk = chunkSize == 0 || chunkSize > m_MaxChunk ? m_MaxChunk : chunkSize;
    return chunk != 0 ? chunk : 4;
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, bool signal, uint32_t alignment, uint32_t chunkSize)
{
    const uint32_t unit = alignment > 4 ? alignment : 4;
    const uint32_t pieceAlignment = alignment > 4 ? alignment : 1;
    uint32_t chunk = StreamingChunk(chunkSize);
    if (chunk >= unit)
        chunk -= chunk % unit;

    Range range;
    if (!ReserveWrite(sizeof(uint32_t), 4, range))
        return;
    memcpy(m_Writer.buffer + range.start, &size, sizeof(uint32_t));

    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t remaining = size;
    while (remaining != 0)
    {
        const uint32_t length = remaining < chunk ? remaining : chunk;
        const uint32_t padded = uint32_t(AlignUp(length, unit));
        if (!ReserveWrite(padded, pieceAlignment, range))
            return;
        memcpy(m_Writer.buffer + range.start, source, length);
        source += length;
        remaining -= length;
        m_Committed.store(m_Writer.offset + m_Writer.base, std::memory_order_release);
        if (signal)
            SendWriteSignal();
    }
    m_Committed.store(m_Writer.offset + m_Writer.base, std::memory_order_release);
    if (signal)
        SendWriteSignal();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, bool signal, uint32_t alignment, uint32_t chunkSize)
{
    const uint32_t unit = alignment > 4 ? alignment : 4;
    const uint32_t pieceAlignment = alignment > 4 ? alignment : 1;
    uint32_t chunk = StreamingChunk(chunkSize);
    if (chunk >= unit)
        chunk -= chunk % unit;

    Range range;
    if (!ReserveRead(sizeof(uint32_t), 4, range))
        return;

    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t remaining = size;
    while (remaining != 0)
    {
        const uint32_t length = remaining < chunk ? remaining : chunk;
        const uint32_t padded = uint32_t(AlignUp(length, unit));
        if (!ReserveRead(padded, pieceAlignment, range))
            return;
        if (target != nullptr)
        {
            memcpy(target, m_Reader.buffer + range.start, length);
            target += length;
        }
        remaining -= length;
        m_Consumed.store(m_Reader.offset + m_Reader.base, std::memory_order_release);
        if (signal)
            SendReadSignal();
    }
    m_Consumed.store(m_Reader.offset + m_Reader.base, std::memory_order_release);
    if (signal)
        SendReadSignal();
}
