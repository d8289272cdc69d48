// Test backends of the video suites: a scripted platform playback (its own presentation clock,
// frames and seeks handed out as the test says) and an engine-side playback whose decode work,
// open and close are jobs the test controls, on the real job system.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Semaphore.h"

namespace videotest
{
// The thread the tests run on.
inline std::thread::id& MainThread()
{
    static std::thread::id id = std::this_thread::get_id();
    return id;
}

inline void EnsureJobSystem()
{
    MainThread();
    if (!IsJobQueueCreated())
        InitializeJobSystem();
}

// Waits (at most ten seconds) until done() holds; false when it never does.
template<typename Predicate>
bool WaitUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A job that waits until the test opens the gate.
class Gate
{
public:
    void Open() { m_Semaphore.Signal(); }
    static void WaitJob(void* userData) { static_cast<Gate*>(userData)->m_Semaphore.WaitForSignal(); }

private:
    Semaphore m_Semaphore;
};

// A platform playback driven by the test: GetTime is the backend time the test sets, reads
// hand out the queued frame indices, seeks complete at once or when the test says.
class ScriptedPlayback : public VideoNativePlayback
{
public:
    bool IsPlaying() const override { return VideoPresentationClock::IsPlaying(); }
    bool CanSyncToClock() const override { return canSync; }
    double GetTime() const override { return time; }
    bool CanStep() const override { return true; }
    bool GetLoop() const override { return loop; }
    void SetLoop(bool value) override { loop = value; }
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    float GetFrameRate() const override { return frameRate; }
    float GetDuration() const override { return float(double(frameCount) / frameRate); }
    int64_t GetFrameCount() const override { return frameCount; }
    uint32_t GetPixelFormat() const override { return 0; }
    int32_t GetStatus() const override { return status; }
    bool IsReady() const override { return ready; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    basic_string GetAudioLanguageCode(uint16_t) const override { return basic_string(); }
    uint16_t GetAudioChannelCount(uint16_t) const override { return 0; }
    uint32_t GetAudioSampleRate(uint16_t) const override { return 0; }
    bool SupportsDirectAudioOutput() const override { return true; }
    float GetDirectAudioVolume(uint16_t) const override { return volume; }
    void SetDirectAudioVolume(uint16_t, float value) override { volume = value; }
    bool GetDirectAudioMute(uint16_t) const override { return mute; }
    void SetDirectAudioMute(uint16_t, bool value) override { mute = value; }
    void Update() override
    {
        ++updates;
        VideoPlayback::Update();
    }
    void DoPlay() override { ++plays; }
    void DoPause() override { ++pauses; }
    void DoStop() override { ++stops; }
    void SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds) override
    {
        seeks.push_back(seconds);
        pendingSeek = {callback, userData};
        if (seeksCompleteAtOnce)
            CompleteSeek();
    }
    void SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame) override { SeekToTime(callback, userData, double(frame) / frameRate); }
    void StepForward() override {}
    float GetPlaybackRate() const override { return rate; }
    // The backend takes at most twice the normal rate.
    void SetPlaybackRate(float value) override { rate = std::min(value, 2.0f); }
    bool ReadFrameSkipping(Texture*, int64_t* frameIndex) override
    {
        if (frames.empty())
            return false;
        *frameIndex = frames.front();
        frames.pop_front();
        return true;
    }
    // The held seek is done.
    void CompleteSeek()
    {
        const PendingSeek seek = pendingSeek;
        pendingSeek = {};
        if (seek.callback != nullptr)
            seek.callback(seek.userData);
    }
    ~ScriptedPlayback() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    struct PendingSeek
    {
        VideoPlaybackCallback callback = nullptr;
        void* userData = nullptr;
    };

    double time = 0.0;
    bool ready = true;
    uint32_t width = 16;
    uint32_t height = 16;
    float rate = 1.0f;
    float frameRate = 30.0f;
    int64_t frameCount = 3000;
    bool loop = false;
    bool canSync = true;
    int32_t status = 0;
    float volume = 1.0f;
    bool mute = false;
    bool seeksCompleteAtOnce = true;
    std::deque<int64_t> frames;
    std::vector<double> seeks;
    PendingSeek pendingSeek;
    int plays = 0, pauses = 0, stops = 0, updates = 0;
    bool* destroyed = nullptr;
};

