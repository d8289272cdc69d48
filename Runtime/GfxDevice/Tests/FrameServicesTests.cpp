#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<std::string> s_Trace;

class TracingCallback : public EndOfFrameCallback
{
public:
    explicit TracingCallback(const char* name) : m_Name(name) {}
    void RunAndDispose() override
    {
        s_Trace.push_back(m_Name);
        KESTU_DELETE(this, MemLabelIdentifier::Default);
    }

private:
    const char* m_Name;
};

void Schedule(const char* name, bool nextFrame)
{
    ScheduleEndOfFrameCallback(KESTU_NEW(TracingCallback, MemLabelIdentifier::Default, name), nextFrame);
}

class EndOfFrame : public testing::Test
{
protected:
    void SetUp() override { s_Trace.clear(); }
    void TearDown() override
    {
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }
};

// The plugin hooks of the device, in order.
std::vector<std::string> PluginHooks(const GfxDeviceRecorder& device)
{
    std::vector<std::string> hooks;
    for (const std::string& name : device.GetCallNames())
        if (name == "BeforePluginRender" || name == "AfterPluginRender")
            hooks.push_back(name == "BeforePluginRender" ? "before" : "after");
    return hooks;
}

std::vector<std::string> s_PluginCalls;

// Plugin records added for one test.
class PluginScope
{
public:
    explicit PluginScope(std::initializer_list<NativePluginRecord> records)
    {
        s_PluginCalls.clear();
        MutexLockScope lock(GetNativePluginMutex());
        for (const NativePluginRecord& record : records)
            GetNativePluginRecords()->push_back(record);
    }
    ~PluginScope()
    {
        MutexLockScope lock(GetNativePluginMutex());
        GetNativePluginRecords()->clear();
    }
};

class DeviceScope
{
public:
    DeviceScope()
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    ~DeviceScope()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    GfxDeviceRecorder device;
};
}

TEST_F(EndOfFrame, ACallbackRunsAtTheNextRunAndANextFrameCallbackAtTheOneAfter)
{
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    EXPECT_TRUE(s_Trace.empty()) << "two runs with nothing scheduled only flip the lists";

    Schedule("next", true);
    Schedule("this", false);
    Schedule("this again", false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"this", "this again"}), s_Trace);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"this", "this again", "next"}), s_Trace);
}

TEST_F(EndOfFrame, DelayedDeletorFreesTheTableAndItself)
{
    struct Table
    {
        ~Table() { s_Trace.push_back("table"); }
    };
    ScheduleEndOfFrameCallback(DelayedDeletor<Table>::Create(KESTU_NEW(Table, MemLabelIdentifier::GfxDevice), MemLabelIdentifier::GfxDevice), false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"table"}), s_Trace);
}

TEST_F(EndOfFrame, CallbacksScheduledFromManyThreadsAllRunOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                Schedule("worker", (i + t) % 2 == 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    RunEndOfFrameCallbacks();
    EXPECT_EQ(500u, s_Trace.size());
    RunEndOfFrameCallbacks();
    EXPECT_EQ(1000u, s_Trace.size());
}

TEST_F(EndOfFrame, DestroyRunsEveryCallbackOfBothLists)
{
    Schedule("this", false);
    Schedule("next", true);
    DestroyEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"this", "next"}), s_Trace);
    EXPECT_EQ(nullptr, GetEndOfFrameCallbackQueue(false));
    CreateEndOfFrameCallbacks();
    Schedule("after", false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ("after", s_Trace.back());
}

TEST(DeviceEvents, TheEmptyListAnswersItsQueries)
{
    EXPECT_EQ(0, GetNativePluginCount());
    EXPECT_EQ(0, InvokeNativePluginCallback(0, nullptr));
    EXPECT_EQ(0, InvokeNativePluginCallback(-1, nullptr));
}

