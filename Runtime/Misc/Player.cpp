#include "Runtime/Misc/Player.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Thread.h"

namespace
{
int32_t s_TargetFrameRate = -1;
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
    return IsGfxDeviceCreated();
}

void SleepPreloadStep()
{
    Thread::Sleep(0.01);
}
