// The cursor through which binary transfers write: a value that fits strictly before the end of
// the locked block is an inline copy; anything else goes block by block through the writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;

class CachedStreamWriter
{
public:
    CachedStreamWriter();
    CachedStreamWriter(const CachedStreamWriter&) = delete;
    CachedStreamWriter& operator=(const CachedStreamWriter&) = delete;

    // Locks block 0 and puts the cursor at its start.
    void InitWrite(CacheWriterBase& cacher);

    template<typename T>
    void Write(const T& value)
    {
        // Strictly before the end: a value that ends exactly at the block end moves on to the
        // next block through the slow path.
        if (m_End - m_Cursor > ptrdiff_t(sizeof(T)))
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            UpdateWriteCache(&value, sizeof(T));
    }

    void Write(const void* source, uint64_t size);
    // Writes zero bytes until the position is a multiple of 4.
    void Align();
    uint64_t GetPosition() const { return m_Block * m_BlockSize + uint64_t(m_Cursor - m_Begin); }
    void LockBlockForPosition(uint64_t position);
    // Copies what fits in the current block, locks the next one and copies the rest there
    // (size at most one block).
    void UpdateWriteCache(const void* source, uint64_t size);
    // Unlocks the block and tells the writer the final size.
    void CompleteWriting();

private:
    uint8_t* m_Cursor;
    uint8_t* m_Begin;
    uint8_t* m_End;
    uint64_t m_Block;
    uint64_t m_BlockSize;
    CacheWriterBase* m_Cacher;
};
