// The touch table's frame view: the touches of the current frame, packed, as the input manager
// and scripts read them. The platform layer (PlatformDependent/) keeps the table: touches arrive
// there between frames and the per-frame touch step publishes them. Main thread.
#pragma once
#include <cstddef>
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
// Scripts copy the record byte for byte: its layout is fixed.
static_assert(sizeof(TouchRecord) == 68, "scripts copy the touch record byte for byte");
static_assert(offsetof(TouchRecord, fingerId) == 0 && offsetof(TouchRecord, positionX) == 4 && offsetof(TouchRecord, rawPositionX) == 12
        && offsetof(TouchRecord, deltaX) == 20 && offsetof(TouchRecord, timeDelta) == 28 && offsetof(TouchRecord, tapCount) == 32
        && offsetof(TouchRecord, phase) == 36 && offsetof(TouchRecord, type) == 40 && offsetof(TouchRecord, pressure) == 44
        && offsetof(TouchRecord, maximumPossiblePressure) == 48 && offsetof(TouchRecord, radius) == 52
        && offsetof(TouchRecord, radiusVariance) == 56 && offsetof(TouchRecord, altitudeAngle) == 60
        && offsetof(TouchRecord, azimuthAngle) == 64,
    "the touch record's fields sit at the offsets scripts read");

constexpr uint32_t kMaxTouchCount = 128;

// The number of this frame's touches.
uint32_t GetTouchCount();
// False for an index at or past the count.
bool GetTouch(uint32_t index, TouchRecord& touch);
// This frame's touches that are neither ended nor cancelled and not indirect.
uint32_t CountActiveTouches();

// Once per frame before the player loop: settles the live touches' phases (Stationary without
// events, an end deferred from a touch that began in the same frame), publishes them, lets the
// input manager derive the mouse from them, frees finished touches and polls the game
// controllers. Nothing while the legacy table is off.
void ProcessTouchesForFrame();
// Replaces the frame's touches (at most kMaxTouchCount are kept) without touching the live ones.
void PublishFrameTouches(const TouchRecord* touches, uint32_t count);
// No live or frame touches; every slot free with its finger id.
void ResetTouches();

// The player's input reset: frame counter 1, no touches, no queued acceleration. Runs on the
// first engine frame, when the player loses focus or pauses, and when a scene has loaded.
void ResetInputState();
// The on-screen keyboard's text input loses focus: a single-mode scene activation starts.
void KeyboardLoseFocus();
// The new input system's shutdown at player cleanup (PlatformDependent/.../NewInputSystem.h).
void ShutdownNewInputSystem();

// Always false: no mouse on this platform.
bool GetMousePresent();
// The main view's multiple-touch setting; false off the main thread.
bool IsMultiTouchEnabled();
// Computed once for the device.
bool IsForceTouchCapable();
bool IsStylusTouchSupported();
bool IsTouchPressureSupported();
