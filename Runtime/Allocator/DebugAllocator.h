// Diagnosis heap: every block gets a fresh mapping that ends right at a guard page, so an
// overrun faults at once and a freed block's pages are gone.
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum GuardMode : int32_t
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardInaccessible = 2,
    };

    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    KESTU_ALLOCATOR_OVERRIDES

    void SetGuardMode(int32_t mode) { m_GuardMode = mode; }
    int32_t GetGuardMode() const { return m_GuardMode; }

private:
    struct Header
    {
        uint64_t size;
        uint16_t offset;   // user pointer minus mapping start
        uint16_t slack;    // mapping length minus size
        uint32_t magic;
    };
    static constexpr uint32_t kMagic = 0x0D09F00D;

    void* Reserve(size_t length);

    size_t m_PageSize;
    size_t m_Granularity;
    int32_t m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddress;
};
