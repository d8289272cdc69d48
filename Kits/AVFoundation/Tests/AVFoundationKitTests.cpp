// The AVFoundation stand-in: its readers against hand-laid bytes, assets read from files and
// through a resource-loader delegate, items and players on the kits' virtual clock, the video
// output's pictures, compositions, audio taps and the asset reader.
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <memory>
#include "Kits/AVFoundation/AVAssetReader.h"
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/AVFoundation/AVPlayer.h"
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"

namespace
{
using kits::avfoundation::Media;
using y4mtest::Colour;

const Colour kWhite = {235, 128, 128};
const Colour kBlack = {16, 128, 128};
const Colour kOrange = {150, 60, 190};

std::shared_ptr<const std::vector<uint8_t>> Bytes(const std::string& text)
{
    return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

void RunFor(double seconds)
{
    kits::sim::RunUntil(kits::sim::Uptime() + seconds);
}

TEST(KitsAVFoundation, Y4MPicturesAreReadFromHandLaidBytesAndConvertedWithTheBT601Matrix)
{
    // 3 x 2 pixels: chroma planes of 2 x 1; the second picture is cut short and dropped.
    std::string text = "YUV4MPEG2 W3 H2 F25:1 Ip A0:0 XYSCSS=420JPEG\n";
    text += "FRAME\n";
    text += std::string{char(235), char(16), char(126), char(255), char(0), char(150)};
    text += std::string{char(128), char(60)};
    text += std::string{char(128), char(190)};
    text += "FRAME Ixyz\n" + std::string(5, char(16));
    kits::avfoundation::Y4MMovie movie;
    std::string error;
    ASSERT_TRUE(kits::avfoundation::ParseY4M(Bytes(text), movie, error)) << error;
    EXPECT_EQ(3, movie.width);
    EXPECT_EQ(2, movie.height);
    EXPECT_EQ(25, movie.rateNumerator);
    EXPECT_EQ(1, movie.rateDenominator);
    ASSERT_EQ(1u, movie.frameCount());
    uint8_t bgra[2][16] = {};
    kits::avfoundation::ConvertY4MPictureToBGRA(movie, 0, bgra[0], 16);
    const Colour pixels[2][3] = {{{235, 128, 128}, {16, 128, 128}, {126, 60, 190}}, {{255, 128, 128}, {0, 128, 128}, {150, 60, 190}}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
        {
            uint8_t expected[4];
            y4mtest::ExpectedBGRA(pixels[row][column], expected);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(expected[c], bgra[row][column * 4 + c]) << row << "," << column << " channel " << c;
        }
    EXPECT_EQ(255, bgra[0][2]);
    EXPECT_EQ(0, bgra[0][6]);
    EXPECT_EQ(0, bgra[1][4]); // 0 is below black: clamped
}

TEST(KitsAVFoundation, Y4MStreamsTheStandInCannotShowAreRefusedWithAReason)
{
    const std::string picture = "FRAME\n" + std::string(6, char(128));
    const struct
    {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"RIFF....", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W2 H2 F30:1", "the stream header has no end"},
        {"YUV4MPEG2 H2 F30:1\n" + picture, "the picture size is missing or out of range"},
        {"YUV4MPEG2 W2 H2 W99999 F30:1\n" + picture, "the picture size is missing or out of range"},
        {"YUV4MPEG2 W2 H2 F30:0\n" + picture, "the frame rate is missing or malformed"},
        {"YUV4MPEG2 W2 H2 F30\n" + picture, "the frame rate is missing or malformed"},
        {"YUV4MPEG2 W2 H2 F30:1 C444\n" + picture, "the chroma layout 444 is not 4:2:0"},
        {"YUV4MPEG2 W2 H2 F30:1\nFRAMX\n" + std::string(6, char(128)), "a picture does not start with FRAME"},
        {"YUV4MPEG2 W2 H2 F30:1\nFRAME\n" + std::string(5, char(128)), "the stream holds no complete picture"},
    };
    for (const auto& c : cases)
    {
        kits::avfoundation::Y4MMovie movie;
        std::string error;
        EXPECT_FALSE(kits::avfoundation::ParseY4M(Bytes(c.bytes), movie, error)) << c.bytes;
        EXPECT_EQ(c.reason, error) << c.bytes;
        EXPECT_EQ(0u, movie.frameCount());
    }
}

TEST(KitsAVFoundation, WavSoundIsReadFromHandLaidBytes)
{
    // A LIST chunk of odd size (padded), then 16-bit stereo with its data cut after 1.5 frames.
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0,
                                  'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                                  'd', 'a', 't', 'a', 12, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F};
    kits::avfoundation::WavSound sound;
    std::string error;
    ASSERT_TRUE(kits::avfoundation::ParseWav(bytes.data(), bytes.size(), sound, error)) << error;
    EXPECT_EQ(2, sound.channels);
    EXPECT_EQ(44100, sound.sampleRate);
    EXPECT_EQ((std::vector<float>{0.5f, -0.5f}), sound.samples);

    std::vector<uint8_t> floats = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 1, 0, 0x80, 0xBB, 0, 0,
                                   0, 0xEE, 2, 0, 4, 0, 32, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0xC0, 0x7F};
    ASSERT_TRUE(kits::avfoundation::ParseWav(floats.data(), floats.size(), sound, error)) << error;
    EXPECT_EQ((std::vector<float>{0.25f, 0.0f}), sound.samples); // NaN is silenced

    std::vector<uint8_t> eightBit = floats;
    eightBit[20] = 1;
    eightBit[34] = 8;
    EXPECT_FALSE(kits::avfoundation::ParseWav(eightBit.data(), eightBit.size(), sound, error));
    std::vector<uint8_t> dataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_FALSE(kits::avfoundation::ParseWav(dataFirst.data(), dataFirst.size(), sound, error));
    EXPECT_EQ("the samples come before their format", error);
    EXPECT_FALSE(kits::avfoundation::ParseWav(bytes.data(), 30, sound, error));
}

// Serves a movie through loading requests: at most `chunk` bytes per request.
class AVKitTestDelegate : public NSObject
{
    KITS_OBJC_CLASS(AVKitTestDelegate, NSObject)

public:
    bool shouldWait(AVAssetResourceLoadingRequest* request)
    {
        requests.push_back({request->contentInformationRequest() != nullptr, request->dataRequest() ? request->dataRequest()->requestedOffset() : -1,
                            request->dataRequest() ? (long long)request->dataRequest()->requestedLength() : -1});
        if (decline)
            return false;
        if (AVAssetResourceLoadingContentInformationRequest* information = request->contentInformationRequest())
        {
            information->setContentLength((long long)bytes.size());
            information->setByteRangeAccessSupported(true);
        }
        if (AVAssetResourceLoadingDataRequest* data = request->dataRequest())
        {
            const size_t offset = size_t(data->requestedOffset());
            const size_t length = std::min<size_t>({size_t(data->requestedLength()), chunk, offset < bytes.size() ? bytes.size() - offset : 0});
            if (length > 0)
                data->respondWithData(NSData::dataWithBytes(bytes.data() + offset, length).get());
        }
        request->finishLoading();
        return true;
    }

    struct Seen
    {
        bool information;
        long long offset, length;
    };
    std::vector<Seen> requests;
    std::vector<uint8_t> bytes;
    size_t chunk = SIZE_MAX;
    bool decline = false;
};

KITS_OBJC_IMPLEMENT_CLASS(AVKitTestDelegate, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "resourceLoader:shouldWaitForLoadingOfRequestedResource:",
        std::function<bool(kits::objc::Object*, AVAssetResourceLoader*, AVAssetResourceLoadingRequest*)>(
            [](kits::objc::Object* self, AVAssetResourceLoader*, AVAssetResourceLoadingRequest* request) { return static_cast<AVKitTestDelegate*>(self)->shouldWait(request); }));
})

