#include "Runtime/Input/InputDeviceRegistry.h"
#include <climits>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
uint32_t InputRegistryAlign4(uint32_t value)
{
    return (value + 3u) & ~3u;
}

LazyStaticObject s_InputDeviceRegistry(MemLabelIdentifier::Input);

InitCleanupCallback s_InputDeviceRegistryNode(
    [](void*) { CreateInputDeviceRegistry(); },
    [](void*) { DestroyInputDeviceRegistry(); },
    0);
}

InputDeviceRegistry* CreateInputDeviceRegistry()
{
    return s_InputDeviceRegistry.Create<InputDeviceRegistry>();
}

void DestroyInputDeviceRegistry()
{
    if (s_InputDeviceRegistry.Get() != nullptr)
        s_InputDeviceRegistry.Destroy<InputDeviceRegistry>();
}

InputDeviceRegistry::InputDeviceRegistry()
    : m_Ring(kRingSize)
    , m_RingEventCount(0)
    , m_Stopped(0)
    , m_NextEventId(1)
    , m_MainThreadBuffer(kInitialMainThreadBufferSize, MemLabelIdentifier::Input)
    , m_MainThreadUsed(0)
    , m_MainThreadEventCount(0)
    , m_RegistrationCount(0)
    , m_Devices(MemLabelIdentifier::Input)
    , m_PollingRecords(MemLabelIdentifier::Input)
    , m_PollingStarted(0)
    , m_LostEvents(0)
    , m_LostEventsReported(0)
{
}

InputDeviceRegistry::~InputDeviceRegistry()
{
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(true);
}

int32_t InputDeviceRegistry::RegisterDevice(const char* description, InputDeviceCallbacks* callbacks)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    const int32_t previous = m_RegistrationCount;
    if (m_RegistrationCount < INT_MAX)
        ++m_RegistrationCount;
    if (previous >= kMaxRegistrations)
    {
        PrintConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n", description != nullptr ? description : "");
        return 0;
    }
    const int32_t deviceId = m_RegistrationCount;
    m_Devices.push_back(DeviceRecord{deviceId, basic_string(description != nullptr ? description : "", MemLabelIdentifier::Input), callbacks});
    if (callbacks != nullptr)
    {
        const bool wantsUpdates = callbacks->WantsPeriodicUpdates();
        m_PollingRecords.push_back(PollingRecord{deviceId, callbacks, wantsUpdates});
        if (wantsUpdates)
            StartPollingThread();
    }
    return deviceId;
}

void InputDeviceRegistry::RemoveDevice(int32_t deviceId, double time)
{
    QueueDeviceRemovedEvent(kInputEventDeviceRemoved, deviceId, time);
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_PollingRecords.size(); ++i)
    {
        if (m_PollingRecords[i].deviceId == deviceId)
        {
            m_PollingRecords.erase(m_PollingRecords.begin() + i);
            break;
        }
    }
}

bool InputDeviceRegistry::QueueEvent(InputEventHeader* event)
{
    if (event->sizeInBytes > kMaxEventSize && event->type == kInputEventState)
        return QueueStateInPieces(event);
    return QueueSingleEvent(event);
}

bool InputDeviceRegistry::QueueStateInPieces(const InputEventHeader* event)
{
    if (event->deviceId == 0)
        return false;
    alignas(8) uint8_t chunk[kMaxEventSize];
    InputEventHeader* delta = reinterpret_cast<InputEventHeader*>(chunk);
    delta->type = kInputEventDelta;
    delta->deviceId = event->deviceId;
    delta->eventId = 0;
    delta->time = event->time;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(event);
    memcpy(chunk + sizeof(InputEventHeader), bytes + sizeof(InputEventHeader), 4); // state format
    const uint32_t stateSize = uint32_t(event->sizeInBytes) - kInputStateEventHeaderSize;
    bool allQueued = true;
    for (uint32_t offset = 0; offset < stateSize;)
    {
        const uint32_t length = stateSize - offset < kMaxDeltaPiece ? stateSize - offset : kMaxDeltaPiece;
        memcpy(chunk + kInputStateEventHeaderSize, &offset, 4);
        memcpy(chunk + kInputDeltaEventHeaderSize, bytes + kInputStateEventHeaderSize + offset, length);
        delta->sizeInBytes = uint16_t(length + kInputDeltaEventHeaderSize);
        allQueued = QueueSingleEvent(delta) && allQueued;
        offset += length;
    }
    return allQueued;
}

