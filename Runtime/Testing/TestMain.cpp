#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/TestModules.h"
#include <gtest/gtest.h>

namespace
{
// What each test leaves that the next one, in any order, must not inherit.
class TestEndReset : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo&) override { ResetTestModuleSelection(); }
};
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    RuntimeInitialize();
    testing::UnitTest::GetInstance()->listeners().Append(new TestEndReset);
    const int result = RUN_ALL_TESTS();
    UnloadTestModules();
    // Tests that started the job system leave it running for the next test; its workers must
    // be gone before the allocators are.
    if (IsJobQueueCreated())
    {
        StopJobSystemWorkers();
        ShutdownJobSystem();
    }
    RuntimeCleanup();
    return result;
}
