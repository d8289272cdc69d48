// Video playback, each against an anchor in the same run:
// - BM_UpdatePlaybacks: one frame of the playback manager with 8 playing engine-side playbacks,
//   each with 2 free frame slots (16 decode grants by the fair share, the history kept),
//   against BM_RoundRobinGrants, the same 16 grants handed out in a plain round-robin loop into a
//   batch scheduler.
// - BM_ComputeDrift: one frame's drift of a looping presentation clock against its reference,
//   against BM_DriftClosedForm, the same drift written out as one expression.
// - BM_VideoManagerUpdate: one PreUpdate of the video manager over 100 idle players (enabled,
//   active, nothing to play), against BM_PlainPlayerWalk, a plain vector walk over 100 records
//   making the same checks (no playback, no queued callback).
// - the WebM decoding pairs and the decode jobs' scaling of VideoDecodeBenchmarks.cpp and the frame queue pair of
//   VideoOutputBenchmarks.cpp.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoManager.h"
#include "Modules/Video/VideoClock.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int kPlaybacks = 8;
constexpr int kSlots = 2;

// A prepared, playing engine-side playback whose decode grant takes one free slot.
class BenchPlayback : public VideoClipPlayback
{
public:
    BenchPlayback()
        : VideoClipPlayback("bench.ogv", "bench.ogv", 0, 0, VideoPlaybackMgr::kOutputQueueLength, kVideoMediaFormatOggTheora, true, false, nullptr, nullptr, nullptr)
    {
        m_Prepared = true;
        Play();
        ++s_Live;
    }
    ~BenchPlayback() override { --s_Live; }
    static inline std::atomic<int> s_Live{0};
    int32_t GetStatus() const override { return 0; }
    bool HasDecodeWork() const override { return freeSlots > 0; }
    double GetBufferedTime() const override { return double(kSlots - freeSlots) / 30.0; }
    void ScheduleDecodeWork(JobBatchScheduler&) override
    {
        --freeSlots;
        ++grants;
    }

    int freeSlots = 0;
    int64_t grants = 0;
};

