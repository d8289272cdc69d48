#include <cstdio>
#include "Modules/XR/XRInputListeners.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr int32_t kXRJoystickAxisCount = 28;

struct XRControllerRow
{
    const char* usage;
    int32_t type;
    int32_t role2[2];
    int32_t role3[2];
    bool invertY;
};

const XRControllerRow kXRControllerRows[] = {
    {"Primary2DAxis", 4, {0, 1}, {3, 4}, true},
    {"DPad", 4, {5, 6}, {5, 6}, false},
    {"Trigger", 3, {8, -1}, {9, -1}, false},
    {"Grip", 3, {10, -1}, {11, -1}, false},
    {"IndexTouch", 3, {12, -1}, {13, -1}, false},
    {"ThumbTouch", 3, {14, -1}, {15, -1}, false},
    {"Secondary2DAxis", 4, {16, 17}, {18, 19}, true},
    {"IndexFinger", 3, {20, -1}, {21, -1}, false},
    {"MiddleFinger", 3, {22, -1}, {23, -1}, false},
    {"RingFinger", 3, {24, -1}, {25, -1}, false},
    {"PinkyFinger", 3, {26, -1}, {27, -1}, false},
    {"CombinedTrigger", 3, {2, -1}, {2, -1}, false},
    {"PrimaryButton", 1, {2, -1}, {0, -1}, false},
    {"PrimaryTouch", 1, {12, -1}, {10, -1}, false},
    {"SecondaryButton", 1, {3, -1}, {1, -1}, false},
    {"SecondaryTouch", 1, {13, -1}, {11, -1}, false},
    {"GripButton", 1, {4, -1}, {5, -1}, false},
    {"TriggerButton", 1, {14, -1}, {15, -1}, false},
    {"MenuButton", 1, {6, -1}, {7, -1}, false},
    {"2DAxisClick", 1, {8, -1}, {9, -1}, false},
    {"2DAxisTouch", 1, {16, -1}, {17, -1}, false},
    {"Thumbrest", 1, {18, -1}, {19, -1}, false},
};
constexpr size_t kXRControllerRowCount = sizeof(kXRControllerRows) / sizeof(kXRControllerRows[0]);

// The usage ids, computed once at static initialisation.
struct XRJoystickUsageIds
{
    XRJoystickUsageIds()
    {
        char name[32];
        for (int32_t i = 0; i < XRInputManager::kButtonCount; ++i)
        {
            std::snprintf(name, sizeof(name), "ButtonId%d", i);
            buttons[i] = XRUsageId(name);
        }
        for (int32_t i = 0; i < kXRJoystickAxisCount; ++i)
        {
            std::snprintf(name, sizeof(name), "AxisId%d", i + 1);
            axes[i] = XRUsageId(name);
        }
        for (size_t i = 0; i < kXRControllerRowCount; ++i)
            controller[i] = XRUsageId(kXRControllerRows[i].usage);
    }
    uint32_t buttons[XRInputManager::kButtonCount];
    uint32_t axes[kXRJoystickAxisCount];
    uint32_t controller[kXRControllerRowCount];
};
const XRJoystickUsageIds s_XRJoystickUsageIds;

LazyStaticObject s_XRInputManager(MemLabelIdentifier::VR);
void XRInputManagerCreate(void*) { s_XRInputManager.Create<XRInputManager>(); }
void XRInputManagerDestroy(void*) { s_XRInputManager.Destroy<XRInputManager>(); }
InitCleanupCallback s_XRInputManagerNode(&XRInputManagerCreate, &XRInputManagerDestroy, 0);
}

XRInputManager* GetXRInputManager() { return s_XRInputManager.Get<XRInputManager>(); }

XRInputManager::XRInputManager()
    : m_Devices(MemLabelIdentifier::VR), m_CurrentHalf(0)
{
    Reset();
    ReplayConnectedDevices();
}

XRInputManager::~XRInputManager()
{
    for (XRJoystickDevice* device : m_Devices)
        KESTU_DELETE(device, MemLabelIdentifier::VR);
}

void XRInputManager::Reset()
{
    for (auto& pair : m_AnyJoystickButtons)
        pair[0] = pair[1] = kNotReported;
    m_CurrentHalf = 0;
}