bool InputDeviceRegistry::QueueSingleEvent(InputEventHeader* event)
{
    const uint32_t size = event->sizeInBytes;
    // Events of a device whose registration failed would pass for device 0's: refused.
    if (size < kMinEventSize || size > kMaxEventSize || event->deviceId == 0)
        return false;
    event->eventId = uint32_t(m_NextEventId.fetch_add(1));

    if (Thread::CurrentThreadIsMainThread())
    {
        const uint32_t start = InputRegistryAlign4(uint32_t(m_MainThreadUsed));
        const uint32_t length = uint32_t(m_MainThreadBuffer.size());
        if (start + size > length)
        {
            uint32_t growth = InputRegistryAlign4(size);
            if (growth < kMainThreadBufferGrowth)
                growth = kMainThreadBufferGrowth;
            if (length + growth > kMaxMainThreadBufferSize)
            {
                m_LostEvents.fetch_add(1);
                return false;
            }
            m_MainThreadBuffer.resize_uninitialized(length + growth, true);
        }
        memcpy(m_MainThreadBuffer.data() + start, event, size);
        m_MainThreadUsed = int32_t(start + size);
        ++m_MainThreadEventCount;
        return true;
    }

    LockFreeRingBuffer::Record* record = m_Ring.Reserve(size);
    if (record == nullptr)
    {
        m_LostEvents.fetch_add(1);
        return false;
    }
    m_Ring.Commit(record, event, 0, size);
    m_RingEventCount.fetch_add(1);
    return true;
}

bool InputDeviceRegistry::QueueSmallEvent(uint32_t type, int32_t deviceId, uint32_t value, double time)
{
    alignas(8) uint8_t bytes[kInputSmallEventSize];
    InputEventHeader* event = reinterpret_cast<InputEventHeader*>(bytes);
    event->type = type;
    event->sizeInBytes = uint16_t(kInputSmallEventSize);
    event->deviceId = uint16_t(deviceId);
    event->eventId = 0;
    event->time = time;
    memcpy(bytes + sizeof(InputEventHeader), &value, 4);
    return QueueSingleEvent(event);
}

void InputDeviceRegistry::QueueDeviceRemovedEvent(uint32_t type, int32_t deviceId, double time)
{
    int32_t registrations;
    {
        m_Lock.ReadLock();
        registrations = m_RegistrationCount;
        m_Lock.ReadUnlock();
    }
    if (deviceId < 1 || deviceId > registrations || deviceId > kMaxRegistrations)
        return;
    InputEventHeader event;
    event.type = type;
    event.sizeInBytes = uint16_t(sizeof(InputEventHeader));
    event.deviceId = uint16_t(deviceId);
    event.eventId = 0;
    event.time = time < 0.0 ? GetCurrentTime() : time;
    QueueSingleEvent(&event);
}

void InputDeviceRegistry::NotifyBackendStarted()
{
    PrintConsole("New input system (experimental) initialized\n");
    m_Stopped.store(0);
}

void InputDeviceRegistry::NotifyBackendStopped()
{
    m_Stopped.store(1);
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(true);
}

void InputDeviceRegistry::StartPollingThread()
{
    int32_t expected = 0;
    if (!m_PollingStarted.compare_exchange_strong(expected, 1))
        return;
    // A thread that ended on its own is joined before the object runs again.
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(false);
    m_PollingThread.Run(&InputDeviceRegistry::PollingThreadEntry, this);
}

