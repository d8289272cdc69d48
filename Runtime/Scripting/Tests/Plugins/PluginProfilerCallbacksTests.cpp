#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerNameRegistry.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Scripting/PluginProfilerCallbacks.h"

namespace
{
const PluginProfilerCallbacksInterface& Published()
{
    return *static_cast<const PluginProfilerCallbacksInterface*>(
        GetPluginInterfaceRegistry().GetInterfaceSplit(kPluginProfilerCallbacksGUIDHigh, kPluginProfilerCallbacksGUIDLow));
}

// A running profiler for the test's life.
struct ProfilerScope
{
    ProfilerNameRegistry names;
    ProfilerThreadRegistry threads;
    ProfilerScope()
    {
        SetProfilerNameRegistry(&names);
        SetProfilerThreadRegistry(&threads);
    }
    ~ProfilerScope()
    {
        SetProfilerThreadRegistry(nullptr);
        SetProfilerNameRegistry(nullptr);
    }
};

std::atomic<int> s_CategoryCalls{0};
void OnCategory(const PluginProfilerCategoryDesc* desc, void*)
{
    EXPECT_EQ(0, desc->flags);
    EXPECT_NE(nullptr, desc->name);
    ++s_CategoryCalls;
}
void OnMarker(const ProfilerMarker*, void*) {}
void OnThread(const ProfilerThreadDesc*, void*) {}
void OnFrame(void*) {}
void OnEvent(const ProfilerMarker*, int32_t eventType, void* userData)
{
    static_cast<std::vector<int32_t>*>(userData)->push_back(eventType);
}

// What a profiler does when the marker's event happens.
void EmitEvent(ProfilerMarker& marker, int32_t eventType)
{
    for (ProfilerEventCallbackNode* node = *GetProfilerMarkerEventChain(&marker); node != nullptr; node = node->next)
        node->callback(&marker, eventType, node->userData);
}
}

TEST(PluginProfilerCallbacks, EveryFunctionFailsWithoutARunningProfiler)
{
    const PluginProfilerCallbacksInterface& table = Published();
    ProfilerMarker marker = {};
    int user = 0;
    EXPECT_EQ(-1, table.RegisterCreateCategoryCallback(&OnCategory, &user));
    EXPECT_EQ(-1, table.UnregisterCreateCategoryCallback(&OnCategory, &user));
    EXPECT_EQ(-1, table.RegisterCreateMarkerCallback(&OnMarker, &user));
    EXPECT_EQ(-1, table.UnregisterCreateMarkerCallback(&OnMarker, &user));
    EXPECT_EQ(-1, table.RegisterMarkerEventCallback(&marker, &OnEvent, &user));
    EXPECT_EQ(-1, table.UnregisterMarkerEventCallback(&marker, &OnEvent, &user));
    EXPECT_EQ(-1, table.RegisterFrameCallback(&OnFrame, &user));
    EXPECT_EQ(-1, table.UnregisterFrameCallback(&OnFrame, &user));
    EXPECT_EQ(-1, table.RegisterCreateThreadCallback(&OnThread, &user));
    EXPECT_EQ(-1, table.UnregisterCreateThreadCallback(&OnThread, &user));
}

TEST(PluginProfilerCallbacks, CategoryAndMarkerCreatedCallbacksStopAtFour)
{
    ProfilerScope profiler;
    const PluginProfilerCallbacksInterface& table = Published();
    int users[5];
    s_CategoryCalls = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, table.RegisterCreateCategoryCallback(&OnCategory, &users[i]));
    // Each addition replays the 29 categories to every callback registered so far.
    EXPECT_EQ(29 * (1 + 2 + 3 + 4), s_CategoryCalls.load());
    EXPECT_EQ(-1, table.RegisterCreateCategoryCallback(&OnCategory, &users[4]));
    EXPECT_EQ(-1, table.RegisterCreateCategoryCallback(nullptr, &users[4]));
    EXPECT_EQ(-1, table.UnregisterCreateCategoryCallback(&OnCategory, &users[4]));
    EXPECT_EQ(0, table.UnregisterCreateCategoryCallback(&OnCategory, &users[1]));
    EXPECT_EQ(0, table.RegisterCreateCategoryCallback(&OnCategory, &users[4]));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, table.RegisterCreateMarkerCallback(&OnMarker, &users[i]));
    EXPECT_EQ(-1, table.RegisterCreateMarkerCallback(&OnMarker, &users[4]));
    EXPECT_EQ(0, table.UnregisterCreateMarkerCallback(&OnMarker, &users[4])) << "an absent marker-created callback";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, table.UnregisterCreateMarkerCallback(&OnMarker, &users[i]));
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(0, table.UnregisterCreateCategoryCallback(&OnCategory, &users[i]));

    EXPECT_EQ(0, table.RegisterCreateThreadCallback(&OnThread, &users[0]));
    EXPECT_EQ(0, table.UnregisterCreateThreadCallback(&OnThread, &users[0]));
    EXPECT_EQ(0, table.RegisterFrameCallback(&OnFrame, &users[0]));
    EXPECT_EQ(0, table.UnregisterFrameCallback(&OnFrame, &users[0]));
}