class KitsAVFoundationTest : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
    }

    // A movie of the pictures at 30 frames per second (4 x 2 pixels) with, when asked, stereo
    // sound beside it.
    kits::Ref<AVURLAsset> FileAsset(const std::vector<Colour>& pictures, const std::vector<int16_t>& sound = {})
    {
        const std::string path = m_Home + "/clip.mov";
        EXPECT_TRUE(y4mtest::WriteFile(path, y4mtest::WriteY4M(4, 2, 30, 1, pictures)));
        if (!sound.empty())
        {
            EXPECT_TRUE(y4mtest::WriteFile(m_Home + "/clip.wav", y4mtest::WriteWav16(2, 48000, sound)));
        }
        return AVURLAsset::initWithURL(NSURL::fileURLWithPath(NSString::string(path).get()).get(), nullptr);
    }

    static kits::Ref<NSArray> Keys()
    {
        return kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{NSString::string("tracks"), NSString::string("playable"), NSString::string("duration")});
    }

    // Loads the keys; true once the handler ran.
    static bool Load(AVURLAsset* asset)
    {
        bool done = false;
        asset->loadValuesAsynchronouslyForKeys(Keys().get(), [&] { done = true; });
        kits::sim::RunDue();
        return done;
    }
};

TEST_F(KitsAVFoundationTest, AFileMovieLoadsItsTracksAndTheSoundBesideIt)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange}, std::vector<int16_t>(2 * 4800, 100));
    NSError* error = nullptr;
    EXPECT_EQ(AVKeyValueStatusUnknown, asset->statusOfValueForKey("tracks", &error));
    ASSERT_TRUE(Load(asset.get()));
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("tracks", &error));
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("duration", &error));
    EXPECT_EQ(nullptr, error);
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(3, 30), asset->duration()));
    kits::Ref<NSArray> video = asset->tracksWithMediaType(AVMediaTypeVideo);
    ASSERT_EQ(1u, video->count());
    AVAssetTrack* track = static_cast<AVAssetTrack*>(video->objectAtIndex(0));
    EXPECT_EQ(kAVVideoCodecTypeY4M420, CMFormatDescriptionGetMediaSubType(static_cast<CMFormatDescription*>(track->formatDescriptions()->firstObject())));
    EXPECT_EQ((CGSize{4, 2}), track->naturalSize());
    EXPECT_EQ(30, track->naturalTimeScale());
    EXPECT_EQ(30.0f, track->nominalFrameRate());
    EXPECT_EQ(12 * 8 * 30.0f, track->estimatedDataRate()); // 12 bytes a picture
    kits::Ref<NSArray> audio = asset->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(1u, audio->count());
    AVAssetTrack* sound = static_cast<AVAssetTrack*>(audio->objectAtIndex(0));
    const AudioFormatListItem* format = CMAudioFormatDescriptionGetRichestDecodableFormat(static_cast<CMFormatDescription*>(sound->formatDescriptions()->firstObject()));
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(2u, format->mASBD.mChannelsPerFrame);
    EXPECT_EQ(48000.0, format->mASBD.mSampleRate);
    EXPECT_EQ("und", sound->languageCode()->utf8());
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(1, 10), sound->timeRange().duration));
}

