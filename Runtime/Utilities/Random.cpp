#include "Runtime/Utilities/Random.h"
#include <atomic>
#include <cstring>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ReadRandomBytes.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
Rand* s_GlobalRandom = nullptr;
constexpr uint32_t kVirtualTimeSeed = 0x5EED1234u;
std::atomic<int32_t> s_SeedCounter{0};

uint64_t FoldedSpookyHash(const void* data, size_t length)
{
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(data, length, &first, &second);
    return first ^ second;
}

void CreateGlobalRandom(void*)
{
    Rand* state = static_cast<Rand*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Utility, sizeof(Rand), alignof(Rand)));
    new (state) Rand(0);
    Rand seeded = *state;
    // A run in virtual time repeats itself, its scripts' random draws included: the same
    // content and input give the same frames run after run.
    if (systeminfo::IsVirtualTime())
        seeded = Rand(kVirtualTimeSeed);
    else
        InitializeGlobalRandomSeed(&seeded);
    *state = seeded;
    s_GlobalRandom = state;
}

void DestroyGlobalRandom(void*)
{
    Rand* state = s_GlobalRandom;
    s_GlobalRandom = nullptr;
    KESTU_FREE(MemLabelIdentifier::Utility, state);
}

InitCleanupCallback s_GlobalRandomCallbacks(CreateGlobalRandom, DestroyGlobalRandom, 0);
}

void RandomSeedLanes(uint32_t lanes[16], uint32_t seed)
{
    for (uint32_t k = 0; k < 4; ++k)
    {
        const Rand lane(seed + 367u * k);
        lanes[0 + k] = lane.x;
        lanes[4 + k] = lane.y;
        lanes[8 + k] = lane.z;
        lanes[12 + k] = lane.w;
    }
}

Rand* GetGlobalRandom()
{
    return s_GlobalRandom;
}

void InitializeGlobalRandomSeed(Rand* state)
{
    if (ReadRandomBytes(state, sizeof(Rand)))
        return;
    InitializeGlobalRandomSeedFromProcessState(state);
}

void InitializeGlobalRandomSeedFromProcessState(Rand* state)
{
    // Two processes started in the same instant still differ by their IDs; two seedings in
    // one process differ by the counter.
    const char* versionText = GetEngineVersionWithBuildId();
    const char* deviceID = GetDeviceUniqueIdentifier();
    if (deviceID == nullptr)
        deviceID = "";

    uint64_t record[6];
    record[0] = uint64_t(DateTime::Now().ticks);
    record[1] = systeminfo::GetMonotonicTicks();
    record[2] = FoldedSpookyHash(versionText, strlen(versionText));
    record[3] = uint64_t(int64_t(int32_t(uint32_t(s_SeedCounter.fetch_add(1, std::memory_order_seq_cst)) + 1u)));
    record[4] = uint64_t(int64_t(getpid()));
    record[5] = FoldedSpookyHash(deviceID, strlen(deviceID));

    uint64_t words[2] = {0, 0};
    SpookyHash128(record, sizeof(record), &words[0], &words[1]);
    memcpy(state, words, sizeof(Rand));
}