TEST(PluginProfilerCallbacks, MarkerEventRecordsAreFreedOnlyAfterTheNextFrame)
{
    ProfilerScope profiler;
    PluginProfilerCallbacks callbacks; // its frame callback is on this profiler
    ProfilerMarker a = {}, b = {};
    std::vector<int32_t> first, second;
    EXPECT_EQ(-1, callbacks.AddMarkerEventCallback(nullptr, &OnEvent, &first));
    EXPECT_EQ(-1, callbacks.AddMarkerEventCallback(&a, nullptr, &first));
    EXPECT_EQ(0, callbacks.AddMarkerEventCallback(&a, &OnEvent, &first));
    EXPECT_EQ(0, callbacks.AddMarkerEventCallback(&a, &OnEvent, &second));
    EXPECT_EQ(0, callbacks.AddMarkerEventCallback(&b, &OnEvent, &first));
    EmitEvent(a, 0);
    EmitEvent(b, 1);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), first);
    EXPECT_EQ((std::vector<int32_t>{0}), second);

    // With a marker: the first matching record only.
    EXPECT_EQ(0, callbacks.RemoveMarkerEventCallbacks(&a, &OnEvent, nullptr));
    EXPECT_EQ(1u, callbacks.GetPendingFreeCount());
    int other = 0;
    EXPECT_EQ(-1, callbacks.RemoveMarkerEventCallbacks(&a, &OnEvent, &other));
    // Without a marker: every matching record.
    EXPECT_EQ(0, callbacks.RemoveMarkerEventCallbacks(nullptr, &OnEvent, nullptr));
    EXPECT_EQ(nullptr, *GetProfilerMarkerEventChain(&a));
    EXPECT_EQ(nullptr, *GetProfilerMarkerEventChain(&b));
    EXPECT_EQ(3u, callbacks.GetPendingFreeCount());
    EXPECT_EQ(-1, callbacks.RemoveMarkerEventCallbacks(nullptr, &OnEvent, nullptr));

    profiler.names.InvokeFrameCallbacks();
    EXPECT_EQ(3u, callbacks.GetPendingFreeCount()) << "a record lives through the frame after its removal";
    profiler.names.InvokeFrameCallbacks();
    EXPECT_EQ(0u, callbacks.GetPendingFreeCount());
}

TEST(PluginProfilerCallbacks, MarkerCallbacksComeAndGoFromManyThreads)
{
    ProfilerScope profiler;
    PluginProfilerCallbacks callbacks;
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    ProfilerMarker markers[kThreads] = {};
    std::atomic<bool> stop{false};
    // A frame thread frees what the others remove.
    std::thread frames([&] {
        while (!stop.load())
            profiler.names.InvokeFrameCallbacks();
    });
    std::vector<std::thread> workers;
    std::vector<int32_t> sinks[kThreads];
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            int user = t;
            for (int round = 0; round < kRounds; ++round)
            {
                EXPECT_EQ(0, callbacks.AddMarkerEventCallback(&markers[t], &OnEvent, &sinks[t]));
                EXPECT_EQ(0, callbacks.AddMarkerEventCallback(&markers[(t + 1) % kThreads], &OnEvent, &user));
                EXPECT_EQ(0, callbacks.RemoveMarkerEventCallbacks(&markers[t], &OnEvent, &sinks[t]));
                EXPECT_EQ(0, callbacks.RemoveMarkerEventCallbacks(nullptr, &OnEvent, &user));
                const int32_t added = callbacks.AddMarkerCreatedCallback(&OnMarker, &user);
                if (added == 0)
                    EXPECT_EQ(0, callbacks.RemoveMarkerCreatedCallback(&OnMarker, &user));
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    frames.join();
    for (ProfilerMarker& marker : markers)
        EXPECT_EQ(nullptr, *GetProfilerMarkerEventChain(&marker));
}