TEST(DeviceEvents, TheGeneralCallbackRunsOnlyForARecordThatHasOne)
{
    auto general = [](void* argument) -> int32_t { return *static_cast<int32_t*>(argument) * 2; };
    PluginScope plugins({{general, nullptr, nullptr}, {nullptr, nullptr, nullptr}});
    int32_t value = 21;
    EXPECT_EQ(2, GetNativePluginCount());
    EXPECT_EQ(42, InvokeNativePluginCallback(0, &value));
    EXPECT_EQ(0, InvokeNativePluginCallback(1, &value)) << "no general callback";
    EXPECT_EQ(0, InvokeNativePluginCallback(2, &value)) << "an index equal to the count";
}

TEST(DeviceEvents, DeviceEventsReachTheHooksAndThePluginsAndKeepTheRendererOfInitialisation)
{
    auto onEvent = [](void* device, int32_t renderer, int32_t event) {
        s_PluginCalls.push_back((device != nullptr ? "device " : "null ") + std::to_string(renderer) + " " + std::to_string(event));
    };
    auto hook = [](int32_t event) { s_PluginCalls.push_back("hook " + std::to_string(event)); };
    PluginScope plugins({{nullptr, onEvent, nullptr}, {nullptr, nullptr, nullptr}, {nullptr, onEvent, nullptr}});
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(hook);
    GfxDeviceRecorder device;
    InvokeGfxDeviceEventCallbacks(&device, kGfxRendererMetal, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererMetal, GetNativePluginRendererType());
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventShutdown);
    EXPECT_EQ(kGfxRendererMetal, GetNativePluginRendererType()) << "only initialisation sets it";
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(hook);
    EXPECT_EQ((std::vector<std::string>{"hook 0", "device 16 0", "device 16 0", "hook 1", "null 11 1", "null 11 1"}), s_PluginCalls);
}

TEST(DeviceEvents, RenderEventsRunBetweenThePluginHooksOfTheRealDevice)
{
    auto onRender = [](int32_t event) { s_PluginCalls.push_back("render " + std::to_string(event)); };
    PluginScope plugins({{nullptr, nullptr, onRender}, {nullptr, nullptr, nullptr}, {nullptr, nullptr, onRender}});
    InvokeNativePluginRenderCallbacks(5);
    EXPECT_TRUE(s_PluginCalls.empty()) << "no device yet";

    DeviceScope scope;
    InvokeNativePluginRenderCallbacks(7);
    EXPECT_EQ((std::vector<std::string>{"render 7", "render 7"}), s_PluginCalls);
    EXPECT_EQ((std::vector<std::string>{"before", "after", "before", "after"}), PluginHooks(scope.device));
    EXPECT_TRUE(scope.device.IsStateDirty());
}

TEST(DeviceEvents, EachCallbackSeesBothPhasesBeforeTheNext)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    GfxDeviceRecorder device;
    AddDeviceEventCallback(device, [](GfxDevice&, int32_t phase) { s_Calls.push_back("f1(" + std::to_string(phase) + ")"); });
    AddDeviceEventCallback(device, [](GfxDevice&, int32_t phase) { s_Calls.push_back("f2(" + std::to_string(phase) + ")"); });
    device.InvokeDeviceEventCallbacks();
    EXPECT_EQ((std::vector<std::string>{"f1(0)", "f1(1)", "f2(0)", "f2(1)"}), s_Calls);
}

TEST(DeviceEvents, APluginThatAddsAPluginDuringTheEventReentersTheMutex)
{
    // The plugin mutex is recursive: a callback may register a plugin (the list grows under the
    // walk, which reads its bounds again and reaches the new entry in the same pass).
    auto late = [](void*, int32_t, int32_t event) { s_PluginCalls.push_back("late " + std::to_string(event)); };
    static NativePluginDeviceEventCallback s_Late = nullptr;
    s_Late = late;
    auto adding = [](void*, int32_t, int32_t event) {
        s_PluginCalls.push_back("adding " + std::to_string(event));
        MutexLockScope lock(GetNativePluginMutex());
        GetNativePluginRecords()->push_back({nullptr, s_Late, nullptr});
    };
    PluginScope plugins({{nullptr, adding, nullptr}});
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventInitialize);
    EXPECT_EQ((std::vector<std::string>{"adding 0", "late 0"}), s_PluginCalls);
    EXPECT_EQ(2, GetNativePluginCount());
}

