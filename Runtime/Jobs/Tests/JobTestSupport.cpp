#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/Jobs/JobSystem.h"

void EnsureJobSystem()
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
}
