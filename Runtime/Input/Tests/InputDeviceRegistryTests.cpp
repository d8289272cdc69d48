#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Input/InputDeviceRegistry.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using platformtest::ConsoleCapture;

namespace
{
// An event of size bytes of the given type and device; the bytes after the header count up.
std::vector<uint8_t> RegistryTestEvent(uint32_t type, uint32_t size, uint16_t deviceId = 1, double time = 2.5, uint32_t format = 0x41424344)
{
    std::vector<uint8_t> bytes(size < 24 ? 24 : size);
    InputEventHeader header = {type, uint16_t(size), deviceId, 0, time};
    memcpy(bytes.data(), &header, sizeof(header));
    memcpy(bytes.data() + 20, &format, 4);
    for (uint32_t i = 24; i < size; ++i)
        bytes[i] = uint8_t(i - 24);
    return bytes;
}

InputEventHeader RegistryHeaderAt(const uint8_t* bytes)
{
    InputEventHeader header;
    memcpy(&header, bytes, sizeof(header));
    return header;
}

uint32_t RegistryU32At(const uint8_t* bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes + offset, 4);
    return value;
}

// The main-thread events in order.
std::vector<const uint8_t*> RegistryMainThreadEvents(const InputDeviceRegistry& registry)
{
    std::vector<const uint8_t*> events;
    uint32_t offset = 0;
    for (int32_t i = 0; i < registry.GetMainThreadEventCount(); ++i)
    {
        offset = (offset + 3) & ~3u;
        events.push_back(registry.GetMainThreadEvents() + offset);
        offset += RegistryHeaderAt(registry.GetMainThreadEvents() + offset).sizeInBytes;
    }
    return events;
}

// The ring's committed records' payloads in order.
std::vector<std::vector<uint8_t>> RegistryRingEvents(const InputDeviceRegistry& registry)
{
    const LockFreeRingBuffer& ring = registry.GetRing();
    std::vector<std::vector<uint8_t>> events;
    for (uint32_t offset = ring.GetReadOffset(); offset != ring.GetCommittedOffset();)
    {
        uint32_t length = 0;
        ring.Read(offset, &length, 4);
        std::vector<uint8_t> payload(length);
        ring.Read(offset + 4, payload.data(), length);
        events.push_back(std::move(payload));
        offset = (offset + LockFreeRingBuffer::RecordSize(length)) & (ring.GetCapacity() - 1);
    }
    return events;
}

class RegistryCountingDevice : public InputDeviceCallbacks
{
public:
    explicit RegistryCountingDevice(bool periodic) : m_Periodic(periodic) {}
    int64_t DeviceCommand(uint32_t, void*, int32_t) override { return -1; }
    void Update() override { updates.fetch_add(1); }
    bool WantsPeriodicUpdates() override { return m_Periodic; }
    std::atomic<int> updates{0};

private:
    bool m_Periodic;
};
}

TEST(InputDeviceRegistry, IdsGrowAndAreNeverReused)
{
    InputDeviceRegistry registry;
    RegistryCountingDevice device(false);
    EXPECT_EQ(1, registry.RegisterDevice("{\"a\":1}", &device));
    EXPECT_EQ(2, registry.RegisterDevice("{\"b\":2}", nullptr));
    EXPECT_EQ(1u, registry.GetPollingRecordCount()); // none for a device without callbacks

    registry.RemoveDevice(1, 7.0);
    EXPECT_EQ(0u, registry.GetPollingRecordCount());
    ASSERT_EQ(1, registry.GetMainThreadEventCount());
    const InputEventHeader removed = RegistryHeaderAt(registry.GetMainThreadEvents());
    EXPECT_EQ(kInputEventDeviceRemoved, removed.type);
    EXPECT_EQ(20, removed.sizeInBytes);
    EXPECT_EQ(1, removed.deviceId);
    EXPECT_EQ(7.0, double(removed.time)); // the packed field, read by value

    EXPECT_EQ(3, registry.RegisterDevice("{}", nullptr));
    EXPECT_EQ("{\"a\":1}", std::string(registry.GetDeviceDescription(1).c_str())); // the record stays

    // Ids never handed out queue nothing.
    registry.RemoveDevice(0, -1.0);
    registry.RemoveDevice(4, -1.0);
    EXPECT_EQ(1, registry.GetMainThreadEventCount());
}