TEST_F(KitsAVFoundationTest, AnythingButYuv4mpegAndEveryWebAddressFailEveryKey)
{
    const std::string mp4 = m_Home + "/movie.mp4";
    ASSERT_TRUE(y4mtest::WriteFile(mp4, {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'}));
    const char* urls[] = {"file://NONE", "https://127.0.0.1/movie.mov", "kestuvideo:///no/delegate.mov", "relative/path.mov"};
    std::vector<kits::Ref<AVURLAsset>> assets = {AVURLAsset::initWithURL(NSURL::fileURLWithPath(NSString::string(mp4).get()).get(), nullptr)};
    for (const char* url : urls)
        assets.push_back(AVURLAsset::initWithURL(NSURL::URLWithString(NSString::string(url).get()).get(), nullptr));
    for (kits::Ref<AVURLAsset>& asset : assets)
    {
        ASSERT_TRUE(asset);
        ASSERT_TRUE(Load(asset.get())) << asset->URL()->description();
        NSError* error = nullptr;
        EXPECT_EQ(AVKeyValueStatusFailed, asset->statusOfValueForKey("tracks", &error));
        ASSERT_NE(nullptr, error);
        EXPECT_EQ(AVErrorFileFormatNotRecognized, error->code());
        EXPECT_EQ("Cannot Open", error->localizedDescription()->utf8());
        EXPECT_EQ(0u, asset->tracks()->count());
        EXPECT_FALSE(asset->isPlayable());
    }
    EXPECT_FALSE(AVURLAsset::initWithURL(nullptr, nullptr));
}

TEST_F(KitsAVFoundationTest, APrivateSchemeIsReadThroughTheDelegateFromWhereEachRequestStopped)
{
    kits::Ref<AVKitTestDelegate> delegate = kits::New<AVKitTestDelegate>();
    delegate->bytes = y4mtest::WriteY4M(4, 2, 30, 1, {kWhite, kOrange});
    delegate->chunk = 20;
    kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(NSURL::URLWithString(NSString::string("kestuvideo:///data/level0").get()).get(), nullptr);
    asset->resourceLoader()->setDelegate(delegate.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    ASSERT_TRUE(Load(asset.get()));
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("tracks", nullptr));
    EXPECT_EQ(2u, asset->media()->video.frameCount());
    const long long total = (long long)delegate->bytes.size();
    ASSERT_GE(delegate->requests.size(), 3u);
    EXPECT_TRUE(delegate->requests[0].information);
    EXPECT_EQ(0, delegate->requests[0].offset);
    EXPECT_EQ(2, delegate->requests[0].length);
    for (size_t i = 1; i < delegate->requests.size(); ++i)
    {
        EXPECT_FALSE(delegate->requests[i].information);
        EXPECT_EQ(2 + 20 * (long long)(i - 1), delegate->requests[i].offset);
        EXPECT_EQ(total - delegate->requests[i].offset, delegate->requests[i].length);
    }
    EXPECT_EQ(total, delegate->requests.back().offset + std::min<long long>(20, delegate->requests.back().length));
}

TEST_F(KitsAVFoundationTest, ADeclinedOrEmptyRequestFailsTheAssetInsteadOfAskingForever)
{
    for (const bool decline : {true, false})
    {
        kits::Ref<AVKitTestDelegate> delegate = kits::New<AVKitTestDelegate>();
        delegate->bytes = y4mtest::WriteY4M(4, 2, 30, 1, {kWhite});
        delegate->decline = decline;
        delegate->chunk = decline ? SIZE_MAX : 0; // finished requests without bytes
        kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(NSURL::URLWithString(NSString::string("kestuvideo:///x").get()).get(), nullptr);
        asset->resourceLoader()->setDelegate(delegate.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
        ASSERT_TRUE(Load(asset.get()));
        EXPECT_EQ(AVKeyValueStatusFailed, asset->statusOfValueForKey("tracks", nullptr));
        EXPECT_EQ(1u, delegate->requests.size());
    }
}

TEST(KitsAVFoundation, InRealTimeLoadingRunsOnTheKitsThreadsAndTheDelegatesQueue)
{
    foundationtest::SimulatorScope simulator;
    kits::Ref<AVKitTestDelegate> delegate = kits::New<AVKitTestDelegate>();
    delegate->bytes = y4mtest::WriteY4M(4, 2, 30, 1, {kWhite, kOrange});
    delegate->chunk = 16;
    kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(NSURL::URLWithString(NSString::string("kestuvideo:///threads").get()).get(), nullptr);
    asset->resourceLoader()->setDelegate(delegate.get(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    std::mutex mutex;
    std::condition_variable done;
    bool loaded = false;
    std::thread::id handlerThread;
    asset->loadValuesAsynchronouslyForKeys(kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{NSString::string("tracks")}).get(), [&] {
        std::lock_guard<std::mutex> lock(mutex);
        loaded = true;
        handlerThread = std::this_thread::get_id();
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return loaded; }));
    EXPECT_NE(std::this_thread::get_id(), handlerThread);
    EXPECT_EQ(AVKeyValueStatusLoaded, asset->statusOfValueForKey("tracks", nullptr));
    EXPECT_EQ(2u, asset->media()->video.frameCount());
    lock.unlock();
    kits::avfoundation::DrainWork();
}

// Observes "status" and "currentItem", noting each value it is told.
class AVKitTestObserver : public NSObject
{
    KITS_OBJC_CLASS(AVKitTestObserver, NSObject)

public:
    std::vector<std::string> seen;
    void onEnd(NSNotification* notification) { seen.push_back(notification->name()); }
};

KITS_OBJC_IMPLEMENT_CLASS(AVKitTestObserver, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, NSKeyValueObserverSelector,
        std::function<void(kits::objc::Object*, NSString*, NSObject*, NSDictionary*, void*)>([](kits::objc::Object* self, NSString* key, NSObject*, NSDictionary* change, void*) {
            NSObject* value = change->objectForKey(std::string(NSKeyValueChangeNewKey));
            NSNumber* number = kits::Cast<NSNumber>(value);
            static_cast<AVKitTestObserver*>(self)->seen.push_back(key->utf8() + "=" + (number ? std::to_string(number->integerValue()) : (kits::Cast<NSNull>(value) ? "null" : "item")));
        }));
    kits::objc::class_addMethod(cls, "onEnd:", std::function<void(kits::objc::Object*, NSNotification*)>([](kits::objc::Object* self, NSNotification* note) {
        static_cast<AVKitTestObserver*>(self)->onEnd(note);
    }));
})

uint8_t RedOf(CVPixelBufferRef buffer)
{
    CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    const uint8_t red = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer))[2];
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    return red;
}

