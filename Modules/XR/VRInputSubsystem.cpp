#include "Modules/XR/VRInputSubsystem.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
constexpr uint32_t kVRHapticBufferCommandSize = 1032;
constexpr uint32_t kVRHapticBufferMaxBytes = 1024;

LazyStaticObject s_VRInputSubsystem(MemLabelIdentifier::VR);
LazyStaticObject s_VRDeviceList(MemLabelIdentifier::VR);
void VRInputCreate(void*)
{
    s_VRInputSubsystem.Create<VRInputSubsystem>();
    s_VRDeviceList.Create(sizeof(dynamic_array<VRDeviceRecord>), [](void* memory, MemLabelId label) -> void* { return new (memory) dynamic_array<VRDeviceRecord>(label); });
}
void VRInputDestroy(void*)
{
    s_VRDeviceList.Destroy<dynamic_array<VRDeviceRecord>>();
    s_VRInputSubsystem.Destroy<VRInputSubsystem>();
}
InitCleanupCallback s_VRInputNode(&VRInputCreate, &VRInputDestroy, 0);

// The player has no VR module: the forwarders to it answer 0 and do nothing.
int32_t VRForwardModuleQuery() { return 0; }
void VRForwardModuleNotify(void*) {}
const VRDeviceRegistrationInterface s_VRRegistrationInterface = {&RegisterVRDevice, &VRForwardModuleQuery, &VRForwardModuleNotify};
void VRRegisterPluginInterface(void*)
{
    GetPluginInterfaceRegistry().RegisterInterfaceSplit(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow, const_cast<VRDeviceRegistrationInterface*>(&s_VRRegistrationInterface));
}
InitCleanupCallback s_VRPluginInterfaceNode(&VRRegisterPluginInterface, nullptr, 0);

FastPropertyName s_VRMainTexName;
void VRInternMainTex(void*) { s_VRMainTexName.Init("_MainTex"); }
InitCleanupCallback s_VRMainTexNode(&VRInternMainTex, nullptr, 0);

bool VRNamesEqualIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        const char la = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        const char lb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (la != lb)
            return false;
    }
    return *a == *b;
}

// The record's name, bounded by the record.
basic_string VRRecordName(const VRDeviceRecord& record)
{
    const void* end = std::memchr(record.bytes, 0, VRDeviceRecord::kSize);
    const size_t length = end != nullptr ? size_t(static_cast<const char*>(end) - record.bytes) : VRDeviceRecord::kSize;
    return basic_string(basic_string_ref(record.bytes, length), MemLabelIdentifier::VR);
}
}

VRHapticDevice* VRHapticsStore::Find(int32_t deviceId)
{
    for (VRHapticDevice& device : m_Devices)
        if (device.deviceId == deviceId)
            return &device;
    return nullptr;
}

VRHapticDevice& VRHapticsStore::Add(int32_t deviceId, const VRHapticCapabilities& capabilities)
{
    VRHapticDevice* device = Find(deviceId);
    if (device == nullptr)
    {
        device = &m_Devices.push_back();
        device->deviceId = deviceId;
    }
    device->capabilities = capabilities;
    device->channels.resize_initialized(capabilities.numChannels);
    return *device;
}

VRHapticChannel* VRHapticsStore::FindChannel(int32_t deviceId, int32_t channel)
{
    VRHapticDevice* device = Find(deviceId);
    if (channel < 0 || device == nullptr || size_t(channel) >= device->channels.size())
        return nullptr;
    return &device->channels[channel];
}

bool VRHapticsStore::SendImpulse(int32_t deviceId, int32_t channel, float amplitude, float duration)
{
    VRHapticChannel* target = FindChannel(deviceId, channel);
    if (target == nullptr)
        return false;
    if (m_Provider != nullptr && m_Provider->impulse != nullptr)
        return m_Provider->impulse(deviceId, channel, amplitude, duration) != 0;
    if (m_Provider == nullptr || m_Provider->sendBuffer == nullptr)
        return false;
    VRHapticCapabilities capabilities = {};
    if (m_Provider->capabilities == nullptr || !m_Provider->capabilities(deviceId, &capabilities))
        return false;
    // The duration comes from scripts: a negative or huge one must not size the buffer.
    if (!(duration >= 0.0f))
        return false;
    duration = std::min(duration, kMaxImpulseSeconds);
    const uint32_t count = uint32_t(float(capabilities.bufferFrequencyHz) * duration);
    if (target->samples.size() < count)
        target->samples.resize_uninitialized(count);
    const float level = std::clamp(amplitude, 0.0f, 1.0f) * 255.0f;
    std::fill_n(target->samples.data(), count, uint8_t(level));
    target->queuedCount = count;
    target->playedCount = 0;
    return true;
}

bool VRHapticsStore::SendBuffer(int32_t deviceId, int32_t channel, const uint8_t* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0 || count > kVRHapticBufferMaxBytes)
        return false;
    VRHapticChannel* target = FindChannel(deviceId, channel);
    if (target == nullptr)
        return false;
    if (target->samples.size() < count)
        target->samples.resize_uninitialized(count);
    std::memcpy(target->samples.data(), bytes, count);
    target->queuedCount = count;
    target->playedCount = 0;
    return true;
}

void VRHapticsStore::Stop(int32_t deviceId)
{
    VRHapticDevice* device = Find(deviceId);
    if (device == nullptr)
        return;
    if (device->capabilities.supportsBuffer && device->active != 0)
        for (VRHapticChannel& channel : device->channels)
            channel.queuedCount = channel.playedCount = 0;
    device->active = 0;
    if (m_Provider != nullptr && m_Provider->stop != nullptr)
        m_Provider->stop(deviceId);
}

