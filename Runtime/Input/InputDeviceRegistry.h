// The native side of the new input system: platform backends register their input devices here
// (a 16-bit id each, the description kept as compact JSON text) and queue the devices' input
// events for the consumer. Events from the main thread go to a growing buffer, events from any
// other thread through a fixed lock-free ring. Devices that ask for it are updated 60 times a
// second from a polling thread that starts with the first such device.
//
// Nothing in the player consumes the queues yet, so the end of every input frame discards what
// was queued (the main-thread buffer keeps its storage; the ring's records are released). Events
// refused for want of room are counted, and the next end of frame logs them once.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/LockFreeRingBuffer.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t MakeInputFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t kInputEventState = MakeInputFourCC('S', 'T', 'A', 'T');
constexpr uint32_t kInputEventDelta = MakeInputFourCC('D', 'L', 'T', 'A');
constexpr uint32_t kInputEventDeviceRemoved = MakeInputFourCC('D', 'R', 'E', 'M');

// The first 20 bytes of every event, little-endian and unpadded (the time is unaligned).
#pragma pack(push, 1)
struct InputEventHeader
{
    uint32_t type;
    uint16_t sizeInBytes; // header included
    uint16_t deviceId;
    uint32_t eventId; // written when the event is queued
    double time;      // seconds on the registry clock (GetCurrentTime)
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20, "the event header is 20 packed bytes");

// STAT: format code at 20, the whole state from 24. DLTA: format code at 20, the chunk's
// offset within the state at 24, the chunk from 28. A small event: one uint32 at 20.
constexpr uint32_t kInputStateEventHeaderSize = 24;
constexpr uint32_t kInputDeltaEventHeaderSize = 28;
constexpr uint32_t kInputSmallEventSize = 24;

// What a device implements to be driven by the registry.
class InputDeviceCallbacks
{
public:
    virtual ~InputDeviceCallbacks() = default;
    // A command from the consumer: 1 when handled, -1 when not.
    virtual int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) = 0;
    // From the polling thread.
    virtual void Update() {}
    // Asked once, at registration.
    virtual bool WantsPeriodicUpdates() { return false; }
};

// The six strings of a device, written as JSON in this order.
struct InputDeviceDescription
{
    basic_string interfaceName;
    basic_string type;
    basic_string product;
    basic_string manufacturer;
    basic_string serial;
    basic_string version;
};

class InputDeviceRegistry
{
public:
    static constexpr uint32_t kRingSize = 8192;
    static constexpr uint32_t kInitialMainThreadBufferSize = 8192;
    static constexpr uint32_t kMainThreadBufferGrowth = 1024;
    // Within one frame; past it main-thread events are refused and counted as lost.
    static constexpr uint32_t kMaxMainThreadBufferSize = 1024 * 1024;
    static constexpr uint32_t kMinEventSize = 8;
    static constexpr uint32_t kMaxEventSize = 1024;
    static constexpr uint32_t kMaxDeltaPiece = kMaxEventSize - kInputDeltaEventHeaderSize;
    static constexpr int32_t kMaxRegistrations = 65535;
    static constexpr double kPollingFrequency = 60.0;

    struct DeviceRecord
    {
        int32_t deviceId;
        basic_string description;
        InputDeviceCallbacks* callbacks;
    };
    struct PollingRecord
    {
        int32_t deviceId;
        InputDeviceCallbacks* callbacks;
        bool wantsPeriodicUpdates;
    };

    InputDeviceRegistry();
    ~InputDeviceRegistry();
    InputDeviceRegistry(const InputDeviceRegistry&) = delete;
    InputDeviceRegistry& operator=(const InputDeviceRegistry&) = delete;

