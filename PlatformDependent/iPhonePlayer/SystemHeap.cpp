#include "Runtime/Allocator/SystemHeap.h"
#include "Kits/System/Malloc.h"

namespace systemheap
{
void* Malloc(size_t size) { return system_malloc(size); }
int PosixMemalign(void** result, size_t alignment, size_t size) { return system_posix_memalign(result, alignment, size); }
void* Realloc(void* ptr, size_t size) { return system_realloc(ptr, size); }
void Free(void* ptr) { system_free(ptr); }
bool FreeIfLive(void* ptr) { return system_free_if_live(ptr); }
size_t MallocSize(const void* ptr) { return malloc_size(ptr); }
}

bool ReadMemoryWithoutFault(const void* address, void* out, size_t size)
{
    return system_read_memory(address, out, size);
}
