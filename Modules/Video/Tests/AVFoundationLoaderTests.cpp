// The AVFoundation side of the video module on the AVFoundation stand-in, under virtual time:
// the platform helpers, the media loader (opening, key retries, readiness, rates and their
// composition multiplier, seeks, the end, frames and the streaming watchdog, the update queue)
// and the private-scheme reads with their buffer pool.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/AVFoundation/AVAudioSession.h"
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Modules/Video/AVFoundation/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include "Modules/Video/AVFoundation/ReadBufferPool.h"
#include "Modules/Video/AVFoundation/TextureCache.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace loadertest
{
using y4mtest::Colour;

const Colour kRed = {81, 90, 240};
const Colour kBlue = {41, 240, 110};

// ---- Helpers

kits::Ref<AVAssetTrack> TrackOfFormat(FourCharCode subType, int depth)
{
    kits::Ref<NSMutableDictionary> extensions = kits::New<NSMutableDictionary>();
    if (depth > 0)
        extensions->setObject(NSNumber::numberWithInt(depth).get(), kCMFormatDescriptionExtension_Depth);
    CMVideoFormatDescriptionRef format = nullptr;
    CMVideoFormatDescriptionCreate(nullptr, subType, 8, 8, extensions.get(), &format);
    return kits::New<AVAssetTrack>(AVMediaTypeVideo, kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{kits::Adopt<NSObject>(format)}).get());
}

TEST(VideoHelpers, AlphaComesFromTheFirstFormatsSubtypeAndDepth)
{
    EXPECT_FALSE(TrackHasAlpha(TrackOfFormat(0x61766331, 0).get()));  // 'avc1'
    EXPECT_FALSE(TrackHasAlpha(TrackOfFormat(0x61703468, 24).get())); // 'ap4h', 24 bits
    EXPECT_TRUE(TrackHasAlpha(TrackOfFormat(0x61703468, 32).get()));
    EXPECT_FALSE(TrackHasAlpha(TrackOfFormat(0x61703468, 0).get()));
    EXPECT_TRUE(TrackHasAlpha(TrackOfFormat(0x42475241, 0).get())); // 'BGRA'
    EXPECT_TRUE(TrackHasAlpha(TrackOfFormat(32, 0).get()));
    EXPECT_FALSE(TrackHasAlpha(kits::New<AVAssetTrack>(AVMediaTypeVideo, kits::New<NSArray>().get()).get()));
    EXPECT_FALSE(TrackHasAlpha(nullptr));
}

TEST(VideoHelpers, WebAddressesHaveTheSchemeHttpOrHttpsInAnyCase)
{
    const struct
    {
        const char* url;
        bool web;
    } cases[] = {{"HTTPS://x", true}, {"http://127.0.0.1/a.mov", true}, {"hTTp://x", true}, {"file:///tmp/a.mov", false}, {"httpx://x", false}, {"relative/a.mov", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.web, IsHttpURL(NSURL::URLWithString(NSString::string(c.url).get()).get())) << c.url;
    EXPECT_FALSE(IsHttpURL(NSURL::fileURLWithPath(NSString::string("/tmp/a.mov").get()).get()));
    EXPECT_FALSE(IsHttpURL(nullptr));
}

TEST(VideoHelpers, DivisionScalesTheTimescaleOrGivesInfinitiesForZero)
{
    const CMTime third = DivideTime(CMTimeMake(3, 600), 2);
    EXPECT_EQ(3, third.value);
    EXPECT_EQ(1200, third.timescale);
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(DivideTime(CMTimeMake(5, 1), 0)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(DivideTime(CMTimeMake(-5, 1), 0)));
    EXPECT_TRUE(CMTIME_IS_INVALID(DivideTime(CMTimeMake(0, 1), 0)));
    EXPECT_TRUE(CMTIME_IS_INDEFINITE(DivideTime(kCMTimeIndefinite, 0)));
    // A negative divisor or a timescale beyond 32 bits divides through the seconds.
    EXPECT_DOUBLE_EQ(-0.5, CMTimeGetSeconds(DivideTime(CMTimeMake(600, 600), -2)));
    EXPECT_DOUBLE_EQ(0.25, CMTimeGetSeconds(DivideTime(CMTimeMake(500000000, 1000000000), 2)));
}

TEST(VideoHelpers, TextureCachesMatchTheRendererAndAreDeletedByTheirJob)
{
    for (const int32_t renderer : {8, 11, 16, 17})
    {
        TextureCache* cache = CreateTextureCache(renderer);
        ASSERT_NE(nullptr, cache) << renderer;
        EXPECT_EQ(renderer == 16, cache->IsMetal());
        EXPECT_FALSE(cache->GetOrientationFlag());
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(cache) % 64);
        DeleteTextureCacheJob(cache);
    }
    for (const int32_t renderer : {0, 2, 4, 18})
        EXPECT_EQ(nullptr, CreateTextureCache(renderer)) << renderer;
    DeleteTextureCacheJob(nullptr);
}

class VirtualTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kits::sim::Reset();
        kits::sim::SetVirtualTime(true);
        ASSERT_FALSE(m_Folder.Path().empty());
    }
    void TearDown() override { kits::sim::Reset(); }

    static void RunFor(double seconds) { kits::sim::RunUntil(kits::sim::Uptime() + seconds); }

    std::string WriteMovie(const std::string& name, int width, int height, const std::vector<Colour>& pictures)
    {
        const std::string path = m_Folder / name;
        EXPECT_TRUE(y4mtest::WriteFile(path, y4mtest::WriteY4M(width, height, 30, 1, pictures)));
        return path;
    }

    TemporaryFolder m_Folder{"kestu-avloader"};
};

// ---- The loader

struct Events
{
    std::vector<std::string> errors;
    int ready = 0;
    int ends = 0;
    int seeks = 0;
    static void Error(void* self, const char* message) { static_cast<Events*>(self)->errors.push_back(message); }
    static void Ready(void* self) { ++static_cast<Events*>(self)->ready; }
    static void End(void* self) { ++static_cast<Events*>(self)->ends; }
    static void Seek(void* self) { ++static_cast<Events*>(self)->seeks; }
};

class AVFoundationLoader : public VirtualTimeTest
{
protected:
    kits::Ref<AVFoundationMediaLoader> MakeLoader(bool splitAlpha = false)
    {
        kits::Ref<AVFoundationMediaLoader> loader = AVFoundationMediaLoader::initWithPlayerPriv(reinterpret_cast<PlayerPriv*>(&m_Events), splitAlpha);
        loader->SetErrorCallback(&Events::Error, &m_Events);
        loader->SetReadyCallback(&Events::Ready, &m_Events);
        loader->SetReachedEndCallback(&Events::End, &m_Events);
        return loader;
    }

    // AVFoundation's turns and the owner's frames, until nothing is left to do.
    static void Pump(AVFoundationMediaLoader* loader)
    {
        for (int turn = 0; turn < 8; ++turn)
        {
            kits::sim::RunDue();
            loader->UpdateQueueFlush();
        }
    }

    // A ready loader of a 2-second movie (16 x 16, 30 frames a second).
    kits::Ref<AVFoundationMediaLoader> ReadyLoader()
    {
        std::vector<Colour> pictures(60, kRed);
        pictures[45] = kBlue;
        kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
        EXPECT_TRUE(loader->OpenWithURL(WriteMovie("movie.mov", 16, 16, pictures).c_str()));
        Pump(loader.get());
        EXPECT_TRUE(loader->IsReady());
        return loader;
    }

    Events m_Events;
};

