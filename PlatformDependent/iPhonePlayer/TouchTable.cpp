#include "Runtime/Input/TouchTable.h"
#include <cstring>
#include "PlatformDependent/iPhonePlayer/DeviceOrientation.h"

namespace
{
TouchRecord s_FrameTouches[kMaxTouchCount];
uint32_t s_FrameTouchCount = 0;
}

uint32_t GetTouchCount()
{
    return s_FrameTouchCount;
}

bool GetTouch(uint32_t index, TouchRecord& touch)
{
    if (index >= s_FrameTouchCount)
        return false;
    touch = s_FrameTouches[index];
    return true;
}

uint32_t CountActiveTouches()
{
    uint32_t active = 0;
    for (uint32_t i = 0; i < s_FrameTouchCount; ++i)
    {
        const TouchRecord& touch = s_FrameTouches[i];
        if (touch.phase != TouchRecord::kEnded && touch.phase != TouchRecord::kCanceled && touch.type != TouchRecord::kIndirect)
            ++active;
    }
    return active;
}

void PublishFrameTouches(const TouchRecord* touches, uint32_t count)
{
    if (count > kMaxTouchCount)
        count = kMaxTouchCount;
    if (count != 0)
        std::memcpy(s_FrameTouches, touches, count * sizeof(TouchRecord));
    s_FrameTouchCount = count;
}

void ResetTouches()
{
    s_FrameTouchCount = 0;
}

void ResetInputState()
{
    ResetTouches();
}

void ShutdownNewInputSystem()
{
    ResetTouches();
    StopOrientationNotifications();
}