void BM_UpdatePlaybacks(benchmark::State& state)
{
    ShutdownPlaybacks();
    CreateClipPlayback("", "", 0, 0, 0, true, false, nullptr, nullptr, nullptr, nullptr, false); // makes the manager
    VideoPlaybackMgr& manager = *GetVideoPlaybackMgr();
    std::vector<BenchPlayback*> playbacks;
    for (int i = 0; i < kPlaybacks; ++i)
    {
        playbacks.push_back(KESTU_NEW(BenchPlayback, MemLabelIdentifier::Video));
        manager.AddClipPlayback(playbacks.back(), false);
    }
    for (auto _ : state)
    {
        for (BenchPlayback* playback : playbacks)
            playback->freeSlots = kSlots;
        UpdatePlaybacks();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaybacks * kSlots);
    // Their close jobs run; the deletion queue then goes on the main thread.
    ShutdownPlaybacks();
    while (BenchPlayback::s_Live.load() != 0)
    {
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
BENCHMARK(BM_UpdatePlaybacks);

void BM_RoundRobinGrants(benchmark::State& state)
{
    std::vector<BenchPlayback*> playbacks;
    for (int i = 0; i < kPlaybacks; ++i)
        playbacks.push_back(KESTU_NEW(BenchPlayback, MemLabelIdentifier::Video));
    for (auto _ : state)
    {
        for (BenchPlayback* playback : playbacks)
            playback->freeSlots = kSlots;
        JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
        for (bool granted = true; granted;)
        {
            granted = false;
            for (BenchPlayback* playback : playbacks)
                if (playback->IsPrepared() && playback->HasDecodeWork())
                {
                    playback->ScheduleDecodeWork(batch);
                    granted = true;
                }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaybacks * kSlots);
    for (BenchPlayback* playback : playbacks)
        KESTU_DELETE(playback, MemLabelIdentifier::Video);
}
BENCHMARK(BM_RoundRobinGrants);

// A clock presenting what the test says.
class BenchClock : public VideoPresentationClock
{
public:
    double GetClockTime() const override { return time; }
    double GetClockSpeed() const override { return 1.0; }
    double time = 0.0;
};

constexpr double kDuration = 10.0;
constexpr double kStep = 1.0 / 60.0;

void BM_ComputeDrift(benchmark::State& state)
{
    VideoReferenceClock reference;
    BenchClock clock;
    clock.SetReferenceClock(&reference);
    clock.Start();
    double sum = 0.0;
    for (auto _ : state)
    {
        reference.time += kStep;
        clock.time = std::fmod(reference.time + 0.01, kDuration);
        double drift = 0.0;
        clock.ComputeDrift(true, &drift, kDuration);
        sum += drift;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ComputeDrift);

void BM_DriftClosedForm(benchmark::State& state)
{
    double referenceTime = 0.0;
    const double startTime = 0.0;
    double sum = 0.0;
    for (auto _ : state)
    {
        referenceTime += kStep;
        const double actual = std::fmod(referenceTime + 0.01, kDuration);
        benchmark::DoNotOptimize(actual);
        const double target = std::fmod(referenceTime - startTime, kDuration);
        double d = target - actual;
        if (target > actual && target + d > kDuration && actual - d < 0.0)
            d = target - (actual + kDuration);
        else if (actual > target && actual - d > kDuration && target + d < 0.0)
            d = (target + kDuration) - actual;
        sum += d;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DriftClosedForm);

constexpr int kIdlePlayers = 100;
const TestModules kVideoWorld = {.modules = {"Video", "Transform"}, .gameObjects = true};

void BM_VideoManagerUpdate(benchmark::State& state)
{
    SetUpTestModules(kVideoWorld);
    CreateVideoManager();
    std::vector<GameObject*> objects;
    const char* const components[] = {"Transform", "VideoPlayer", nullptr};
    for (int i = 0; i < kIdlePlayers; ++i)
        objects.push_back(CreateGameObjectWithComponents("Idle", components));
    if (GetVideoManager()->GetPlayers().size() != size_t(kIdlePlayers))
        state.SkipWithError("the players did not join the manager");
    for (auto _ : state)
        GetVideoManager()->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kIdlePlayers);
    for (GameObject* object : objects)
        DestroyObjectHighLevel(object);
    DestroyVideoManager();
}
BENCHMARK(BM_VideoManagerUpdate);

// What an idle player's update looks at, one record each.
struct IdleRecord
{
    VideoPlayback* playback = nullptr;
    std::vector<int> pending;
};

void BM_PlainPlayerWalk(benchmark::State& state)
{
    std::vector<IdleRecord*> records;
    for (int i = 0; i < kIdlePlayers; ++i)
        records.push_back(new IdleRecord);
    int64_t work = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            IdleRecord& record = *records[i];
            if (record.playback != nullptr)
                ++work;
            if (!record.pending.empty())
                record.pending.clear();
        }
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kIdlePlayers);
    for (IdleRecord* record : records)
        delete record;
}
BENCHMARK(BM_PlainPlayerWalk);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_UpdatePlaybacks", "BM_RoundRobinGrants");
        reporter.PrintRatio("BM_ComputeDrift", "BM_DriftClosedForm");
        reporter.PrintRatio("BM_VideoManagerUpdate", "BM_PlainPlayerWalk");
        reporter.PrintLabelledRatio("ConvertYUVToRGBA 640x360 vs float BT.601 loop", "BM_Kestu_ConvertYUVToRGBA", "BM_Float_ConvertYUVToRGBA");
        reporter.PrintLabelledRatio("DecodeNextFrameYUV vs vpx_codec_decode + get_frame", "BM_Kestu_DecodeNextFrameYUV", "BM_Libvpx_Decode");
        reporter.PrintLabelledRatio("memory output select + present + release vs std::deque under std::mutex", "BM_Kestu_SelectPresentRelease", "BM_Deque_SelectPresentRelease");
        reporter.PrintLabelledRatio("decode jobs of 8 clips on 2 workers vs 1 worker", "BM_Kestu_DecodeJobs/2/real_time", "BM_Kestu_DecodeJobs/1/real_time");
        reporter.PrintLabelledRatio("decode jobs of 8 clips on 8 workers vs 1 worker", "BM_Kestu_DecodeJobs/8/real_time", "BM_Kestu_DecodeJobs/1/real_time");
    });
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
