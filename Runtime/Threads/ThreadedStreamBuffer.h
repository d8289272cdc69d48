// A byte stream between one writer and one reader. The writer appends items, the reader takes
// them in the same order; a side sleeps on its semaphore only when the other has not caught up
// after 10,000 tries. Modes:
//   0 ring: a fixed buffer shared by a writer thread and a reader thread (blocking);
//   1 read-only over a block the caller owns (one thread);
//   2 growable byte buffer (one thread).
//
// An item never straddles the end of the buffer: when its range would, both sides place it at
// offset 0 and add the size to their base, in the same order, so they agree without talking.
// Published positions (offset plus base) are 32-bit and may wrap; they are compared as
// differences. In mode 0 one item may take at most half the buffer: a larger one could wait for
// room that the reader can only free by reading the item itself.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryLabels.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    // Called with true before a side sleeps and with false after.
    typedef void (*WaitNotification)(bool waiting);
    // Runs while the reader spins; true when it did useful work (the spin count restarts).
    typedef bool (*ReaderPump)();
    // Called with the stream before and after each sleep of the reader.
    typedef void (*ReaderHook)(ThreadedStreamBuffer* buffer);

    static constexpr uint32_t kSpinCount = 10000;
    // The reader gives up its processor every this many rounds of its spin.
    static constexpr uint32_t kReaderYieldInterval = 256;
    static constexpr uint32_t kGrowMinimum = 4096;
    static constexpr uint32_t kUnlimitedChunk = 0x7FFFFFFF;

    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    // Mode 1 over the caller's block: everything in it reads as written.
    ThreadedStreamBuffer(const void* block, uint32_t size);
    explicit ThreadedStreamBuffer(MemLabelId label);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, uint32_t size);

    // Wakes the reader when it sleeps.
    virtual void SendWriteSignal();
    // Wakes the writer when it sleeps.
    void SendReadSignal();
    virtual void ResetState();

    // --- Writer ---
    // Room for an item at the write offset (aligned); the offset moves past it. Waits for room
    // in mode 0, grows in mode 2. Null (logged) for an item that can never fit.
    void* GetWritePointer(uint32_t size, uint32_t alignment = 4);
    // Publishes everything written so far and wakes a sleeping reader.
    void WriteSubmitData();
    template<typename T>
    void WriteValueType(const T& value, uint32_t alignment = alignof(T))
    {
        if (void* target = GetWritePointer(sizeof(T), alignment))
            memcpy(target, &value, sizeof(T));
        WriteSubmitData();
    }
    void WriteStreamingData(const void* data, uint32_t size, bool signal = true, uint32_t alignment = 4, uint32_t chunkSize = 4096);

    // --- Reader ---
    // The next item (aligned); the offset moves past it. Waits for the writer in mode 0. Null
    // (logged) when modes 1 and 2 hold nothing more.
    const void* GetReadPointer(uint32_t size, uint32_t alignment = 4);
    // Publishes everything read so far: its room may be written again. Wakes a sleeping writer.
    void ReadReleaseData();
    // A value-initialised T when nothing more can be read.
    template<typename T>
    T ReadValueType(uint32_t alignment = alignof(T))
    {
        T value{};
        if (const void* source = GetReadPointer(sizeof(T), alignment))
            memcpy(&value, source, sizeof(T));
        ReadReleaseData();
        return value;
    }
    // Destination null: the data is skipped.
    void ReadStreamingData(void* destination, uint32_t size, bool signal = true, uint32_t alignment = 4, uint32_t chunkSize = 4096);

    void SetReaderWaitNotification(WaitNotification notification) { m_ReaderWaitNotification = notification; }
    void SetWriterWaitNotification(WaitNotification notification) { m_WriterWaitNotification = notification; }
    void SetReaderPump(ReaderPump pump) { m_ReaderPump = pump; }
    // May be installed while the reader runs.
    void SetReaderHook(ReaderHook hook) { m_ReaderHook.store(hook, std::memory_order_release); }

    Mode GetMode() const { return m_Mode; }
    uint32_t GetMaxChunkSize() const { return m_MaxChunk; }
    uint32_t GetBufferSize() const { return m_Writer.size; }
    const uint8_t* GetBuffer() const { return m_Writer.buffer; }
    uint32_t GetWriteOffset() const { return m_Writer.offset; }
    uint32_t GetWriteBase() const { return m_Writer.base; }
    uint32_t GetReadOffset() const { return m_Reader.offset; }
    uint32_t GetReadBase() const { return m_Reader.base; }
    uint32_t GetCommittedPosition() const { return m_Committed.load(std::memory_order_acquire); }
    uint32_t GetConsumedPosition() const { return m_Consumed.load(std::memory_order_acquire); }

protected:
    struct Range
    {
        uint32_t start;
        uint32_t end;
    };
    // The range the item takes; it may move to offset 0 and wait (mode 0) or grow the buffer
    // (mode 2).
    virtual Range HandleReadOverflow(Range range);
    virtual Range HandleWriteOverflow(Range range);

private:
    // Each side's cursor group lives on its own cache line.
    struct alignas(64) Side
    {
        uint8_t* buffer;
        uint32_t offset;
        uint32_t limit;
        uint32_t size;
        uint32_t base;
        std::atomic<uint32_t> otherWaiting; // reader: the writer waits; writer: the reader waits
    };

    void Clear();
    uint32_t ReadableLimit() const;
    uint32_t WritableLimit() const;
    bool ReserveWrite(uint32_t size, uint32_t alignment, Range& range);
    bool ReserveRead(uint32_t size, uint32_t alignment, Range& range);
    // After the caller's barrier: takes the other side's waiting flag and signals it.
    static void WakeIfWaiting(std::atomic<uint32_t>& waiting, Semaphore* semaphore);
    void WakeReaderIfWaiting();
    void WakeWriterIfWaiting();
    uint32_t StreamingChunk(uint32_t chunkSize) const;
    // Either side's overflow: an item that would straddle the end moves to offset 0, then the
    // side spins and at last sleeps until the other side has made room for it (mode 0).
    Range WaitForRange(bool reading, Range range);

    Mode m_Mode;
    uint32_t m_MaxChunk;
    uint8_t* m_OwnedBuffer;
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    // Each on its own cache line: every item stores one of them, and a line both sides write
    // would travel between them with every item.
    alignas(64) std::atomic<uint32_t> m_Consumed;
    alignas(64) std::atomic<uint32_t> m_Committed;
    Side m_Reader;
    Side m_Writer;
    WaitNotification m_ReaderWaitNotification;
    WaitNotification m_WriterWaitNotification;
    ReaderPump m_ReaderPump;
    std::atomic<ReaderHook> m_ReaderHook;
};
