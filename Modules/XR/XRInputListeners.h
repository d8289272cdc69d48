// The three listeners of the XR input registry that turn XR devices into engine input: legacy
// joysticks, devices of the input-device registry, and tracked nodes for scripts. Each exists
// from engine initialisation to clean-up. Main thread only.
#pragma once
#include <cstdint>
#include "Modules/XR/XRInputSubsystemRegistry.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct XRJoystickMapping
{
    int32_t featureIndex;
    int32_t featureType;
    int32_t index;       // button or axis
    int32_t secondIndex; // the y axis of a two-axis feature, -1 when none
    bool invertY;
};

struct XRJoystickDevice
{
    uint64_t deviceId;
    XRInputDevice* device;
    dynamic_array<XRJoystickMapping> mappings;
};

class XRInputManager : public IXRInputSubsystemListener
{
public:
    static constexpr int32_t kButtonCount = 20;
    static constexpr uint8_t kNotReported = 255;

    XRInputManager();
    ~XRInputManager() override;

    void Reset() override;
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(uint32_t updateType) override;

    const dynamic_array<XRJoystickDevice*>& GetDevices() const { return m_Devices; }
    // The any-joystick state of a button in one half (kNotReported when no device reported it).
    uint8_t GetAnyJoystickButton(int32_t button, int32_t half) const { return m_AnyJoystickButtons[button][half]; }
    int32_t GetCurrentHalf() const { return m_CurrentHalf; }

private:
    dynamic_array<XRJoystickDevice*> m_Devices;
    uint8_t m_AnyJoystickButtons[kButtonCount][2];
    int32_t m_CurrentHalf;
};

// The description of an XR device in the input-device registry: seven strings as compact JSON,
// the last the device's own capabilities text.
void WriteXRDeviceDescription(const XRInputDevice& device, basic_string& out);

class XRToISXDevice : public InputDeviceCallbacks
{
public:
    explicit XRToISXDevice(XRInputDevice& device);
    ~XRToISXDevice() override;

    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) override;
    // Queues a state event when the device's state differs from the last one sent.
    void SendStateIfChanged();

    int64_t GetInputDeviceId() const { return m_InputDeviceId; }
    uint64_t GetXRDeviceId() const { return m_XRDeviceId; }
    const basic_string& GetSerial() const { return m_Serial; }

private:
    int64_t m_InputDeviceId;
    uint64_t m_XRDeviceId;
    XRInputDevice* m_Device;
    dynamic_array<uint8_t> m_StateEvent;
    basic_string m_Serial;
    bool m_StateSent;
};

class XRInputToISX : public IXRInputSubsystemListener
{
public:
    XRInputToISX();
    ~XRInputToISX() override;

    void Reset() override {}
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(uint32_t updateType) override;

    const dynamic_array<XRToISXDevice*>& GetDevices() const { return m_Devices; }

private:
    dynamic_array<XRToISXDevice*> m_Devices;
};

struct XRTrackedNode
{
    enum Feature { kPosition, kRotation, kVelocity, kAngularVelocity, kAcceleration, kAngularAcceleration, kTrackingState, kIsTracked, kFeatureCount };

    basic_string name;
    int32_t nodeType;
    uint64_t uniqueId;
    XRInputDevice* device;
    int32_t features[kFeatureCount];
    bool tracked;
};

struct XRTrackingEvent
{
    enum Type : int32_t { kNodeAdded = 0, kNodeRemoved = 1, kTrackingAcquired = 2, kTrackingLost = 3 };
    int32_t eventType;
    int32_t nodeType;
    uint64_t uniqueId;
    bool tracked;
};

class XRInputTracking : public IXRInputSubsystemListener
{
public:
    XRInputTracking();
    ~XRInputTracking() override;

    void Reset() override {}
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(uint32_t updateType) override;

    const dynamic_array<XRTrackedNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<XRTrackingEvent>& GetPendingEvents() const { return m_PendingEvents; }

    // Set once a scene has loaded (or the other notification came); never cleared.
    static void SetActive();
    static bool IsActive();
    static void SetLookUpAgain();

private:
    void QueueEvent(int32_t eventType, const XRTrackedNode& node, bool tracked);
    void DeliverEvents();

    ScriptingClassPtr m_Class;
    ScriptingMethodPtr m_Method;
    dynamic_array<XRTrackedNode> m_Nodes;
    dynamic_array<XRTrackingEvent> m_PendingEvents;
    uint32_t m_UpdateCount;
};

XRInputManager* GetXRInputManager();
XRInputToISX* GetXRInputToISX();
XRInputTracking* GetXRInputTracking();