// What the test clip playbacks were granted, in order.
struct GrantLog
{
    std::vector<std::string> grants;
};

// An engine-side playback (no media: format 3) whose state the manager reads is set by the
// test. Each decode grant takes one free slot and schedules a job into the batch, after the
// playback's last one; the open and the close are gated background jobs when the test asks.
class TestClipPlayback : public VideoClipPlayback
{
public:
    TestClipPlayback(const char* name, GrantLog* log)
        : VideoClipPlayback("test.ogv", "test.ogv", 0, 0, VideoPlaybackMgr::kOutputQueueLength, kVideoMediaFormatOggTheora, true, false, nullptr, nullptr, nullptr)
        , m_Name(name)
        , m_Log(log)
    {
        m_Prepared = true;
        ++Live();
    }
    ~TestClipPlayback() override
    {
        EXPECT_EQ(MainThread(), std::this_thread::get_id()) << "playbacks are deleted on the main thread";
        if (destroyed != nullptr)
            *destroyed = true;
        --Live();
    }
    // Test playbacks not deleted yet.
    static std::atomic<int>& Live()
    {
        static std::atomic<int> live{0};
        return live;
    }

    int32_t GetStatus() const override { return 0; }
    bool HasDecodeWork() const override { return freeSlots > 0; }
    double GetBufferedTime() const override { return buffered; }
    void ScheduleDecodeWork(JobBatchScheduler& batch) override
    {
        if (m_Log != nullptr)
            m_Log->grants.push_back(m_Name);
        --freeSlots;
        JobGroupHandle fence;
        batch.ScheduleJob(fence, decodeJob != nullptr ? decodeJob : &NoWork, decodeJobData, m_LastFence);
        m_LastFence = fence;
    }
    void ScheduleClose(CloseCompletion completion, void* userData) override
    {
        if (closeGate == nullptr)
        {
            VideoClipPlayback::ScheduleClose(completion, userData);
            return;
        }
        m_Completion = completion;
        m_CompletionData = userData;
        closeFence = GetBackgroundJobQueue().ScheduleJob(&GatedClose, this, m_LastFence, 0);
    }
    // The open completes in the first update after its job has run; a destroy requested
    // meanwhile is carried out then.
    void Update() override
    {
        ++updates;
        if (!m_Prepared && IsJobGroupHandleDone(m_OpenFence))
        {
            m_Prepared = true;
            if (m_DestroyRequested)
            {
                ::DestroyPlayback(this);
                return;
            }
        }
        VideoClipPlayback::Update();
    }
    // An open job waiting for the gate.
    void StartGatedOpen(Gate& gate)
    {
        m_Prepared = false;
        m_OpenFence = GetBackgroundJobQueue().ScheduleJob(&Gate::WaitJob, &gate, JobGroupHandle(), 0);
    }
    bool IsDestroyRequested() const { return m_DestroyRequested; }
    const JobGroupHandle& GetLastFence() const { return m_LastFence; }
    const JobGroupHandle& GetOpenFence() const { return m_OpenFence; }

    int freeSlots = 0;
    double buffered = 0.0;
    int updates = 0;
    bool* destroyed = nullptr;
    JobFunc decodeJob = nullptr;
    void* decodeJobData = nullptr;
    Gate* closeGate = nullptr;
    JobGroupHandle closeFence;

private:
    static void NoWork(void*) {}
    static void GatedClose(void* userData)
    {
        TestClipPlayback* playback = static_cast<TestClipPlayback*>(userData);
        Gate::WaitJob(playback->closeGate);
        playback->m_Completion(playback->m_CompletionData, playback);
    }

    std::string m_Name;
    GrantLog* m_Log;
    CloseCompletion m_Completion = nullptr;
    void* m_CompletionData = nullptr;
};
}
