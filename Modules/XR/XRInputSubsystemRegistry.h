// The XR input registry: connects XR input subsystems (providers of XR input devices) with the
// listeners that turn XR devices into engine input. A device id's high 32 bits are the index of
// its subsystem in the registry. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

// The usage id of a usage name: XXH32 of its bytes with the seed 0x8F37154B.
uint32_t XRUsageId(const char* usageName);

struct XRInputUsageHint
{
    basic_string content;
    uint32_t id;
};

enum XRInputFeatureType : int32_t
{
    kXRFeatureBool = 1,    // one byte, non-zero is true
    kXRFeatureFloat = 3,   // one float32
    kXRFeatureVector2 = 4, // two float32, x then y
};

struct XRInputFeature
{
    XRInputFeature();
    basic_string name;
    int32_t featureType;
    dynamic_array<XRInputUsageHint> usageHints;
    uint32_t customSize;
};

struct Vector2f;

struct XRInputDevice
{
    XRInputDevice();

    basic_string deviceName;
    basic_string manufacturer;
    basic_string serialNumber;
    int32_t role;
    uint64_t deviceId;
    dynamic_array<XRInputFeature> features;
    // The state layout: each feature's byte offset within the state, indexed like the features.
    dynamic_array<uint32_t> featureOffsets;
    dynamic_array<uint8_t> state;

    // The first feature with a usage hint of this id, else -1.
    int32_t FindFeatureByUsage(const char* usageName, uint32_t usageId) const;
    // -1 when out of range.
    int32_t GetFeatureType(int32_t index) const;
    // False unless the feature exists, has the type, has an offset and its value lies inside
    // the state.
    bool TryGetBool(int32_t index, bool& value) const;
    bool TryGetFloat(int32_t index, float& value) const;
    bool TryGetVector2(int32_t index, float& x, float& y) const;

private:
    const uint8_t* ValueBytes(int32_t index, int32_t type, size_t size) const;
};

class IXRInputSubsystem
{
public:
    virtual void Update(uint32_t updateType) = 0;
    virtual bool HandleDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size) = 0;
    virtual XRInputDevice* GetDevice(uint64_t deviceId) = 0;
    virtual XRInputDevice* TryGetDevice(uint64_t deviceId) = 0;
    virtual ~IXRInputSubsystem() = default;
};

// Adds itself to the registry on construction (once) and removes itself on destruction. A
// derived listener calls ReplayConnectedDevices at the end of its constructor.
class IXRInputSubsystemListener
{
public:
    IXRInputSubsystemListener();
    virtual ~IXRInputSubsystemListener();
    IXRInputSubsystemListener(const IXRInputSubsystemListener&) = delete;
    IXRInputSubsystemListener& operator=(const IXRInputSubsystemListener&) = delete;

    virtual void Reset() = 0;
    virtual void OnDeviceConnected(XRInputDevice& device) = 0;
    virtual void OnDeviceDisconnected(XRInputDevice& device) = 0;
    // 0: the update of "EarlyUpdate/XRUpdate", 1: the frame-start update.
    virtual void OnUpdate(uint32_t updateType) = 0;

protected:
    // The devices connected before this listener existed, in connection order.
    void ReplayConnectedDevices();
};

struct XRInputSubsystemRegistry
{
    XRInputSubsystemRegistry();
    ~XRInputSubsystemRegistry();

    dynamic_array<IXRInputSubsystem*> subsystems;
    dynamic_array<uint64_t> connectedDevices;
    dynamic_array<IXRInputSubsystemListener*> listeners;
    bool running;
};

// The registry is created at engine initialisation, or on first use if asked earlier.
XRInputSubsystemRegistry& GetXRInputSubsystemRegistry();
XRInputSubsystemRegistry* GetXRInputSubsystemRegistryIfExists();

void AddListener(IXRInputSubsystemListener* listener);
void RemoveListener(IXRInputSubsystemListener* listener);
void DeviceConnected(XRInputDevice& device);
void DeviceDisconnected(XRInputDevice& device);
void UpdateAll(uint32_t updateType);
void ResetListeners();
XRInputDevice* TryGetDevice(uint64_t deviceId);
bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size);

// An empty holder created and destroyed with the XR layer.
struct IVRDeviceShim
{
    void* fields[4] = {};
};

// Owns loaded XR plugin libraries, subsystem descriptors and instances. Nothing loads a plugin
// in this player, so its lists stay empty; its destruction clears the managed side's
// instances, then its descriptors.
struct XRLibrary
{
    ~XRLibrary()
    {
        loaded = false;
        handle = nullptr;
    }
    bool loaded = false;
    void* handle = nullptr;
};

struct XRLibraryEntry
{
    XRLibrary library;
    basic_string name;
    basic_string path;
    basic_string entryPoint;
};

class XRSubsystemInstance
{
public:
    virtual ~XRSubsystemInstance() = default;
    virtual void Stop() = 0;
    XRLibrary* provider = nullptr;
};

class XRSubsystemDescriptor
{
public:
    virtual ~XRSubsystemDescriptor() = default;
};

struct XRSubsystemManager
{
    XRSubsystemManager();
    ~XRSubsystemManager();

    dynamic_array<XRLibraryEntry*> libraries;
    dynamic_array<XRSubsystemDescriptor*> descriptors;
    dynamic_array<XRSubsystemInstance*> instances;

    // The managed calls made at destruction; replaceable so they can be observed.
    static void (*s_ClearManagedInstances)();
    static void (*s_ClearManagedDescriptors)();
};
