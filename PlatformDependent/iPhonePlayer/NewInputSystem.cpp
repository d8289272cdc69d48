#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include <cmath>
#include <cstring>
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "PlatformDependent/iPhonePlayer/DeviceOrientation.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
NewInputContext* s_NewInputContext = nullptr;

// Byte offsets within the 60-byte touch and pen states.
constexpr size_t kTouchIdOffset = 24;
constexpr size_t kTouchPositionOffset = 28;
constexpr size_t kTouchPressureOffset = 44;
constexpr size_t kTouchRadiusOffset = 48;
constexpr size_t kTouchPhaseOffset = 56;
constexpr size_t kTouchFlagsOffset = 59;
constexpr size_t kPenPositionOffset = 24;
constexpr size_t kPenTiltOffset = 40;
constexpr size_t kPenPressureOffset = 48;
constexpr size_t kPenButtonsOffset = 56;

void WriteFloats(uint8_t* event, size_t offset, float x, float y)
{
    memcpy(event + offset, &x, 4);
    memcpy(event + offset + 4, &y, 4);
}

UIView* NewInputReferenceView(const UITouch* touch)
{
    UIView* mainView = AppControllerGetKestuView();
    return mainView != nullptr ? mainView : touch->view();
}

uint32_t AllocateTouchId(NewInputContext* context, uint64_t serial)
{
    const uint32_t id = context->lastTouchId == 0xFFFFFFFFu ? 1u : context->lastTouchId + 1u;
    context->lastTouchId = id;
    context->touchIds.Insert(serial, id);
    return id;
}

void SendPenState(NewInputContext* context, const UITouch* touch)
{
    uint8_t* event = context->penState;
    uint16_t buttons;
    memcpy(&buttons, event + kPenButtonsOffset, 2);
    switch (touch->phase())
    {
        case UITouchPhaseBegan:
        case UITouchPhaseMoved:
        case UITouchPhaseStationary:
            buttons |= 1u;
            break;
        case UITouchPhaseEnded:
        case UITouchPhaseCancelled:
            buttons &= uint16_t(~1u);
            break;
        default:
            ErrorStringMsg("Unknown stylus event: %d", int(touch->phase()));
            break;
    }
    memcpy(event + kPenButtonsOffset, &buttons, 2);

    const Vector2f position = TouchPointToScreen(touch->locationInView(touch->view()), NewInputReferenceView(touch));
    WriteFloats(event, kPenPositionOffset, position.x, position.y);
    const double azimuth = touch->azimuthAngleInView(touch->view());
    const double altitude = touch->altitudeAngle();
    WriteFloats(event, kPenTiltOffset, float(std::cos(altitude) * std::cos(azimuth)), float(std::cos(altitude) * std::sin(azimuth)));
    // A device that reports no maximum force would make the ratio meaningless.
    const double maximum = touch->maximumPossibleForce();
    const float pressure = maximum > 0.0 ? float(touch->force() / maximum) : 0.0f;
    memcpy(event + kPenPressureOffset, &pressure, 4);
    const double time = ToInputEventTime(touch->timestamp());
    SetEventTime(event, time);
    QueueEvent(reinterpret_cast<InputEventHeader*>(event));
}

void SendTouchState(NewInputContext* context, const UITouch* touch)
{
    const int32_t phase = int32_t(touch->phase());
    if (phase > UITouchPhaseCancelled)
    {
        ErrorStringMsg("Unknown touch event: %d", phase);
        return;
    }
    const uint64_t serial = touch->serialNumber();
    auto found = context->touchIds.Find(serial);
    const bool known = found != context->touchIds.end();
    uint32_t touchId;
    uint8_t reportedPhase;
    if (phase == UITouchPhaseBegan)
    {
        if (known)
        {
            ErrorString("Touch was already allocated");
            return;
        }
        touchId = AllocateTouchId(context, serial);
        reportedPhase = 1;
    }
    else if (phase == UITouchPhaseMoved || phase == UITouchPhaseStationary)
    {
        // A touch that began before the backend started is reported as beginning now.
        touchId = known ? found->value : AllocateTouchId(context, serial);
        reportedPhase = known ? 2 : 1;
    }
    else
    {
        if (!known)
        {
            ErrorString("Touch was already deallocated");
            return;
        }
        touchId = found->value;
        context->touchIds.Erase(serial);
        reportedPhase = phase == UITouchPhaseEnded ? 3 : 4;
    }

    alignas(8) uint8_t event[kTouchStateEventSize] = {};
    WriteStateHeader(event, kTouchStateEventSize, context->touchscreenDeviceId, ToInputEventTime(touch->timestamp()), kInputFormatTouch);
    memcpy(event + kTouchIdOffset, &touchId, 4);
    const Vector2f position = TouchPointToScreen(touch->locationInView(touch->view()), NewInputReferenceView(touch));
    WriteFloats(event, kTouchPositionOffset, position.x, position.y);
    const float pressure = IsForceTouchCapable() ? float(touch->force()) : 1.0f;
    memcpy(event + kTouchPressureOffset, &pressure, 4);
    const float radius = float(touch->majorRadius());
    WriteFloats(event, kTouchRadiusOffset, radius, radius);
    event[kTouchPhaseOffset] = reportedPhase;
    event[kTouchFlagsOffset] = touch->type() == UITouchTypeIndirect ? 1 : 0;
    QueueEvent(reinterpret_cast<InputEventHeader*>(event));
}

