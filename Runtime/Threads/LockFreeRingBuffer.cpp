#include "Runtime/Threads/LockFreeRingBuffer.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr uint32_t kMinimumCapacity = 16;
// Payloads up to this length are copied without calling memcpy.
constexpr uint32_t kSmallPayload = 64;

uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t result = kMinimumCapacity;
    while (result < value && result < (1u << 31))
        result <<= 1;
    return result;
}
}

LockFreeRingBuffer::LockFreeRingBuffer(uint32_t capacity)
    : m_Capacity(RoundUpToPowerOfTwo(capacity))
    , m_ReadOffset(0)
    , m_CommittedPosition(0)
    , m_ReservedPosition(0)
    , m_ReadPositionSeen(0)
{
    m_BufferStart = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, m_Capacity, 16));
    m_BufferEnd = m_BufferStart + m_Capacity;
    const uint32_t words = m_Capacity / 4;
    m_Finished = static_cast<std::atomic<uint64_t>*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, sizeof(std::atomic<uint64_t>) * words, 64));
    for (uint32_t i = 0; i < words; ++i)
        new (&m_Finished[i]) std::atomic<uint64_t>(0);
}

LockFreeRingBuffer::~LockFreeRingBuffer()
{
    KESTU_FREE(MemLabelIdentifier::Thread, m_Finished);
    KESTU_FREE(MemLabelIdentifier::Thread, m_BufferStart);
}

LockFreeRingBuffer::Record* LockFreeRingBuffer::Reserve(uint32_t length)
{
    // Computed wide: a record longer than the ring would otherwise wrap onto itself.
    const uint64_t size = (uint64_t(length) + 4 + 3) & ~uint64_t(3);
    if (size >= m_Capacity)
        return nullptr;
    const uint32_t mask = m_Capacity - 1;
    // Acquire on the position: the read offset seen after it is no older than the one its
    // reserver checked, so the unread bytes are never taken a lap short.
    uint64_t position = m_ReservedPosition.load(std::memory_order_acquire);
    // The read position last seen by any producer: the reader's offset is looked at again only
    // when the record does not fit below that one, not for every record.
    uint64_t readPosition = m_ReadPositionSeen.load(std::memory_order_acquire);
    for (;;)
    {
        // A record may come up to one word short of the unread data.
        if (position + size >= readPosition + m_Capacity)
        {
            const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
            // Never past the true read position, even from a position already stale.
            readPosition = position - ((uint32_t(position) - read) & mask);
            if (position + size >= readPosition + m_Capacity)
                return nullptr;
            m_ReadPositionSeen.store(readPosition, std::memory_order_release);
        }
        if (m_ReservedPosition.compare_exchange_weak(position, position + size, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    const uint32_t recordOffset = uint32_t(position) & mask;
    // The record's end, for its commit to flag finished.
    m_Finished[recordOffset / 4].store((position + size) << 1, std::memory_order_relaxed);
    Record* record = reinterpret_cast<Record*>(m_BufferStart + recordOffset);
    *record = length;
    return record;
}

void LockFreeRingBuffer::Write(Record* record, const void* data, uint32_t offset, uint32_t length)
{
    const uint32_t mask = m_Capacity - 1;
    const uint32_t start = (uint32_t(reinterpret_cast<uint8_t*>(record) - m_BufferStart) + 4 + offset) & mask;
    const uint32_t first = length < m_Capacity - start ? length : m_Capacity - start;
    if (first == length && length <= kSmallPayload)
    {
        // A word at a time: from the word-aligned payload no store straddles two cache lines. A
        // wide store that does needs both lines at once, while the writers of the neighbouring
        // records and the reader keep pulling them away.
        const uint8_t* from = static_cast<const uint8_t*>(data);
        uint8_t* to = m_BufferStart + start;
        uint32_t left = length;
        for (; left >= 4; left -= 4, from += 4, to += 4)
        {
            uint32_t word;
            memcpy(&word, from, 4);
            memcpy(to, &word, 4);
        }
        for (; left != 0; --left)
            *to++ = *from++;
        return;
    }
    memcpy(m_BufferStart + start, data, first);
    if (first < length)
        memcpy(m_BufferStart, static_cast<const uint8_t*>(data) + first, length - first);
}

void LockFreeRingBuffer::Commit(Record* record, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr)
        Write(record, data, offset, length);
    const uint32_t recordOffset = uint32_t(reinterpret_cast<uint8_t*>(record) - m_BufferStart);
    std::atomic<uint64_t>& mark = m_Finished[recordOffset / 4];
    // Release: whoever sees the mark sees the record's bytes.
    mark.store(mark.load(std::memory_order_relaxed) | 1, std::memory_order_release);
}

uint64_t LockFreeRingBuffer::PublishFinishedRecords() const
{
    const uint32_t mask = m_Capacity - 1;
    uint64_t committed = m_CommittedPosition.load(std::memory_order_acquire);
    for (;;)
    {
        // The marks walked are trusted only if the position has not moved meanwhile (the
        // exchange below): while it stays, no record of the next lap can overwrite them.
        uint64_t end = committed;
        for (;;)
        {
            // Each mark's place depends on the one before: fetch the lines ahead meanwhile.
            const uint32_t word = (uint32_t(end) & mask) / 4;
            __builtin_prefetch(&m_Finished[(word + 16) & (mask / 4)]);
            const uint64_t mark = m_Finished[word].load(std::memory_order_acquire);
            if ((mark & 1) == 0 || (mark >> 1) <= end)
                break;
            end = mark >> 1;
        }
        if (end == committed)
            return committed;
        if (m_CommittedPosition.compare_exchange_strong(committed, end, std::memory_order_acq_rel, std::memory_order_acquire))
            return end;
    }
}

void LockFreeRingBuffer::Read(uint32_t offset, void* destination, uint32_t length) const
{
    const uint32_t start = offset & (m_Capacity - 1);
    const uint32_t first = length < m_Capacity - start ? length : m_Capacity - start;
    memcpy(destination, m_BufferStart + start, first);
    if (first < length)
        memcpy(static_cast<uint8_t*>(destination) + first, m_BufferStart, length - first);
}