TEST(InputDeviceRegistry, The65536thRegistrationFailsWithItsMessage)
{
    InputDeviceRegistry registry;
    for (int32_t i = 1; i <= 65535; ++i)
        ASSERT_EQ(i, registry.RegisterDevice("d", nullptr));
    ConsoleCapture console;
    EXPECT_EQ(0, registry.RegisterDevice("{\"type\":\"Pen\"}", nullptr));
    EXPECT_EQ(0, registry.RegisterDevice("again", nullptr));
    ASSERT_EQ(2u, ConsoleCapture::Lines().size());
    EXPECT_EQ("Couldn't register input device ({\"type\":\"Pen\"}); exceeded maximum number of device registrations (65535)\n", ConsoleCapture::Lines()[0]);
}

TEST(InputDeviceRegistry, LargeStateEventsGoAsDeltaPieces)
{
    InputDeviceRegistry registry;
    std::vector<uint8_t> whole = RegistryTestEvent(kInputEventState, 1024);
    ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(whole.data())));
    ASSERT_EQ(1, registry.GetMainThreadEventCount());
    EXPECT_EQ(1024, RegistryHeaderAt(registry.GetMainThreadEvents()).sizeInBytes);
    EXPECT_EQ(1u, RegistryHeaderAt(whole.data()).eventId); // written into the caller's event
    registry.EndInputFrame();

    std::vector<uint8_t> large = RegistryTestEvent(kInputEventState, 1025, 9, 3.25, 0x54534554);
    ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(large.data())));
    const std::vector<const uint8_t*> events = RegistryMainThreadEvents(registry);
    ASSERT_EQ(2u, events.size());
    const struct { uint16_t size; uint32_t offset; uint32_t pieceLength; uint32_t eventId; } expected[] = {
        {1024, 0, 996, 2},
        {33, 996, 5, 3},
    };
    for (size_t i = 0; i < 2; ++i)
    {
        const InputEventHeader header = RegistryHeaderAt(events[i]);
        EXPECT_EQ(kInputEventDelta, header.type);
        EXPECT_EQ(expected[i].size, header.sizeInBytes);
        EXPECT_EQ(9, header.deviceId);
        EXPECT_EQ(expected[i].eventId, header.eventId);
        EXPECT_EQ(3.25, double(header.time));
        EXPECT_EQ(0x54534554u, RegistryU32At(events[i], 20));
        EXPECT_EQ(expected[i].offset, RegistryU32At(events[i], 24));
        EXPECT_EQ(0, memcmp(events[i] + 28, large.data() + 24 + expected[i].offset, expected[i].pieceLength));
    }
}

TEST(InputDeviceRegistry, RefusesBadSizesAndDeviceZero)
{
    InputDeviceRegistry registry;
    std::vector<uint8_t> tiny = RegistryTestEvent(kInputEventState, 7);
    std::vector<uint8_t> big = RegistryTestEvent(MakeInputFourCC('T', 'E', 'X', 'T'), 2000);
    std::vector<uint8_t> noDevice = RegistryTestEvent(kInputEventState, 60, 0);
    std::vector<uint8_t> largeNoDevice = RegistryTestEvent(kInputEventState, 3000, 0);
    for (std::vector<uint8_t>* event : {&tiny, &big, &noDevice, &largeNoDevice})
        EXPECT_FALSE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event->data())));
    EXPECT_FALSE(registry.QueueSmallEvent(MakeInputFourCC('T', 'E', 'X', 'T'), 0, 'a', 1.0));
    EXPECT_EQ(0, registry.GetMainThreadEventCount());
    EXPECT_EQ(0u, registry.GetLostEventCount());
}

