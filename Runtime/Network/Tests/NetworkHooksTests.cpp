// The networking transport's hooks: the random state from start-up, its generator, and the
// shutdown, which without a transport manager leaves everything but the state's own clean-up.
#include <gtest/gtest.h>
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Network/NetworkTransportHooks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Random.h"

namespace
{
void Sentinel() {}
}

TEST(NetworkHooks, StartUpMadeTheStateAndTheGeneratorIsXorshift)
{
    Rand* state = GetDwexRandomState();
    ASSERT_NE(nullptr, state);
    const Rand saved = *state;
    state->x = 1;
    state->y = 2;
    state->z = 3;
    state->w = 4;
    // t = 1 ^ (1 << 11) = 2049; w = 4 ^ (4 >> 19) ^ 2049 ^ (2049 >> 8) = 2061.
    EXPECT_EQ(2061u, DwexRandomNext());
    EXPECT_EQ(2u, state->x);
    EXPECT_EQ(2061u, state->w);

    // Seeded alike, two generators agree word for word.
    Rand copy = *state;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.Get(), DwexRandomNext()) << i;
    *state = saved;
}

TEST(NetworkHooks, ShutdownWithoutATransportManagerFreesOnlyTheState)
{
    ASSERT_FALSE(HasDwexTransportManager());
    PlayerLoopCallback& slot = g_PlayerLoopCallbacks[PlayerLoopSystem::PreLateUpdate_DwexUpdate];
    const PlayerLoopCallback before = slot;
    slot = &Sentinel;
    const uint32_t pauseCallbacks = GlobalCallbacks::Get().playerPauseChanged.GetNumRegistered();
    Rand* state = GetDwexRandomState();
    const Rand words = *state;

    ShutdownDwexTransport();
    EXPECT_EQ(&Sentinel, slot);
    EXPECT_EQ(pauseCallbacks, GlobalCallbacks::Get().playerPauseChanged.GetNumRegistered());
    ASSERT_EQ(state, GetDwexRandomState());
    EXPECT_EQ(words.w, state->w);
    slot = before;

    // The state's own clean-up frees it; the next start makes a fresh one.
    DestroyDwexRandomState();
    EXPECT_EQ(nullptr, GetDwexRandomState());
    EXPECT_EQ(0u, DwexRandomNext());
    CreateDwexRandomState();
    EXPECT_NE(nullptr, GetDwexRandomState());
}
