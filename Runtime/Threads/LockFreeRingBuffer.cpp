#include "Runtime/Threads/LockFreeRingBuffer.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ProcessorPause.h"
#include "Runtime/Threads/TaggedPointer.h"

namespace
{
constexpr uint32_t kMinimumCapacity = 16;
// Looks at the committed position a producer waiting for the records before its own makes
// before it helps to publish them, and then sleeps.
constexpr uint32_t kPausesBeforeSleep = 256;

// The tag of the record at a position: never 0 (two positions of one word lie a multiple of
// the capacity, at least four words, apart, so the low bit tells none apart), and the same for
// two positions of one word only 16 GB of records apart.
inline uint32_t FinishedTag(uint64_t position)
{
    return uint32_t(position >> 2) | 1u;
}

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
    , m_Sleepers(0)
    , m_ReservedPosition(0)
{
    m_BufferStart = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, m_Capacity, 16));
    m_BufferEnd = m_BufferStart + m_Capacity;
    const uint32_t words = m_Capacity / 4;
    m_Finished = static_cast<std::atomic<uint32_t>*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Thread, sizeof(std::atomic<uint32_t>) * words, 64));
    for (uint32_t i = 0; i < words; ++i)
        new (&m_Finished[i]) std::atomic<uint32_t>(0);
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
    uint64_t position = m_ReservedPosition.load(std::memory_order_acquire);
    uint32_t reserved;
    for (;;)
    {
        reserved = uint32_t(position) & mask;
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if (read - reserved == 1 || (read == 0 && reserved == m_Capacity - 1))
            return nullptr;
        const uint64_t next = reserved + size;
        if (reserved < read && next >= read)
            return nullptr;
        if (reserved >= read && next >= m_Capacity && (next & mask) >= read)
            return nullptr;
        if (m_ReservedPosition.compare_exchange_weak(position, position + size))
            break;
    }
    Record* record = reinterpret_cast<Record*>(m_BufferStart + reserved);
    // Atomic: a producer late to publish the record of the last lap here may still read it.
    __atomic_store_n(record, length, __ATOMIC_RELAXED);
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
    const uint32_t mask = m_Capacity - 1;
    const uint32_t recordOffset = uint32_t(reinterpret_cast<uint8_t*>(record) - m_BufferStart);
    // The record is not published before it is finished, and the reserved position runs less
    // than a lap ahead of the committed one: its position is the first after the committed
    // one at its offset.
    const uint64_t committed = m_CommittedPosition.load(std::memory_order_acquire);
    const uint64_t position = committed + ((recordOffset - uint32_t(committed)) & mask);
    m_Finished[recordOffset / 4].store(FinishedTag(position), std::memory_order_seq_cst);

    // Publishes this record when it is at the head, and every finished one behind it. When a
    // record before this one is still being written, its producer publishes this one with its
    // own: look for that for a moment, then help (its producer may have stopped running after
    // finishing it), then sleep until the committed position moves. Where producers outnumber
    // processors the producer of that record may not be running at all, and sleeping hands it
    // the processor. The record's tag is cleared once the committed position has passed it:
    // a waiting producer watches its own word, not the position that every publish writes.
    PublishFinishedRecords();
    const uint32_t tag = FinishedTag(position);
    std::atomic<uint32_t>& finished = m_Finished[recordOffset / 4];
    uint32_t looks = 0;
    while (finished.load(std::memory_order_acquire) == tag)
    {
        if (++looks < kPausesBeforeSleep)
        {
            ProcessorPause();
            continue;
        }
        looks = 0;
        if (PublishFinishedRecords())
            continue;
        m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
        // Looked at again after counting as a sleeper: a record finished meanwhile is
        // published here, or its producer sees the sleeper and wakes it. The position tells
        // whether this record is through: its tag is cleared just after the position moves.
        if (!PublishFinishedRecords())
        {
            const uint64_t current = m_CommittedPosition.load(std::memory_order_seq_cst);
            if (current <= position)
                m_CommittedPosition.wait(current, std::memory_order_seq_cst);
        }
        m_Sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (m_CommittedPosition.load(std::memory_order_acquire) > position)
            break;
    }
}

bool LockFreeRingBuffer::PublishFinishedRecords()
{
    const uint32_t mask = m_Capacity - 1;
    bool moved = false;
    uint64_t committed = m_CommittedPosition.load(std::memory_order_seq_cst);
    for (;;)
    {
        const uint32_t head = uint32_t(committed) & mask;
        const uint32_t tag = FinishedTag(committed);
        if (m_Finished[head / 4].load(std::memory_order_seq_cst) != tag)
            break;
        // Finished (its payload visible through the tag), so its length word is final. Should
        // another producer publish it first, the position moves on and this exchange fails:
        // the word may by then belong to a record of the next lap, and what was read is
        // thrown away.
        KESTU_OPTIMISTIC_READS_BEGIN();
        const uint32_t length = __atomic_load_n(reinterpret_cast<const Record*>(m_BufferStart + head), __ATOMIC_RELAXED);
        KESTU_OPTIMISTIC_READS_END();
        const uint64_t next = committed + RecordSize(length);
        if (m_CommittedPosition.compare_exchange_strong(committed, next, std::memory_order_seq_cst))
        {
            // Cleared only while it still holds this record's tag: the word may already start
            // a record of the next lap.
            uint32_t expected = tag;
            m_Finished[head / 4].compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed);
            committed = next;
            moved = true;
        }
    }
    if (moved && m_Sleepers.load(std::memory_order_seq_cst) != 0)
        m_CommittedPosition.notify_all();
    return moved;
}

void LockFreeRingBuffer::Read(uint32_t offset, void* destination, uint32_t length) const
{
    const uint32_t start = offset & (m_Capacity - 1);
    const uint32_t first = length < m_Capacity - start ? length : m_Capacity - start;
    memcpy(destination, m_BufferStart + start, first);
    if (first < length)
        memcpy(static_cast<uint8_t*>(destination) + first, m_BufferStart, length - first);
}
