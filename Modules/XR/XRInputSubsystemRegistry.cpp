#include "Modules/XR/XRInputSubsystemRegistry.h"
#include <algorithm>
#include <cstring>
#include <xxhash.h>
#include "Modules/XR/XRScriptingInvokers.h"
#include "Modules/XR/XRUpdateCallbacks.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr uint32_t kXRUsageSeed = 0x8F37154Bu;

LazyStaticObject s_XRRegistry(MemLabelIdentifier::VR);
void XRRegistryCreate(void*) { GetXRInputSubsystemRegistry(); }
void XRRegistryDestroy(void*) { s_XRRegistry.Destroy<XRInputSubsystemRegistry>(); }
InitCleanupCallback s_XRRegistryNode(&XRRegistryCreate, &XRRegistryDestroy, -1);

LazyStaticObject s_XRDeviceShim(MemLabelIdentifier::VR);
LazyStaticObject s_XRSubsystemManager(MemLabelIdentifier::VR);
void XRManagerCreate(void*)
{
    s_XRDeviceShim.Create<IVRDeviceShim>();
    s_XRSubsystemManager.Create<XRSubsystemManager>();
}
void XRManagerDestroy(void*)
{
    s_XRSubsystemManager.Destroy<XRSubsystemManager>();
    s_XRDeviceShim.Destroy<IVRDeviceShim>();
}
InitCleanupCallback s_XRManagerNode(&XRManagerCreate, &XRManagerDestroy, 0);

void XRRegistryUpdateEarly() { UpdateAll(0); }
void XRRegistryUpdateFrameStart() { UpdateAll(1); }

template<typename T>
bool XRArrayContains(const dynamic_array<T>& array, const T& value)
{
    return std::find(array.begin(), array.end(), value) != array.end();
}

template<typename T>
void XRArrayRemove(dynamic_array<T>& array, const T& value)
{
    auto it = std::find(array.begin(), array.end(), value);
    if (it != array.end())
        array.erase(it, it + 1);
}

IXRInputSubsystem* XRSubsystemForDevice(uint64_t deviceId)
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    const uint64_t index = deviceId >> 32;
    return index < registry.subsystems.size() ? registry.subsystems[index] : nullptr;
}

void XRInvokeClearManagedInstances() { InvokeClearManagedInstances(); }
void XRInvokeClearManagedDescriptors() { InvokeClearManagedDescriptors(); }
}

uint32_t XRUsageId(const char* usageName)
{
    return XXH32(usageName, std::strlen(usageName), kXRUsageSeed);
}

XRInputFeature::XRInputFeature()
    : name(MemLabelIdentifier::VR), featureType(0), usageHints(MemLabelIdentifier::VR), customSize(0)
{
}

XRInputDevice::XRInputDevice()
    : deviceName(MemLabelIdentifier::VR), manufacturer(MemLabelIdentifier::VR), serialNumber(MemLabelIdentifier::VR), role(0), deviceId(0),
      features(MemLabelIdentifier::VR), featureOffsets(MemLabelIdentifier::VR), state(MemLabelIdentifier::VR)
{
}

int32_t XRInputDevice::FindFeatureByUsage(const char*, uint32_t usageId) const
{
    for (size_t i = 0; i < features.size(); ++i)
        for (const XRInputUsageHint& hint : features[i].usageHints)
            if (hint.id == usageId)
                return int32_t(i);
    return -1;
}

int32_t XRInputDevice::GetFeatureType(int32_t index) const
{
    if (index < 0 || size_t(index) >= features.size())
        return -1;
    return features[index].featureType;
}

const uint8_t* XRInputDevice::ValueBytes(int32_t index, int32_t type, size_t size) const
{
    if (GetFeatureType(index) != type || size_t(index) >= featureOffsets.size())
        return nullptr;
    // A provider's offset is checked against the state it really has.
    const size_t offset = featureOffsets[index];
    if (offset > state.size() || state.size() - offset < size)
        return nullptr;
    return state.data() + offset;
}

bool XRInputDevice::TryGetBool(int32_t index, bool& value) const
{
    const uint8_t* bytes = ValueBytes(index, kXRFeatureBool, 1);
    if (bytes == nullptr)
        return false;
    value = *bytes != 0;
    return true;
}

bool XRInputDevice::TryGetFloat(int32_t index, float& value) const
{
    const uint8_t* bytes = ValueBytes(index, kXRFeatureFloat, sizeof(float));
    if (bytes == nullptr)
        return false;
    std::memcpy(&value, bytes, sizeof(float));
    return true;
}

bool XRInputDevice::TryGetVector2(int32_t index, float& x, float& y) const
{
    const uint8_t* bytes = ValueBytes(index, kXRFeatureVector2, 2 * sizeof(float));
    if (bytes == nullptr)
        return false;
    std::memcpy(&x, bytes, sizeof(float));
    std::memcpy(&y, bytes + sizeof(float), sizeof(float));
    return true;
}

IXRInputSubsystemListener::IXRInputSubsystemListener() { AddListener(this); }

IXRInputSubsystemListener::~IXRInputSubsystemListener()
{
    if (GetXRInputSubsystemRegistryIfExists() != nullptr)
        RemoveListener(this);
}