TEST_F(KitsAVFoundationTest, AnItemPlaysOnTheVirtualClockAndHandsOutThePictureOfItsTime)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange});
    kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(asset.get());
    kits::Ref<AVKitTestObserver> observer = kits::New<AVKitTestObserver>();
    item->addObserver(observer.get(), "status", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, nullptr);
    NSNotificationCenter::defaultCenter()->addObserver(observer.get(), "onEnd:", AVPlayerItemDidPlayToEndTimeNotification, item.get());
    kits::Ref<AVPlayerItemVideoOutput> output = AVPlayerItemVideoOutput::initWithPixelBufferAttributes(nullptr);
    item->addOutput(output.get());
    EXPECT_FALSE(output->hasNewPixelBufferForItemTime(kCMTimeZero));
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    player->addObserver(observer.get(), "currentItem", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, nullptr);
    EXPECT_EQ((std::vector<std::string>{"status=0", "currentItem=item"}), observer->seen);
    kits::sim::RunDue();
    EXPECT_EQ(AVPlayerItemStatusReadyToPlay, item->status());
    EXPECT_EQ("status=1", observer->seen.back());
    EXPECT_EQ(2u, item->tracks()->count() + 1);

    ASSERT_TRUE(output->hasNewPixelBufferForItemTime(item->currentTime()));
    CVPixelBufferRef first = output->copyPixelBufferForItemTime(item->currentTime(), nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(4u, CVPixelBufferGetWidth(first));
    EXPECT_EQ(255, RedOf(first));
    CVBufferRelease(first);
    EXPECT_FALSE(output->hasNewPixelBufferForItemTime(item->currentTime()));

    player->play();
    RunFor(0.05);
    EXPECT_NEAR(0.05, CMTimeGetSeconds(item->currentTime()), 1e-9);
    ASSERT_TRUE(output->hasNewPixelBufferForItemTime(item->currentTime()));
    CMTime shown;
    CVPixelBufferRef second = output->copyPixelBufferForItemTime(item->currentTime(), &shown);
    EXPECT_EQ(0, RedOf(second));
    EXPECT_NEAR(1.0 / 30.0, CMTimeGetSeconds(shown), 1e-9);
    CVBufferRelease(second);

    RunFor(0.1);
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(1, 10), item->currentTime()));
    EXPECT_EQ(0.0f, player->rate());
    EXPECT_EQ("AVPlayerItemDidPlayToEndTimeNotification", observer->seen.back());
    EXPECT_FALSE(item->canStepForward());
    item->removeObserver(observer.get(), "status");
    player->removeObserver(observer.get(), "currentItem");
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(KitsAVFoundationTest, SeeksCompleteLaterAndOnlyTheLatestFinishes)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange});
    kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(asset.get());
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
    kits::sim::RunDue();
    std::vector<bool> finished;
    player->seekToTime(CMTimeMake(1, 30), kCMTimeZero, kCMTimeZero, [&](bool done) { finished.push_back(done); });
    player->seekToTime(CMTimeMake(3, 600), kCMTimePositiveInfinity, CMTimeMake(1, 2), [&](bool done) { finished.push_back(done); });
    EXPECT_TRUE(finished.empty());
    EXPECT_NEAR(0.005, CMTimeGetSeconds(item->currentTime()), 1e-12);
    kits::sim::RunDue();
    EXPECT_EQ((std::vector<bool>{false, true}), finished);
    const AVPlayer::Record record = player->record();
    EXPECT_EQ(2, record.seeks);
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(1, 2), record.lastToleranceAfter));

    player->seekToTime(CMTimeMake(99, 1)); // clamped to the end
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(1, 10), item->currentTime()));
    player->seekToTime(kCMTimeZero);
    ASSERT_TRUE(item->canStepForward());
    item->stepByCount(1);
    EXPECT_NEAR(1.0 / 30.0, CMTimeGetSeconds(item->currentTime()), 1e-9);
    item->stepByCount(5);
    EXPECT_NEAR(2.0 / 30.0, CMTimeGetSeconds(item->currentTime()), 1e-9);
    EXPECT_FALSE(item->canStepForward());
}