TEST(InputDeviceRegistry, MainThreadEventsPackAtFourByteBoundariesAndEndWithTheFrame)
{
    InputDeviceRegistry registry;
    std::vector<uint8_t> first = RegistryTestEvent(kInputEventState, 30);
    ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(first.data())));
    ASSERT_TRUE(registry.QueueSmallEvent(MakeInputFourCC('T', 'E', 'X', 'T'), 4, 'x', 1.5));
    EXPECT_EQ(56, registry.GetMainThreadByteCount());
    const std::vector<const uint8_t*> events = RegistryMainThreadEvents(registry);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(registry.GetMainThreadEvents() + 32, events[1]);
    EXPECT_EQ(24, RegistryHeaderAt(events[1]).sizeInBytes);
    EXPECT_EQ(uint32_t('x'), RegistryU32At(events[1], 20));
    EXPECT_EQ(2u, RegistryHeaderAt(events[1]).eventId);

    // Growth in steps of at least 1 KB; the end of the frame empties the buffer, ids go on.
    std::vector<uint8_t> event = RegistryTestEvent(kInputEventState, 1000);
    while (registry.GetMainThreadBufferSize() == InputDeviceRegistry::kInitialMainThreadBufferSize)
        ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    EXPECT_EQ(InputDeviceRegistry::kInitialMainThreadBufferSize + 1024, registry.GetMainThreadBufferSize());
    const uint32_t lastId = RegistryHeaderAt(event.data()).eventId;
    registry.EndInputFrame();
    EXPECT_EQ(0, registry.GetMainThreadEventCount());
    EXPECT_EQ(0, registry.GetMainThreadByteCount());
    ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    EXPECT_EQ(lastId + 1, RegistryHeaderAt(registry.GetMainThreadEvents()).eventId);
}

TEST(InputDeviceRegistry, AFullMainThreadBufferCountsLostEventsAndLogsOncePerFrame)
{
    InputDeviceRegistry registry;
    std::vector<uint8_t> event = RegistryTestEvent(kInputEventState, 1024);
    const uint32_t fits = InputDeviceRegistry::kMaxMainThreadBufferSize / 1024;
    for (uint32_t i = 0; i < fits; ++i)
        ASSERT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    EXPECT_FALSE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    EXPECT_FALSE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    EXPECT_EQ(2u, registry.GetLostEventCount());
    EXPECT_LE(registry.GetMainThreadBufferSize(), InputDeviceRegistry::kMaxMainThreadBufferSize);

    LogCollector log(LogCollector::kQuietConsole);
    registry.EndInputFrame();
    registry.EndInputFrame();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Input events lost: 2 since the last frame, the input event queue was full", log.Messages()[0]);
    EXPECT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
}

