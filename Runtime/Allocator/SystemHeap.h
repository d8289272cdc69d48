// The platform's system heap and a fault-free memory read, as the allocators need them. The
// engine declares them here; the platform layer (PlatformDependent/) answers.
#pragma once
#include <cstddef>

namespace systemheap
{
// Blocks are at least 16-byte aligned; any pointer can be asked whether it is a live block.
void* Malloc(size_t size);
// alignment: a power of two, multiple of sizeof(void*). Returns 0 or EINVAL / ENOMEM.
int PosixMemalign(void** result, size_t alignment, size_t size);
// Keeps the block's alignment. Size 0 frees the block and returns null; a pointer that is not
// a live block of this heap is refused (null, the pointer untouched).
void* Realloc(void* ptr, size_t size);
// Null and pointers that are not live blocks of this heap are ignored.
void Free(void* ptr);
// Free, answering whether ptr was a live block of this heap (false: nothing done).
bool FreeIfLive(void* ptr);
// The size asked for when the block was made, or 0 when the pointer is not a live block of
// this heap (null, foreign and freed pointers).
size_t MallocSize(const void* ptr);
}

// Copies size bytes at address into out without faulting: false when the memory is not
// readable. Safe for any address.
bool ReadMemoryWithoutFault(const void* address, void* out, size_t size);
