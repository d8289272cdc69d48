// The debugger pauses show the platform's blocking "Debug" alert; the simulator answers it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIAlertController.h"
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
class DebuggerPause : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
    }

    // Half a second into the next alert, its message is noted and "Ok" tapped.
    void AnswerNextAlert()
    {
        kits::sim::Schedule(0.5, [this] {
            for (UIAlertController* alert : kits::sim::Alerts())
                m_Messages.push_back(alert->message());
            kits::sim::TapAlertAction("Ok");
        });
    }

    std::vector<std::string> m_Messages;
};
}

TEST_F(DebuggerPause, EachPauseShowsOnceWhenAsked)
{
    // Each pause shows once per process: a repeated run of this test sees none.
    static int s_DebuggerPauseRuns = 0;
    const bool firstRun = s_DebuggerPauseRuns++ == 0;
    BootConfig::Data& boot = BootConfig::GetBootConfig();
    {
        ScopedEnvironment none("KESTU_GIVE_CHANCE_TO_ATTACH_DEBUGGER", nullptr);
        OfferNativeDebuggerAttach();
        OfferManagedDebuggerAttach();
        EXPECT_TRUE(m_Messages.empty());
    }

    boot.Set("wait-for-native-debugger", "1");
    for (int call = 0; call < 2; ++call)
    {
        AnswerNextAlert();
        OfferNativeDebuggerAttach();
    }
    boot.Set("wait-for-native-debugger", nullptr);
    const std::vector<std::string> nativeShown = firstRun ? std::vector<std::string>{"You can attach a native debugger now if you want"} : std::vector<std::string>{};
    EXPECT_EQ(nativeShown, m_Messages);

    m_Messages.clear();
    {
        // Set, even to nothing, is enough.
        ScopedEnvironment empty("KESTU_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "");
        for (int call = 0; call < 2; ++call)
        {
            AnswerNextAlert();
            OfferManagedDebuggerAttach();
        }
    }
    const std::vector<std::string> managedShown = firstRun ? std::vector<std::string>{"You can attach a managed debugger now if you want"} : std::vector<std::string>{};
    EXPECT_EQ(managedShown, m_Messages);
}