TEST_F(KitsAVFoundationTest, WithNoActionAtTheEndTheRateStaysAndASeekPlaysOn)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange});
    kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(asset.get());
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
    player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
    int ends = 0;
    kits::Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(AVPlayerItemDidPlayToEndTimeNotification, item.get(), nullptr, [&](NSNotification*) {
        ++ends;
        player->seekToTime(kCMTimeZero);
    });
    player->setRate(2.0f);
    kits::sim::RunDue();
    RunFor(0.06);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(2.0f, player->rate());
    EXPECT_NEAR(0.02, CMTimeGetSeconds(item->currentTime()), 1e-9); // 0.01 s at rate 2 after the seek
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(KitsAVFoundationTest, AScaledCompositionShowsTheAssetsPicturesSooner)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange});
    ASSERT_TRUE(Load(asset.get()));
    kits::Ref<AVMutableComposition> composition = AVMutableComposition::composition();
    NSError* error = nullptr;
    EXPECT_FALSE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset.get(), CMTimeMake(1, 30), &error));
    EXPECT_NE(nullptr, error);
    ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset.get(), kCMTimeZero, nullptr));
    composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, composition->duration()), CMTimeMake(3, 60));
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(3, 60), composition->duration()));
    EXPECT_EQ(1u, composition->tracksWithMediaType(AVMediaTypeVideo)->count());
    EXPECT_DOUBLE_EQ(0.1, composition->mediaSecondsForTime(0.05));

    kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(composition.get());
    kits::Ref<AVPlayerItemVideoOutput> output = AVPlayerItemVideoOutput::initWithPixelBufferAttributes(nullptr);
    item->addOutput(output.get());
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
    kits::sim::RunDue();
    ASSERT_EQ(AVPlayerItemStatusReadyToPlay, item->status());
    CVPixelBufferRef picture = output->copyPixelBufferForItemTime(CMTimeMake(1, 30), nullptr);
    uint8_t expected[4];
    y4mtest::ExpectedBGRA(kOrange, expected);
    EXPECT_EQ(expected[2], RedOf(picture));
    CVBufferRelease(picture);
}