void XRInputManager::OnDeviceConnected(XRInputDevice& device)
{
    XRJoystickDevice* joystick = nullptr;
    auto addMapping = [&](int32_t feature, int32_t type, int32_t index, int32_t secondIndex, bool invertY) {
        if (joystick == nullptr)
        {
            joystick = KESTU_NEW(XRJoystickDevice, MemLabelIdentifier::VR);
            joystick->deviceId = device.deviceId;
            joystick->device = &device;
            joystick->mappings = dynamic_array<XRJoystickMapping>(MemLabelIdentifier::VR);
            GetJoystickIndexForName(device.deviceName.c_str(), true);
            SetJoystickConnected(device.deviceName.c_str(), true);
        }
        joystick->mappings.push_back(XRJoystickMapping{feature, type, index, secondIndex, invertY});
    };

    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        const int32_t feature = device.FindFeatureByUsage(nullptr, s_XRJoystickUsageIds.buttons[i]);
        if (device.GetFeatureType(feature) == kXRFeatureBool)
            addMapping(feature, kXRFeatureBool, i, -1, false);
    }
    for (int32_t i = 0; i < kXRJoystickAxisCount; ++i)
    {
        const int32_t feature = device.FindFeatureByUsage(nullptr, s_XRJoystickUsageIds.axes[i]);
        const int32_t type = device.GetFeatureType(feature);
        if (type == kXRFeatureFloat)
            addMapping(feature, type, i, -1, false);
        else if (type == kXRFeatureVector2)
            addMapping(feature, type, i, i + 1 < kXRJoystickAxisCount ? i + 1 : -1, false);
    }
    if (device.role == 2 || device.role == 3)
    {
        for (size_t i = 0; i < kXRControllerRowCount; ++i)
        {
            const XRControllerRow& row = kXRControllerRows[i];
            const int32_t feature = device.FindFeatureByUsage(row.usage, s_XRJoystickUsageIds.controller[i]);
            if (feature < 0 || device.GetFeatureType(feature) != row.type)
                continue;
            const int32_t* indices = device.role == 2 ? row.role2 : row.role3;
            addMapping(feature, row.type, indices[0], indices[1], row.invertY);
        }
    }
    if (joystick != nullptr)
        m_Devices.push_back(joystick);
}

void XRInputManager::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        if (m_Devices[i]->deviceId != device.deviceId)
            continue;
        SetJoystickConnected(m_Devices[i]->device->deviceName.c_str(), false);
        KESTU_DELETE(m_Devices[i], MemLabelIdentifier::VR);
        m_Devices.erase(m_Devices.begin() + i, m_Devices.begin() + i + 1);
        return;
    }
}

void XRInputManager::OnUpdate(uint32_t updateType)
{
    if (updateType != 0 || m_Devices.empty())
        return;
    const int32_t h = m_CurrentHalf;
    for (auto& pair : m_AnyJoystickButtons)
        pair[h] = kNotReported;

    InputManager* input = GetInputManagerPtr();
    for (XRJoystickDevice* joystick : m_Devices)
    {
        const XRInputDevice& device = *joystick->device;
        const int32_t row = GetJoystickIndexForName(device.deviceName.c_str(), true) + 1;
        SetJoystickConnected(device.deviceName.c_str(), true);
        for (const XRJoystickMapping& mapping : joystick->mappings)
        {
            if (mapping.featureType == kXRFeatureFloat)
            {
                float value;
                if (device.TryGetFloat(mapping.featureIndex, value) && input != nullptr)
                    input->SetJoystickAxis(row, mapping.index, value);
            }
            else if (mapping.featureType == kXRFeatureBool)
            {
                bool value;
                if (!device.TryGetBool(mapping.featureIndex, value))
                    continue;
                if (input != nullptr)
                    input->SetKeyState(JoystickButtonKeyCode(row, mapping.index), value);
                uint8_t& state = m_AnyJoystickButtons[mapping.index][h];
                state = state == kNotReported ? uint8_t(value) : uint8_t(state | uint8_t(value));
            }
            else if (mapping.featureType == kXRFeatureVector2)
            {
                float x, y;
                if (!device.TryGetVector2(mapping.featureIndex, x, y) || input == nullptr)
                    continue;
                input->SetJoystickAxis(row, mapping.index, x);
                if (mapping.secondIndex >= 0)
                    input->SetJoystickAxis(row, mapping.secondIndex, mapping.invertY ? -y : y);
            }
        }
    }
    if (input != nullptr)
        for (int32_t i = 0; i < kButtonCount; ++i)
            if (m_AnyJoystickButtons[i][h] != m_AnyJoystickButtons[i][1 - h])
                input->SetKeyState(JoystickButtonKeyCode(0, i), m_AnyJoystickButtons[i][h] == 1);
    // Outside play mode nothing else merges the joystick rows into the any-joystick row.
    if (input != nullptr && !IsWorldPlaying())
        input->Update();
    m_CurrentHalf = 1 - h;
}
