// Relocatable blobs: a record and everything its relative pointers reach, laid out by the blob
// writer in one block that is itself a valid record. It can be used in place, copied bytewise to
// any 16-aligned block of at least its size, and released with one deallocation (its owner
// remembers that it holds a blob, not separate allocations). Also the small helpers for arrays of
// 4-byte values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/BlobWriter.h"

namespace sorvel
{
// The target code that asks the blob writer for 8-byte offsets.
constexpr int32_t kBlobTargetCode = -2;

// Packs the record into a block from the allocator (alignment 16) and sets size to the blob's
// length, also when the allocator gives nothing: then the result is null and the caller decides
// (retry with a block of that size, or keep what it has).
template<class T>
T* CopyBlob(T& record, RuntimeBaseAllocator& allocator, size_t& size)
{
    dynamic_array<uint8_t> blob(MemLabelIdentifier::TempAlloc);
    BlobWriter writer(blob, kNoTransferFlags, kBlobTargetCode);
    writer.Transfer(record, "Base");
    size = blob.size();
    void* block = allocator.Allocate(size, 16);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, blob.data(), size);
    return static_cast<T*>(block);
}

// Sets the pair to n zeroed 4-byte values from the allocator (null for 0). A previous block is
// not released: it belongs to the allocator.
template<class T>
void AllocateFourByteArray(uint32_t& count, OffsetPtr<T>& data, uint32_t n, RuntimeBaseAllocator& allocator)
{
    static_assert(sizeof(T) == 4, "an array of 4-byte values");
    T* elements = NewRuntimeRecordArray<T>(&allocator, n);
    count = elements != nullptr ? n : 0;
    data.Set(elements);
}

// The first n values of the pair into destination (no more than the pair holds).
template<class T>
void CopyFourByteArray(uint32_t count, const OffsetPtr<T>& data, uint32_t n, T* destination)
{
    static_assert(sizeof(T) == 4, "an array of 4-byte values");
    const uint32_t copied = n < count ? n : count;
    if (copied != 0)
        std::memcpy(destination, data.Get(), size_t(copied) * 4);
}
} // namespace sorvel
