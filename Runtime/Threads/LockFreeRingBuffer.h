// Many producers append length-prefixed records to a power-of-two ring: a producer reserves
// room with a compare-and-swap, fills its record and commits it. Records become visible to the
// reader strictly in reservation order.
//
// A commit never waits and touches none of the ring's shared positions: it marks its record
// finished. Whoever asks for the committed offset (the reader) moves it over every finished
// record at its head, so a record finished while an earlier one is still being written becomes
// visible with that one. Once every reserved record is committed, all of them are visible.
//
// Every reserved record must be committed, even one the producer no longer wants (commit it
// unfilled or with a length the reader skips): a record reserved and then dropped keeps every
// later record from the reader for ever, and the ring fills up behind it.
//
// The reading side belongs to the ring's user: it reads records from the read offset up to
// the committed offset and then moves the read offset on (SetReadOffset), never past the
// committed offset it was given.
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
    // Copies data when given and finishes the record; the reader sees it once every earlier
    // record is committed.
    void Commit(Record* record, const void* data = nullptr, uint32_t offset = 0, uint32_t length = 0);

    static uint32_t RecordSize(uint32_t length) { return (length + 4 + 3) & ~3u; }

    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_BufferStart; }
    uint32_t GetReadOffset() const { return m_ReadOffset.load(std::memory_order_acquire); }
    // The end of the finished records that follow the read offset without a gap.
    uint32_t GetCommittedOffset() const { return uint32_t(PublishFinishedRecords()) & (m_Capacity - 1); }
    uint32_t GetReservedOffset() const { return uint32_t(m_ReservedPosition.load(std::memory_order_acquire)) & (m_Capacity - 1); }
    // The reader frees everything before offset.
    void SetReadOffset(uint32_t offset) { m_ReadOffset.store(offset & (m_Capacity - 1), std::memory_order_release); }
    // Copies length bytes from the ring at offset, wrapping at the buffer end.
    void Read(uint32_t offset, void* destination, uint32_t length) const;

private:
    // Moves the committed position over every finished record at its head; the new position.
    uint64_t PublishFinishedRecords() const;

    uint8_t* m_BufferStart;
    uint8_t* m_BufferEnd;
    uint32_t m_Capacity;
    // Per 4-byte word of the ring where a record starts: twice its end position, plus one once
    // it is finished. A mark left by an earlier lap ends at or before the position it is looked
    // at for, so it never reads as finished, and nothing needs clearing.
    std::atomic<uint64_t>* m_Finished;
    // Positions count bytes since the ring was made and never wrap (offsets are positions
    // modulo the capacity), so a position read earlier is never taken for a later one. The
    // padding keeps the reader's, the publishers' and the reservers' words on their own cache
    // lines without asking for an over-aligned object.
    char m_PadRead[64];
    std::atomic<uint32_t> m_ReadOffset;
    char m_PadCommitted[64];
    // Moved on by whoever asks for it, the const reader included.
    mutable std::atomic<uint64_t> m_CommittedPosition;
    char m_PadReserved[64];
    std::atomic<uint64_t> m_ReservedPosition;
    // A read position producers saw, at or behind the true one; beside the reserved position,
    // whose cache line reservers hold anyway.
    std::atomic<uint64_t> m_ReadPositionSeen;
    char m_PadEnd[64];
};
