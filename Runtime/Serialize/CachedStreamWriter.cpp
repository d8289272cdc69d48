#include "Runtime/Serialize/CachedStreamWriter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheWriterBase.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

CachedStreamWriter::CachedStreamWriter()
    : m_Cursor(nullptr)
    , m_Begin(nullptr)
    , m_End(nullptr)
    , m_Block(0)
    , m_BlockSize(1)
    , m_Cacher(nullptr)
{
}

void CachedStreamWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize() != 0 ? cacher.GetCacheSize() : 1;
    m_Block = 0;
    cacher.LockCacheBlock(0, &m_Begin, &m_End);
    m_Cursor = m_Begin;
}

void CachedStreamWriter::LockBlockForPosition(uint64_t position)
{
    const uint64_t block = position / m_BlockSize;
    if (block != m_Block)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cacher->LockCacheBlock(block, &m_Begin, &m_End);
    }
    m_Cursor = m_Begin + (position - block * m_BlockSize);
}

void CachedStreamWriter::UpdateWriteCache(const void* source, uint64_t size)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    const uint64_t room = m_End > m_Cursor ? uint64_t(m_End - m_Cursor) : 0;
    const uint64_t first = room < size ? room : size;
    if (first != 0)
        std::memcpy(m_Cursor, from, size_t(first));
    LockBlockForPosition(position + size);
    const uint64_t rest = size - first;
    // The rest starts the new block; a block shorter than that is written no further than its end.
    const uint64_t fits = uint64_t(m_End - m_Begin) < rest ? uint64_t(m_End - m_Begin) : rest;
    if (fits != 0)
        std::memcpy(m_Begin, from + first, size_t(fits));
}

void CachedStreamWriter::Write(const void* source, uint64_t size)
{
    if (m_End - m_Cursor > 0 && uint64_t(m_End - m_Cursor) > size)
    {
        std::memcpy(m_Cursor, source, size_t(size));
        m_Cursor += size;
        return;
    }
    const uint8_t* from = static_cast<const uint8_t*>(source);
    while (size != 0)
    {
        const uint64_t chunk = size < m_BlockSize ? size : m_BlockSize;
        UpdateWriteCache(from, chunk);
        from += chunk;
        size -= chunk;
    }
}

void CachedStreamWriter::Align()
{
    const uint8_t zero = 0;
    while ((GetPosition() & 3) != 0)
        Write(zero);
}

void CachedStreamWriter::CompleteWriting()
{
    const uint64_t position = GetPosition();
    m_Cacher->UnlockCacheBlock(m_Block);
    m_Cacher->CompleteWriting(position);
}
