// GameKit's requests in virtual time: their work and completion run on the main run loop's next
// turn, not on the service's thread, so that a virtual-time run answers in the same frame
// however loaded the machine is.
#include <gtest/gtest.h>
#include <thread>
#include "Kits/GameKit/GameKit.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
class GameKitVirtualTime : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Home.Path().empty());
        kits::sim::Reset();
        kits::sim::GetConfig().homePath = m_Home.Path();
        kits::sim::gamekit::Reset();
        kits::sim::SetVirtualTime(true);
    }
    void TearDown() override
    {
        kits::sim::gamekit::Drain();
        kits::sim::gamekit::Reset();
        kits::sim::Reset();
    }

    TemporaryFolder m_Home{"kits-gamekit"};
};
}

TEST_F(GameKitVirtualTime, ARequestIsAnsweredOnTheMainRunLoopsNextTurn)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    int answers = 0;
    bool onMainThread = false;
    bool refused = false;
    GKLocalPlayer::localPlayer()->loadFriendsWithCompletionHandler([&](NSArray*, NSError* error) {
        ++answers;
        onMainThread = std::this_thread::get_id() == mainThread;
        refused = error != nullptr;
    });
    EXPECT_EQ(0, answers) << "nothing before the run loop turns";
    kits::sim::RunDue(kits::sim::kRunLoopCommonModes);
    EXPECT_EQ(1, answers);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(refused) << "nobody is signed in";
    // Should it run on a thread after all, not after the counts are gone.
    kits::sim::gamekit::Drain();
}
