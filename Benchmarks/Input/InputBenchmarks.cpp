// The per-frame input polls against the plain work they wrap, in one run:
// - the motion poll (gyroscope and device motion, then the accelerometer, in landscape content,
//   one acceleration sample per frame), against reading the same kit samples, turning them and
//   storing them in plain structs;
// - the legacy game-controller poll of two extended controllers with motion (attitude estimated
//   from gravity), the frame's input events cleared as the player loop does, against reading the
//   same elements into plain key and axis arrays;
// - one key-command step (a command, half a second, the release), against the engine's key entry
//   called directly for the press and the release.
// The engine sides report their heap allocations per iteration as "heap_allocs".
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/FrameManagers.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstring>
#include <vector>
#include "Kits/CoreMotion/CMMotionManager.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/GameController/GCController.h"
#include "Kits/Sim/SimClock.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/KeyCodes.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_CountAllocations;

namespace
{
void InputBenchStartCounting()
{
    g_Allocations = 0;
    g_CountAllocations = true;
}

void InputBenchStopCounting(benchmark::State& state)
{
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load()) / double(state.iterations());
}

void InputBenchDeliverMotion()
{
    kits::coremotion::DeliverGyro({0.1, 0.2, 0.3}, 1.0);
    kits::coremotion::DeviceMotionSample sample;
    sample.attitude = {0.1, 0.2, 0.3, 0.927};
    sample.gravity = {0.0, -0.8, -0.6};
    sample.userAcceleration = {0.05, 0.0, 0.01};
    sample.rotationRate = {0.1, 0.2, 0.3};
    kits::coremotion::DeliverDeviceMotion(sample, 1.0);
    kits::coremotion::DeliverAccelerometer({0.0, -0.8, -0.6}, 1.0);
}

void BM_MotionPoll_Shell(benchmark::State& state)
{
    SetGyroscopeSupport(true);
    GetIPhoneScreenState().orientation = 3;
    StartMotionSensors();
    InputBenchDeliverMotion();
    InputBenchStartCounting();
    for (auto _ : state)
    {
        // A new frame empties the acceleration queue before its one sample.
        ClearAccelerationEvents();
        PollGyroscopeAndMotion();
        PollAccelerometer();
    }
    InputBenchStopCounting(state);
    StopMotionSensors();
    SetGyroscopeSupport(false);
    ClearAccelerationEvents();
}
BENCHMARK(BM_MotionPoll_Shell);

struct InputBenchPlainMotion
{
    float vectors[4][3];
    float attitude[4];
    AccelerationEvent acceleration;
};

