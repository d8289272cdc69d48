// The touch table's frame view: the touches of the current frame, packed, as the input manager
// and scripts read them. The shell's per-frame touch step publishes it; the platform layer
// (PlatformDependent/) keeps it.
#pragma once
#include <cstdint>

// The public part of a touch record, copied byte for byte into the scripts' touch value.
struct TouchRecord
{
    enum Phase : int32_t
    {
        kBegan = 0,
        kMoved = 1,
        kStationary = 2,
        kEnded = 3,
        kCanceled = 4,
    };
    enum Type : int32_t
    {
        kDirect = 0,
        kIndirect = 1,
        kStylus = 2,
    };

    int32_t fingerId;
    float positionX, positionY;
    float rawPositionX, rawPositionY;
    float deltaX, deltaY;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(TouchRecord) == 68, "scripts copy the touch record byte for byte");

constexpr uint32_t kMaxTouchCount = 128;

// The number of this frame's touches.
uint32_t GetTouchCount();
// False for an index at or past the count.
bool GetTouch(uint32_t index, TouchRecord& touch);
// This frame's touches that are neither ended nor cancelled and not indirect.
uint32_t CountActiveTouches();

// Replaces the frame's touches (at most kMaxTouchCount are kept). Main thread, before the
// player loop runs.
void PublishFrameTouches(const TouchRecord* touches, uint32_t count);
// No touches.
void ResetTouches();

// The player's input reset: no touches. Runs on the first engine frame, when the player loses
// focus and when it resumes.
void ResetInputState();
// The new input system's shutdown at player cleanup: the legacy touch table is emptied and
// device-orientation notifications stop.
void ShutdownNewInputSystem();
