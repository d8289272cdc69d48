#include "Runtime/Serialize/CacheReaderBase.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

bool ReadFromCacher(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (size == 0)
        return true;
    const uint64_t blockSize = cacher.GetCacheSize();
    if (blockSize == 0 || size - 1 > ~uint64_t(0) - position)
    {
        std::memset(out, 0, size_t(size));
        return false;
    }

    uint64_t remaining = size;
    uint64_t at = position;
    while (remaining != 0)
    {
        const uint64_t block = at / blockSize;
        const uint64_t offset = at - block * blockSize;
        const uint64_t wanted = blockSize - offset < remaining ? blockSize - offset : remaining;
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        cacher.LockCacheBlock(block, &begin, &end);
        const uint64_t available = begin != nullptr && end > begin ? uint64_t(end - begin) : 0;
        // Never past the block's real end: a short block fails the read.
        const uint64_t copied = available <= offset ? 0 : (available - offset < wanted ? available - offset : wanted);
        if (copied != 0)
            std::memcpy(out, begin + offset, size_t(copied));
        cacher.UnlockCacheBlock(block);
        out += copied;
        remaining -= copied;
        at += copied;
        if (copied != wanted)
        {
            std::memset(out, 0, size_t(remaining));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// MemoryCacherReadBlocks

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, uint64_t contentLength, uint64_t blockSize)
    : m_Blocks(blocks)
    , m_ContentLength(contentLength)
    , m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    return ReadFromCacher(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end)
{
    const uint64_t start = block * m_BlockSize;
    if (m_BlockSize == 0 || m_Blocks == nullptr || block >= (m_ContentLength + m_BlockSize - 1) / m_BlockSize)
    {
        *begin = *end = nullptr;
        return;
    }
    const uint64_t left = m_ContentLength - start;
    *begin = m_Blocks[block];
    *end = *begin + (left < m_BlockSize ? left : m_BlockSize);
}

const basic_string& MemoryCacherReadBlocks::GetPathName() const
{
    static const basic_string s_None(core::kBorrowText, "none", MemLabelIdentifier::String);
    return s_None;
}

void* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    return m_Blocks != nullptr ? m_Blocks[0] : nullptr;
}
