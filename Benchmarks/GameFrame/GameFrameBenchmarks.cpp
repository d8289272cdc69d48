// The game's whole frame, headless. The game's bundle (GameData) is started as the player starts
// it (managed runtime, start-up stages 1 and 2, first scene) on the simulator's virtual clock,
// with a recording graphics device that keeps no log, so that the time measured is the game's and
// not a rasteriser's; audio goes to the kit's WAV output. Level1 is entered through the game's
// level loader and 40 balls are kept alive by firing the level's own launchers
// (GameFrame.Benchmarks.dll) between frames.
// BM_GameFrame_Level1_40Balls: one iteration is one frame of 1/60 s of virtual time (input frame
// and player loop, as the display link runs them). Reported: the main thread's CPU time per
// frame, median and 99th percentile, against the goal of 4 ms on one core; the process's CPU time
// per frame beside it (audio and job threads included); and the shares of that frame's main-thread
// CPU time spent in Ball.ProcessHitRecords, GameClock.Update (a Mono profiler's enter and leave
// hooks on those two methods only) and the animator update (the director's four player-loop
// systems, wrapped). The hooks read the clock on every other frame only: the frame times are
// taken from the frames without, the shares from the frames with them.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>
#include "Classes/Kestu/RegisterModules.h"
#include "Classes/KestuAppController.h"
#include "Kits/ObjC/Object.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Mono/Benchmarks/ManagedMethodHooks.h"

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kGoalMs = 4.0;
constexpr int32_t kLiveBalls = 40;
constexpr int32_t kLevel1BuildIndex = 3;

double ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

double ProcessCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The measured regions: 0 ProcessHitRecords, 1 GameClock.Update, 2 the animator update.
enum Region
{
    kHitRecords,
    kGameClockUpdate,
    kAnimator,
    kRegionCount
};
bool s_Timing = false;
double s_RegionNs[kRegionCount] = {};
double s_RegionStart[kRegionCount] = {};
int32_t s_RegionDepth[kRegionCount] = {};
int64_t s_HitRecordCalls = 0;

void EnterRegion(Region region)
{
    if (s_Timing && s_RegionDepth[region]++ == 0)
        s_RegionStart[region] = ThreadCpuNs();
}

void LeaveRegion(Region region)
{
    if (s_Timing && s_RegionDepth[region] > 0 && --s_RegionDepth[region] == 0)
        s_RegionNs[region] += ThreadCpuNs() - s_RegionStart[region];
}

// The two managed methods timed by the runtime's profiler hooks, in the order of their regions.
const ManagedMethodHooks::TimedMethod kTimedMethods[] = {{"Ball", "ProcessHitRecords"}, {"GameClock", "Update"}};

void OnMethodEnter(int32_t index)
{
    if (index == kHitRecords)
        ++s_HitRecordCalls;
    EnterRegion(Region(index));
}

void OnMethodLeave(int32_t index)
{
    LeaveRegion(Region(index));
}

// The director's systems that update the animators, each wrapped in the animator region.
constexpr PlayerLoopSystem::Index kAnimatorSystems[] = {PlayerLoopSystem::FixedUpdate_DirectorFixedUpdate,
    PlayerLoopSystem::FixedUpdate_DirectorFixedUpdatePostPhysics, PlayerLoopSystem::PreLateUpdate_DirectorUpdateAnimationBegin,
    PlayerLoopSystem::PreLateUpdate_DirectorUpdateAnimationEnd};
PlayerLoopCallback s_AnimatorOriginals[std::size(kAnimatorSystems)] = {};

template<size_t I>
void TimedAnimatorSystem()
{
    EnterRegion(kAnimator);
    s_AnimatorOriginals[I]();
    LeaveRegion(kAnimator);
}

template<size_t... I>
int32_t WrapAnimatorSystems(std::index_sequence<I...>)
{
    const PlayerLoopCallback wrappers[] = {&TimedAnimatorSystem<I>...};
    int32_t wrapped = 0;
    for (size_t i = 0; i < std::size(kAnimatorSystems); ++i)
    {
        PlayerLoopCallback& slot = g_PlayerLoopCallbacks[kAnimatorSystems[i]];
        if (slot == nullptr || slot == wrappers[i])
            continue;
        s_AnimatorOriginals[i] = slot;
        slot = wrappers[i];
        ++wrapped;
    }
    return wrapped;
}

