// The touch path per frame and the new input system's queue, each against the plain work it
// wraps, in one run:
// - AddTouchEvent (10 live touches moving) + ProcessTouchesForFrame, against copying 10 touch
//   records field by field into a fixed array: the table's cost per frame. Its heap
//   allocations per frame are reported as "heap_allocs" (0 expected);
// - QueueEvent of a 60-byte touch state on the main thread, against appending the 60 bytes to
//   a preallocated std::vector.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UITouch.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/TouchTable.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_CountAllocations;

namespace
{
constexpr int kLiveTouches = 10;

void BM_TouchFrame_TouchTable(benchmark::State& state)
{
    kits::Ref<UIWindow> window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
    kits::Ref<UIView> view = kits::New<UIView>(window->bounds());
    window->addSubview(view.get());
    GetIPhoneScreenState().screenWidth = 828;
    GetIPhoneScreenState().screenHeight = 1792;
    SetLegacyTouchTableEnabled(true);
    ResetInputState();

    std::vector<kits::Ref<UITouch>> touches;
    UITouchSet set;
    UITouch::State touchState;
    for (int i = 0; i < kLiveTouches; ++i)
    {
        touchState.windowLocation = CGPointMake(20 + 30 * i, 100);
        touches.push_back(kits::New<UITouch>());
        touches.back()->begin(window.get(), view.get(), touchState);
        set.push_back(touches.back().get());
    }
    AddTouchEvent(set, set);
    ProcessTouchesForFrame();

    touchState.phase = UITouchPhaseMoved;
    double time = 0.0;
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (int i = 0; i < kLiveTouches; ++i)
        {
            touchState.windowLocation = CGPointMake(20 + 30 * i, 100 + std::fmod(time * 60.0, 500.0));
            touchState.timestamp = time;
            touches[size_t(i)]->update(touchState);
        }
        AddTouchEvent(set, set);
        ProcessTouchesForFrame();
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load()) / double(state.iterations());
    ResetTouches();
    SetLegacyTouchTableEnabled(false);
}
BENCHMARK(BM_TouchFrame_TouchTable);

void BM_TouchFrame_PlainCopy(benchmark::State& state)
{
    TouchRecord live[kMaxTouchCount] = {};
    TouchRecord frame[kMaxTouchCount];
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (int i = 0; i < kLiveTouches; ++i)
        {
            TouchRecord& record = live[i];
            const float x = float(20 + 30 * i) * 2.0f;
            const float y = float(100 + std::fmod(time * 60.0, 500.0)) * 2.0f;
            record.deltaX = x - record.positionX;
            record.deltaY = y - record.positionY;
            record.positionX = x;
            record.positionY = y;
            record.timeDelta = float(1.0 / 60.0);
            record.phase = TouchRecord::kMoved;
        }
        memcpy(frame, live, kLiveTouches * sizeof(TouchRecord));
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TouchFrame_PlainCopy);

// A 60-byte touch state event; every 1000 events end the input frame, as the player does.
void BM_QueueEvent_Registry(benchmark::State& state)
{
    InputDeviceRegistry* registry = GetInputDeviceRegistry();
    alignas(8) uint8_t event[kTouchStateEventSize] = {};
    InputEventHeader header = {kInputEventState, uint16_t(kTouchStateEventSize), 1, 0, 0.0};
    memcpy(event, &header, sizeof(header));
    int queued = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(registry->QueueEvent(reinterpret_cast<InputEventHeader*>(event)));
        if (++queued == 1000)
        {
            state.PauseTiming();
            registry->EndInputFrame();
            queued = 0;
            state.ResumeTiming();
        }
    }
    registry->EndInputFrame();
}
BENCHMARK(BM_QueueEvent_Registry);

void BM_QueueEvent_VectorAppend(benchmark::State& state)
{
    Kestu::Bench::CVector<uint8_t> buffer;
    buffer.reserve(1000 * 64);
    alignas(8) uint8_t event[kTouchStateEventSize] = {};
    int queued = 0;
    for (auto _ : state)
    {
        buffer.insert(buffer.end(), event, event + sizeof(event));
        benchmark::DoNotOptimize(buffer.data());
        if (++queued == 1000)
        {
            state.PauseTiming();
            buffer.clear();
            queued = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_QueueEvent_VectorAppend);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_TouchFrame_TouchTable", "BM_TouchFrame_PlainCopy");
            reporter.PrintRatio("BM_QueueEvent_Registry", "BM_QueueEvent_VectorAppend");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
