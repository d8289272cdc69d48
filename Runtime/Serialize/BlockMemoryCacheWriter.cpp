#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Allocator/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Length(0)
    , m_LockCount(0)
    , m_Label(label)
    , m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        KESTU_FREE(m_Label, block);
}

void BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Length = size;
    const size_t keep = size_t(size / kBlockSize) + 1;
    while (m_Blocks.size() > keep)
    {
        KESTU_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
}

void BlockMemoryCacheWriter::LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end)
{
    while (m_Blocks.size() <= block)
        m_Blocks.push_back(static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
    *begin = m_Blocks[size_t(block)];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(uint64_t)
{
    --m_LockCount;
}

const basic_string& BlockMemoryCacheWriter::GetPathName() const
{
    static const basic_string s_Path(core::kBorrowText, "MemoryStream", MemLabelIdentifier::String);
    return s_Path;
}
