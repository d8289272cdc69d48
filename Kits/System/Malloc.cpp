#include "Kits/System/Malloc.h"
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Header right before the user pointer: the size (bits 0-55) with log2 of the distance from
// the system block start (bits 56-63), then the magic word keyed by the user pointer.
struct BlockHeader
{
    uint64_t sizeAndShift;
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == 16, "header is 16 bytes");

constexpr uint64_t kMagicKey = 0x6B65737475686561ull;
constexpr uint64_t kMaxSize = (uint64_t(1) << 56) - 1;
constexpr uintptr_t kPageProbe = 4096; // the smallest page size we run on

inline uint64_t MagicFor(const void* user) { return uint64_t(uintptr_t(user)) ^ kMagicKey; }
inline BlockHeader* HeaderOf(void* user) { return static_cast<BlockHeader*>(user) - 1; }

unsigned Log2(size_t value)
{
    return unsigned(63 - __builtin_clzll(uint64_t(value)));
}

void* Place(void* base, size_t offset, size_t size)
{
    char* user = static_cast<char*>(base) + offset;
    BlockHeader* header = HeaderOf(user);
    header->sizeAndShift = uint64_t(size) | (uint64_t(Log2(offset)) << 56);
    header->magic = MagicFor(user);
    return user;
}

// Reads the header of a pointer that may belong to anyone: the words may lie in a sanitizer
// redzone or be written by their owner meanwhile, which is harmless for a yes/no answer.
__attribute__((no_sanitize_address, no_sanitize_thread)) bool ReadHeader(const void* ptr, BlockHeader& out)
{
    const uintptr_t address = uintptr_t(ptr);
    if (address % 16 != 0 || address < kPageProbe)
        return false;
    if ((address & (kPageProbe - 1)) >= sizeof(BlockHeader))
    {
        // The header lies on the pointer's own page.
        const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(address - sizeof(BlockHeader));
        out.sizeAndShift = words[0];
        out.magic = words[1];
        return true;
    }
    return system_read_memory(reinterpret_cast<const void*>(address - sizeof(BlockHeader)), &out, sizeof(out));
}

// The live block's header, or null when ptr is not one of ours.
BlockHeader* LiveHeader(const void* ptr)
{
    BlockHeader copy;
    if (ptr == nullptr || !ReadHeader(ptr, copy) || copy.magic != MagicFor(ptr))
        return nullptr;
    return HeaderOf(const_cast<void*>(ptr));
}

inline size_t OffsetOf(const BlockHeader* header) { return size_t(1) << (header->sizeAndShift >> 56); }
inline size_t SizeOf(const BlockHeader* header) { return size_t(header->sizeAndShift & kMaxSize); }

// A system block of total bytes for a pointer offset bytes in (aligned to the offset above 16).
void* TakeBase(size_t offset, size_t total)
{
    if (offset <= 16)
        return malloc(total);
    void* base = nullptr;
    return posix_memalign(&base, offset, total) == 0 ? base : nullptr;
}

inline bool AtPageStart(const void* base, size_t offset)
{
    return ((uintptr_t(base) + offset) & (kPageProbe - 1)) == 0;
}

void* AllocateWithOffset(size_t offset, size_t size)
{
    if (size == 0)
        size = 1; // every live block has a non-zero size, which is how malloc_size tells them apart
    if (size > kMaxSize - offset)
        return nullptr;
    void* base = TakeBase(offset, size + offset);
    // A pointer at the start of a page has its header on the page before, which every later
    // ownership test must read through a system call: such a block is exchanged for a longer
    // one (taken while the first is held, so at another address) whose pointer lies offset or
    // twice offset bytes in, never at a page start.
    if (base != nullptr && offset < kPageProbe && AtPageStart(base, offset) && size <= kMaxSize - 2 * offset)
    {
        if (void* longer = TakeBase(offset, size + 2 * offset))
        {
            free(base);
            base = longer;
            if (AtPageStart(base, offset))
                offset *= 2;
        }
    }
    return base ? Place(base, offset, size) : nullptr;
}
}

void* system_malloc(size_t size)
{
    return AllocateWithOffset(sizeof(BlockHeader), size);
}

int system_posix_memalign(void** result, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    const size_t offset = alignment < sizeof(BlockHeader) ? sizeof(BlockHeader) : alignment;
    void* block = AllocateWithOffset(offset, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void* system_realloc(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return system_malloc(size);
    BlockHeader* header = LiveHeader(ptr);
    if (header == nullptr)
        return nullptr;
    if (size == 0)
    {
        system_free(ptr);
        return nullptr;
    }
    const size_t offset = OffsetOf(header);
    if (offset == sizeof(BlockHeader))
    {
        if (size > kMaxSize - offset)
            return nullptr;
        char* base = static_cast<char*>(ptr) - offset;
        header->magic = 0; // the block may move: its old address must not stay known
        void* grown = realloc(base, size + offset);
        if (grown == nullptr)
        {
            header->magic = MagicFor(ptr);
            return nullptr;
        }
        if (((uintptr_t(grown) + offset) & (kPageProbe - 1)) == 0)
        {
            // Never a pointer at a page start (see AllocateWithOffset).
            if (void* moved = AllocateWithOffset(offset, size))
            {
                memcpy(moved, static_cast<char*>(grown) + offset, size);
                free(grown);
                return moved;
            }
        }
        return Place(grown, offset, size);
    }
    // Over-aligned blocks cannot go through realloc without losing their alignment.
    void* moved = AllocateWithOffset(offset, size);
    if (moved == nullptr)
        return nullptr;
    const size_t oldSize = SizeOf(header);
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    system_free(ptr);
    return moved;
}

void system_free(void* ptr)
{
    system_free_if_live(ptr);
}

bool system_free_if_live(void* ptr)
{
    BlockHeader* header = LiveHeader(ptr);
    if (header == nullptr)
        return false;
    const size_t offset = OffsetOf(header);
    header->magic = 0;
    free(static_cast<char*>(ptr) - offset);
    return true;
}

size_t malloc_size(const void* ptr)
{
    const BlockHeader* header = LiveHeader(ptr);
    return header ? SizeOf(header) : 0;
}

bool system_read_memory(const void* address, void* out, size_t size)
{
    iovec local = {out, size};
    iovec remote = {const_cast<void*>(address), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}
