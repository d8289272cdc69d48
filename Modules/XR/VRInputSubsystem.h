// The built-in XR input provider for VR devices, its haptics store and the list of VR devices
// native plugins announce. Main thread only.
#pragma once
#include <cstdint>
#include "Modules/XR/XRInputSubsystemRegistry.h"

// The haptic commands' codes; every buffer is little-endian.
constexpr uint32_t kVRHapticCapabilities = 0x58484330; // XHC0, 20 bytes out
constexpr uint32_t kVRHapticImpulse = 0x58484930;      // XHI0, channel, amplitude, duration
constexpr uint32_t kVRHapticState = 0x58485330;        // XHS0, channel in; counts out
constexpr uint32_t kVRHapticStop = 0x58485354;         // XHST
constexpr uint32_t kVRHapticBuffer = 0x58485530;       // XHU0, channel, count, 1024 bytes
constexpr uint32_t kVRTrackingCommand = 0x58524330;    // XRC0

#pragma pack(push, 4)
struct VRHapticCapabilities
{
    uint32_t numChannels;
    uint8_t supportsImpulse;
    uint8_t supportsBuffer;
    uint8_t padding[2];
    uint32_t bufferFrequencyHz;
    uint32_t bufferMaxSize;
    uint32_t bufferOptimalSize;
};
#pragma pack(pop)
static_assert(sizeof(VRHapticCapabilities) == 20, "the capabilities are 20 bytes");

// The native haptics provider's entries this store uses; a null entry is absent.
struct VRHapticsProvider
{
    int32_t (*impulse)(int32_t deviceId, int32_t channel, float amplitude, float duration);
    void* sendBuffer;
    void (*stop)(int32_t deviceId);
    bool (*capabilities)(int32_t deviceId, VRHapticCapabilities* out);
};

struct VRHapticChannel
{
    dynamic_array<uint8_t> samples{MemLabelIdentifier::VR};
    uint32_t queuedCount = 0;
    uint32_t playedCount = 0;
};

struct VRHapticDevice
{
    VRHapticCapabilities capabilities = {};
    dynamic_array<VRHapticChannel> channels{MemLabelIdentifier::VR};
    int32_t deviceId = 0;
    int32_t active = 0;
};

class VRHapticsStore
{
public:
    // The longest impulse synthesised into a buffer; longer ones are cut to it.
    static constexpr float kMaxImpulseSeconds = 10.0f;

    explicit VRHapticsStore(const VRHapticsProvider* provider) : m_Provider(provider) {}

    VRHapticDevice* Find(int32_t deviceId);
    VRHapticDevice& Add(int32_t deviceId, const VRHapticCapabilities& capabilities);
    bool SendImpulse(int32_t deviceId, int32_t channel, float amplitude, float duration);
    bool SendBuffer(int32_t deviceId, int32_t channel, const uint8_t* bytes, uint32_t count);
    void Stop(int32_t deviceId);
    const VRHapticsProvider* GetProvider() const { return m_Provider; }

private:
    VRHapticChannel* FindChannel(int32_t deviceId, int32_t channel);

    // Few devices: searched in order.
    dynamic_array<VRHapticDevice> m_Devices{MemLabelIdentifier::VR};
    const VRHapticsProvider* m_Provider;
};

struct VRDeviceEntry
{
    int32_t localId;
    XRInputDevice device;
};

class VRInputSubsystem : public IXRInputSubsystem
{
public:
    VRInputSubsystem();
    ~VRInputSubsystem() override;

    void Update(uint32_t updateType) override;
    bool HandleDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size) override;
    XRInputDevice* GetDevice(uint64_t deviceId) override { return TryGetDevice(deviceId); }
    XRInputDevice* TryGetDevice(uint64_t deviceId) override;

    // Entry 30 (byte offset 240) of the tracking provider's table is its command function.
    typedef void (*TrackingCommand)(int32_t command, uint64_t deviceId);
    static constexpr int32_t kTrackingCommandEntry = 30;

    VRDeviceEntry& AddDevice(int32_t localId);
    void SetHapticsStore(VRHapticsStore* store) { m_Haptics = store; }
    void SetTrackingProvider(void* const* table) { m_TrackingProvider = table; }

private:
    bool m_Published;
    dynamic_array<VRDeviceEntry*> m_Devices;
    VRHapticsStore* m_Haptics;
    void* const* m_TrackingProvider;
};

VRInputSubsystem* GetVRInputSubsystem();

// A record of a VR device from a native plugin: 856 bytes, starting with its zero-terminated name.
struct VRDeviceRecord
{
    static constexpr size_t kSize = 856;
    char bytes[kSize];
};

// Keeps the record when its name is one of enabledNames (ASCII case ignored), replacing an
// earlier record of that name; the new record goes to the end.
void RegisterVRDeviceRecord(dynamic_array<VRDeviceRecord>& list, const dynamic_array<basic_string>& enabledNames, const VRDeviceRecord& record);
// The plugin interface's entry: the same on the process's list, with the build settings' names.
void RegisterVRDevice(const VRDeviceRecord* record);
const dynamic_array<VRDeviceRecord>* GetVRDeviceList();

// What native VR plugins find in the plugin interface registry under this GUID.
constexpr uint64_t kVRDeviceRegistrationGUIDHigh = 0x3C1FEEFF22F14E65ull;
constexpr uint64_t kVRDeviceRegistrationGUIDLow = 0x80CCBA4F19682DF3ull;
struct VRDeviceRegistrationInterface
{
    void (*registerDevice)(const VRDeviceRecord* record);
    int32_t (*moduleQuery)();
    void (*moduleNotify)(void* argument);
};
