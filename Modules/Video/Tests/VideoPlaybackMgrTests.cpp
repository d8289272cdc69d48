// The playback manager on the real job system: formats by path, which backend gets a medium,
// the fair share of decode work between engine-side playbacks, and destruction that waits for
// a playback's jobs (opens still running, close jobs running through a shutdown).
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Modules/Video/AVFoundation/AVFoundationPlaybackFactory.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoNativePlaybackFactory.h"
#include "Modules/Video/VP8VideoMedia.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using videotest::Gate;
using videotest::GrantLog;
using videotest::ScriptedPlayback;
using videotest::TestClipPlayback;
using videotest::WaitUntil;

// A fresh manager for the test; shut down at the end.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        videotest::EnsureJobSystem();
        ShutdownPlaybacks();
        // The manager is made by the first request, which gives no playback here.
        ASSERT_EQ(nullptr, CreateClipPlayback("", "", 0, 0, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr, nullptr, false));
        manager = GetVideoPlaybackMgr();
        ASSERT_NE(nullptr, manager);
    }
    // Every playback is deleted in the end, through its close job when it has one.
    void TearDown() override
    {
        ShutdownPlaybacks();
        SetVideoNativePlaybackFactory(nullptr);
        EXPECT_TRUE(WaitUntil([] {
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            return TestClipPlayback::Live().load() == 0;
        }));
    }

    // Playing test playbacks with the given free slots, in the manager's care.
    TestClipPlayback* Add(const char* name, int freeSlots, bool playing = true)
    {
        TestClipPlayback* playback = KESTU_NEW(TestClipPlayback, MemLabelIdentifier::Video, name, &log);
        playback->freeSlots = freeSlots;
        if (playing)
            playback->Play();
        manager->AddClipPlayback(playback, false);
        return playback;
    }
    std::string Frame()
    {
        log.grants.clear();
        UpdatePlaybacks();
        std::string order;
        for (const std::string& grant : log.grants)
            order += grant;
        return order;
    }

    ::VideoPlaybackMgr* manager = nullptr;
    GrantLog log;
};
// The suite carries the manager's name.
using VideoPlaybackMgr = ManagerTest;