TEST_F(AVFoundationLoader, AMovieBecomesReadyWithItsTrackValuesOnlyOnceItsTracksAreRead)
{
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    ASSERT_TRUE(loader->OpenWithURL(WriteMovie("movie.mov", 24, 16, std::vector<Colour>(60, kRed)).c_str()));
    EXPECT_EQ(1000000000, loader->GetTimeScale());
    EXPECT_EQ(0u, loader->GetWidth());
    EXPECT_EQ(0u, loader->GetHeight());
    EXPECT_EQ(0.0, loader->GetFrameRate());
    EXPECT_EQ(0.0, loader->GetDuration());
    loader->Play(); // before readiness: playback starts once the output is configured
    loader->SetLoop(true);
    EXPECT_TRUE(loader->IsPlaying());
    EXPECT_FALSE(loader->IsReady());
    Pump(loader.get());
    ASSERT_TRUE(loader->IsReady());
    EXPECT_EQ(1, m_Events.ready);
    EXPECT_EQ(30, loader->GetTimeScale());
    EXPECT_EQ(24u, loader->GetWidth());
    EXPECT_EQ(16u, loader->GetHeight());
    EXPECT_EQ(30.0, loader->GetFrameRate());
    EXPECT_DOUBLE_EQ(2.0, loader->GetDuration());
    EXPECT_EQ(0, loader->GetPixelFormat());
    EXPECT_EQ(AVFoundationMediaLoader::kPlaying, loader->GetPlayState());
    EXPECT_EQ(1.0f, loader->GetPlayer()->rate());
    EXPECT_FALSE(loader->GetLoop()); // asked before readiness: ignored
    // 24 x 16 at 30 frames a second: 576 bytes a frame, the smallest chunk.
    EXPECT_EQ(131072u, loader->GetReadChunkSize());
    EXPECT_TRUE(m_Events.errors.empty());
}

TEST_F(AVFoundationLoader, ASplitAlphaMovieReportsHalfItsWidthAndAlpha)
{
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader(true);
    EXPECT_EQ(1, loader->GetPixelFormat());
    ASSERT_TRUE(loader->OpenWithURL(WriteMovie("alpha.mov", 1024, 2, {kRed}).c_str()));
    Pump(loader.get());
    ASSERT_TRUE(loader->IsReady());
    EXPECT_EQ(512u, loader->GetWidth());
    EXPECT_EQ(1, loader->GetPixelFormat());
}

TEST_F(AVFoundationLoader, ReadChunksAreThePowerOfTwoNearestOneFramesBytes)
{
    EXPECT_EQ(262144u, ReadChunkSizeForTrack(8000000.0, 25.0)); // 320000: 262144 is nearer than 524288
    EXPECT_EQ(262144u, ReadChunkSizeForTrack(196608.0 * 25, 25.0)); // halfway: the larger
    EXPECT_EQ(131072u, ReadChunkSizeForTrack(1000.0, 25.0));
    EXPECT_EQ(16777216u, ReadChunkSizeForTrack(20.0 * 1048576 * 25, 25.0));
    EXPECT_EQ(131072u, ReadChunkSizeForTrack(1000.0, 0.0)); // no frame rate
    EXPECT_EQ(131072u, ReadChunkSizeForTrack(3e9, 1.0));     // the power of two wraps in 32 bits
}

TEST_F(AVFoundationLoader, RatesSplitIntoAPowerOfTwoMultiplierAndThePlayersRate)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    loader->Play();
    const struct
    {
        float rate;
        int32_t multiplier;
        float playerRate;
    } steps[] = {{2.0f, 1, 2.0f}, {3.0f, 4, 0.75f}, {0.25f, 1, 0.25f}, {3.0f, 4, 0.75f}, {0.0f, 1, 0.0f}, {-1.0f, 1, -1.0f}};
    for (const auto& step : steps)
    {
        loader->SetPlaybackRate(step.rate);
        Pump(loader.get());
        EXPECT_EQ(step.multiplier, loader->GetCompositionRateMultiplier()) << step.rate;
        EXPECT_EQ(step.playerRate, loader->GetPlayer()->rate()) << step.rate;
        EXPECT_DOUBLE_EQ(2.0 / step.multiplier, CMTimeGetSeconds(loader->GetComposition()->duration())) << step.rate;
    }
}

TEST_F(AVFoundationLoader, ARateChangeSeeksWithHalfASecondOfToleranceOnTheSideItMovesTowards)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    loader->Play();
    loader->SetPlaybackRate(-1.0f);
    AVPlayer::Record record = loader->GetPlayer()->record();
    EXPECT_DOUBLE_EQ(0.5, CMTimeGetSeconds(record.lastToleranceBefore));
    EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, record.lastToleranceAfter));
    Pump(loader.get());
    loader->SetPlaybackRate(1.0f);
    record = loader->GetPlayer()->record();
    EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, record.lastToleranceBefore));
    EXPECT_DOUBLE_EQ(0.5, CMTimeGetSeconds(record.lastToleranceAfter));
    Pump(loader.get());
    // Already in force: no pause, no seek.
    const AVPlayer::Record before = loader->GetPlayer()->record();
    loader->SetPlaybackRate(1.0f);
    loader->SetEffectivePlayerRate(1.0f);
    EXPECT_EQ(before.pauses, loader->GetPlayer()->record().pauses);
    EXPECT_EQ(before.seeks, loader->GetPlayer()->record().seeks);
}

