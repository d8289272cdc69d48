// Allocation through the caller's memory callbacks, the kit's counters and its one saturating
// conversion.
#include <cmath>
#include <cstdlib>
#include "internal.h"

namespace kits::fmod
{
std::atomic<int64_t> g_LiveSounds{0}, g_LiveChannels{0}, g_LiveDsps{0}, g_Calls{0};
std::atomic<bool> g_CallLogOn{false};
std::atomic<int> g_LiveSystems{0};

namespace
{
std::atomic<FMOD_MEMORY_ALLOCCALLBACK> g_Alloc{nullptr};
std::atomic<FMOD_MEMORY_FREECALLBACK> g_Free{nullptr};
std::atomic<FMOD_MEMORY_REALLOCCALLBACK> g_Realloc{nullptr};
std::atomic<FMOD_MEMORY_TYPE> g_TypeMask{0};

// Normal allocations always go to the callbacks; typed ones when the mask names their type.
bool UsesCallbacks(FMOD_MEMORY_TYPE type)
{
    return g_Alloc.load(std::memory_order_acquire) != nullptr && (type == FMOD_MEMORY_NORMAL || (g_TypeMask.load(std::memory_order_relaxed) & type) != 0);
}
}

void* Allocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (size == 0)
        size = 1;
    if (!UsesCallbacks(type))
        return malloc(size);
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return g_Alloc.load(std::memory_order_acquire)(static_cast<unsigned int>(size), type);
}

void Free(void* pointer, FMOD_MEMORY_TYPE type)
{
    if (pointer == nullptr)
        return;
    if (UsesCallbacks(type))
        g_Free.load(std::memory_order_acquire)(pointer, type);
    else
        free(pointer);
}

void OutOfMemory()
{
    fputs("kits/fmod: out of memory for the kit's own tables\n", stderr);
    abort();
}

uint64_t SaturateToU64(double value)
{
    if (!(value > 0.0))
        return 0; // NaN and negatives
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

Counters GetCounters()
{
    Counters counters;
    counters.sounds = g_LiveSounds.load();
    counters.channels = g_LiveChannels.load();
    counters.dsps = g_LiveDsps.load();
    counters.calls = g_Calls.load();
    return counters;
}

namespace
{
struct CallLogRecord
{
    std::mutex mutex;
    std::vector<std::string> calls;
};
CallLogRecord& GetCallLog()
{
    static CallLogRecord* log = new CallLogRecord(); // never destroyed: kit threads may outlive static destruction
    return *log;
}
}

void LogCall(const char* call)
{
    CallLogRecord& log = GetCallLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.emplace_back(call);
}

void SetCallLog(bool on)
{
    if (on)
    {
        CallLogRecord& log = GetCallLog();
        std::lock_guard<std::mutex> lock(log.mutex);
        log.calls.clear();
    }
    g_CallLogOn.store(on);
}

std::vector<std::string> TakeCallLog()
{
    CallLogRecord& log = GetCallLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    std::vector<std::string> calls;
    calls.swap(log.calls);
    return calls;
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
    FMOD_MEMORY_TYPE memtypeflags)
{
    CountCall();
    if (g_LiveSystems.load() != 0)
        return FMOD_ERR_INITIALIZED; // objects of the old allocator are still alive
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    g_TypeMask.store(memtypeflags);
    g_Realloc.store(userrealloc);
    g_Free.store(userfree);
    g_Alloc.store(useralloc, std::memory_order_release);
    return FMOD_OK;
}
}