// The benchmark's managed helpers: static int M(int) of GameFrameBench.GameFrameLoops.
bool s_LoopRaised = false;

int32_t CallLoops(const char* name, int32_t argument)
{
    const int32_t result = ManagedMethodHooks::CallHelper(name, argument);
    if (result == -1)
        s_LoopRaised = true;
    return result;
}

double s_FrameClock = 0.0;

// One display-link frame of the player at the next frame time.
void RunOneFrame()
{
    s_FrameClock += kFrameSeconds;
    kits::sim::AdvanceTimeTo(kits::sim::kVirtualStartUptime + s_FrameClock);
    KestuProcessInputForFrame();
    KestuRunFrame();
}

// Frames until done() holds, at most limit; whether it held.
template<class Done>
bool RunFramesUntil(Done&& done, int32_t limit)
{
    for (int32_t i = 0; i < limit; ++i)
    {
        if (done())
            return true;
        RunOneFrame();
    }
    return done();
}

bool s_Booted = false;
std::string s_BootError;

GfxDevice* MakeSilentRecorder()
{
    GfxDeviceRecorder* device = new GfxDeviceRecorder(kGfxRendererOpenGLES3x);
    device->SetRecording(false);
    return device;
}

// The player's start on the game's bundle, then Level1 entered and its balls live.
bool BootGame(const std::string& home)
{
    const std::string bundle = KESTU_GAME_BUNDLE_DIR;
    if (!std::filesystem::exists(bundle + "/Data"))
    {
        s_BootError = "no game bundle at " + bundle + " (build kestu_game_data)";
        return false;
    }
    const std::string wav = home + "/mix.wav";
    setenv("KESTU_FMOD_OUTPUT", "wav", 1);
    setenv("KESTU_FMOD_WAV", wav.c_str(), 1);
    setenv("KESTU_FMOD_WAV_MONO", "1", 1);

    std::vector<std::string> words = {"kestu_bench_game_frame", "--kits-bundle", bundle, "--kits-virtual-time", "--kits-screen", "390x844@3",
                                      "--kits-home", home};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = int(words.size());
    kits::sim::ApplyArguments(argc, argv.data());
    if (!kits::sim::GetArgumentErrors().empty())
    {
        s_BootError = kits::sim::GetArgumentErrors().front();
        return false;
    }
    KestuStartUptimeClock();
    static kits::objc::AutoreleasePool pool;
    RunProcessStartupHooks();
    // Before the managed runtime: only methods compiled after it get the hooks.
    ManagedMethodHooks::Install(kTimedMethods, int32_t(std::size(kTimedMethods)), &OnMethodEnter, &OnMethodLeave);

    InitializeEngineRuntime(argc, argv.data());
    RegisterModulesHook();
    for (int32_t renderer : {int32_t(kGfxRendererNull), int32_t(kGfxRendererOpenGLES20), int32_t(kGfxRendererOpenGLES3x), int32_t(kGfxRendererMetal)})
        SetGfxDeviceFactoryForTesting(renderer, &MakeSilentRecorder);
    KestuStartEngineWithoutGraphics(bundle.c_str());
    KestuStartEngineGraphics();
    KestuStartFirstScene();

    const std::string helper = std::string(KESTU_MANAGED_TEST_DIR) + "/GameFrame.Benchmarks.dll";
    if (!ManagedMethodHooks::LoadHelperClass(helper.c_str(), "GameFrameBench", "GameFrameLoops"))
    {
        s_BootError = "cannot load " + helper;
        return false;
    }
    // Boot and the home screen (title, menu) until the loader is ready, at most 20 s.
    if (!RunFramesUntil([] { return CallLoops("Ready", 0) == 1; }, 1200))
    {
        s_BootError = "the level loader did not become ready";
        return false;
    }
    CallLoops("EnterLevel", kLevel1BuildIndex);
    if (!RunFramesUntil([] { return CallLoops("InLevel", kLevel1BuildIndex) == 1; }, 600))
    {
        s_BootError = "Level1 was not entered";
        return false;
    }
    // A few seconds of the level with its balls topped up, so that the pool holds its balls.
    for (int32_t i = 0; i < 300; ++i)
    {
        if (CallLoops("KeepBalls", kLiveBalls) < 0)
        {
            s_BootError = "no launcher or ball pool in Level1";
            return false;
        }
        RunOneFrame();
    }
    if (WrapAnimatorSystems(std::make_index_sequence<std::size(kAnimatorSystems)>()) == 0)
        std::fprintf(stderr, "kestu_bench_game_frame: no director system to wrap\n");
    return !s_LoopRaised;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

void BM_GameFrame_Level1_40Balls(benchmark::State& state)
{
    if (!s_Booted)
    {
        state.SkipWithError(s_BootError.c_str());
        return;
    }
    std::vector<double> plainMs, processMs;
    double timedFrameNs = 0.0;
    double regionNs[kRegionCount] = {};
    int64_t hitRecordCalls = 0, timedFrames = 0, liveBalls = 0, frames = 0;
    for (auto _ : state)
    {
        // Between frames, outside the time: the balls topped up to 40.
        const int32_t alive = CallLoops("KeepBalls", kLiveBalls);
        liveBalls += std::max(alive, 0);
        const bool timing = (frames++ & 1) != 0;
        s_Timing = timing;
        std::fill(std::begin(s_RegionNs), std::end(s_RegionNs), 0.0);
        const int64_t callsBefore = s_HitRecordCalls;
        const double processStart = ProcessCpuNs();
        const double start = ThreadCpuNs();
        RunOneFrame();
        const double frameNs = ThreadCpuNs() - start;
        const double processNs = ProcessCpuNs() - processStart;
        s_Timing = false;
        state.SetIterationTime(frameNs * 1e-9);
        if (timing)
        {
            timedFrameNs += frameNs;
            for (int r = 0; r < kRegionCount; ++r)
                regionNs[r] += s_RegionNs[r];
            hitRecordCalls += s_HitRecordCalls - callsBefore;
            ++timedFrames;
        }
        else
        {
            plainMs.push_back(frameNs * 1e-6);
            processMs.push_back(processNs * 1e-6);
        }
    }
    if (s_LoopRaised)
        state.SkipWithError("a managed helper raised");
    const double median = Percentile(plainMs, 0.5);
    const double p99 = Percentile(plainMs, 0.99);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["process_median_ms"] = Percentile(processMs, 0.5);
    state.counters["live_balls"] = frames > 0 ? double(liveBalls) / double(frames) : 0.0;
    const double denominator = timedFrameNs > 0.0 ? timedFrameNs : 1.0;
    state.counters["share_ProcessHitRecords_pct"] = 100.0 * regionNs[kHitRecords] / denominator;
    state.counters["share_GameClockUpdate_pct"] = 100.0 * regionNs[kGameClockUpdate] / denominator;
    state.counters["share_Animator_pct"] = 100.0 * regionNs[kAnimator] / denominator;
    state.counters["ProcessHitRecords_calls"] = timedFrames > 0 ? double(hitRecordCalls) / double(timedFrames) : 0.0;
    std::printf("BM_GameFrame_Level1_40Balls: median %.3f ms, p99 %.3f ms of main-thread CPU per frame (goal < %.1f ms): %s; "
                "shares ProcessHitRecords %.2f %%, GameClock.Update %.2f %%, animator update %.2f %% (%lld frames)\n",
                median, p99, kGoalMs, p99 < kGoalMs ? "met" : (median < kGoalMs ? "median met, p99 not" : "not met"),
                100.0 * regionNs[kHitRecords] / denominator, 100.0 * regionNs[kGameClockUpdate] / denominator,
                100.0 * regionNs[kAnimator] / denominator, (long long)frames);
}
BENCHMARK(BM_GameFrame_Level1_40Balls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3000);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("kestu-game-frame-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    s_Booted = BootGame(home.string());
    if (!s_Booted)
        std::fprintf(stderr, "kestu_bench_game_frame: %s\n", s_BootError.c_str());
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter&) {});
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // The player's engine is left to the process's end, as the player leaves it at a quit.
    benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0);
}