// Every device of the backend; false when one of them could not be set up (a device without an
// id would have nowhere to send its events).
bool InitNewInputDevices(NewInputContext* context)
{
    NotifyBackendStarted();
    if (!InitGameControllerDevices(context) || !CreateMotionDevices(context) || !CreateKeyboardDevice(context))
        return false;
    InputDeviceDescription touchscreen;
    touchscreen.interfaceName = "iOS";
    touchscreen.type = "Touchscreen";
    context->touchscreenDeviceId = RegisterDeviceWithDescription(touchscreen, nullptr);
    context->lastTouchId = 0;
    if (context->touchscreenDeviceId == 0)
        return false;
    return !IsStylusTouchSupported() || RegisterPenDevice(context);
}
}

bool RegisterPenDevice(NewInputContext* context)
{
    InputDeviceDescription pen;
    pen.interfaceName = "iOS";
    pen.type = "Pen";
    context->penDeviceId = RegisterDeviceWithDescription(pen, nullptr);
    memset(context->penState, 0, sizeof(context->penState));
    WriteStateHeader(context->penState, kTouchStateEventSize, context->penDeviceId, 0.0, kInputFormatPen);
    return context->penDeviceId != 0;
}

void WriteStateHeader(uint8_t* event, uint32_t size, int32_t deviceId, double time, uint32_t format)
{
    InputEventHeader header = {kInputEventState, uint16_t(size), uint16_t(deviceId), 0, time};
    memcpy(event, &header, sizeof(header));
    memcpy(event + sizeof(header), &format, 4);
}

void SetEventTime(uint8_t* event, double time)
{
    memcpy(event + 12, &time, 8);
}

NewInputContext::NewInputContext()
    : lastTouchId(0), touchscreenDeviceId(0), touchIds(MemLabelIdentifier::Input), penDeviceId(0), penState(),
      accelerometerDevice(nullptr), gyroscopeDevice(nullptr), motionDevice(nullptr), controllerClassPresent(false),
      controllers(MemLabelIdentifier::Input), keyboardDeviceId(0), keyboardState()
{
}

NewInputContext* GetNewInputContext()
{
    return s_NewInputContext;
}

double ToInputEventTime(double timestamp)
{
    return GetCurrentTime() - (GetSystemUptime() - timestamp);
}

void AddNewInputTouches(NewInputContext* context, const UITouchSet& touches)
{
    for (UITouch* touch : touches)
    {
        if (touch->type() == UITouchTypeStylus)
            SendPenState(context, touch);
        else
            SendTouchState(context, touch);
    }
}

void InitNewInputSystem()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem && s_NewInputContext == nullptr)
    {
        s_NewInputContext = KESTU_NEW(NewInputContext, MemLabelIdentifier::Input);
        if (!InitNewInputDevices(s_NewInputContext))
        {
            PrintConsole("Could not initialize new input system\n");
            KESTU_DELETE(s_NewInputContext, MemLabelIdentifier::Input);
            s_NewInputContext = nullptr;
        }
    }
    // The shell's motion sensors feed the legacy input only.
    const bool legacyTable = settings == nullptr || !settings->disableOldInputManagerSupport;
    if (legacyTable)
        StartMotionSensors();
    SetLegacyTouchTableEnabled(legacyTable);
    if (legacyTable)
        ResetInputState();
}

void ShutdownNewInputSystem()
{
    StopMotionSensors();
    if (s_NewInputContext != nullptr)
    {
        DestroyMotionDevices(s_NewInputContext);
        RemoveGameControllerObservers(s_NewInputContext);
        if (GetInputDeviceRegistry() != nullptr)
            NotifyBackendStopped();
        KESTU_DELETE(s_NewInputContext, MemLabelIdentifier::Input);
        s_NewInputContext = nullptr;
    }
    if (IsLegacyTouchTableEnabled())
    {
        ResetTouches();
        ClearAccelerationEvents();
        StopOrientationNotifications();
    }
}

int32_t RegisterDeviceWithDescription(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks)
{
    JsonTransferWriter writer;
    writer.Transfer(description.interfaceName, "interface");
    writer.Transfer(description.type, "type");
    writer.Transfer(description.product, "product");
    writer.Transfer(description.manufacturer, "manufacturer");
    writer.Transfer(description.serial, "serial");
    writer.Transfer(description.version, "version");
    basic_string text(MemLabelIdentifier::Input);
    writer.OutputToString(text);
    return RegisterDevice(text.c_str(), callbacks);
}
