#include "Runtime/Threads/LockFreeRingBuffer.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ProcessorPause.h"

namespace
{
constexpr uint32_t kMinimumCapacity = 16;
constexpr uint32_t kPausesBeforeYield = 64;
constexpr uint32_t kYieldsBeforeSleep = 256;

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
    , m_CommittedOffset(0)
    , m_ReservedOffset(0)
{
    m_BufferStart = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, m_Capacity, 16));
    m_BufferEnd = m_BufferStart + m_Capacity;
}

LockFreeRingBuffer::~LockFreeRingBuffer()
{
    KESTU_FREE(MemLabelIdentifier::Thread, m_BufferStart);
}

LockFreeRingBuffer::Record* LockFreeRingBuffer::Reserve(uint32_t length)
{
    // Computed wide: a record longer than the ring would otherwise wrap onto itself.
    const uint64_t size = (uint64_t(length) + 4 + 3) & ~uint64_t(3);
    if (size >= m_Capacity)
        return nullptr;
    const uint32_t mask = m_Capacity - 1;
    uint32_t reserved = m_ReservedOffset.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if (read - reserved == 1 || (read == 0 && reserved == m_Capacity - 1))
            return nullptr;
        const uint64_t next = reserved + size;
        if (reserved < read && next >= read)
            return nullptr;
        if (reserved >= read && next >= m_Capacity && (next & mask) >= read)
            return nullptr;
        if (m_ReservedOffset.compare_exchange_weak(reserved, uint32_t(next & mask)))
            break;
    }
    Record* record = reinterpret_cast<Record*>(m_BufferStart + reserved);
    *record = length;
    return record;
}

void LockFreeRingBuffer::Write(Record* record, const void* data, uint32_t offset, uint32_t length)
{
    const uint32_t mask = m_Capacity - 1;
    const uint32_t start = (uint32_t(reinterpret_cast<uint8_t*>(record) - m_BufferStart) + 4 + offset) & mask;
    const uint32_t first = length < m_Capacity - start ? length : m_Capacity - start;
    memcpy(m_BufferStart + start, data, first);
    if (first < length)
        memcpy(m_BufferStart, static_cast<const uint8_t*>(data) + first, length - first);
}

void LockFreeRingBuffer::Commit(Record* record, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr)
        Write(record, data, offset, length);
    const uint32_t position = uint32_t(reinterpret_cast<uint8_t*>(record) - m_BufferStart);
    const uint32_t next = (position + RecordSize(*record)) & (m_Capacity - 1);
    // Records publish in reservation order. The record before this one is usually a copy away
    // from being committed: look again, then give the processor away, before sleeping. A sleep
    // of a microsecond lasts far longer on most systems, and every record reserved behind a
    // sleeping producer would queue up behind its sleep.
    uint32_t expected = position;
    uint32_t tries = 0;
    while (!m_CommittedOffset.compare_exchange_weak(expected, next, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        if (expected != position)
        {
            ++tries;
            if (tries < kPausesBeforeYield)
                ProcessorPause();
            else if (tries < kYieldsBeforeSleep)
                Thread::YieldProcessor();
            else
            {
                Thread::Sleep(0.000001);
                tries = 0;
            }
        }
        expected = position;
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
