// The new input system's backend on this platform: when the player setting asks for it, the
// device's input hardware is registered with the input-device registry and every change is
// queued there as a state event. This file holds the backend's context, its start and shutdown,
// the touchscreen (with its touch ids) and the pen; the sensors, game controllers and keyboard
// live in the same context. Main thread.
#pragma once
#include <cstdint>
#include "Kits/UIKit/UITouch.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "Runtime/Input/InputDeviceRegistry.h"

// Four-character codes of the backend's events and state formats.
constexpr uint32_t kInputEventText = MakeInputFourCC('T', 'E', 'X', 'T');
constexpr uint32_t kInputFormatTouch = MakeInputFourCC('T', 'O', 'U', 'C');
constexpr uint32_t kInputFormatPen = MakeInputFourCC('P', 'E', 'N', ' ');
constexpr uint32_t kInputFormatKeyboard = MakeInputFourCC('K', 'E', 'Y', 'S');
constexpr uint32_t kInputFormatAccelerometer = MakeInputFourCC('A', 'C', 'C', 'L');
constexpr uint32_t kInputFormatGyroscope = MakeInputFourCC('G', 'Y', 'R', 'O');
constexpr uint32_t kInputFormatGravity = MakeInputFourCC('G', 'R', 'V', ' ');
constexpr uint32_t kInputFormatAttitude = MakeInputFourCC('A', 'T', 'T', 'D');
constexpr uint32_t kInputFormatLinearAcceleration = MakeInputFourCC('L', 'A', 'C', 'C');
constexpr uint32_t kInputFormatGameController = MakeInputFourCC('I', 'G', 'C', ' ');

// Both touch and pen states are 60-byte STAT events.
constexpr uint32_t kTouchStateEventSize = 60;
// A controller's IGC state: buttons bit set, 16 button values, 4 stick axes.
constexpr uint32_t kGameControllerStateEventSize = 108;

// Touch objects by their serial number (never by address: a later touch may reuse an ended
// one's memory).
struct NewInputTouchSerialHash
{
    uint32_t operator()(uint64_t serial) const { return HashMapIntegerHash(uint32_t(serial) ^ uint32_t(serial >> 32)); }
};

class CMMotionManager;
struct GameControllerRecord;
namespace iphone::NewInput
{
class AccelerometerDevice;
class GyroscopeDevice;
class MotionDevice;
}

struct NewInputContext
{
    NewInputContext();

    uint32_t lastTouchId;
    int32_t touchscreenDeviceId;
    HashMap<uint64_t, uint32_t, NewInputTouchSerialHash> touchIds;
    int32_t penDeviceId;
    alignas(8) uint8_t penState[kTouchStateEventSize];

    // The motion devices share the context's motion manager; a sensor the device lacks has none.
    kits::Ref<CMMotionManager> motionManager;
    iphone::NewInput::AccelerometerDevice* accelerometerDevice;
    iphone::NewInput::GyroscopeDevice* gyroscopeDevice;
    iphone::NewInput::MotionDevice* motionDevice;

    // The controller framework's class was found; the connected controllers' records (each
    // allocated with the Input label) and the two notification registrations.
    bool controllerClassPresent;
    dynamic_array<GameControllerRecord*> controllers;
    kits::Ref<NSObject> controllerConnectObserver;
    kits::Ref<NSObject> controllerDisconnectObserver;
    // The keyboard device and its KEYS state event.
    int32_t keyboardDeviceId;
    alignas(8) uint8_t keyboardState[40];
};

// Writes a STAT event's header (type, size, device id, time, format); the event id is left 0.
void WriteStateHeader(uint8_t* event, uint32_t size, int32_t deviceId, double time, uint32_t format);
// Stamps an event's header with a registry time.
void SetEventTime(uint8_t* event, double time);

// Null while the backend is off.
NewInputContext* GetNewInputContext();

// The engine's graphics start: with enableNativePlatformBackendsForNewInputSystem the context
// and the devices ("Could not initialize new input system\n" when they fail); then the legacy
// touch table is switched on (reset) unless disableOldInputManagerSupport is set.
void InitNewInputSystem();

// The pen device (registered at start where the device supports a stylus) and its zeroed state
// event; false when it got no id.
bool RegisterPenDevice(NewInputContext* context);

// The touches of one touch callback: a TOUC event per touch, a PEN event per stylus touch.
void AddNewInputTouches(NewInputContext* context, const UITouchSet& touches);

// The registry clock's value at a system-uptime timestamp.
double ToInputEventTime(double timestamp);

// The other devices of the context (sensors, game controllers, keyboard). Each initialiser
// answers whether its devices could be set up.
bool InitGameControllerDevices(NewInputContext* context);
// Registers the controllers that connected and removes those that disconnected.
void RefreshGameControllerDevices(NewInputContext* context);
int32_t GameControllerDeviceId(const GameControllerRecord* record);
void RemoveGameControllerObservers(NewInputContext* context);
// The legacy per-frame poll into the joystick keys and axes (the touch table's frame step).
void PollGameControllers();
// Tests start the legacy poll over (its first call looks the framework up again).
void ResetGameControllerPolling();
// The attitude of a controller without an attitude sensor, from its gravity, and its rotation
// rate from the previous estimate over the elapsed time (the previous rate stands when the time
// has not moved on).
void EstimateControllerRotation(double gx, double gy, double gz, double now, float rate[3], float attitude[4]);
void ResetControllerRotationEstimate();
bool CreateKeyboardDevice(NewInputContext* context);