void BM_MotionPoll_PlainCopy(benchmark::State& state)
{
    kits::Ref<CMMotionManager> manager = kits::New<CMMotionManager>();
    manager->startGyroUpdates();
    manager->startDeviceMotionUpdates();
    manager->startAccelerometerUpdates();
    InputBenchDeliverMotion();
    InputBenchPlainMotion out = {};
    for (auto _ : state)
    {
        const CMRotationRate rate = manager->gyroData()->rotationRate();
        const CMDeviceMotion* motion = manager->deviceMotion();
        const double in[4][3] = {{rate.x, rate.y, rate.z}, {motion->rotationRate().x, motion->rotationRate().y, motion->rotationRate().z},
            {motion->gravity().x, motion->gravity().y, motion->gravity().z},
            {motion->userAcceleration().x, motion->userAcceleration().y, motion->userAcceleration().z}};
        for (int i = 0; i < 4; ++i)
        {
            out.vectors[i][0] = -float(in[i][1]);
            out.vectors[i][1] = float(in[i][0]);
            out.vectors[i][2] = float(in[i][2]);
        }
        const CMQuaternion q = motion->attitude()->quaternion();
        out.attitude[0] = float(q.x), out.attitude[1] = float(q.y), out.attitude[2] = float(q.z), out.attitude[3] = float(q.w);
        const CMAcceleration a = manager->accelerometerData()->acceleration();
        out.acceleration = {-float(a.y), float(a.x), float(a.z), 0.0f};
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MotionPoll_PlainCopy);

std::vector<kits::Ref<GCController>> InputBenchConnectControllers()
{
    std::vector<kits::Ref<GCController>> controllers;
    for (const char* vendor : {"Bench One", "Bench Two"})
    {
        controllers.push_back(kits::gamecontroller::MakeController(vendor, true, false, true));
        GCController* controller = controllers.back().get();
        controller->motion()->m_Gravity = {0.0, -0.8, -0.6};
        controller->extendedGamepad()->leftThumbstick()->setValue(0.5f, -0.25f);
        kits::gamecontroller::SetButton(controller, controller->extendedGamepad()->buttonA(), 1.0f);
        kits::gamecontroller::Connect(controller);
    }
    return controllers;
}

void InputBenchDisconnectControllers(std::vector<kits::Ref<GCController>>& controllers)
{
    for (const kits::Ref<GCController>& controller : controllers)
        kits::gamecontroller::Disconnect(controller.get());
    controllers.clear();
}

void BM_ControllerPoll_Legacy(benchmark::State& state)
{
    std::vector<kits::Ref<GCController>> controllers = InputBenchConnectControllers();
    ResetGameControllerPolling();
    PollGameControllers();
    GetGUIEventManager().Clear();
    InputBenchStartCounting();
    for (auto _ : state)
    {
        PollGameControllers();
        GetGUIEventManager().Clear();
    }
    InputBenchStopCounting(state);
    InputBenchDisconnectControllers(controllers);
}
BENCHMARK(BM_ControllerPoll_Legacy);

void BM_ControllerPoll_PlainArrays(benchmark::State& state)
{
    std::vector<kits::Ref<GCController>> controllers = InputBenchConnectControllers();
    bool keys[2][20] = {};
    float axes[2][28] = {};
    for (auto _ : state)
    {
        for (size_t c = 0; c < controllers.size(); ++c)
        {
            const GCExtendedGamepad* pad = controllers[c]->extendedGamepad();
            const GCControllerButtonInput* buttons[] = {pad->dpad()->up(), pad->dpad()->right(), pad->dpad()->down(), pad->dpad()->left(),
                pad->leftShoulder(), pad->rightShoulder(), pad->leftTrigger(), pad->rightTrigger(), pad->buttonY(), pad->buttonB(), pad->buttonA(),
                pad->buttonX(), pad->leftThumbstickButton(), pad->rightThumbstickButton(), pad->buttonMenu(), pad->buttonOptions()};
            for (size_t b = 0; b < 16; ++b)
            {
                keys[c][b] = buttons[b]->isPressed();
                axes[c][b] = buttons[b]->value();
            }
            axes[c][0] = pad->leftThumbstick()->xAxis()->value();
            axes[c][1] = -pad->leftThumbstick()->yAxis()->value();
            axes[c][2] = pad->rightThumbstick()->xAxis()->value();
            axes[c][3] = -pad->rightThumbstick()->yAxis()->value();
            const GCMotion* motion = controllers[c]->motion();
            axes[c][15] = float(motion->gravity().x);
            axes[c][16] = float(motion->gravity().y);
            axes[c][17] = float(motion->gravity().z);
        }
        benchmark::DoNotOptimize(keys);
        benchmark::DoNotOptimize(axes);
        benchmark::ClobberMemory();
    }
    InputBenchDisconnectControllers(controllers);
}
BENCHMARK(BM_ControllerPoll_PlainArrays);

void BM_KeyCommand_CommandAndRelease(benchmark::State& state)
{
    kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput("a", 0, "handleCommand:");
    ResetHardwareKeyboard();
    InputBenchStartCounting();
    for (auto _ : state)
    {
        HandleHardwareKeyCommand(command.get());
        kits::sim::AdvanceTime(0.6);
        ProcessHardwareKeyboard();
        GetGUIEventManager().Clear();
    }
    InputBenchStopCounting(state);
    ResetHardwareKeyboard();
}
BENCHMARK(BM_KeyCommand_CommandAndRelease);

void BM_KeyCommand_KeyEntryDirect(benchmark::State& state)
{
    const int32_t key = KeyCodeFromName("a");
    for (auto _ : state)
    {
        ReportKeyState(key, true);
        kits::sim::AdvanceTime(0.6);
        ReportKeyState(key, false);
        GetGUIEventManager().Clear();
    }
}
BENCHMARK(BM_KeyCommand_KeyEntryDirect);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Kestu::Bench::FrameManagers managers;
        kits::sim::SetVirtualTime(true);
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_MotionPoll_Shell", "BM_MotionPoll_PlainCopy");
            reporter.PrintRatio("BM_ControllerPoll_Legacy", "BM_ControllerPoll_PlainArrays");
            reporter.PrintRatio("BM_KeyCommand_CommandAndRelease", "BM_KeyCommand_KeyEntryDirect");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
