// The block cache that binary transfers write through (the memory writer of cloning is one).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // Records the final size of what was written.
    virtual void CompleteWriting(uint64_t size) = 0;
    // Makes the block writable and gives [begin, end) of it.
    virtual void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(uint64_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual const basic_string& GetPathName() const = 0;
    // The default reports "GetAddressOfMemory called on CacheWriterBase which does not support
    // it" and gives null.
    virtual void* GetAddressOfMemory();
    virtual uint64_t GetFileLength() const = 0;
};
