#include <cstring>
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Modules/XR/XRInputListeners.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr uint32_t kXRStateFormat = MakeInputFourCC('X', 'R', 'S', '0');
constexpr uint32_t kXRCommandQueryRunInBackground = MakeInputFourCC('Q', 'R', 'I', 'B');
constexpr uint32_t kXRCommandSync = MakeInputFourCC('S', 'Y', 'N', 'C');
constexpr size_t kXRMaxStateSize = 0xFFFF - kInputStateEventHeaderSize;

LazyStaticObject s_XRInputToISX(MemLabelIdentifier::VR);
void XRInputToISXCreate(void*) { s_XRInputToISX.Create<XRInputToISX>(); }
void XRInputToISXDestroy(void*) { s_XRInputToISX.Destroy<XRInputToISX>(); }
InitCleanupCallback s_XRInputToISXNode(&XRInputToISXCreate, &XRInputToISXDestroy, 0);

void WriteXRCapabilities(const XRInputDevice& device, basic_string& out)
{
    JsonTransferWriter writer;
    writer.Transfer(device.deviceName, "deviceName");
    writer.Transfer(device.manufacturer, "manufacturer");
    writer.Transfer(device.serialNumber, "serialNumber");
    writer.Transfer(device.role, "deviceRole");
    writer.Transfer(device.deviceId, "deviceId");
    writer.TransferElements("inputFeatures", kNoTransferMetaFlags, int32_t(device.features.size()), [&](int32_t i) {
        const XRInputFeature& feature = device.features[i];
        writer.Transfer(feature.name, "name");
        writer.TransferElements("usageHints", kNoTransferMetaFlags, int32_t(feature.usageHints.size()), [&](int32_t j) {
            writer.Transfer(feature.usageHints[j].content, "content");
            writer.Transfer(feature.usageHints[j].id, "id");
        });
        writer.Transfer(feature.featureType, "featureType");
        writer.Transfer(feature.customSize, "customSize");
    });
    writer.OutputToString(out);
}

void XRStampAndQueue(dynamic_array<uint8_t>& event)
{
    InputEventHeader* header = reinterpret_cast<InputEventHeader*>(event.data());
    header->time = GetCurrentTime();
    QueueEvent(header);
}
}

XRInputToISX* GetXRInputToISX() { return s_XRInputToISX.Get<XRInputToISX>(); }

void WriteXRDeviceDescription(const XRInputDevice& device, basic_string& out)
{
    basic_string capabilities(MemLabelIdentifier::VR);
    WriteXRCapabilities(device, capabilities);
    const basic_string empty(MemLabelIdentifier::VR);
    const basic_string interfaceName("XRInputV1", MemLabelIdentifier::VR);
    JsonTransferWriter writer;
    writer.Transfer(interfaceName, "interface");
    writer.Transfer(empty, "type");
    writer.Transfer(device.deviceName, "product");
    writer.Transfer(device.manufacturer, "manufacturer");
    writer.Transfer(device.serialNumber, "serial");
    writer.Transfer(empty, "version");
    writer.Transfer(capabilities, "capabilities");
    writer.OutputToString(out);
}

XRToISXDevice::XRToISXDevice(XRInputDevice& device)
    : m_InputDeviceId(0), m_XRDeviceId(device.deviceId), m_Device(&device), m_StateEvent(MemLabelIdentifier::VR), m_Serial(device.serialNumber), m_StateSent(false)
{
    // The state part starts zeroed and the first update sends the state whatever it holds.
    const size_t stateSize = device.state.size();
    m_StateEvent.resize_initialized(kInputStateEventHeaderSize + stateSize, 0);
    InputEventHeader* header = reinterpret_cast<InputEventHeader*>(m_StateEvent.data());
    header->type = kInputEventState;
    header->sizeInBytes = uint16_t(m_StateEvent.size());
    std::memcpy(m_StateEvent.data() + sizeof(InputEventHeader), &kXRStateFormat, sizeof(uint32_t));

    basic_string description(MemLabelIdentifier::VR);
    WriteXRDeviceDescription(device, description);
    if (GetInputDeviceRegistry() != nullptr)
        m_InputDeviceId = RegisterDevice(description.c_str(), this);
    header->deviceId = uint16_t(m_InputDeviceId);
}

XRToISXDevice::~XRToISXDevice()
{
    if (GetInputDeviceRegistry() != nullptr)
        RemoveDevice(int32_t(m_InputDeviceId), -1.0);
}

void XRToISXDevice::SendStateIfChanged()
{
    const size_t stateSize = m_StateEvent.size() - kInputStateEventHeaderSize;
    if (m_Device->state.size() != stateSize)
        return;
    uint8_t* statePart = m_StateEvent.data() + kInputStateEventHeaderSize;
    if (m_StateSent && std::memcmp(statePart, m_Device->state.data(), stateSize) == 0)
        return;
    m_StateSent = true;
    std::memcpy(statePart, m_Device->state.data(), stateSize);
    if (GetInputDeviceRegistry() != nullptr)
        XRStampAndQueue(m_StateEvent);
}

int64_t XRToISXDevice::DeviceCommand(uint32_t code, void* buffer, int32_t size)
{
    if (code == kXRCommandQueryRunInBackground)
    {
        if (size != 1)
            return -1;
        *static_cast<uint8_t*>(buffer) = 1;
        return 1;
    }
    if (code == kXRCommandSync)
    {
        if (GetInputDeviceRegistry() != nullptr)
            XRStampAndQueue(m_StateEvent);
        return 1;
    }
    if (size < 0)
        return -1;
    return SendDeviceCommand(code, m_XRDeviceId, buffer, uint32_t(size)) ? 1 : -1;
}

XRInputToISX::XRInputToISX()
    : m_Devices(MemLabelIdentifier::VR)
{
    ReplayConnectedDevices();
}

XRInputToISX::~XRInputToISX()
{
    for (XRToISXDevice* device : m_Devices)
        KESTU_DELETE(device, MemLabelIdentifier::VR);
}

void XRInputToISX::OnDeviceConnected(XRInputDevice& device)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->enableNativePlatformBackendsForNewInputSystem)
        return;
    for (XRToISXDevice* existing : m_Devices)
        if (existing->GetXRDeviceId() == device.deviceId && existing->GetSerial() == device.serialNumber)
            return;
    if (device.state.size() > kXRMaxStateSize)
    {
        ErrorString("XR input device state is too large for an input event");
        return;
    }
    m_Devices.push_back(KESTU_NEW(XRToISXDevice, MemLabelIdentifier::VR, device));
}

void XRInputToISX::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        if (m_Devices[i]->GetXRDeviceId() != device.deviceId || m_Devices[i]->GetSerial() != device.serialNumber)
            continue;
        KESTU_DELETE(m_Devices[i], MemLabelIdentifier::VR);
        m_Devices.erase(m_Devices.begin() + i, m_Devices.begin() + i + 1);
        return;
    }
}

void XRInputToISX::OnUpdate(uint32_t)
{
    for (XRToISXDevice* device : m_Devices)
        device->SendStateIfChanged();
}
