// The cursor through which binary transfers read: small values are an inline compare and copy
// while they lie in the locked block; anything else takes the out-of-line slow path, which
// checks the range, switches blocks and copies piecewise. A read outside [range start, range
// end) or past the file reports the file as corrupted once and yields zeros from then on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase;
class ResourceImage;

class CachedStreamReader
{
public:
    static constexpr int kResourceImageCount = 3;

    CachedStreamReader();
    ~CachedStreamReader();
    CachedStreamReader(const CachedStreamReader&) = delete;
    CachedStreamReader& operator=(const CachedStreamReader&) = delete;

    // Binds the cacher and the range [position, position + size) and moves to position.
    void InitRead(CacheReaderBase& cacher, uint64_t position, uint64_t size);
    // Releases the block; returns the absolute position reached.
    uint64_t End();

    template<typename T>
    void Read(T& value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "1, 2, 4 or 8 bytes");
        if (m_End - m_Cursor >= ptrdiff_t(sizeof(T)))
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            UpdateReadCache(&value, sizeof(T));
    }

    template<typename T>
    void ReadAt(T& value, uint64_t position)
    {
        const uint64_t blockStart = m_BlockStart;
        if (position >= m_RangeStart && position >= blockStart &&
            position - blockStart + sizeof(T) <= uint64_t(m_End - m_Begin))
        {
            m_Cursor = m_Begin + (position - blockStart);
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
            return;
        }
        SetAbsolutePosition(position);
        Read(value);
    }

    void Read(void* destination, uint64_t size)
    {
        if (m_End - m_Cursor >= 0 && uint64_t(m_End - m_Cursor) >= size)
        {
            std::memcpy(destination, m_Cursor, size_t(size));
            m_Cursor += size;
        }
        else
            ReadSlow(destination, size);
    }

    void Skip(uint64_t size);
    // Rounds the position up to a multiple of 4 (within the block; the next read checks bounds).
    void Align();
    void SetAbsolutePosition(uint64_t position);
    uint64_t GetAbsolutePosition() const { return m_BlockStart + uint64_t(m_Cursor - m_Begin); }
    // Reports and sets the out-of-bounds flag when [position, position + size) is not readable.
    void CheckBounds(uint64_t position, uint64_t size);
    bool IsOutOfBounds() const { return m_OutOfBounds; }

    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    void SetResourceImages(ResourceImage* const* images);
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

    // Slow path of a read that does not fit in the locked block (size at most one block).
    void UpdateReadCache(void* destination, uint64_t size);

private:
    static constexpr uint64_t kNoBlock = ~uint64_t(0);

    void ReadSlow(void* destination, uint64_t size);
    void LockBlock(uint64_t block);
    void Unlock();
    // Releases the block and parks the cursor at position with nothing readable, so that the
    // next read takes the slow path.
    void Float(uint64_t position);
    void ReportCorruption();
    // Sets the out-of-bounds flag: from now on every read yields zeros.
    void Stop();
    void StopWithCorruption();

    uint8_t* m_Cursor;
    uint8_t* m_Begin;
    uint8_t* m_End;
    CacheReaderBase* m_Cacher;
    uint64_t m_Block;
    uint64_t m_BlockStart; // absolute position of m_Begin
    bool m_BlockLocked;
    uint64_t m_BlockSize;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    bool m_OutOfBounds;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};
