#include <gtest/gtest.h>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Utilities/Random.h"
#include "Runtime/Utilities/ReadRandomBytes.h"

namespace
{
void ExpectState(const Rand& r, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(z, r.z);
    EXPECT_EQ(w, r.w);
}

bool SameState(const Rand& a, const Rand& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}

TEST(Rand, SeedAndFirstStep)
{
    Rand r(0);
    ExpectState(r, 0, 1, 0x6C078966u, 0x714ACB3Fu);
    EXPECT_EQ(0x714AC516u, r.Get());
    ExpectState(r, 1, 0x6C078966u, 0x714ACB3Fu, 0x714AC516u);

    Rand reseeded(5);
    reseeded.SetSeed(0);
    ExpectState(reseeded, 0, 1, 0x6C078966u, 0x714ACB3Fu);
}

TEST(Rand, SeedLanesMatchSingleGenerators)
{
    uint32_t lanes[16];
    RandomSeedLanes(lanes, 1000);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const Rand single(1000 + 367 * k);
        EXPECT_EQ(single.x, lanes[0 + k]) << k;
        EXPECT_EQ(single.y, lanes[4 + k]) << k;
        EXPECT_EQ(single.z, lanes[8 + k]) << k;
        EXPECT_EQ(single.w, lanes[12 + k]) << k;
    }
    RandomSeedLanes(lanes, 0);
    EXPECT_EQ(0u, lanes[0]);
    EXPECT_EQ(0x714ACB3Fu, lanes[12]);
    EXPECT_EQ(367u, lanes[1]);
}

TEST(GlobalRandom, ExistsAfterStartUpAndIsSeeded)
{
    Rand* global = GetGlobalRandom();
    ASSERT_NE(nullptr, global);
    EXPECT_FALSE(SameState(Rand(0), *global)) << "left at the seed-0 words";
    const Rand before = *global;
    global->Get();
    EXPECT_FALSE(SameState(before, *global));
}

TEST(GlobalRandom, SeedingsDiffer)
{
    Rand a(0), b(0);
    InitializeGlobalRandomSeed(&a);
    InitializeGlobalRandomSeed(&b);
    EXPECT_FALSE(SameState(a, b));

    // Without a random device: the process-wide counter separates seedings in one process.
    InitializeGlobalRandomSeedFromProcessState(&a);
    InitializeGlobalRandomSeedFromProcessState(&b);
    EXPECT_FALSE(SameState(a, b));
    EXPECT_FALSE(SameState(Rand(0), a));
}

TEST(GlobalRandom, FallbackSeedsDifferAcrossProcesses)
{
    // After a fork both processes hold the same counter; the process IDs still separate them.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Rand r(0);
        InitializeGlobalRandomSeedFromProcessState(&r);
        const ssize_t written = write(fds[1], &r, sizeof(r));
        _exit(written == ssize_t(sizeof(r)) ? 0 : 1);
    }
    Rand mine(0);
    InitializeGlobalRandomSeedFromProcessState(&mine);
    Rand theirs(0);
    ASSERT_EQ(ssize_t(sizeof(theirs)), read(fds[0], &theirs, sizeof(theirs)));
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(SameState(mine, theirs));
}

TEST(GlobalRandom, ReadRandomBytesFillsTheBuffer)
{
    uint8_t a[64] = {};
    uint8_t b[64] = {};
    ASSERT_TRUE(ReadRandomBytes(a, sizeof(a)));
    ASSERT_TRUE(ReadRandomBytes(b, sizeof(b)));
    EXPECT_NE(0, memcmp(a, b, sizeof(a)));
    EXPECT_TRUE(ReadRandomBytes(a, 0));
}