void IXRInputSubsystemListener::ReplayConnectedDevices()
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    for (size_t i = 0; i < registry.connectedDevices.size(); ++i)
        if (XRInputDevice* device = ::TryGetDevice(registry.connectedDevices[i]))
            OnDeviceConnected(*device);
}

XRInputSubsystemRegistry::XRInputSubsystemRegistry()
    : subsystems(MemLabelIdentifier::VR), connectedDevices(MemLabelIdentifier::VR), listeners(MemLabelIdentifier::VR), running(true)
{
    XRUpdateCallbacks& hooks = GetXRUpdateCallbacks();
    hooks.update.RegisterOnce(&XRRegistryUpdateEarly);
    hooks.frameStart.RegisterOnce(&XRRegistryUpdateFrameStart);
    GlobalCallbacks::Get().xrInputReset.RegisterOnce(&ResetListeners);
    GlobalCallbacks::Get().runtimeStateCleanup.RegisterOnce(&ResetListeners);
}

XRInputSubsystemRegistry::~XRInputSubsystemRegistry()
{
    if (XRUpdateCallbacks* hooks = GetXRUpdateCallbacksIfExists())
    {
        hooks->update.Unregister(&XRRegistryUpdateEarly);
        hooks->frameStart.Unregister(&XRRegistryUpdateFrameStart);
    }
    GlobalCallbacks::Get().xrInputReset.Unregister(&ResetListeners);
    GlobalCallbacks::Get().runtimeStateCleanup.Unregister(&ResetListeners);
}

XRInputSubsystemRegistry& GetXRInputSubsystemRegistry()
{
    if (XRInputSubsystemRegistry* registry = s_XRRegistry.Get<XRInputSubsystemRegistry>())
        return *registry;
    return *s_XRRegistry.Create<XRInputSubsystemRegistry>();
}
XRInputSubsystemRegistry* GetXRInputSubsystemRegistryIfExists() { return s_XRRegistry.Get<XRInputSubsystemRegistry>(); }

void AddListener(IXRInputSubsystemListener* listener)
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    if (!XRArrayContains(registry.listeners, listener))
        registry.listeners.push_back(listener);
}

void RemoveListener(IXRInputSubsystemListener* listener) { XRArrayRemove(GetXRInputSubsystemRegistry().listeners, listener); }

void DeviceConnected(XRInputDevice& device)
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    if (XRArrayContains(registry.connectedDevices, device.deviceId))
        return;
    registry.connectedDevices.push_back(device.deviceId);
    for (size_t i = 0; i < registry.listeners.size(); ++i)
        registry.listeners[i]->OnDeviceConnected(device);
}

void DeviceDisconnected(XRInputDevice& device)
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    if (!XRArrayContains(registry.connectedDevices, device.deviceId))
        return;
    for (size_t i = 0; i < registry.listeners.size(); ++i)
        registry.listeners[i]->OnDeviceDisconnected(device);
    XRArrayRemove(registry.connectedDevices, device.deviceId);
}

void UpdateAll(uint32_t updateType)
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    for (size_t i = 0; i < registry.subsystems.size(); ++i)
        if (registry.subsystems[i] != nullptr)
            registry.subsystems[i]->Update(updateType);
    for (size_t i = 0; i < registry.listeners.size(); ++i)
        registry.listeners[i]->OnUpdate(updateType);
}

void ResetListeners()
{
    XRInputSubsystemRegistry& registry = GetXRInputSubsystemRegistry();
    for (size_t i = 0; i < registry.listeners.size(); ++i)
        registry.listeners[i]->Reset();
}

XRInputDevice* TryGetDevice(uint64_t deviceId)
{
    IXRInputSubsystem* subsystem = XRSubsystemForDevice(deviceId);
    return subsystem != nullptr ? subsystem->TryGetDevice(deviceId) : nullptr;
}

bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size)
{
    IXRInputSubsystem* subsystem = XRSubsystemForDevice(deviceId);
    return subsystem != nullptr && subsystem->HandleDeviceCommand(code, deviceId, buffer, size);
}

void (*XRSubsystemManager::s_ClearManagedInstances)() = &XRInvokeClearManagedInstances;
void (*XRSubsystemManager::s_ClearManagedDescriptors)() = &XRInvokeClearManagedDescriptors;

XRSubsystemManager::XRSubsystemManager()
    : libraries(MemLabelIdentifier::VR), descriptors(MemLabelIdentifier::VR), instances(MemLabelIdentifier::VR)
{
}

XRSubsystemManager::~XRSubsystemManager()
{
    const bool scripting = GetScriptingManagerIfExists() != nullptr;
    if (scripting)
        s_ClearManagedInstances();
    for (XRSubsystemInstance* instance : instances)
        instance->Stop();
    for (XRSubsystemInstance* instance : instances)
    {
        if (instance->provider != nullptr)
        {
            instance->provider->loaded = false;
            instance->provider->handle = nullptr;
        }
        KESTU_DELETE(instance, MemLabelIdentifier::VR);
    }
    instances.clear();
    for (XRLibraryEntry* library : libraries)
        KESTU_DELETE(library, MemLabelIdentifier::VR);
    libraries.clear();
    if (scripting)
        s_ClearManagedDescriptors();
    for (XRSubsystemDescriptor* descriptor : descriptors)
        KESTU_DELETE(descriptor, MemLabelIdentifier::VR);
    descriptors.clear();
}
