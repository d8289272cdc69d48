// The system heap with a tagged block header, in the shape of the platform's malloc
// extensions: any pointer can be asked whether it is a live block of this heap
// (malloc_size), cheaply and without touching memory that may not be readable.
#pragma once
#include <cstddef>

// Blocks are at least 16-byte aligned and at least 1 byte long; every one carries a 16-byte header (the size and a
// magic word keyed by the block's address) right before the pointer returned.
void* system_malloc(size_t size);
// alignment: a power of two, multiple of sizeof(void*). Returns 0 or EINVAL / ENOMEM.
int system_posix_memalign(void** result, size_t alignment, size_t size);
// Keeps the block's alignment. Size 0 frees the block and returns null; a pointer that is
// not a live block of this heap is refused (null, the pointer untouched).
void* system_realloc(void* ptr, size_t size);
// Null and pointers that are not live blocks of this heap are ignored.
void system_free(void* ptr);
// system_free that says whether ptr was a live block of this heap (and is freed now): the
// ownership test and the free read the header once.
bool system_free_if_live(void* ptr);
// The size asked for when the block was made, or 0 when the pointer is not a live block of
// this heap (null, foreign and freed pointers).
size_t malloc_size(const void* ptr);

// Copies size bytes at address into out without faulting: false when the memory is not
// readable. Safe for any address.
bool system_read_memory(const void* address, void* out, size_t size);
