#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// What the cursor points at while no block is locked: an empty block, so every read takes the
// slow path.
uint8_t s_NoBlock[16];

uint64_t SaturatingAddOffset(uint64_t a, uint64_t b)
{
    return b > ~uint64_t(0) - a ? ~uint64_t(0) : a + b;
}
}

CachedStreamReader::CachedStreamReader()
    : m_Cursor(s_NoBlock)
    , m_Begin(s_NoBlock)
    , m_End(s_NoBlock)
    , m_Cacher(nullptr)
    , m_Block(kNoBlock)
    , m_BlockStart(0)
    , m_BlockLocked(false)
    , m_BlockSize(0)
    , m_RangeStart(0)
    , m_RangeEnd(0)
    , m_OutOfBounds(false)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = nullptr;
}

CachedStreamReader::~CachedStreamReader()
{
    Unlock();
}

void CachedStreamReader::InitRead(CacheReaderBase& cacher, uint64_t position, uint64_t size)
{
    Unlock();
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    if (m_BlockSize == 0)
        m_BlockSize = 1;
    m_RangeStart = position;
    m_RangeEnd = SaturatingAddOffset(position, size);
    m_OutOfBounds = false;
    Float(position);
    SetAbsolutePosition(position);
}

uint64_t CachedStreamReader::End()
{
    const uint64_t position = GetAbsolutePosition();
    CheckBounds(position, 0);
    Float(position);
    return position;
}

void CachedStreamReader::Unlock()
{
    if (m_BlockLocked && m_Cacher != nullptr)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_BlockLocked = false;
    m_Block = kNoBlock;
}

void CachedStreamReader::Float(uint64_t position)
{
    Unlock();
    m_Begin = m_Cursor = m_End = s_NoBlock;
    m_BlockStart = position;
}

void CachedStreamReader::LockBlock(uint64_t block)
{
    Unlock();
    m_Block = block;
    m_BlockStart = block * m_BlockSize;
    m_Begin = m_End = s_NoBlock;
    // A block that lies wholly past the range holds nothing readable: it is not fetched.
    if (m_Cacher == nullptr || m_BlockStart >= m_RangeEnd)
        return;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    m_Cacher->LockCacheBlock(block, &begin, &end);
    m_BlockLocked = true;
    if (begin == nullptr || end < begin)
        return;
    // Every block, not only the first, ends at the range end at the latest.
    const uint64_t available = uint64_t(end - begin);
    const uint64_t inRange = m_RangeEnd - m_BlockStart;
    m_Begin = begin;
    m_End = begin + (available < inRange ? available : inRange);
}

void CachedStreamReader::SetAbsolutePosition(uint64_t position)
{
    CheckBounds(position, 0);
    if (m_OutOfBounds)
        return;
    const uint64_t block = position / m_BlockSize;
    if (block != m_Block)
        LockBlock(block);
    const uint64_t offset = position - m_BlockStart;
    if (offset > uint64_t(m_End - m_Begin))
    {
        // The block holds less than the file length promised (a failed or short read).
        Float(position);
        if (m_BlockStart < m_RangeEnd)
            StopWithCorruption();
        return;
    }
    m_Cursor = m_Begin + offset;
}

void CachedStreamReader::CheckBounds(uint64_t position, uint64_t size)
{
    if (m_OutOfBounds)
        return;
    const uint64_t end = SaturatingAddOffset(position, size);
    const uint64_t fileLength = m_Cacher != nullptr ? m_Cacher->GetFileLength() : 0;
    bool failed = false;
    if (end > fileLength)
    {
        ReportCorruption();
        failed = true;
    }
    if (end > m_RangeEnd)
    {
        ReportCorruption();
        failed = true;
    }
    if (position < m_RangeStart)
    {
        ReportCorruption();
        failed = true;
    }
    if (failed)
        Stop();
}

void CachedStreamReader::ReportCorruption()
{
    basic_string message("The file '", MemLabelIdentifier::TempAlloc);
    if (m_Cacher != nullptr)
        message.append(m_Cacher->GetPathName());
    message.append("' is corrupted! Remove it and launch kestu again!\n[Position out of bounds!]");
    ErrorString(message.c_str());
}

void CachedStreamReader::Stop()
{
    const uint64_t position = GetAbsolutePosition();
    m_OutOfBounds = true;
    Float(position);
}

void CachedStreamReader::StopWithCorruption()
{
    if (m_OutOfBounds)
        return;
    ReportCorruption();
    Stop();
}

void CachedStreamReader::UpdateReadCache(void* destination, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetAbsolutePosition();
    CheckBounds(position, size);
    uint64_t remaining = size;
    while (remaining != 0 && !m_OutOfBounds)
    {
        if (m_Cursor == m_End)
            SetAbsolutePosition(position);
        if (m_OutOfBounds)
            break;
        const uint64_t available = uint64_t(m_End - m_Cursor);
        if (available == 0)
        {
            // In range and in the file, yet the block has nothing for it.
            StopWithCorruption();
            break;
        }
        const uint64_t take = available < remaining ? available : remaining;
        std::memcpy(out, m_Cursor, size_t(take));
        m_Cursor += take;
        out += take;
        position += take;
        remaining -= take;
    }
    if (remaining != 0)
        std::memset(out, 0, size_t(remaining));
}

void CachedStreamReader::ReadSlow(void* destination, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetAbsolutePosition();
    CheckBounds(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size_t(size));
        return;
    }

    uint64_t remaining = size;
    const uint64_t intoBlock = position % m_BlockSize;
    if (intoBlock != 0)
    {
        const uint64_t head = m_BlockSize - intoBlock < remaining ? m_BlockSize - intoBlock : remaining;
        UpdateReadCache(out, head);
        out += head;
        position += head;
        remaining -= head;
    }

    // Whole blocks bypass the cache.
    const uint64_t whole = remaining / m_BlockSize * m_BlockSize;
    if (whole != 0 && !m_OutOfBounds)
    {
        if (!m_Cacher->DirectRead(out, position, whole))
        {
            StopWithCorruption();
            std::memset(out, 0, size_t(remaining));
            return;
        }
        out += whole;
        position += whole;
        remaining -= whole;
        Float(position);
    }

    while (remaining != 0)
    {
        const uint64_t chunk = remaining < m_BlockSize ? remaining : m_BlockSize;
        UpdateReadCache(out, chunk);
        out += chunk;
        remaining -= chunk;
    }
}

void CachedStreamReader::Skip(uint64_t size)
{
    if (m_End - m_Cursor >= 0 && uint64_t(m_End - m_Cursor) >= size)
        m_Cursor += size;
    else
        SetAbsolutePosition(SaturatingAddOffset(GetAbsolutePosition(), size));
}

void CachedStreamReader::Align()
{
    if (m_OutOfBounds)
        return;
    const uint64_t position = GetAbsolutePosition();
    const uint64_t aligned = SaturatingAddOffset(position, 3) & ~uint64_t(3);
    if (aligned == position)
        return;
    if (aligned - m_BlockStart <= uint64_t(m_End - m_Begin))
        m_Cursor = m_Begin + (aligned - m_BlockStart);
    else
        Float(aligned); // the next read checks the bounds and locks the block
}

void CachedStreamReader::SetResourceImages(ResourceImage* const* images)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
}