void* InputDeviceRegistry::PollingThreadEntry(void* registry)
{
    static_cast<InputDeviceRegistry*>(registry)->PollDevices();
    return nullptr;
}

void InputDeviceRegistry::PollDevices()
{
    const double period = 1.0 / kPollingFrequency;
    while (!m_PollingThread.IsQuitSignaled())
    {
        const uint64_t start = systeminfo::GetMonotonicTicks();
        m_Lock.ReadLock();
        for (size_t i = 0; i < m_PollingRecords.size(); ++i)
        {
            if (m_PollingRecords[i].wantsPeriodicUpdates)
                m_PollingRecords[i].callbacks->Update();
        }
        m_Lock.ReadUnlock();
        const double rest = period - TicksToSeconds(systeminfo::GetMonotonicTicks() - start);
        if (rest > 0.0)
            Thread::Sleep(rest);
    }
    m_PollingStarted.store(0);
}

void InputDeviceRegistry::EndInputFrame()
{
    m_MainThreadUsed = 0;
    m_MainThreadEventCount = 0;

    // Release the ring's committed records, counting them off.
    const uint32_t committed = m_Ring.GetCommittedOffset();
    uint32_t offset = m_Ring.GetReadOffset();
    int64_t released = 0;
    while (offset != committed)
    {
        uint32_t length = 0;
        m_Ring.Read(offset, &length, 4);
        offset = (offset + LockFreeRingBuffer::RecordSize(length)) & (m_Ring.GetCapacity() - 1);
        ++released;
    }
    m_Ring.SetReadOffset(committed);
    m_RingEventCount.fetch_sub(released);

    const uint64_t lost = m_LostEvents.load();
    if (lost != m_LostEventsReported)
    {
        WarningStringMsg("Input events lost: %llu since the last frame, the input event queue was full", (unsigned long long)(lost - m_LostEventsReported));
        m_LostEventsReported = lost;
    }
}

basic_string InputDeviceRegistry::GetDeviceDescription(int32_t deviceId)
{
    m_Lock.ReadLock();
    basic_string description(MemLabelIdentifier::Input);
    for (const DeviceRecord& record : m_Devices)
    {
        if (record.deviceId == deviceId)
        {
            description = record.description;
            break;
        }
    }
    m_Lock.ReadUnlock();
    return description;
}

size_t InputDeviceRegistry::GetPollingRecordCount()
{
    m_Lock.ReadLock();
    const size_t count = m_PollingRecords.size();
    m_Lock.ReadUnlock();
    return count;
}

InputDeviceRegistry* GetInputDeviceRegistry()
{
    return s_InputDeviceRegistry.Get<InputDeviceRegistry>();
}

int32_t RegisterDevice(const char* description, InputDeviceCallbacks* callbacks)
{
    return GetInputDeviceRegistry()->RegisterDevice(description, callbacks);
}

void RemoveDevice(int32_t deviceId, double time)
{
    GetInputDeviceRegistry()->RemoveDevice(deviceId, time);
}

bool QueueEvent(InputEventHeader* event)
{
    return GetInputDeviceRegistry()->QueueEvent(event);
}

bool QueueSmallEvent(uint32_t type, int32_t deviceId, uint32_t value, double time)
{
    return GetInputDeviceRegistry()->QueueSmallEvent(type, deviceId, value, time);
}

void QueueDeviceRemovedEvent(uint32_t type, int32_t deviceId, double time)
{
    GetInputDeviceRegistry()->QueueDeviceRemovedEvent(type, deviceId, time);
}

double GetCurrentTime()
{
    return GetTimeSinceStartup();
}

void NotifyBackendStarted()
{
    GetInputDeviceRegistry()->NotifyBackendStarted();
}

void NotifyBackendStopped()
{
    GetInputDeviceRegistry()->NotifyBackendStopped();
}

void StartPollingThread()
{
    CreateInputDeviceRegistry()->StartPollingThread();
}