    // The new id (1 to 65535), or 0 with a console line once the ids are used up.
    int32_t RegisterDevice(const char* description, InputDeviceCallbacks* callbacks);
    // Queues the removal (time below 0: now) and stops polling the device; its id stays taken.
    void RemoveDevice(int32_t deviceId, double time);
    // Copies the event after writing its event id into it; a STAT event over 1024 bytes goes as
    // DLTA chunks. False for a size outside 8..1024 (other than such a STAT), device id 0, or no
    // room.
    bool QueueEvent(InputEventHeader* event);
    bool QueueSmallEvent(uint32_t type, int32_t deviceId, uint32_t value, double time);
    // Nothing for an id that was never handed out.
    void QueueDeviceRemovedEvent(uint32_t type, int32_t deviceId, double time);
    void NotifyBackendStarted();
    // Stops the polling thread when it runs.
    void NotifyBackendStopped();
    bool IsStopped() const { return m_Stopped.load() != 0; }
    // Starts the polling thread unless it runs.
    void StartPollingThread();
    bool IsPollingThreadRunning() const { return m_PollingStarted.load() != 0; }

    // Main thread, at the end of each input frame: discards the queued events and logs the
    // events lost since the last end of frame, if any.
    void EndInputFrame();

    // What is queued: main-thread events packed at 4-byte boundaries, and the ring's records.
    const uint8_t* GetMainThreadEvents() const { return m_MainThreadBuffer.data(); }
    uint32_t GetMainThreadBufferSize() const { return uint32_t(m_MainThreadBuffer.size()); }
    int32_t GetMainThreadByteCount() const { return m_MainThreadUsed; }
    int32_t GetMainThreadEventCount() const { return m_MainThreadEventCount; }
    const LockFreeRingBuffer& GetRing() const { return m_Ring; }
    int64_t GetRingEventCount() const { return m_RingEventCount.load(); }
    uint64_t GetLostEventCount() const { return m_LostEvents.load(); }

    // Under the registry lock: the description of a registered id, empty when unknown.
    basic_string GetDeviceDescription(int32_t deviceId);
    size_t GetPollingRecordCount();

private:
    bool QueueSingleEvent(InputEventHeader* event);
    bool QueueStateInPieces(const InputEventHeader* event);
    static void* PollingThreadEntry(void* registry);
    void PollDevices();

    LockFreeRingBuffer m_Ring;
    std::atomic<int64_t> m_RingEventCount;
    std::atomic<int64_t> m_Stopped;
    std::atomic<int64_t> m_NextEventId;
    dynamic_array<uint8_t> m_MainThreadBuffer;
    int32_t m_MainThreadUsed;
    int32_t m_MainThreadEventCount;
    ReadWriteLock m_Lock;
    int32_t m_RegistrationCount;
    dynamic_array<DeviceRecord> m_Devices;
    dynamic_array<PollingRecord> m_PollingRecords;
    Thread m_PollingThread;
    std::atomic<int32_t> m_PollingStarted;
    std::atomic<uint64_t> m_LostEvents;
    uint64_t m_LostEventsReported;
};

// The process's registry: created by the engine's initialisation (or by StartPollingThread),
// destroyed at its clean-up; null outside.
InputDeviceRegistry* GetInputDeviceRegistry();
// What the initialisation and clean-up call: creates the registry unless it exists and answers
// it; destroys it when it exists.
InputDeviceRegistry* CreateInputDeviceRegistry();
void DestroyInputDeviceRegistry();

// The registry's operations on the process's registry, which must exist.
int32_t RegisterDevice(const char* description, InputDeviceCallbacks* callbacks);
// Writes the description as compact JSON and registers it. Defined in the platform layer: the
// JSON writer's module sits above this one.
int32_t RegisterDeviceWithDescription(const InputDeviceDescription& description, InputDeviceCallbacks* callbacks);
void RemoveDevice(int32_t deviceId, double time);
bool QueueEvent(InputEventHeader* event);
bool QueueSmallEvent(uint32_t type, int32_t deviceId, uint32_t value, double time);
void QueueDeviceRemovedEvent(uint32_t type, int32_t deviceId, double time);
// The registry clock: seconds since start-up.
double GetCurrentTime();
void NotifyBackendStarted();
void NotifyBackendStopped();
// Creates the registry when it does not exist yet.
void StartPollingThread();