TEST_F(KitsAVFoundationTest, ItemsOverMoviesThatCannotBeReadFailWithTheAssetsError)
{
    kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(NSURL::URLWithString(NSString::string("http://127.0.0.1/a.mov").get()).get(), nullptr);
    kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(asset.get());
    kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
    kits::sim::RunDue();
    EXPECT_EQ(AVPlayerItemStatusFailed, item->status());
    ASSERT_NE(nullptr, item->error());
    EXPECT_EQ("Cannot Open", item->error()->localizedDescription()->utf8());

    kits::avfoundation::SetForcedFailure(kits::avfoundation::kFailPlayerCreation, true);
    EXPECT_FALSE(AVPlayer::initWithPlayerItem(item.get()));
    kits::sim::Reset();
    EXPECT_TRUE(AVPlayer::initWithPlayerItem(nullptr));
    kits::Ref<NSMutableDictionary> yuv = kits::New<NSMutableDictionary>();
    yuv->setObject(NSNumber::numberWithInt(0x34323076).get(), kCVPixelBufferPixelFormatTypeKey);
    EXPECT_FALSE(AVPlayerItemVideoOutput::initWithPixelBufferAttributes(yuv.get()));
}

// A tap that keeps what it is given and silences the block.
struct TapRecord
{
    std::vector<float> left;
    std::vector<bool> validRanges;
    CMItemCount maxFrames = 0;
    uint32_t channels = 0;
    bool finalized = false;
};