TEST(InputDeviceRegistry, FourProducerThreadsShareTheRing)
{
    InputDeviceRegistry registry;
    constexpr int kProducers = 4;
    constexpr int kEventsEach = 60; // 240 records of 28 bytes fit the 8 KB ring
    std::vector<std::thread> producers;
    std::atomic<int> refused{0};
    for (int producer = 0; producer < kProducers; ++producer)
    {
        producers.emplace_back([&registry, &refused, producer] {
            for (int i = 0; i < kEventsEach; ++i)
            {
                if (!registry.QueueSmallEvent(MakeInputFourCC('T', 'E', 'S', 'T'), producer + 1, uint32_t(i), 0.0))
                    refused.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : producers)
        thread.join();
    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(0, registry.GetMainThreadEventCount());
    EXPECT_EQ(kProducers * kEventsEach, registry.GetRingEventCount());

    const std::vector<std::vector<uint8_t>> events = RegistryRingEvents(registry);
    ASSERT_EQ(size_t(kProducers * kEventsEach), events.size());
    std::vector<bool> seen(kProducers * kEventsEach + 1, false);
    int nextValue[kProducers] = {};
    uint32_t lastId[kProducers] = {};
    for (const std::vector<uint8_t>& event : events)
    {
        ASSERT_EQ(24u, event.size());
        const InputEventHeader header = RegistryHeaderAt(event.data());
        const int producer = header.deviceId - 1;
        ASSERT_TRUE(producer >= 0 && producer < kProducers);
        ASSERT_TRUE(header.eventId >= 1 && header.eventId <= seen.size() - 1);
        EXPECT_FALSE(seen[header.eventId]) << header.eventId;
        seen[header.eventId] = true;
        // Each producer's events keep their order and their increasing ids.
        EXPECT_EQ(uint32_t(nextValue[producer]++), RegistryU32At(event.data(), 20));
        EXPECT_GT(header.eventId, lastId[producer]);
        lastId[producer] = header.eventId;
    }

    registry.EndInputFrame();
    EXPECT_EQ(0, registry.GetRingEventCount());
    EXPECT_TRUE(RegistryRingEvents(registry).empty());
}

TEST(InputDeviceRegistry, AFullRingCountsTheLostEventAndLogsAtTheFrameEnd)
{
    InputDeviceRegistry registry;
    int queued = 0;
    uint64_t lostBefore = 0;
    std::thread producer([&] {
        std::vector<uint8_t> event = RegistryTestEvent(kInputEventState, 1000);
        while (registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())))
            ++queued;
        lostBefore = registry.GetLostEventCount();
    });
    producer.join();
    EXPECT_EQ(8, queued); // 1004-byte records in 8 KB
    EXPECT_EQ(1u, lostBefore);

    LogCollector log(LogCollector::kQuietConsole);
    registry.EndInputFrame();
    EXPECT_EQ(1, log.Count("Input events lost: 1"));
    std::thread again([&] {
        std::vector<uint8_t> event = RegistryTestEvent(kInputEventState, 1000);
        EXPECT_TRUE(registry.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data())));
    });
    again.join();
}

TEST(InputDeviceRegistry, PollingThreadRunsOnlyForDevicesThatAskAndStopsWithTheBackend)
{
    // The devices outlive the registry, whose polling thread calls them until it is destroyed.
    RegistryCountingDevice quiet(false), periodic(true), another(true);
    InputDeviceRegistry registry;
    registry.RegisterDevice("quiet", &quiet);
    EXPECT_FALSE(registry.IsPollingThreadRunning());

    registry.RegisterDevice("periodic", &periodic);
    EXPECT_TRUE(registry.IsPollingThreadRunning());
    for (int i = 0; i < 500 && periodic.updates.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(periodic.updates.load(), 2);
    EXPECT_EQ(0, quiet.updates.load());

    registry.NotifyBackendStopped();
    EXPECT_TRUE(registry.IsStopped());
    EXPECT_FALSE(registry.IsPollingThreadRunning());
    const int updates = periodic.updates.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(updates, periodic.updates.load());

    // A later registration that asks starts it again.
    registry.RegisterDevice("another", &another);
    EXPECT_TRUE(registry.IsPollingThreadRunning());
    ConsoleCapture console;
    registry.NotifyBackendStarted();
    EXPECT_FALSE(registry.IsStopped());
    ASSERT_EQ(1u, ConsoleCapture::Lines().size());
    EXPECT_EQ("New input system (experimental) initialized\n", ConsoleCapture::Lines()[0]);
}

TEST(InputDeviceRegistry, TheProcessRegistryExistsWhileTheEngineRuns)
{
    ASSERT_NE(nullptr, GetInputDeviceRegistry());
    EXPECT_LT(0.0, GetCurrentTime() + 1.0);
}