TEST_F(VideoPlaybackMgr, FormatsComeFromTheExtensionOrTheScheme)
{
    struct Case
    {
        const char* path;
        int32_t format;
    };
    const Case cases[] = {
        {"a/B.WEBM", 4}, {"http://h/x.webm?x=1", 4}, {"c.resource", 4}, {"Data/clip.vp8", 4}, {"d.MP4", 0}, {"e.ogv", 3},
        {"m.mov", 0}, {"m.Dv", 0}, {"m.m4v", 0}, {"m.mpg", 0}, {"m.mpeg", 0}, {"file:///f.bin", 6}, {"FILE:///f.webm", 4},
        {"g.bin", 6}, {"noextension", 6}, {"dir.d/file", 6}, {"https://h/stream", 0}, {"rtsp://h/live?a=b", 0}, {"", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format, VideoFormatFromPath(c.path)) << c.path;
    EXPECT_EQ(6, VideoFormatFromPath(nullptr));
}

TEST_F(VideoPlaybackMgr, AFormatNothingDecodesGivesNoPlayback)
{
    // Format 0 goes to AVFoundation, whose playback ends at once here: no decode material.
    LogCollector quiet(LogCollector::kQuietConsole);
    for (int32_t format : {0, 3})
        EXPECT_EQ(nullptr, CreateClipPlayback("Data/sharedassets0.resource", "Assets/Intro.webm", 0, 100, format, true, false, nullptr, nullptr, nullptr, nullptr, false)) << format;
    // Undetermined: the path decides, and this one names no format.
    EXPECT_EQ(nullptr, CreateClipPlayback("Data/movie.bin", "Assets/Intro.bin", 0, 100, 6, true, false, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(nullptr, CreateUrlPlayback("https://h/stream", true, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(nullptr, CreateUrlPlayback("clip.ogv", true, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(manager->GetClipPlaybacks().empty());
    EXPECT_TRUE(manager->GetNativePlaybacks().empty());
    for (int32_t format : {0, 1, 3, 4, 6})
    {
        EXPECT_EQ(format <= 1, GetAVFoundationPlaybackFactory().CanPlay(format, true)) << format;
        EXPECT_FALSE(GetAVFoundationPlaybackFactory().CanPlay(format, false)) << format;
    }
    const VideoMediaFactory& factory = GetVideoMediaFactory();
    // VP8 media exist, but only for reading a movie that opens.
    for (VideoMediaFactory::OpenFunction open : {factory.openPlatformForReading, factory.openPlatformForWriting, factory.openOggTheoraForReading,
             factory.openOggTheoraForWriting, factory.openVP8ForWriting})
        EXPECT_EQ(nullptr, open("clip.webm", nullptr));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, factory.openVP8ForReading("absent.webm", nullptr));
    EXPECT_EQ(1, log.Count("mkvparser::EBMLHeader::Parse() failed"));
}

TEST_F(VideoPlaybackMgr, VP8ClipsGetAnEngineClipPlaybackWithMedia)
{
    VideoPlayback* playback = CreateClipPlayback("Data/sharedassets0.resource", "Assets/Intro.webm", 0, 100, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(nullptr, playback);
    VideoClipPlayback* clip = dynamic_cast<VideoClipPlayback*>(playback);
    ASSERT_NE(nullptr, clip);
    EXPECT_NE(nullptr, dynamic_cast<VP8VideoMedia*>(clip->GetMedia()));
    EXPECT_EQ(std::vector<VideoClipPlayback*>{clip}, std::vector<VideoClipPlayback*>(manager->GetClipPlaybacks().begin(), manager->GetClipPlaybacks().end()));
}

// A platform factory that takes format 0 with texture output and makes scripted playbacks.
class ScriptedFactory : public VideoNativePlaybackFactory
{
public:
    bool CanPlay(int32_t format, bool textureOutput) const override { return format == 0 && textureOutput; }
    VideoPlayback* Create(const char* path, uint64_t, uint64_t, uint32_t queueLength, int32_t, bool, bool, VideoPlaybackErrorCallback, VideoPlaybackCallback,
        VideoPlaybackCallback, void*) override
    {
        paths.push_back(path);
        queueLengths.push_back(queueLength);
        if (failCreate)
            return nullptr;
        ScriptedPlayback* playback = KESTU_NEW(ScriptedPlayback, MemLabelIdentifier::Video);
        playback->status = status;
        playback->destroyed = &destroyed;
        return playback;
    }
    void ProcessEvents() override {}

    bool failCreate = false;
    int32_t status = 0;
    bool destroyed = false;
    std::vector<std::string> paths;
    std::vector<uint32_t> queueLengths;
};

TEST_F(VideoPlaybackMgr, ThePlatformTakesWhatItCanPlay)
{
    ScriptedFactory factory;
    SetVideoNativePlaybackFactory(&factory);

    VideoPlayback* playback = CreateUrlPlayback("https://h/movie.mp4", true, nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_NE(nullptr, playback);
    EXPECT_EQ(std::vector<std::string>{"https://h/movie.mp4"}, factory.paths);
    EXPECT_EQ(std::vector<uint32_t>{16}, factory.queueLengths);
    EXPECT_EQ(1u, manager->GetNativePlaybacks().size());
    ASSERT_EQ(1u, manager->GetUpdateList().size());
    UpdatePlaybacks();
    EXPECT_EQ(1, static_cast<ScriptedPlayback*>(playback)->updates);
    EXPECT_EQ(nullptr, CreateUrlPlayback("https://h/movie.mp4", false, nullptr, nullptr, nullptr, nullptr, false)) << "no texture output: the engine's decoder";
    DestroyPlayback(playback);
    EXPECT_TRUE(factory.destroyed) << "a platform playback goes at once";
    EXPECT_TRUE(manager->GetNativePlaybacks().empty());
    EXPECT_TRUE(manager->GetUpdateList().empty());

    factory.destroyed = false;
    factory.status = 3;
    EXPECT_EQ(nullptr, CreateUrlPlayback("m.mov", true, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(factory.destroyed) << "failing at once, it is destroyed";
    factory.failCreate = true;
    EXPECT_EQ(nullptr, CreateUrlPlayback("m.mov", true, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(manager->GetNativePlaybacks().empty());
}

TEST_F(VideoPlaybackMgr, DecodeWorkIsSharedFairly)
{
    struct Case
    {
        const char* name;
        int slotsA, slotsB;
        double bufferedA, bufferedB;
        bool playingB;
        std::vector<std::string> frames; // the grants of successive frames
        std::vector<std::pair<int, int>> slotsBeforeFrame; // added before each frame after the first
    };
    const Case cases[] = {
        {"equal buffers alternate", 3, 3, 0.0, 0.0, true, {"ABABAB"}, {}},
        {"a full output is skipped until a slot frees", 0, 2, 0.0, 0.0, true, {"BB", "AABB"}, {{2, 2}}},
        {"less buffered first", 1, 1, 1.0, 0.0, true, {"BA"}, {}},
        {"playing ones first", 2, 2, 0.0, 0.0, false, {"AABB"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestClipPlayback* a = Add("A", c.slotsA);
        TestClipPlayback* b = Add("B", c.slotsB, c.playingB);
        a->buffered = c.bufferedA;
        b->buffered = c.bufferedB;
        for (size_t frame = 0; frame < c.frames.size(); ++frame)
        {
            if (frame > 0)
            {
                a->freeSlots += c.slotsBeforeFrame[frame - 1].first;
                b->freeSlots += c.slotsBeforeFrame[frame - 1].second;
            }
            EXPECT_EQ(c.frames[frame], Frame()) << frame;
        }
        // The history holds every grant, newest first, and each playback's count of them.
        const dynamic_array<VideoClipPlayback*>& history = manager->GetServiceHistory();
        EXPECT_EQ(size_t(std::count(history.begin(), history.end(), a)), a->GetServiceCount());
        EXPECT_EQ(size_t(std::count(history.begin(), history.end(), b)), b->GetServiceCount());
        DestroyPlayback(a);
        DestroyPlayback(b);
        EXPECT_TRUE(manager->GetServiceHistory().empty());
        ASSERT_TRUE(WaitUntil([&] { return manager->GetDeletionQueue().GetPendingCount() == 0; }));
    }
}

TEST_F(VideoPlaybackMgr, TheHistoryIsBoundedAndEmptyForASinglePlayback)
{
    TestClipPlayback* alone = Add("A", 10);
    EXPECT_EQ(std::string(10, 'A'), Frame());
    EXPECT_TRUE(manager->GetServiceHistory().empty());
    EXPECT_EQ(0u, alone->GetServiceCount());

    TestClipPlayback* second = Add("B", 100);
    alone->freeSlots = 100;
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(36u, Frame().size()) << "each frame hands out at most 18 grants per playback";
    EXPECT_EQ(120u, manager->GetServiceHistory().size()) << "60 per playback";
    EXPECT_EQ(120u, alone->GetServiceCount() + second->GetServiceCount());
    Gate open;
    TestClipPlayback* unprepared = Add("C", 5);
    unprepared->StartGatedOpen(open);
    EXPECT_EQ(std::string::npos, Frame().find('C')) << "only prepared playbacks are served";
    open.Open();
    JobGroupHandle opened = unprepared->GetOpenFence();
    SyncJobGroupHandle(opened);
}

TEST_F(VideoPlaybackMgr, APlaybackThatReportsWorkItNeverTakesCannotHoldTheFrame)
{
    class Stuck : public TestClipPlayback
    {
    public:
        Stuck() : TestClipPlayback("S", nullptr) {}
        bool HasDecodeWork() const override { return true; }
        void ScheduleDecodeWork(JobBatchScheduler&) override { ++grants; }
        int grants = 0;
    };
    Stuck* stuck = KESTU_NEW(Stuck, MemLabelIdentifier::Video);
    stuck->Play();
    manager->AddClipPlayback(stuck, false);
    UpdatePlaybacks();
    EXPECT_EQ(int(::VideoPlaybackMgr::kOutputQueueLength) + 2, stuck->grants);
}

TEST_F(VideoPlaybackMgr, UnderVirtualTimeTheFrameWaitsForTheDecodeJobs)
{
    struct Work
    {
        static void Decode(void* userData)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            static_cast<std::atomic<int>*>(userData)->fetch_add(1);
        }
    };
    std::atomic<int> decoded{0};
    TestClipPlayback* a = Add("A", 2);
    TestClipPlayback* b = Add("B", 1);
    for (TestClipPlayback* playback : {a, b})
    {
        playback->decodeJob = &Work::Decode;
        playback->decodeJobData = &decoded;
    }
    kits::sim::SetVirtualTime(true);
    EXPECT_EQ("ABA", Frame());
    EXPECT_EQ(3, decoded.load()) << "all three decodes are done when the frame's update returns";
    EXPECT_TRUE(IsJobGroupHandleDone(a->GetLastFence()));
    kits::sim::SetVirtualTime(false);
}

TEST_F(VideoPlaybackMgr, APlaybackWhoseOpenRunsIsDeletedAfterTheOpenAndItsCloseJob)
{
    Gate open;
    bool destroyed = false;
    TestClipPlayback* playback = Add("A", 0);
    playback->destroyed = &destroyed;
    playback->StartGatedOpen(open);
    const JobGroupHandle openFence = playback->GetOpenFence();

    DestroyPlayback(playback);
    EXPECT_TRUE(playback->IsDestroyRequested());
    EXPECT_EQ(1u, manager->GetClipPlaybacks().size());
    ASSERT_EQ(1u, manager->GetUpdateList().size());
    DestroyPlayback(playback);
    EXPECT_EQ(1u, manager->GetUpdateList().size()) << "listed once";
    UpdatePlaybacks();
    EXPECT_EQ(1, playback->updates);
    EXPECT_FALSE(destroyed);

    open.Open();
    JobGroupHandle waited = openFence;
    SyncJobGroupHandle(waited);
    UpdatePlaybacks(); // the open completes: the playback destroys itself, its close job runs
    EXPECT_TRUE(manager->GetClipPlaybacks().empty());
    EXPECT_TRUE(manager->GetUpdateList().empty());
    ASSERT_TRUE(WaitUntil([&] { return manager->GetDeletionQueue().GetPendingCount() == 0; }));
    UpdatePlaybacks(); // the drain deletes what the close job queued
    EXPECT_TRUE(destroyed);
}

TEST_F(VideoPlaybackMgr, AShutdownDuringACloseJobLeavesTheQueueUntilTheJobEnds)
{
    Gate close;
    bool destroyed = false;
    TestClipPlayback* playback = Add("A", 0);
    playback->destroyed = &destroyed;
    playback->closeGate = &close;
    DestroyPlayback(playback);
    const JobGroupHandle closeFence = playback->closeFence;
    EXPECT_EQ(1u, manager->GetDeletionQueue().GetPendingCount());

    ShutdownPlaybacks();
    EXPECT_EQ(nullptr, GetVideoPlaybackMgr());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_FALSE(destroyed);

    close.Open();
    JobGroupHandle waited = closeFence;
    SyncJobGroupHandle(waited);
    EXPECT_FALSE(destroyed) << "deleted on the main thread";
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_TRUE(destroyed);
}

TEST_F(VideoPlaybackMgr, AShutdownWaitsOnceForAnOpenNotYetProcessed)
{
    Gate open;
    bool destroyed = false;
    TestClipPlayback* playback = Add("A", 0);
    playback->destroyed = &destroyed;
    playback->StartGatedOpen(open);
    std::thread opener([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        open.Open();
    });
    ShutdownPlaybacks(); // returns once the open job has run
    opener.join();
    EXPECT_TRUE(WaitUntil([&] {
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        return destroyed;
    })) << "closed through the normal path and deleted";
}
}
