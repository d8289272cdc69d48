#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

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

class EndOfFrameCallbacks : public testing::Test
{
protected:
    void SetUp() override { s_Trace.clear(); }
    void TearDown() override
    {
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }
};

// A device that records what it is told.
class RecordingDevice : public GfxDevice
{
public:
    void BeforePluginRender() override
    {
        calls.push_back("before");
        GfxDevice::BeforePluginRender();
    }
    void AfterPluginRender() override
    {
        calls.push_back("after");
        GfxDevice::AfterPluginRender();
    }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t) override {}

    std::vector<std::string> calls;
};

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
    RecordingDevice device;
};
}

TEST_F(EndOfFrameCallbacks, ACallbackRunsAtTheNextRunAndANextFrameCallbackAtTheOneAfter)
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

TEST_F(EndOfFrameCallbacks, DelayedDeletorFreesTheTableAndItself)
{
    struct Table
    {
        ~Table() { s_Trace.push_back("table"); }
    };
    ScheduleEndOfFrameCallback(DelayedDeletor<Table>::Create(KESTU_NEW(Table, MemLabelIdentifier::GfxDevice), MemLabelIdentifier::GfxDevice), false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"table"}), s_Trace);
}

TEST_F(EndOfFrameCallbacks, CallbacksScheduledFromManyThreadsAllRunOnce)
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

TEST_F(EndOfFrameCallbacks, DestroyRunsEveryCallbackOfBothLists)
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

TEST(NativePluginRecords, TheEmptyListAnswersItsQueries)
{
    EXPECT_EQ(0, GetNativePluginCount());
    EXPECT_EQ(0, InvokeNativePluginCallback(0, nullptr));
    EXPECT_EQ(0, InvokeNativePluginCallback(-1, nullptr));
}

TEST(NativePluginRecords, TheGeneralCallbackRunsOnlyForARecordThatHasOne)
{
    auto general = [](void* argument) -> int32_t { return *static_cast<int32_t*>(argument) * 2; };
    PluginScope plugins({{general, nullptr, nullptr}, {nullptr, nullptr, nullptr}});
    int32_t value = 21;
    EXPECT_EQ(2, GetNativePluginCount());
    EXPECT_EQ(42, InvokeNativePluginCallback(0, &value));
    EXPECT_EQ(0, InvokeNativePluginCallback(1, &value)) << "no general callback";
    EXPECT_EQ(0, InvokeNativePluginCallback(2, &value)) << "an index equal to the count";
}

TEST(NativePluginRecords, DeviceEventsReachTheHooksAndThePluginsAndKeepTheRendererOfInitialisation)
{
    auto onEvent = [](void* device, int32_t renderer, int32_t event) {
        s_PluginCalls.push_back((device != nullptr ? "device " : "null ") + std::to_string(renderer) + " " + std::to_string(event));
    };
    auto hook = [](int32_t event) { s_PluginCalls.push_back("hook " + std::to_string(event)); };
    PluginScope plugins({{nullptr, onEvent, nullptr}, {nullptr, nullptr, nullptr}, {nullptr, onEvent, nullptr}});
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(hook);
    RecordingDevice device;
    InvokeGfxDeviceEventCallbacks(&device, kGfxRendererMetal, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererMetal, GetNativePluginRendererType());
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventShutdown);
    EXPECT_EQ(kGfxRendererMetal, GetNativePluginRendererType()) << "only initialisation sets it";
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(hook);
    EXPECT_EQ((std::vector<std::string>{"hook 0", "device 16 0", "device 16 0", "hook 1", "null 11 1", "null 11 1"}), s_PluginCalls);
}

TEST(NativePluginRecords, RenderEventsRunBetweenThePluginHooksOfTheRealDevice)
{
    auto onRender = [](int32_t event) { s_PluginCalls.push_back("render " + std::to_string(event)); };
    PluginScope plugins({{nullptr, nullptr, onRender}, {nullptr, nullptr, nullptr}, {nullptr, nullptr, onRender}});
    InvokeNativePluginRenderCallbacks(5);
    EXPECT_TRUE(s_PluginCalls.empty()) << "no device yet";

    DeviceScope scope;
    InvokeNativePluginRenderCallbacks(7);
    EXPECT_EQ((std::vector<std::string>{"render 7", "render 7"}), s_PluginCalls);
    EXPECT_EQ((std::vector<std::string>{"before", "after", "before", "after"}), scope.device.calls);
    EXPECT_TRUE(scope.device.IsStateDirty());
}