void TapInit(MTAudioProcessingTapRef, void* clientInfo, void** storage) { *storage = clientInfo; }
void TapFinalize(MTAudioProcessingTapRef tap) { static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap))->finalized = true; }
void TapPrepare(MTAudioProcessingTapRef tap, CMItemCount maxFrames, const AudioStreamBasicDescription* format)
{
    TapRecord* record = static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap));
    record->maxFrames = maxFrames;
    record->channels = format->mChannelsPerFrame;
}
void TapProcess(MTAudioProcessingTapRef tap, CMItemCount frames, MTAudioProcessingTapFlags, AudioBufferList* list, CMItemCount* framesOut, MTAudioProcessingTapFlags* flagsOut)
{
    TapRecord* record = static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap));
    CMTimeRange range;
    ASSERT_EQ(noErr, MTAudioProcessingTapGetSourceAudio(tap, frames, list, flagsOut, &range, framesOut));
    record->validRanges.push_back(CMTIMERANGE_IS_VALID(range));
    const float* left = static_cast<const float*>(list->mBuffers[0].mData);
    record->left.insert(record->left.end(), left, left + *framesOut);
    for (uint32_t c = 0; c < list->mNumberBuffers; ++c)
        list->mBuffers[c].mDataByteSize = 0;
}