TEST(DeviceEvents, EndOfFrameCleanupRecyclesReleasedBuffersAndRunsTheDeviceEvents)
{
    static int s_Events = 0;
    s_Events = 0;
    GfxDeviceRecorder device;
    AddDeviceEventCallback(device, [](GfxDevice&, int32_t) { ++s_Events; });
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    ReleaseSharedGeometryBuffer(buffer, 1);
    EXPECT_EQ(1u, GetReleasedSharedGeometryBufferCount());
    device.ClearLines();
    EndOfFrameGfxDeviceCleanup(device);
    EXPECT_EQ(0u, GetReleasedSharedGeometryBufferCount());
    EXPECT_EQ(1u, GetFreeSharedGeometryBufferCount());
    EXPECT_EQ(2, s_Events);
    EXPECT_EQ((std::vector<std::string>{"EndGeometryJobFrame", "InvokeDeviceEventCallbacks"}), device.GetCallNames());
    // Shutdown deletes the free buffers on the device.
    ReleaseSharedGeometryBuffers(device);
    EXPECT_EQ(0u, GetFreeSharedGeometryBufferCount());
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer"));
}

TEST(FrameStats, AFreshDeviceReportsTheDefaultMemoryFigures)
{
    GfxDeviceRecorder device;
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ((std::vector<uint64_t>{64, 64, 4, 4, 4, 49152, 0}),
              (std::vector<uint64_t>{stats.screenWidth, stats.screenHeight, stats.colorBytesPerPixel, stats.depthBytesPerPixel, stats.resolveBytesPerPixel,
                                     stats.screenBytes, stats.renderTextureBytes}));
    EXPECT_EQ(0u, stats.counters.drawCalls);
    EXPECT_EQ(0, stats.gathering);
}

TEST(FrameStats, SaveDrawRestoreGivesBackTheEarlierCounters)
{
    GfxDeviceRecorder device;
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.counters.drawCalls = 3;
    stats.counters.batches = 2;
    stats.backEnd.renderPasses = 1;
    device.AddSetPassCallStat();
    device.SaveFrameStats();
    // Drawing: the counters grow, a back end changes its memory figures.
    stats.counters.drawCalls += 10;
    stats.counters.primitives += 500;
    stats.backEnd.renderPasses += 4;
    device.AddSetPassCallStat();
    stats.screenWidth = 1024;
    device.RestoreFrameStats();
    EXPECT_EQ(3u, stats.counters.drawCalls);
    EXPECT_EQ(2u, stats.counters.batches);
    EXPECT_EQ(0u, stats.counters.primitives);
    EXPECT_EQ(1u, stats.counters.setPassCalls);
    EXPECT_EQ(1u, stats.backEnd.renderPasses);
    EXPECT_EQ(1024u, stats.screenWidth) << "the memory figures are not part of the copy";
}

TEST(FrameStats, TimedSectionsAddUpAndSurviveTheReset)
{
    // Virtual time starts at the uptime rounded down to a whole second, which can lie before the
    // startup clock's base when an earlier test read it: move past it first.
    kits::sim::SetVirtualTime(true);
    kits::sim::AdvanceTime(1.0);
    GfxDeviceRecorder device;
    for (double seconds : {0.002, 0.003})
    {
        device.BeginFrameStats();
        EXPECT_EQ(1, device.GetFrameStats().gathering);
        kits::sim::AdvanceTime(seconds);
        device.EndFrameStats();
        EXPECT_EQ(0, device.GetFrameStats().gathering);
    }
    EXPECT_NEAR(0.005, device.GetFrameStats().mainThreadTime, 1e-6);
    device.GetFrameStats().counters.drawCalls = 4;
    device.ResetFrameStats();
    EXPECT_EQ(0u, device.GetFrameStats().counters.drawCalls);
    EXPECT_NEAR(0.005, device.GetFrameStats().mainThreadTime, 1e-6);
    kits::sim::SetVirtualTime(false);
}
