// XR devices built in tests and a provider that owns them, registered at a chosen index.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>
#include "Modules/XR/XRInputSubsystemRegistry.h"
#include "Runtime/Misc/PlayerLoop.h"

struct XRTestFeature
{
    const char* name;
    int32_t type;
    const char* usage;
};

// Features laid out one after the other in the state; bool 1 byte, float 4, vector2 8.
inline void BuildXRTestDevice(XRInputDevice& device, const char* name, int32_t role, uint64_t id, std::initializer_list<XRTestFeature> features)
{
    device.deviceName = name;
    device.manufacturer = "Kestu";
    device.serialNumber = "S-1";
    device.role = role;
    device.deviceId = id;
    uint32_t offset = 0;
    for (const XRTestFeature& wanted : features)
    {
        XRInputFeature& feature = device.features.push_back();
        feature.name = wanted.name;
        feature.featureType = wanted.type;
        if (wanted.usage != nullptr)
            feature.usageHints.push_back(XRInputUsageHint{basic_string(wanted.usage), XRUsageId(wanted.usage)});
        device.featureOffsets.push_back(offset);
        offset += wanted.type == kXRFeatureBool ? 1 : wanted.type == kXRFeatureFloat ? 4 : 8;
    }
    device.state.resize_initialized(offset, 0);
}

inline void SetXRTestValue(XRInputDevice& device, int32_t feature, const void* value, size_t size)
{
    std::memcpy(device.state.data() + device.featureOffsets[feature], value, size);
}

class XRTestSubsystem : public IXRInputSubsystem
{
public:
    explicit XRTestSubsystem(uint32_t index) : m_Index(index)
    {
        auto& subsystems = GetXRInputSubsystemRegistry().subsystems;
        if (subsystems.size() <= index)
            subsystems.resize_initialized(index + 1, nullptr);
        subsystems[index] = this;
    }
    ~XRTestSubsystem() override
    {
        for (XRInputDevice* device : devices)
        {
            DeviceDisconnected(*device);
            delete device;
        }
        GetXRInputSubsystemRegistry().subsystems.clear();
    }

    XRInputDevice& Add(const char* name, int32_t role, std::initializer_list<XRTestFeature> features)
    {
        XRInputDevice* device = new XRInputDevice();
        BuildXRTestDevice(*device, name, role, (uint64_t(m_Index) << 32) | devices.size(), features);
        devices.push_back(device);
        return *device;
    }

    void Update(uint32_t updateType) override { updates.push_back(updateType); }
    bool HandleDeviceCommand(uint32_t code, uint64_t, void*, uint32_t) override
    {
        commands.push_back(code);
        return true;
    }
    XRInputDevice* GetDevice(uint64_t id) override { return TryGetDevice(id); }
    XRInputDevice* TryGetDevice(uint64_t id) override
    {
        const uint32_t local = uint32_t(id);
        return local < devices.size() ? devices[local] : nullptr;
    }

    std::vector<XRInputDevice*> devices;
    std::vector<uint32_t> updates;
    std::vector<uint32_t> commands;

private:
    uint32_t m_Index;
};

// The six XR invokers as one frame of the player loop reaches them.
inline void RunXRFrame()
{
    using namespace PlayerLoopSystem;
    g_PlayerLoopCallbacks[Initialization_XREarlyUpdate]();
    g_PlayerLoopCallbacks[EarlyUpdate_XRUpdate]();
    g_PlayerLoopCallbacks[FixedUpdate_XRFixedUpdate]();
    g_PlayerCoreHooks.frameStarted();
    g_PlayerCoreHooks.frameComplete();
    g_PlayerCoreHooks.afterPresent();
}
