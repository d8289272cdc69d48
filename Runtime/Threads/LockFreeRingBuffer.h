// Many producers append length-prefixed records to a power-of-two ring: a producer reserves
// room with a compare-and-swap, fills its record and commits it. Records become visible to the
// reader strictly in reservation order.
//
// Every reserved record must be committed, even one the producer no longer wants (commit it
// unfilled or with a length the reader skips): commits wait for all earlier records, so a
// record reserved and then dropped blocks every later producer for ever.
//
// The reading side belongs to the ring's user: it reads records from the read offset up to
// the committed offset and then moves the read offset on (SetReadOffset).
#pragma once
#include <atomic>
#include <cstdint>

class LockFreeRingBuffer
{
public:
    // The length word in front of every record's payload.
    typedef uint32_t Record;

    // capacity: a power of two (rounded up otherwise), at least 16.
    explicit LockFreeRingBuffer(uint32_t capacity);
    ~LockFreeRingBuffer();
    LockFreeRingBuffer(const LockFreeRingBuffer&) = delete;
    LockFreeRingBuffer& operator=(const LockFreeRingBuffer&) = delete;

    // Room for a record of length payload bytes, its length word filled in; null when the ring
    // has no room (callers drop or retry). Occupies (length + 4) rounded up to 4 bytes.
    Record* Reserve(uint32_t length);
    // Copies payload bytes into the record from offset on, wrapping at the buffer end.
    void Write(Record* record, const void* data, uint32_t offset, uint32_t length);
    // Copies data when given, waits for every earlier record to be committed and publishes this one.
    void Commit(Record* record, const void* data = nullptr, uint32_t offset = 0, uint32_t length = 0);

    static uint32_t RecordSize(uint32_t length) { return (length + 4 + 3) & ~3u; }

    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_BufferStart; }
    uint32_t GetReadOffset() const { return m_ReadOffset.load(std::memory_order_acquire); }
    uint32_t GetCommittedOffset() const { return m_CommittedOffset.load(std::memory_order_acquire); }
    uint32_t GetReservedOffset() const { return m_ReservedOffset.load(std::memory_order_acquire); }
    // The reader frees everything before offset.
    void SetReadOffset(uint32_t offset) { m_ReadOffset.store(offset & (m_Capacity - 1), std::memory_order_release); }
    // Copies length bytes from the ring at offset, wrapping at the buffer end.
    void Read(uint32_t offset, void* destination, uint32_t length) const;

private:
    uint8_t* m_BufferStart;
    uint8_t* m_BufferEnd;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_ReadOffset;
    std::atomic<uint32_t> m_CommittedOffset;
    std::atomic<uint32_t> m_ReservedOffset;
};