TEST_F(AVFoundationLoader, WhileTheMultiplierChangesTheTimeIsTheSoughtOneAndTheEndIsIgnored)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    loader->Play();
    Pump(loader.get());
    RunFor(0.5);
    loader->SetPlaybackRate(3.0f);
    EXPECT_DOUBLE_EQ(0.5, CMTimeGetSeconds(loader->GetCurrentTime()));
    loader->PlayerReachedEnd(nullptr);
    loader->UpdateQueueFlush();
    EXPECT_EQ(0, m_Events.ends);
    EXPECT_EQ(AVFoundationMediaLoader::kPlaying, loader->GetPlayState());
    Pump(loader.get());
    // Settled: asset time runs three times as fast.
    RunFor(0.25);
    EXPECT_NEAR(1.25, CMTimeGetSeconds(loader->GetCurrentTime()), 1e-6);
}

TEST_F(AVFoundationLoader, FramesAreThePicturesOfTheAssetTimeAndSeeksCompleteThroughTheQueue)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    CVPixelBufferRef first = loader->copyPixelBufferForItemTime(loader->GetCurrentTime());
    ASSERT_NE(nullptr, first);
    CVBufferRelease(first);
    EXPECT_EQ(nullptr, loader->copyPixelBufferForItemTime(loader->GetCurrentTime())); // nothing new

    loader->SeekTo(CMTimeMakeWithSeconds(1.5, loader->GetTimeScale()), true, &Events::Seek, &m_Events, kCMTimeZero, kCMTimeZero);
    EXPECT_EQ(0, m_Events.seeks);
    Pump(loader.get());
    EXPECT_EQ(1, m_Events.seeks);
    EXPECT_DOUBLE_EQ(1.5, CMTimeGetSeconds(loader->GetCurrentTime()));
    CVPixelBufferRef picture = loader->copyPixelBufferForItemTime(loader->GetCurrentTime());
    ASSERT_NE(nullptr, picture);
    uint8_t expected[4];
    y4mtest::ExpectedBGRA(kBlue, expected); // picture 45
    CVPixelBufferLockBaseAddress(picture, kCVPixelBufferLock_ReadOnly);
    const uint8_t* pixels = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(picture));
    EXPECT_EQ(0, memcmp(expected, pixels + (7 * 16 + 5) * 4, 4));
    CVPixelBufferUnlockBaseAddress(picture, kCVPixelBufferLock_ReadOnly);
    CVBufferRelease(picture);

    // Stop seeks to zero and forgets the seek callback.
    loader->Stop();
    Pump(loader.get());
    EXPECT_EQ(1, m_Events.seeks);
    EXPECT_DOUBLE_EQ(0.0, CMTimeGetSeconds(loader->GetCurrentTime()));
    EXPECT_FALSE(loader->IsPlaying());
    ASSERT_TRUE(loader->CanStep());
    loader->StepForward();
    EXPECT_NEAR(1.0 / 30.0, CMTimeGetSeconds(loader->GetCurrentTime()), 1e-9);
}

TEST_F(AVFoundationLoader, TheEndStopsPlaybackOrLoopsAndTellsTheOwner)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    loader->Play();
    RunFor(2.1);
    loader->UpdateQueueFlush();
    EXPECT_EQ(1, m_Events.ends);
    EXPECT_FALSE(loader->IsPlaying());

    loader->SetLoop(true);
    loader->SeekTo(kCMTimeZero);
    loader->Play();
    Pump(loader.get());
    RunFor(2.5);
    loader->UpdateQueueFlush();
    EXPECT_EQ(2, m_Events.ends);
    EXPECT_TRUE(loader->IsPlaying());
    EXPECT_NEAR(0.5, CMTimeGetSeconds(loader->GetCurrentTime()), 1e-6);
}