TEST_F(KitsAVFoundationTest, ATapOnTheSoundTrackGetsItsSamplesAsTheItemPlays)
{
    std::vector<int16_t> sound(2 * 4800);
    for (size_t i = 0; i < 4800; ++i)
        sound[2 * i] = int16_t(i), sound[2 * i + 1] = -1;
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange}, sound);
    ASSERT_TRUE(Load(asset.get()));
    TapRecord record;
    const MTAudioProcessingTapCallbacks callbacks = {kMTAudioProcessingTapCallbacksVersion_0, &record, TapInit, TapFinalize, TapPrepare, nullptr, TapProcess};
    MTAudioProcessingTapRef tapRef = nullptr;
    ASSERT_EQ(noErr, MTAudioProcessingTapCreate(nullptr, &callbacks, kMTAudioProcessingTapCreationFlag_PostEffects, &tapRef));
    kits::Ref<MTAudioProcessingTap> tap = kits::Adopt(tapRef);
    {
        kits::Ref<AVMutableAudioMixInputParameters> parameters =
            AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(static_cast<AVAssetTrack*>(asset->tracksWithMediaType(AVMediaTypeAudio)->firstObject()));
        parameters->setAudioTapProcessor(tap.get());
        kits::Ref<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
        mix->setInputParameters(kits::New<NSArray>(std::vector<kits::Ref<NSObject>>{parameters}).get());
        kits::Ref<AVPlayerItem> item = AVPlayerItem::initWithAsset(asset.get());
        item->setAudioMix(mix.get());
        kits::Ref<AVPlayer> player = AVPlayer::initWithPlayerItem(item.get());
        kits::sim::RunDue();
        player->play();
        RunFor(0.05);
        // 2400 frames have played: the tap has had the blocks whose first frame is due so far
        // (its last audio turn came at 2048).
        ASSERT_EQ(3072u, record.left.size());
        EXPECT_EQ(4096, record.maxFrames);
        EXPECT_EQ(2u, record.channels);
        for (size_t i = 0; i < record.left.size(); ++i)
            ASSERT_EQ(float(i) / 32768.0f, record.left[i]) << i;
        EXPECT_EQ(0u, tap->lastOutputByteSize());
        player->seekToTime(CMTimeMake(1, 20));
        const size_t before = record.validRanges.size();
        RunFor(0.05);
        // A block without sound reports the jump; the sound goes on from the sought frame 2400,
        // in the blocks due since (the last turn came 2048 frames after the seek) up to the end
        // of the sound (4800 frames).
        ASSERT_EQ(record.validRanges.size(), before + 4);
        EXPECT_FALSE(record.validRanges[before]);
        EXPECT_TRUE(record.validRanges[before + 3]);
        ASSERT_EQ(5472u, record.left.size());
        EXPECT_EQ(2400.0f / 32768.0f, record.left[3072]);
        EXPECT_EQ(4799.0f / 32768.0f, record.left[5471]);
        player->replaceCurrentItemWithPlayerItem(nullptr);
        tap = nullptr;
        EXPECT_FALSE(record.finalized); // the mix still holds it
    }
    EXPECT_TRUE(record.finalized);
}

TEST_F(KitsAVFoundationTest, TheAssetReaderHandsOutEveryPictureOnceInOrder)
{
    kits::Ref<AVURLAsset> asset = FileAsset({kWhite, kBlack, kOrange});
    NSError* error = nullptr;
    EXPECT_FALSE(AVAssetReader::initWithAsset(asset.get(), &error));
    EXPECT_NE(nullptr, error);
    ASSERT_TRUE(Load(asset.get()));
    kits::Ref<AVAssetReader> reader = AVAssetReader::initWithAsset(asset.get(), &error);
    ASSERT_TRUE(reader);
    kits::Ref<NSMutableDictionary> settings = kits::New<NSMutableDictionary>();
    settings->setObject(NSNumber::numberWithInt(int32_t(kCVPixelFormatType_32BGRA)).get(), kCVPixelBufferPixelFormatTypeKey);
    AVAssetTrack* track = static_cast<AVAssetTrack*>(asset->tracksWithMediaType(AVMediaTypeVideo)->firstObject());
    kits::Ref<AVAssetReaderTrackOutput> output = AVAssetReaderTrackOutput::initWithTrack(track, settings.get());
    ASSERT_TRUE(reader->canAddOutput(output.get()));
    reader->addOutput(output.get());
    reader->setTimeRange(CMTimeRangeMake(CMTimeMake(1, 30), CMTimeMake(2, 30)));
    ASSERT_TRUE(reader->startReading());
    EXPECT_FALSE(reader->canAddOutput(output.get()));
    std::vector<int64_t> times;
    while (CMSampleBufferRef sample = output->copyNextSampleBuffer())
    {
        times.push_back(CMSampleBufferGetPresentationTimeStamp(sample).value);
        EXPECT_EQ(4u, CVPixelBufferGetWidth(CMSampleBufferGetImageBuffer(sample)));
        sample->release();
    }
    EXPECT_EQ((std::vector<int64_t>{1, 2}), times);
    EXPECT_EQ(AVAssetReaderStatusCompleted, reader->status());
}
}
