// A memory stream of 256-byte blocks for the cached stream writer: blocks are made on demand as
// the writer locks them, and the result is read back with MemoryCacherReadBlocks over the same
// blocks. Cloning writes its sources into one; the content builder writes object data with it.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the length and keeps (length / 256) + 1 blocks, freeing the rest.
    void CompleteWriting(uint64_t size) override;
    // Makes blocks 0 to block exist; [begin, begin + 256).
    void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint64_t block) override;
    uint64_t GetCacheSize() const override { return kBlockSize; }
    const basic_string& GetPathName() const override;
    uint64_t GetFileLength() const override { return m_Length; }

    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    uint64_t m_Length;
    int32_t m_LockCount;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
