// Block caches that the binary transfers read through. A cacher hands out one block at a time:
// LockCacheBlock makes a block resident and gives its valid bytes [begin, end). A block that
// cannot be read (past the end of the content, or a failed read) comes back empty, never with
// the bytes of another block.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies [position, position + size) straight into destination. False when not all of it
    // could be read; the bytes not read are zero.
    virtual bool DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
    virtual void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(uint64_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual const basic_string& GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The whole content when the cacher keeps it in one piece; the default reports
    // "GetAddressOfMemory called on CacheReaderBase which does not support it" and gives null.
    virtual void* GetAddressOfMemory();
};

// Reads [position, position + size) by locking each block in turn. A block that is shorter
// than the range needs fails the read: the bytes not copied are zeroed and the answer is false.
bool ReadFromCacher(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size);

// A cacher over blocks that already sit in memory; the blocks belong to their creator.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks: ceil(contentLength / blockSize) pointers of blockSize bytes each (the last one may
    // be shorter).
    MemoryCacherReadBlocks(uint8_t** blocks, uint64_t contentLength, uint64_t blockSize);

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint64_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const basic_string& GetPathName() const override;
    uint64_t GetFileLength() const override { return m_ContentLength; }
    void* GetAddressOfMemory() override;

private:
    uint8_t** m_Blocks;
    uint64_t m_ContentLength;
    uint64_t m_BlockSize;
};