VRInputSubsystem* GetVRInputSubsystem() { return s_VRInputSubsystem.Get<VRInputSubsystem>(); }

VRInputSubsystem::VRInputSubsystem()
    : m_Published(true), m_Devices(MemLabelIdentifier::VR), m_Haptics(nullptr), m_TrackingProvider(nullptr)
{
}

VRInputSubsystem::~VRInputSubsystem()
{
    for (VRDeviceEntry* entry : m_Devices)
        KESTU_DELETE(entry, MemLabelIdentifier::VR);
}

VRDeviceEntry& VRInputSubsystem::AddDevice(int32_t localId)
{
    VRDeviceEntry* entry = KESTU_NEW(VRDeviceEntry, MemLabelIdentifier::VR);
    entry->localId = localId;
    m_Devices.push_back(entry);
    return *entry;
}

void VRInputSubsystem::Update(uint32_t)
{
    const bool running = GetXRInputSubsystemRegistry().running;
    if (running == m_Published)
        return;
    for (VRDeviceEntry* entry : m_Devices)
    {
        if (running)
            DeviceConnected(entry->device);
        else
            DeviceDisconnected(entry->device);
    }
    m_Published = running;
}

XRInputDevice* VRInputSubsystem::TryGetDevice(uint64_t deviceId)
{
    const int32_t localId = int32_t(uint32_t(deviceId));
    for (VRDeviceEntry* entry : m_Devices)
        if (entry->localId == localId)
            return &entry->device;
    return nullptr;
}

bool VRInputSubsystem::HandleDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size)
{
    const int32_t localId = int32_t(uint32_t(deviceId));
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    switch (code)
    {
        case kVRHapticCapabilities:
        {
            if (size != sizeof(VRHapticCapabilities) || m_Haptics == nullptr)
                return false;
            VRHapticDevice* device = m_Haptics->Find(localId);
            if (device == nullptr)
                return false;
            std::memcpy(bytes, &device->capabilities, sizeof(VRHapticCapabilities));
            return true;
        }
        case kVRHapticImpulse:
        {
            if (size != 12 || m_Haptics == nullptr)
                return false;
            VRHapticDevice* device = m_Haptics->Find(localId);
            if (device == nullptr || !device->capabilities.supportsImpulse)
                return false;
            uint32_t channel;
            float amplitude, duration;
            std::memcpy(&channel, bytes, 4);
            std::memcpy(&amplitude, bytes + 4, 4);
            std::memcpy(&duration, bytes + 8, 4);
            // The caller learns whether the impulse really went out.
            return m_Haptics->SendImpulse(localId, int32_t(channel), amplitude, duration);
        }
        case kVRHapticState:
        {
            if (size != 12 || m_Haptics == nullptr)
                return false;
            VRHapticDevice* device = m_Haptics->Find(localId);
            uint32_t channel;
            std::memcpy(&channel, bytes, 4);
            if (device == nullptr || channel >= device->channels.size())
                return false;
            const VRHapticChannel& state = device->channels[channel];
            const uint32_t length = uint32_t(state.samples.size());
            std::memcpy(bytes + 4, &state.playedCount, 4);
            std::memcpy(bytes + 8, &length, 4);
            return true;
        }
        case kVRHapticStop:
            if (m_Haptics == nullptr)
                return false;
            m_Haptics->Stop(localId);
            return true;
        case kVRHapticBuffer:
        {
            if (size != kVRHapticBufferCommandSize || m_Haptics == nullptr)
                return false;
            VRHapticDevice* device = m_Haptics->Find(localId);
            uint32_t channel, count;
            std::memcpy(&channel, bytes, 4);
            std::memcpy(&count, bytes + 4, 4);
            if (device == nullptr || !device->capabilities.supportsBuffer || count == 0)
                return false;
            return m_Haptics->SendBuffer(localId, int32_t(channel), bytes + 8, count);
        }
        case kVRTrackingCommand:
            if (m_TrackingProvider != nullptr && m_TrackingProvider[kTrackingCommandEntry] != nullptr)
                reinterpret_cast<TrackingCommand>(m_TrackingProvider[kTrackingCommandEntry])(16, deviceId);
            return true;
        default:
            return false;
    }
}

void RegisterVRDeviceRecord(dynamic_array<VRDeviceRecord>& list, const dynamic_array<basic_string>& enabledNames, const VRDeviceRecord& record)
{
    const basic_string name = VRRecordName(record);
    const bool enabled = std::any_of(enabledNames.begin(), enabledNames.end(),
        [&](const basic_string& enabledName) { return VRNamesEqualIgnoringCase(enabledName.c_str(), name.c_str()); });
    if (!enabled)
        return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (VRNamesEqualIgnoringCase(VRRecordName(list[i]).c_str(), name.c_str()))
        {
            list.erase(list.begin() + i, list.begin() + i + 1);
            break;
        }
    }
    list.push_back(record);
}

void RegisterVRDevice(const VRDeviceRecord* record)
{
    dynamic_array<VRDeviceRecord>* list = s_VRDeviceList.Get<dynamic_array<VRDeviceRecord>>();
    BuildSettings* settings = GetBuildSettingsPtr();
    if (record == nullptr || list == nullptr || settings == nullptr)
        return;
    RegisterVRDeviceRecord(*list, settings->GetEnabledVRDevices(), *record);
}

const dynamic_array<VRDeviceRecord>* GetVRDeviceList() { return s_VRDeviceList.Get<dynamic_array<VRDeviceRecord>>(); }