TEST_F(AVFoundationLoader, ATracksKeyFailingFiveTimesReportsTheLoadFailureAfterTheFifthLoad)
{
    const std::string path = m_Folder / "movie.mp4";
    ASSERT_TRUE(y4mtest::WriteFile(path, {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'}));
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    ASSERT_TRUE(loader->OpenWithURL(path.c_str()));
    std::vector<AVURLAsset*> assets;
    for (int turn = 0; turn < 10 && m_Events.errors.empty(); ++turn)
    {
        assets.push_back(loader->GetAsset());
        kits::sim::RunDue();
        loader->UpdateQueueFlush();
    }
    EXPECT_EQ(5u, assets.size());
    EXPECT_EQ((std::vector<std::string>{"Player failed to load \"file://" + path + "\""}), m_Events.errors);
    EXPECT_EQ(AVFoundationMediaLoader::kStatusFailed, loader->GetStatus());
    EXPECT_FALSE(loader->IsReady());
}

TEST_F(AVFoundationLoader, OpeningChecksItsArgumentsAndWarnsOfBackslashes)
{
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    EXPECT_FALSE(loader->OpenWithURL(""));
    EXPECT_EQ(AVFoundationMediaLoader::kStatusFailed, loader->GetStatus());
    kits::Ref<AVFoundationMediaLoader> files = MakeLoader();
    EXPECT_FALSE(files->OpenWithFile("", 0, 0));
    EXPECT_FALSE(files->OpenWithFile((m_Folder / "missing.bin").c_str(), 0, 10));
    EXPECT_EQ(AVFoundationMediaLoader::kStatusFailed, files->GetStatus());

    const std::string movie = WriteMovie("movie.mov", 16, 16, {kRed});
    const std::string backslashed = m_Folder.Path() + "\\movie.mov";
    LogCollector log(LogCollector::kQuietConsole);
    kits::Ref<AVFoundationMediaLoader> slashed = MakeLoader();
    ASSERT_TRUE(slashed->OpenWithURL(backslashed.c_str()));
    EXPECT_EQ((std::vector<std::string>{"URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n" + backslashed + "\n"}),
              log.Messages());
    // The replacement serves web addresses only: a path keeps its name.
    EXPECT_EQ(backslashed, slashed->GetAsset()->URL()->path()->utf8());
    EXPECT_FALSE(slashed->Open(NSURL::fileURLWithPath(NSString::string(movie).get()).get())); // an asset exists
}

TEST_F(AVFoundationLoader, AFileRegionPlaysThroughThePrivateScheme)
{
    // The movie sits 100 bytes into a data file.
    std::vector<uint8_t> data(100, 0xEE);
    const std::vector<uint8_t> movie = y4mtest::WriteY4M(16, 16, 30, 1, {kRed, kBlue});
    data.insert(data.end(), movie.begin(), movie.end());
    data.insert(data.end(), 50, 0xEE);
    const std::string path = m_Folder / "level0";
    ASSERT_TRUE(y4mtest::WriteFile(path, data));
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    ASSERT_TRUE(loader->OpenWithFile(path.c_str(), 100, movie.size()));
    EXPECT_EQ("kestuvideo://" + path, loader->GetAsset()->URL()->description());
    Pump(loader.get());
    ASSERT_TRUE(loader->IsReady());
    loader->SeekTo(CMTimeMake(1, 30));
    CVPixelBufferRef picture = loader->copyPixelBufferForItemTime(CMTimeMake(1, 30));
    ASSERT_NE(nullptr, picture);
    uint8_t expected[4];
    y4mtest::ExpectedBGRA(kBlue, expected);
    CVPixelBufferLockBaseAddress(picture, kCVPixelBufferLock_ReadOnly);
    EXPECT_EQ(0, memcmp(expected, CVPixelBufferGetBaseAddress(picture), 4));
    CVPixelBufferUnlockBaseAddress(picture, kCVPixelBufferLock_ReadOnly);
    CVBufferRelease(picture);
    loader->Close();
    EXPECT_EQ(nullptr, loader->GetAsset());
}

TEST_F(AVFoundationLoader, AStreamWithoutNewFramesForMoreThanFiveSecondsIsReportedOnceAndNotWhilePaused)
{
    const char* url = "http://127.0.0.1/clip.mov";
    kits::avfoundation::ServeWebMovie(url, WriteMovie("clip.mov", 16, 16, std::vector<Colour>(300, kRed)).c_str());
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    ASSERT_TRUE(loader->OpenWithURL(url));
    Pump(loader.get());
    ASSERT_TRUE(loader->IsReady());
    loader->Play();
    Pump(loader.get());
    CVPixelBufferRef first = loader->copyPixelBufferForItemTime(loader->GetCurrentTime());
    ASSERT_NE(nullptr, first);
    CVBufferRelease(first);
    kits::avfoundation::SetWebStarved(true);
    loader->Pause();
    RunFor(10.0);
    EXPECT_EQ(nullptr, loader->copyPixelBufferForItemTime(loader->GetCurrentTime()));
    loader->Play();
    Pump(loader.get());
    RunFor(5.0);
    EXPECT_EQ(nullptr, loader->copyPixelBufferForItemTime(loader->GetCurrentTime()));
    EXPECT_TRUE(m_Events.errors.empty());
    RunFor(0.1);
    EXPECT_EQ(nullptr, loader->copyPixelBufferForItemTime(loader->GetCurrentTime()));
    RunFor(5.0);
    EXPECT_EQ(nullptr, loader->copyPixelBufferForItemTime(loader->GetCurrentTime()));
    EXPECT_EQ((std::vector<std::string>{"Player having difficulty streaming video \"http://127.0.0.1/clip.mov\""}), m_Events.errors);
}

TEST_F(AVFoundationLoader, NotificationsOfStallsFailuresAndRouteChangesActOnThePlayer)
{
    kits::Ref<AVFoundationMediaLoader> loader = ReadyLoader();
    loader->Play();
    RunFor(0.5);
    LogCollector log(LogCollector::kQuietConsole);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(AVPlayerItemPlaybackStalledNotification, loader->GetPlayerItem());
    EXPECT_EQ(1, log.Count("Video playback stalled at 0.50s. Forcing resume.\n\nUnable to maintain real-time playback of clip."));

    kits::Ref<NSMutableDictionary> failure = kits::New<NSMutableDictionary>();
    failure->setObject(NSError::error("NSURLErrorDomain", -1005, "The network connection was lost.").get(), AVPlayerItemFailedToPlayToEndTimeErrorKey);
    center->postNotificationName(AVPlayerItemFailedToPlayToEndTimeNotification, loader->GetPlayerItem(), failure.get());
    ASSERT_EQ(1u, m_Events.errors.size());
    EXPECT_EQ("Player failed to play to end \"" + std::string(loader->GetAsset()->URL()->description()) + "\"\nThe network connection was lost.", m_Events.errors[0]);

    const int pausesBefore = loader->GetPlayer()->record().pauses;
    kits::Ref<NSMutableDictionary> newDevice = kits::New<NSMutableDictionary>();
    newDevice->setObject(NSNumber::numberWithInteger(AVAudioSessionRouteChangeReasonNewDeviceAvailable).get(), AVAudioSessionRouteChangeReasonKey);
    center->postNotificationName(AVAudioSessionRouteChangeNotification, nullptr, newDevice.get());
    EXPECT_EQ(pausesBefore, loader->GetPlayer()->record().pauses);
    kits::Ref<NSMutableDictionary> gone = kits::New<NSMutableDictionary>();
    gone->setObject(NSNumber::numberWithInteger(AVAudioSessionRouteChangeReasonOldDeviceUnavailable).get(), AVAudioSessionRouteChangeReasonKey);
    center->postNotificationName(AVAudioSessionRouteChangeNotification, nullptr, gone.get());
    // Paused, then the rate applied again (which pauses and seeks to where it was).
    EXPECT_EQ(pausesBefore + 2, loader->GetPlayer()->record().pauses);
    EXPECT_EQ(1.0f, loader->GetPlayer()->rate());
    EXPECT_EQ(1, log.Count("Restarting video playback after audio device change"));
    loader->Close();
    center->postNotificationName(AVAudioSessionRouteChangeNotification, nullptr, gone.get()); // no observer left
}

TEST_F(AVFoundationLoader, ABlockQueuedAfterStopOutputNeverRuns)
{
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    int ran = 0;
    loader->UpdateQueueAdd([&] { ++ran; });
    loader->UpdateQueueAdd([&] { loader->StopOutput(); });
    loader->UpdateQueueAdd([&] { ++ran; });
    loader->UpdateQueueFlush();
    EXPECT_EQ(1, ran); // the block after the stop is skipped
    EXPECT_TRUE(loader->IsTerminated());
    loader->UpdateQueueAdd([&] { ++ran; });
    EXPECT_EQ(0u, loader->GetUpdateQueueLength());
    loader->UpdateQueueFlush();
    EXPECT_EQ(1, ran);
}

}

// A named namespace: the suite carries the pool's own name, which the fixture hides here.
namespace pooltest
{
using namespace ::loadertest;


class ReadBufferPool : public AVFoundationLoader
{
protected:
    static kits::Ref<AVAssetResourceLoadingRequest> Request(const char* url, long long offset, NSInteger length)
    {
        return kits::New<AVAssetResourceLoadingRequest>(NSURL::URLWithString(NSString::string(url).get()).get(), offset == 0, offset, length);
    }
    static bool Ask(AVFoundationMediaLoader* loader, AVAssetResourceLoadingRequest* request)
    {
        return loader->shouldWaitForLoadingOfRequestedResource(loader->GetAsset()->resourceLoader(), request);
    }
};

TEST_F(ReadBufferPool, ARequestIsServedInChunksOfTheTracksSizeAndFinishedAfterEight)
{
    // 128 x 160 pictures: 30720 bytes, 245760 "bits" a frame: chunks of 262144 bytes.
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    const std::string path = WriteMovie("movie.mov", 128, 160, std::vector<Colour>(70, kRed));
    ASSERT_TRUE(loader->OpenWithFile(path.c_str(), 0, 0));
    Pump(loader.get());
    ASSERT_TRUE(loader->IsReady());
    ASSERT_EQ(262144u, loader->GetReadChunkSize());
    kits::Ref<AVAssetResourceLoadingRequest> request = Request("kestuvideo:///movie", 0, 10000000);
    ASSERT_TRUE(Ask(loader.get(), request.get()));
    EXPECT_EQ(8u, request->dataRequest()->responseCount());
    EXPECT_EQ(2097152, request->dataRequest()->currentOffset());
    EXPECT_TRUE(request->isFinished());
    EXPECT_EQ("public.mpeg-4", request->contentInformationRequest()->contentType()->utf8());
    EXPECT_EQ((long long)y4mtest::WriteY4M(128, 160, 30, 1, std::vector<Colour>(70, kRed)).size(), request->contentInformationRequest()->contentLength());
    EXPECT_TRUE(request->contentInformationRequest()->isByteRangeAccessSupported());
    EXPECT_GE(::ReadBufferPool::Get().GetFreeCount(1), 1u); // the buffers came back
}

TEST_F(ReadBufferPool, BeforeTheTracksAreReadChunksAre4MiBAndARequestEndsAfter8MiB)
{
    const std::string path = m_Folder / "big.bin";
    ASSERT_TRUE(y4mtest::WriteFile(path, std::vector<uint8_t>(9u << 20, 7)));
    kits::Ref<AVFoundationMediaLoader> loader = MakeLoader();
    ASSERT_TRUE(loader->OpenWithFile(path.c_str(), 0, 0));
    kits::Ref<AVAssetResourceLoadingRequest> request = Request("kestuvideo:///big", 0, 10000000);
    ASSERT_TRUE(Ask(loader.get(), request.get()));
    EXPECT_EQ(2u, request->dataRequest()->responseCount());
    EXPECT_EQ(8388608, request->dataRequest()->currentOffset());
    EXPECT_TRUE(request->isFinished());

    // A cancelled request is finished after the chunk in progress.
    kits::Ref<AVAssetResourceLoadingRequest> cancelled = Request("kestuvideo:///big", 4, 10000000);
    cancelled->cancel();
    ASSERT_TRUE(Ask(loader.get(), cancelled.get()));
    EXPECT_EQ(1u, cancelled->dataRequest()->responseCount());
    EXPECT_TRUE(cancelled->isFinished());

    // Past the end: no bytes, declined and left unfinished.
    kits::Ref<AVAssetResourceLoadingRequest> past = Request("kestuvideo:///big", 9u << 20, 100);
    EXPECT_FALSE(Ask(loader.get(), past.get()));
    EXPECT_FALSE(past->isFinished());
    kits::Ref<AVAssetResourceLoadingRequest> web = Request("http://127.0.0.1/big", 0, 100);
    EXPECT_FALSE(Ask(loader.get(), web.get()));
    EXPECT_FALSE(web->isFinished());
    EXPECT_EQ(0u, web->dataRequest()->responseCount());
}


TEST_F(ReadBufferPool, RequestsTakeTheSmallestClassThatHoldsThem)
{
    const struct
    {
        size_t size;
        int32_t sizeClass;
    } cases[] = {{0, 0}, {1, 0}, {100, 0}, {131072, 0}, {131073, 1}, {262144, 1}, {16777216, 7}, {16777217, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c.sizeClass, ::ReadBufferPool::ClassOf(c.size)) << c.size;
    ::ReadBufferPool pool;
    void* small = pool.Acquire(100);
    memset(small, 1, 131072); // a whole 128 KiB buffer
    void* larger = pool.Acquire(131073);
    memset(larger, 1, 262144);
    pool.Release(small, 100);
    pool.Release(larger, 131073);
    EXPECT_EQ(1u, pool.GetFreeCount(0));
    EXPECT_EQ(1u, pool.GetFreeCount(1));
    EXPECT_EQ(2, pool.GetPooledCount());
    EXPECT_EQ(small, pool.Acquire(5000));
    EXPECT_EQ(1, pool.GetPooledCount());
    pool.Release(small, 5000);
    void* huge = pool.Acquire(16777217); // its own buffer, freed again on return
    pool.Release(huge, 16777217);
    EXPECT_EQ(2, pool.GetPooledCount());
}

TEST_F(ReadBufferPool, TrimsFreeIdleBuffersTheSoonerTheMoreAClassHolds)
{
    ::ReadBufferPool pool;
    void* lone = pool.Acquire(1);
    pool.Release(lone, 1);
    // Alone in its class it must be older than 9 passes: the eleventh pass frees it.
    for (int pass = 1; pass <= 10; ++pass)
        pool.Trim();
    EXPECT_EQ(1, pool.GetPooledCount());
    pool.Trim();
    EXPECT_EQ(0, pool.GetPooledCount());

    // Twelve buffers: the threshold is max(10 - 12 + f, 1), so the third pass frees entries
    // older than 1 until four have gone (f = 4 makes it 2).
    std::vector<void*> buffers;
    for (int i = 0; i < 12; ++i)
        buffers.push_back(pool.Acquire(300000));
    for (void* buffer : buffers)
        pool.Release(buffer, 300000);
    pool.Trim();
    pool.Trim();
    EXPECT_EQ(12u, pool.GetFreeCount(2));
    pool.Trim();
    EXPECT_EQ(8u, pool.GetFreeCount(2));
}

TEST_F(ReadBufferPool, RunsEverySecondWhileThePoolHoldsBuffers)
{
    // Emptied first: earlier reads returned their buffers to the process's pool.
    ::ReadBufferPool& pool = ::ReadBufferPool::Get();
    for (int pass = 0; pass < 12 && pool.GetPooledCount() > 0; ++pass)
        pool.Trim();
    ASSERT_EQ(0, pool.GetPooledCount());
    EXPECT_FALSE(pool.HasTrimTimer());
    const double start = kits::sim::Uptime();
    ::ReadBufferPool::ReleaseToPool(pool.Acquire(10), 10);
    EXPECT_TRUE(pool.HasTrimTimer());
    // Passes at 0, 1, ... 10 s after the return: the eleventh frees the buffer.
    kits::sim::RunUntil(start + 9.5);
    EXPECT_EQ(1, pool.GetPooledCount());
    kits::sim::RunUntil(start + 10.0);
    EXPECT_EQ(0, pool.GetPooledCount());
    EXPECT_FALSE(pool.HasTrimTimer());
}

}
