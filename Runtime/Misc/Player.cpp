#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/Threads/Thread.h"

namespace
{
int32_t s_TargetFrameRate = -1;
RenderingFrameQuery s_RenderingFrameQuery = nullptr;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    s_TargetFrameRate = framesPerSecond;
    AppControllerFramerateChange(s_TargetFrameRate);
}

bool IsRenderingFrame()
{
    return s_RenderingFrameQuery != nullptr && s_RenderingFrameQuery();
}

void SetRenderingFrameQuery(RenderingFrameQuery query)
{
    s_RenderingFrameQuery = query;
}

void SleepPreloadStep()
{
    Thread::Sleep(0.01);
}
