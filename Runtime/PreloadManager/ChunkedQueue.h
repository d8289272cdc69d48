// A single-producer single-consumer queue made of a chain of ring-buffer chunks: the loading
// thread pushes, the main thread pops. Positions only grow; each sits on its own cache line.
// A full chunk gets a successor twice its size (up to the maximum); the consumer frees a
// drained chunk once it has a successor.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

template<typename T>
class ChunkedQueue
{
public:
    static constexpr uint64_t kFirstChunkCapacity = 1024;

    ChunkedQueue(uint64_t maximumChunkCapacity, MemLabelId label)
        : m_MaximumChunkCapacity(maximumChunkCapacity), m_Label(label), m_TotalCapacity(0)
    {
        Chunk* first = NewChunk(std::min<uint64_t>(kFirstChunkCapacity, maximumChunkCapacity));
        m_ReadChunk.store(first, std::memory_order_relaxed);
        m_WriteChunk.store(first, std::memory_order_relaxed);
    }
    ~ChunkedQueue()
    {
        Chunk* chunk = m_ReadChunk.load(std::memory_order_acquire);
        while (chunk != nullptr)
        {
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            FreeChunk(chunk);
            chunk = next;
        }
    }
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;

    // Producer. False only when the queue is at its maximum and full.
    bool Push(const T& value)
    {
        Chunk* chunk = m_WriteChunk.load(std::memory_order_relaxed);
        const uint64_t write = chunk->write.load(std::memory_order_relaxed);
        const uint64_t read = chunk->read.load(std::memory_order_acquire);
        const uint64_t room = std::min(chunk->capacity - write % chunk->capacity, chunk->capacity + read - write);
        if (room == 0)
        {
            if (m_TotalCapacity.load(std::memory_order_relaxed) >= m_MaximumChunkCapacity)
                return false;
            Chunk* next = NewChunk(std::min(m_MaximumChunkCapacity, chunk->capacity * 2));
            chunk->next.store(next, std::memory_order_release);
            m_WriteChunk.store(next, std::memory_order_relaxed);
            chunk = next;
        }
        const uint64_t position = chunk->write.load(std::memory_order_relaxed);
        chunk->Elements()[position % chunk->capacity] = value;
        chunk->write.store(position + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest element, or null when none is readable.
    T* Peek()
    {
        for (;;)
        {
            Chunk* chunk = m_ReadChunk.load(std::memory_order_relaxed);
            const uint64_t read = chunk->read.load(std::memory_order_relaxed);
            if (chunk->write.load(std::memory_order_acquire) != read)
                return &chunk->Elements()[read % chunk->capacity];
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            if (next == nullptr)
                return nullptr;
            // The producer may have written before it moved on.
            if (chunk->write.load(std::memory_order_acquire) != read)
                continue;
            m_ReadChunk.store(next, std::memory_order_relaxed);
            m_TotalCapacity.fetch_sub(chunk->capacity, std::memory_order_relaxed);
            FreeChunk(chunk);
        }
    }
    // Consumer: after using the peeked element.
    void Pop()
    {
        Chunk* chunk = m_ReadChunk.load(std::memory_order_relaxed);
        chunk->read.store(chunk->read.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    bool IsEmpty() { return Peek() == nullptr; }
    uint64_t GetTotalCapacity() const { return m_TotalCapacity.load(std::memory_order_relaxed); }

private:
    struct Chunk
    {
        alignas(64) std::atomic<uint64_t> read;
        alignas(64) std::atomic<uint64_t> write;
        alignas(64) uint64_t capacity;
        std::atomic<Chunk*> next;
        T* Elements() { return reinterpret_cast<T*>(this + 1); }
    };

    Chunk* NewChunk(uint64_t capacity)
    {
        void* memory = KESTU_MALLOC_ALIGNED(m_Label, sizeof(Chunk) + capacity * sizeof(T), 64);
        Chunk* chunk = new (memory) Chunk();
        chunk->read.store(0, std::memory_order_relaxed);
        chunk->write.store(0, std::memory_order_relaxed);
        chunk->capacity = capacity;
        chunk->next.store(nullptr, std::memory_order_relaxed);
        T* elements = chunk->Elements();
        for (uint64_t i = 0; i < capacity; ++i)
            new (&elements[i]) T();
        m_TotalCapacity.fetch_add(capacity, std::memory_order_relaxed);
        return chunk;
    }
    void FreeChunk(Chunk* chunk)
    {
        chunk->~Chunk();
        KESTU_FREE(m_Label, chunk);
    }

    uint64_t m_MaximumChunkCapacity;
    MemLabelId m_Label;
    std::atomic<Chunk*> m_ReadChunk;
    std::atomic<Chunk*> m_WriteChunk;
    std::atomic<uint64_t> m_TotalCapacity;
};
