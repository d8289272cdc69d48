#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/JobSystem.h"
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    RuntimeInitialize();
    const int result = RUN_ALL_TESTS();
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
