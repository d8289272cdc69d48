#include "Modules/Video/AVFoundation/AVFoundationMediaLoader.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Kits/AVFoundation/AVAudioSession.h"
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Modules/Video/AVFoundation/AVFoundationVideoPlayback.h"
#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include "Modules/Video/AVFoundation/ReadBufferPool.h"
#include "Modules/Video/VideoDataProvider.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// The two observation contexts: only their addresses matter.
char s_StatusContext;
char s_CurrentItemContext;

const char* const kPrivateScheme = "kestuvideo";
constexpr uint64_t kMinReadChunk = 131072;
constexpr uint64_t kMaxReadChunk = 16777216;
// Chunks and the bytes one request serves while the track's data rate is not known.
constexpr uint64_t kDefaultReadChunk = 4194304;
constexpr uint64_t kDefaultReadLimit = 8388608;

struct LoaderScopedWrite
{
    explicit LoaderScopedWrite(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~LoaderScopedWrite() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

struct LoaderProviderLock
{
    explicit LoaderProviderLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~LoaderProviderLock() { m_Lock.Unlock(); }
    SimpleLock& m_Lock;
};

const char* LoaderURLText(NSURL* url)
{
    return url != nullptr ? url->description() : "(null)";
}

kits::Ref<NSArray> LoaderKeys(std::initializer_list<const char*> keys)
{
    std::vector<kits::Ref<NSObject>> objects;
    for (const char* key : keys)
        objects.emplace_back(NSString::string(key));
    return kits::New<NSArray>(std::move(objects));
}

// ---- Audio taps (AVFoundation's audio thread, but init at creation and finalize at release)

// Blocks of more frames, or of more channels, are not interleaved.
constexpr CMItemCount kLargestTapBlock = 1 << 16;
constexpr uint32_t kLargestTapChannels = AudioSampleProvider::kMaxChannels;

void AudioTapInit(MTAudioProcessingTapRef, void* clientInfo, void** storageOut)
{
    AudioTapStorage* storage = KESTU_NEW(AudioTapStorage, MemLabelIdentifier::Video);
    storage->priv = static_cast<PlayerPriv*>(clientInfo);
    *storageOut = storage;
}

void AudioTapFinalize(MTAudioProcessingTapRef tap)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
    KESTU_DELETE(storage, MemLabelIdentifier::Video);
}

void AudioTapPrepare(MTAudioProcessingTapRef tap, CMItemCount maxFrames, const AudioStreamBasicDescription* format)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
    if (storage == nullptr || format == nullptr)
        return;
    const size_t frames = size_t(std::clamp<CMItemCount>(maxFrames, 0, kLargestTapBlock));
    const size_t channels = std::min(format->mChannelsPerFrame, kLargestTapChannels);
    storage->samples.resize_initialized(frames * channels, 0.0f);
}

bool AudioTapTimeRangeUsable(const CMTimeRange& range)
{
    if (!CMTIME_IS_VALID(range.start) || !CMTIME_IS_VALID(range.duration) || range.duration.epoch != 0)
        return false;
    return CMTimeCompare(range.duration, kCMTimeZero) > 0;
}

void AudioTapProcess(MTAudioProcessingTapRef tap, CMItemCount frameCount, MTAudioProcessingTapFlags, AudioBufferList* buffers, CMItemCount* framesOut,
    MTAudioProcessingTapFlags* flagsOut)
{
    *framesOut = 0;
    CMTimeRange range = kCMTimeRangeInvalid;
    CMItemCount got = 0;
    if (MTAudioProcessingTapGetSourceAudio(tap, frameCount, buffers, flagsOut, &range, &got) != noErr || buffers == nullptr)
        return;
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
    const size_t channels = buffers->mNumberBuffers;
    if (channels == 0 || storage == nullptr)
        return;
    // Only what the prepared storage holds is taken.
    size_t frames = size_t(std::max<CMItemCount>(got, 0));
    if (storage->samples.size() < frames * channels)
        frames = storage->samples.size() / channels;
    float* samples = storage->samples.data();
    for (size_t k = 0; k < channels; ++k)
    {
        AudioBuffer& buffer = buffers->mBuffers[k];
        const float* source = static_cast<const float*>(buffer.mData);
        const size_t present = source != nullptr ? std::min<size_t>(frames, buffer.mDataByteSize / sizeof(float)) : 0;
        for (size_t j = 0; j < frames; ++j)
            samples[j * channels + k] = j < present ? source[j] : 0.0f;
        // AVFoundation's own output of the track stays silent.
        buffer.mDataByteSize = 0;
    }
    ReadWriteSpinLock& delivery = storage->deliveryLock;
    delivery.ReadLock();
    const PlayerPriv* priv = storage->priv;
    const bool deliver = !storage->stopped && priv != nullptr && priv->playback != nullptr && priv->playback->IsAudioTrackEnabled(storage->trackIndex);
    delivery.ReadUnlock();
    if (!deliver)
        return;
    // A block of no time comes after a seek: what the track's provider still holds is from
    // before it. (This thread flushes the tap's own provider; the playback's track list is the
    // main thread's.)
    if (!AudioTapTimeRangeUsable(range))
    {
        if (storage->provider)
            storage->provider->ClearQueue();
        return;
    }
    if (storage->provider)
        storage->provider->QueueSampleFrames(samples, uint32_t(frames));
}

}

// In 32-bit arithmetic, as the platform computes it: above 2^31 bytes a frame the power of two
// wraps to 0 (and the clamp gives the smallest chunk).
uint64_t ReadChunkSizeForTrack(double dataRate, double frameRate)
{
    const double perFrame = dataRate / frameRate;
    const uint32_t n = perFrame >= 4294967295.0 ? 0xFFFFFFFFu : (perFrame > 0.0 ? uint32_t(perFrame) : 0u);
    uint32_t p = n - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    const uint32_t half = p / 2;
    const uint64_t chosen = uint32_t(n - half) < uint32_t(p - n) ? half : p;
    return std::clamp<uint64_t>(chosen, kMinReadChunk, kMaxReadChunk);
}

namespace
{

void LoaderSetup(kits::objc::Class* cls)
{
    using kits::objc::Object;
    using kits::objc::class_addMethod;
    auto loader = [](Object* self) { return static_cast<AVFoundationMediaLoader*>(self); };
    class_addMethod(cls, NSKeyValueObserverSelector, std::function<void(Object*, NSString*, NSObject*, NSDictionary*, void*)>([loader](Object* self, NSString* key, NSObject* object, NSDictionary* change, void* context) {
        loader(self)->observeValueForKeyPath(key, object, change, context);
    }));
    class_addMethod(cls, "PlayerReachedEnd:", std::function<void(Object*, NSNotification*)>([loader](Object* self, NSNotification* n) { loader(self)->PlayerReachedEnd(n); }));
    class_addMethod(cls, "PlayerItemFailedToPlayToEndTime:", std::function<void(Object*, NSNotification*)>([loader](Object* self, NSNotification* n) { loader(self)->PlayerItemFailedToPlayToEndTime(n); }));
    class_addMethod(cls, "HandleStallNotification:", std::function<void(Object*, NSNotification*)>([loader](Object* self, NSNotification* n) { loader(self)->HandleStallNotification(n); }));
    class_addMethod(cls, "HandleAudioHardwareRouteChanged:", std::function<void(Object*, NSNotification*)>([loader](Object* self, NSNotification* n) { loader(self)->HandleAudioHardwareRouteChanged(n); }));
    class_addMethod(cls, "outputMediaDataWillChange:", std::function<void(Object*, NSObject*)>([loader](Object* self, NSObject* sender) { loader(self)->outputMediaDataWillChange(sender); }));
    class_addMethod(cls, "resourceLoader:shouldWaitForLoadingOfRequestedResource:",
        std::function<bool(Object*, AVAssetResourceLoader*, AVAssetResourceLoadingRequest*)>([loader](Object* self, AVAssetResourceLoader* resourceLoader, AVAssetResourceLoadingRequest* request) {
            return loader(self)->shouldWaitForLoadingOfRequestedResource(resourceLoader, request);
        }));
    class_addMethod(cls, "resourceLoader:didCancelLoadingRequest:",
        std::function<void(Object*, AVAssetResourceLoader*, AVAssetResourceLoadingRequest*)>([loader](Object* self, AVAssetResourceLoader* resourceLoader, AVAssetResourceLoadingRequest* request) {
            loader(self)->didCancelLoadingRequest(resourceLoader, request);
        }));
}
}

KITS_OBJC_IMPLEMENT_CLASS(AVFoundationMediaLoader, &LoaderSetup)

AVFoundationMediaLoader::AVFoundationMediaLoader()
    : m_CompositionRateMultiplier(0)
    , m_PendingSeekTime(kCMTimeInvalid)
    , m_ChangingCompositionRateMultiplier(false)
    , m_DataProvider(nullptr)
    , m_AudioTaps(MemLabelIdentifier::Video)
    , m_DirectAudioInfos(MemLabelIdentifier::Video)
    , m_Initialized(false)
    , m_PlayerReady(false)
    , m_PlayerItemReady(false)
    , m_AssetTracksReady(false)
    , m_ReadChunkSize(0)
    , m_FailedLoadTracksAttempts(0)
    , m_PlayState(kNotPlaying)
    , m_TimeScale(0)
    , m_Duration(0.0)
    , m_PlaybackRate(1.0f)
    , m_FrameRate(0.0)
    , m_SourceHasAlpha(false)
    , m_HasSplitAlpha(false)
    , m_Status(kStatusFine)
    , m_LastProducedPixelBufferTime(NSDate::distantPast())
    , m_HaveReportedConnectivityError(false)
    , m_ErrorCallback(nullptr)
    , m_ReadyCallback(nullptr)
    , m_ReachedEndCallback(nullptr)
    , m_SeekCompletedCallback(nullptr)
    , m_ErrorCallbackTarget(nullptr)
    , m_ReadyCallbackTarget(nullptr)
    , m_ReachedEndCallbackTarget(nullptr)
    , m_SeekCompletedCallbackTarget(nullptr)
    , m_Looping(false)
    , m_PlayerPriv(nullptr)
{
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    Close();
}

kits::Ref<AVFoundationMediaLoader> AVFoundationMediaLoader::initWithPlayerPriv(PlayerPriv* priv, bool hasSplitAlpha)
{
    kits::Ref<AVFoundationMediaLoader> loader = kits::New<AVFoundationMediaLoader>();
    loader->m_PlayerPriv = priv;
    loader->m_HasSplitAlpha = hasSplitAlpha;
    return loader;
}

void AVFoundationMediaLoader::Close()
{
    AVPlayerItem* current = m_Player ? m_Player->currentItem() : nullptr;
    if (m_Player)
        m_Player->pause();
    // The item is observed even where no player was made.
    if (current != nullptr)
        current->removeObserver(this, "status");
    if (m_PlayerItem)
        m_PlayerItem->removeObserver(this, "status");
    if (m_Player)
        m_Player->removeObserver(this, "currentItem");
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (m_PlayerItem)
    {
        center->removeObserver(this, AVPlayerItemDidPlayToEndTimeNotification, m_PlayerItem.get());
        center->removeObserver(this, AVPlayerItemFailedToPlayToEndTimeNotification, m_PlayerItem.get());
        center->removeObserver(this, AVPlayerItemPlaybackStalledNotification, m_PlayerItem.get());
    }
    center->removeObserver(this, AVAudioSessionRouteChangeNotification, nullptr);
    // Waits for a delegate call in flight: nothing reads the provider afterwards.
    if (m_Asset)
        m_Asset->resourceLoader()->setDelegate(nullptr, nullptr);
    if (m_PlayerItem && m_VideoOutput)
        m_PlayerItem->removeOutput(m_VideoOutput.get());
    if (m_Player)
        m_Player->replaceCurrentItemWithPlayerItem(nullptr);
    for (MTAudioProcessingTap* tap : m_AudioTaps)
        if (tap != nullptr)
            tap->release();
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_VideoOutput = nullptr;
    m_Asset = nullptr;
    m_PlayerItem = nullptr;
    m_Composition = nullptr;
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    m_Player = nullptr;
    if (m_DataProvider != nullptr)
    {
        KESTU_DELETE(m_DataProvider, MemLabelIdentifier::Video);
        m_DataProvider = nullptr;
    }
    m_TrackSize = CGSize();
    m_Duration = 0.0;
    m_PlaybackRate = 1.0f;
    m_SourceHasAlpha = false;
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_FailedLoadTracksAttempts = 0;
    m_PlayState = kNotPlaying;
    m_Status = kStatusFine;
    m_LastProducedPixelBufferTime = NSDate::distantPast();
    m_HaveReportedConnectivityError = false;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = nullptr;
    m_ReachedEndCallback = nullptr;
    m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = nullptr;
    m_ReadyCallbackTarget = nullptr;
    m_ReachedEndCallbackTarget = nullptr;
    m_SeekCompletedCallbackTarget = nullptr;
    m_Initialized = false;
}

// ---- Opening

bool AVFoundationMediaLoader::OpenWithFile(const basic_string& path, uint64_t offset, uint64_t size)
{
    if (m_DataProvider == nullptr && !path.empty())
    {
        m_DataProvider = KESTU_NEW(VideoDataFileProvider, MemLabelIdentifier::Video);
        if (m_DataProvider->Init(path.c_str(), offset, size))
        {
            kits::Ref<NSString> text = NSString::string(std::string(kPrivateScheme) + "://" + path.c_str());
            kits::Ref<NSString> escaped = text->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
            if (Open(NSURL::URLWithString(escaped.get()).get()))
                return true;
        }
    }
    Close();
    m_Status = kStatusFailed;
    return false;
}

bool AVFoundationMediaLoader::OpenWithURL(const basic_string& urlText)
{
    if (!urlText.empty())
    {
        std::string text = urlText.c_str();
        if (text.find('\\') != std::string::npos)
        {
            WarningStringMsg("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n%s\n", urlText.c_str());
            std::replace(text.begin(), text.end(), '\\', '/');
        }
        kits::Ref<NSURL> url = NSURL::URLWithString(NSString::string(text).get());
        if (!IsHttpURL(url.get()))
            url = NSURL::fileURLWithPath(NSString::string(VideoUrlToPath(urlText.c_str()).c_str()).get());
        if (Open(url.get()))
            return true;
    }
    Close();
    m_Status = kStatusFailed;
    return false;
}

bool AVFoundationMediaLoader::Open(NSURL* url)
{
    if (m_Asset)
        return false;
    kits::Ref<NSMutableDictionary> options = kits::New<NSMutableDictionary>();
    options->setObject(NSNumber::numberWithBool(true).get(), AVURLAssetPreferPreciseDurationAndTimingKey);
    kits::Ref<AVURLAsset> asset = AVURLAsset::initWithURL(url, options.get());
    if (!asset)
        return false;
    m_Asset = asset;
    if (m_DataProvider != nullptr)
        m_Asset->resourceLoader()->setDelegate(this, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_ReadChunkSize = 0;
    m_TrackSize = CGSize();
    m_Duration = 0.0;
    m_FrameRate = 0.0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    kits::Ref<NSArray> keys = IsHttpURL(url) ? LoaderKeys({"tracks", "playable"}) : LoaderKeys({"tracks", "playable", "duration"});
    kits::Ref<AVFoundationMediaLoader> self(this);
    // The block prepares the asset whose keys loaded (a later open may have replaced it).
    asset->loadValuesAsynchronouslyForKeys(keys.get(), [self, asset, keys] {
        self->UpdateQueueAdd([self, asset, keys] { self->Prepare(asset.get(), keys.get()); });
    });
    return true;
}

void AVFoundationMediaLoader::Prepare(AVURLAsset* asset, NSArray* keys)
{
    if (asset == nullptr || asset != m_Asset.get())
        return;
    kits::Ref<AVURLAsset> keep(asset);
    for (size_t i = 0; keys != nullptr && i < keys->count(); ++i)
    {
        NSString* key = kits::Cast<NSString>(keys->objectAtIndex(i));
        NSError* error = nullptr;
        if (key == nullptr || asset->statusOfValueForKey(key->utf8().c_str(), &error) == AVKeyValueStatusLoaded)
            continue;
        if (key->utf8() == "tracks")
        {
            ++m_FailedLoadTracksAttempts;
            if (m_FailedLoadTracksAttempts <= 4)
            {
                m_Asset = nullptr;
                if (Open(asset->URL()))
                    return;
            }
        }
        m_Status = kStatusFailed;
        ReportError("Player failed to load \"%s\"", LoaderURLText(asset->URL()));
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!asset->isPlayable())
        WarningString("Video unsupported by hardware: may not play smoothly or play at all.");
    if (asset->isPlayable())
    {
        m_Composition = AVMutableComposition::composition();
        m_Composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, nullptr);
        m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()), DivideTime(asset->duration(), 2));
        m_PlayerItem = AVPlayerItem::initWithAsset(m_Composition.get());
        if (m_PlayerItem)
            m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    else
    {
        m_Composition = nullptr;
        m_CompositionRateMultiplier = 1;
        m_PlayerItem = AVPlayerItem::initWithAsset(asset);
    }
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", LoaderURLText(asset->URL()));
        return;
    }
    m_PlayerItem->addObserver(this, "status", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, &s_StatusContext);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, "PlayerReachedEnd:", AVPlayerItemDidPlayToEndTimeNotification, m_PlayerItem.get());
    center->addObserver(this, "PlayerItemFailedToPlayToEndTime:", AVPlayerItemFailedToPlayToEndTimeNotification, m_PlayerItem.get());
    center->addObserver(this, "HandleStallNotification:", AVPlayerItemPlaybackStalledNotification, m_PlayerItem.get());
    center->addObserver(this, "HandleAudioHardwareRouteChanged:", AVAudioSessionRouteChangeNotification, nullptr);
    m_Player = AVPlayer::initWithPlayerItem(m_PlayerItem.get());
    if (!m_Player)
    {
        ReportError("Player failed to initialize with [%s]", LoaderURLText(asset->URL()));
        return;
    }
    m_Player->addObserver(this, "currentItem", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, &s_CurrentItemContext);
    m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem.get());
}

// ---- Observation

void AVFoundationMediaLoader::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
{
    // Observers are not retained: a loader being destroyed must not take a reference again.
    if (IsTerminated())
        return;
    const bool readyOnEntry = m_PlayerItemReady && m_AssetTracksReady;
    if (context == &s_StatusContext)
    {
        AVPlayerItem* item = m_PlayerItem.get();
        if (item != nullptr && object == item && keyPath != nullptr && keyPath->utf8() == "status")
        {
            const AVPlayerItemStatus status = item->status();
            if (status == AVPlayerItemStatusFailed)
            {
                NSError* error = item->error();
                ReportError("Error decoding %s\n%s", LoaderURLText(m_Asset ? m_Asset->URL() : nullptr), error != nullptr ? error->localizedDescription()->utf8().c_str() : "");
            }
            else if (status == AVPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
                ReadVideoTrack();
        }
    }
    else if (context == &s_CurrentItemContext)
    {
        NSObject* item = change != nullptr ? change->objectForKey(std::string(NSKeyValueChangeNewKey)) : nullptr;
        if (item != nullptr && kits::Cast<NSNull>(item) == nullptr)
            m_PlayerItemReady = true;
    }
    if (!readyOnEntry && m_PlayerItemReady && m_AssetTracksReady)
    {
        kits::Ref<AVFoundationMediaLoader> self(this);
        UpdateQueueAdd([self] { self->ConfigureOutput(); });
    }
}

void AVFoundationMediaLoader::ReadVideoTrack()
{
    kits::Ref<NSArray> tracks = m_Asset ? m_Asset->tracksWithMediaType(AVMediaTypeVideo) : nullptr;
    if (!tracks || tracks->count() == 0)
    {
        ReportError("No video tracks found in %s", LoaderURLText(m_Asset ? m_Asset->URL() : nullptr));
        return;
    }
    AVAssetTrack* track = static_cast<AVAssetTrack*>(tracks->objectAtIndex(0));
    NSArray* formats = track->formatDescriptions();
    CMFormatDescriptionRef format = formats != nullptr ? kits::Cast<CMFormatDescription>(formats->firstObject()) : nullptr;
    m_TrackSize = format != nullptr ? CMVideoFormatDescriptionGetPresentationDimensions(format, false, false) : track->naturalSize();
    m_TimeScale = track->naturalTimeScale();
    m_Duration = CMTimeGetSeconds(track->timeRange().duration);
    m_FrameRate = track->nominalFrameRate();
    m_SourceHasAlpha = TrackHasAlpha(track);
    m_ReadChunkSize = ReadChunkSizeForTrack(track->estimatedDataRate(), m_FrameRate);
    m_CompositionRateMultiplier = 1;
    m_AssetTracksReady = true;
    if (m_Composition)
        m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()), DivideTime(m_Asset->duration(), 1));
    m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
    m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput || !m_PlayerItem)
        return;
    kits::Ref<NSMutableDictionary> attributes = kits::New<NSMutableDictionary>();
    attributes->setObject(NSNumber::numberWithInt(int32_t(kCVPixelFormatType_32BGRA)).get(), kCVPixelBufferPixelFormatTypeKey);
    attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferOpenGLESCompatibilityKey);
    attributes->setObject(kits::New<NSDictionary>().get(), kCVPixelBufferIOSurfacePropertiesKey);
    attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferMetalCompatibilityKey);
    m_VideoOutput = AVPlayerItemVideoOutput::initWithPixelBufferAttributes(attributes.get());
    if (!m_VideoOutput)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->addOutput(m_VideoOutput.get());
    ConfigureAudioOutput();
    kits::Ref<NSArray> tracks = m_PlayerItem->tracks();
    bool videoEnabled = false;
    for (size_t i = 0; i < tracks->count(); ++i)
    {
        AVPlayerItemTrack* track = static_cast<AVPlayerItemTrack*>(tracks->objectAtIndex(i));
        if (track->assetTrack() == nullptr || !track->assetTrack()->hasMediaType(AVMediaTypeVideo))
            continue;
        track->setEnabled(!videoEnabled);
        videoEnabled = true;
    }
    m_PlayerReady = true;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    if (m_PlayState == kPlayRequested)
        Play();
}

// ---- Callbacks, errors and the update queue

void AVFoundationMediaLoader::SetErrorCallback(VideoPlaybackErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(VideoPlaybackCallback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(VideoPlaybackCallback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    basic_string message = VFormatString(format, arguments);
    va_end(arguments);
    ReportErrorMessage(message);
}

void AVFoundationMediaLoader::ReportErrorMessage(const basic_string& message)
{
    if (m_ErrorCallback == nullptr)
        return;
    if (Thread::CurrentThreadIsMainThread())
    {
        m_ErrorCallback(m_ErrorCallbackTarget, message.c_str());
        return;
    }
    kits::Ref<AVFoundationMediaLoader> self(this);
    std::string copy = message.c_str();
    UpdateQueueAdd([self, copy] {
        if (self->m_ErrorCallback != nullptr)
            self->m_ErrorCallback(self->m_ErrorCallbackTarget, copy.c_str());
    });
}

void AVFoundationMediaLoader::UpdateQueueAdd(std::function<void()> block)
{
    LoaderScopedWrite lock(m_UpdateQueueLock);
    if (!IsTerminated() && block)
        m_UpdateQueue.push_back(std::move(block));
}

void AVFoundationMediaLoader::UpdateQueueFlush()
{
    // Taken out whole, so that blocks may queue more (for the next flush) or flush again.
    BlockQueue blocks;
    {
        LoaderScopedWrite lock(m_UpdateQueueLock);
        blocks.swap(m_UpdateQueue);
    }
    for (std::function<void()>& block : blocks)
    {
        if (IsTerminated())
            break;
        block();
    }
}

size_t AVFoundationMediaLoader::GetUpdateQueueLength() const
{
    LoaderScopedWrite lock(m_UpdateQueueLock);
    return m_UpdateQueue.size();
}

void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    BlockQueue dropped;
    {
        LoaderScopedWrite lock(m_UpdateQueueLock);
        dropped.swap(m_UpdateQueue);
    }
    AVAudioMix* mix = m_PlayerItem ? m_PlayerItem->audioMix() : nullptr;
    kits::Ref<NSArray> parameters = mix != nullptr ? mix->inputParameters() : nullptr;
    for (size_t i = 0; parameters && i < parameters->count(); ++i)
    {
        AVAudioMixInputParameters* input = kits::Cast<AVAudioMixInputParameters>(parameters->objectAtIndex(i));
        MTAudioProcessingTap* tap = input != nullptr ? input->audioTapProcessor() : nullptr;
        if (AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap)))
        {
            LoaderScopedWrite delivery(storage->deliveryLock);
            storage->stopped = true;
        }
    }
}

// ---- Playback control

void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        SetEffectivePlayerRate(m_PlaybackRate);
        m_PlayState = kPlaying;
        m_LastProducedPixelBufferTime = NSDate::date();
    }
    else
        m_PlayState = kPlayRequested;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->pause();
    m_PlayState = kNotPlaying;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->pause();
        SeekTo(kCMTimeZero, true, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
    }
    m_PlayState = kNotPlaying;
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem && m_PlayerItem->canStepForward();
}

void AVFoundationMediaLoader::StepForward()
{
    if (CanStep())
        m_PlayerItem->stepByCount(1);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    m_Player->setActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (m_PlayState == kPlaying)
        SetEffectivePlayerRate(rate);
}

void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    if (!m_Composition)
    {
        if (m_Player)
            m_Player->setRate(rate);
        return;
    }
    const int32_t current = m_CompositionRateMultiplier;
    const float magnitude = std::fabs(rate);
    int32_t multiplier = current;
    if (!m_ChangingCompositionRateMultiplier && ((current >= 2 && magnitude <= float(current / 2)) || magnitude > 2.0f * float(current)))
    {
        // Capped at 2^30: a rate of no finite size would overflow the multiplier.
        const float exponent = std::floor(std::max(std::log2(magnitude), 0.0f) + 0.5f);
        multiplier = int32_t(std::exp2(std::min(exponent, 30.0f)));
    }
    const float playerRate = rate / float(multiplier);
    if (multiplier == current && m_Player && m_Player->rate() == playerRate)
        return;
    if (m_Player)
        m_Player->pause();
    if (!CMTIME_IS_VALID(m_PendingSeekTime))
        m_PendingSeekTime = CMTimeMultiply(m_PlayerItem ? m_PlayerItem->currentTime() : kCMTimeZero, current);
    if (multiplier != current)
    {
        m_CompositionRateMultiplier = multiplier;
        m_ChangingCompositionRateMultiplier = true;
        m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()), DivideTime(m_Asset->duration(), multiplier));
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    const CMTime tolerance = CMTimeMakeWithSeconds(double(magnitude) * 0.5 / double(multiplier), GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0.0f ? kCMTimeZero : tolerance, rate < 0.0f ? kCMTimeZero : tolerance);
    if (m_Player)
    {
        m_Player->play();
        m_Player->setRate(playerRate);
    }
}

void AVFoundationMediaLoader::SeekTo(CMTime time)
{
    SeekTo(time, false, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
}

void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, VideoPlaybackCallback completion, void* completionTarget, CMTime toleranceBefore, CMTime toleranceAfter)
{
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    m_PendingSeekTime = time;
    if (!m_Player)
        return;
    kits::Ref<AVFoundationMediaLoader> self(this);
    m_Player->seekToTime(DivideTime(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter, [self, doCallbacks](bool finished) {
        if (!finished)
            return;
        self->UpdateQueueAdd([self, doCallbacks] {
            self->m_PendingSeekTime = kCMTimeInvalid;
            self->m_LastProducedPixelBufferTime = NSDate::date();
            if (self->m_ChangingCompositionRateMultiplier)
            {
                self->m_ChangingCompositionRateMultiplier = false;
                self->SetEffectivePlayerRate(self->m_PlaybackRate);
            }
            if (doCallbacks && self->m_SeekCompletedCallback != nullptr)
                self->m_SeekCompletedCallback(self->m_SeekCompletedCallbackTarget);
        });
    });
}

// ---- Queries

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return CMTimeMultiply(m_PlayerItem ? m_PlayerItem->currentTime() : kCMTimeZero, m_CompositionRateMultiplier);
}

double AVFoundationMediaLoader::GetFrameRate() const
{
    return m_AssetTracksReady ? m_FrameRate : 0.0;
}

double AVFoundationMediaLoader::GetDuration() const
{
    return m_AssetTracksReady ? m_Duration : 0.0;
}

int32_t AVFoundationMediaLoader::GetTimeScale() const
{
    return m_AssetTracksReady ? m_TimeScale : 1000000000;
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    if (!m_AssetTracksReady)
        return 0;
    const uint32_t width = uint32_t(m_TrackSize.width);
    return m_HasSplitAlpha ? width >> 1 : width;
}

uint32_t AVFoundationMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? uint32_t(m_TrackSize.height) : 0;
}

int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

// ---- Frames

CVPixelBufferRef AVFoundationMediaLoader::copyPixelBufferForItemTime(CMTime time)
{
    const CMTime itemTime = DivideTime(time, m_CompositionRateMultiplier);
    if (m_VideoOutput && m_VideoOutput->hasNewPixelBufferForItemTime(itemTime))
    {
        if (CVPixelBufferRef buffer = m_VideoOutput->copyPixelBufferForItemTime(itemTime, nullptr))
        {
            m_LastProducedPixelBufferTime = NSDate::date();
            m_HaveReportedConnectivityError = false;
            return buffer;
        }
    }
    if (!m_HaveReportedConnectivityError && m_PlayState == kPlaying && !CMTIME_IS_VALID(m_PendingSeekTime) && m_Asset && IsHttpURL(m_Asset->URL()))
    {
        const double elapsed = -m_LastProducedPixelBufferTime->timeIntervalSinceNow();
        // A NaN operand gives the other; a rate of 0 makes the limit infinite.
        const double limit = std::fmax(2.0 / (m_FrameRate * double(m_Player ? m_Player->rate() : 0.0f)), 5.0);
        if (elapsed > limit)
        {
            m_HaveReportedConnectivityError = true;
            ReportError("Player having difficulty streaming video \"%s\"", LoaderURLText(m_Asset->URL()));
        }
    }
    return nullptr;
}

// ---- Audio

kits::Ref<NSArray> AVFoundationMediaLoader::AudioTracks() const
{
    AVAsset* asset = m_PlayerItem ? m_PlayerItem->asset() : nullptr;
    return asset != nullptr ? asset->tracksWithMediaType(AVMediaTypeAudio) : kits::New<NSArray>();
}

namespace
{
const AudioStreamBasicDescription* LoaderAudioFormat(NSArray* tracks, uint16_t track)
{
    if (tracks == nullptr || track >= tracks->count())
        return nullptr;
    AVAssetTrack* assetTrack = kits::Cast<AVAssetTrack>(tracks->objectAtIndex(track));
    NSArray* formats = assetTrack != nullptr ? assetTrack->formatDescriptions() : nullptr;
    CMFormatDescriptionRef format = formats != nullptr ? kits::Cast<CMFormatDescription>(formats->firstObject()) : nullptr;
    const AudioFormatListItem* richest = CMAudioFormatDescriptionGetRichestDecodableFormat(format);
    return richest != nullptr ? &richest->mASBD : nullptr;
}

uint32_t LoaderSampleRate(const AudioStreamBasicDescription& format)
{
    return format.mSampleRate >= 0.0 && format.mSampleRate < 4294967296.0 ? uint32_t(format.mSampleRate) : 0u;
}
}

basic_string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    kits::Ref<NSArray> tracks = AudioTracks();
    AVAssetTrack* assetTrack = track < tracks->count() ? kits::Cast<AVAssetTrack>(tracks->objectAtIndex(track)) : nullptr;
    NSString* code = assetTrack != nullptr ? assetTrack->languageCode() : nullptr;
    return basic_string(code != nullptr ? code->utf8().c_str() : "", MemLabelIdentifier::Video);
}

uint16_t AVFoundationMediaLoader::GetAudioChannelCount(uint16_t track) const
{
    const AudioStreamBasicDescription* format = LoaderAudioFormat(AudioTracks().get(), track);
    return format != nullptr ? uint16_t(format->mChannelsPerFrame) : 0;
}

uint32_t AVFoundationMediaLoader::GetAudioSampleRate(uint16_t track) const
{
    const AudioStreamBasicDescription* format = LoaderAudioFormat(AudioTracks().get(), track);
    return format != nullptr ? LoaderSampleRate(*format) : 0;
}

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    kits::Ref<NSArray> tracks = AudioTracks();
    const size_t count = std::min<size_t>(tracks->count(), std::numeric_limits<uint16_t>::max());
    if (count < 1 || !m_PlayerItem)
        return true;
    m_AudioTaps.resize_initialized(count, nullptr);
    std::vector<kits::Ref<NSObject>> parameters;
    PlayerPriv* priv = m_PlayerPriv.load();
    AVFoundationVideoPlayback* playback = priv != nullptr ? priv->playback : nullptr;
    if (playback == nullptr)
        return false;
    bool someDirect = false;
    kits::Ref<NSArray> itemTracks = m_PlayerItem->tracks();
    for (uint16_t i = 0; i < count; ++i)
    {
        AVAssetTrack* track = kits::Cast<AVAssetTrack>(tracks->objectAtIndex(i));
        (void)track->isPlayable();
        const bool enabled = playback->IsAudioTrackEnabled(i);
        for (size_t t = 0; t < itemTracks->count(); ++t)
        {
            AVPlayerItemTrack* itemTrack = kits::Cast<AVPlayerItemTrack>(itemTracks->objectAtIndex(t));
            if (itemTrack != nullptr && itemTrack->assetTrack() != nullptr && itemTrack->assetTrack()->trackID() == track->trackID() &&
                itemTrack->assetTrack()->hasMediaType(AVMediaTypeAudio))
            {
                itemTrack->setEnabled(enabled);
                break;
            }
        }
        if (!enabled)
            continue;
        if (!playback->IsAudioTrackTargetSet(i))
        {
            someDirect = true;
            continue;
        }
        const AudioStreamBasicDescription* format = LoaderAudioFormat(tracks.get(), i);
        if (format == nullptr || !playback->SetupAudioTrackOutput(i, uint16_t(format->mChannelsPerFrame), LoaderSampleRate(*format)))
            return false;
        const MTAudioProcessingTapCallbacks callbacks = {kMTAudioProcessingTapCallbacksVersion_0, priv, &AudioTapInit, &AudioTapFinalize, &AudioTapPrepare, nullptr, &AudioTapProcess};
        MTAudioProcessingTapRef tap = nullptr;
        if (MTAudioProcessingTapCreate(nullptr, &callbacks, kMTAudioProcessingTapCreationFlag_PostEffects, &tap) != noErr || tap == nullptr)
            return false;
        m_AudioTaps[i] = tap;
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
        storage->trackIndex = i;
        AudioSampleProvider::Lookup(playback->GetAudioTrackProviderID(i), storage->provider);
        kits::Ref<AVMutableAudioMixInputParameters> input = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
        input->setAudioTapProcessor(tap);
        parameters.emplace_back(input);
    }
    if (someDirect)
        m_DirectAudioInfos.resize_initialized(count, DirectAudioInfo());
    kits::Ref<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(kits::New<NSArray>(std::move(parameters)).get());
    m_PlayerItem->setAudioMix(mix.get());
    return true;
}

void AVFoundationMediaLoader::ApplyDirectAudioVolume(uint16_t track, float volume)
{
    kits::Ref<NSArray> tracks = AudioTracks();
    if (!m_PlayerItem || track >= tracks->count())
        return;
    AVAssetTrack* assetTrack = kits::Cast<AVAssetTrack>(tracks->objectAtIndex(track));
    kits::Ref<AVMutableAudioMixInputParameters> input = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(assetTrack);
    input->setVolume(volume, kCMTimeZero);
    // The mix replaces the item's: the other tracks' parameters (their taps) stay in it.
    std::vector<kits::Ref<NSObject>> parameters;
    if (AVAudioMix* current = m_PlayerItem->audioMix())
    {
        kits::Ref<NSArray> previous = current->inputParameters();
        for (size_t i = 0; i < previous->count(); ++i)
        {
            AVAudioMixInputParameters* other = kits::Cast<AVAudioMixInputParameters>(previous->objectAtIndex(i));
            if (other != nullptr && other->trackID() != input->trackID())
                parameters.emplace_back(other);
        }
    }
    parameters.emplace_back(input);
    kits::Ref<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(kits::New<NSArray>(std::move(parameters)).get());
    m_PlayerItem->setAudioMix(mix.get());
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ApplyDirectAudioVolume(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || (m_DirectAudioInfos[track].mute != 0.0f) == mute)
        return;
    m_DirectAudioInfos[track].mute = mute ? 1.0f : 0.0f;
    ApplyDirectAudioVolume(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

// ---- Notifications

void AVFoundationMediaLoader::PlayerReachedEnd(NSNotification*)
{
    if (m_ChangingCompositionRateMultiplier || IsTerminated())
        return;
    if (m_Looping)
        SeekTo(kCMTimeZero);
    else
        m_PlayState = kNotPlaying;
    kits::Ref<AVFoundationMediaLoader> self(this);
    UpdateQueueAdd([self] {
        if (self->m_ReachedEndCallback != nullptr)
            self->m_ReachedEndCallback(self->m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::PlayerItemFailedToPlayToEndTime(NSNotification* notification)
{
    if (IsTerminated())
        return;
    NSDictionary* info = notification != nullptr ? notification->userInfo() : nullptr;
    NSError* error = info != nullptr ? kits::Cast<NSError>(info->objectForKey(std::string(AVPlayerItemFailedToPlayToEndTimeErrorKey))) : nullptr;
    ReportError("Player failed to play to end \"%s\"\n%s", LoaderURLText(m_Asset ? m_Asset->URL() : nullptr), error != nullptr ? error->localizedDescription()->utf8().c_str() : "(null)");
}

void AVFoundationMediaLoader::HandleStallNotification(NSNotification*)
{
    if (IsTerminated())
        return;
    const CMTime now = GetCurrentTime();
    WarningStringMsg("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", CMTimeGetSeconds(now));
    SeekTo(now);
}

void AVFoundationMediaLoader::HandleAudioHardwareRouteChanged(NSNotification* notification)
{
    if (m_PlayState != kPlaying || IsTerminated())
        return;
    NSDictionary* info = notification != nullptr ? notification->userInfo() : nullptr;
    NSNumber* reason = info != nullptr ? kits::Cast<NSNumber>(info->objectForKey(std::string(AVAudioSessionRouteChangeReasonKey))) : nullptr;
    if (reason == nullptr || reason->integerValue() != AVAudioSessionRouteChangeReasonOldDeviceUnavailable)
        return;
    LogString("Restarting video playback after audio device change");
    if (m_Player)
        m_Player->pause();
    SetEffectivePlayerRate(m_PlaybackRate);
}

// ---- Private-scheme reads

bool AVFoundationMediaLoader::shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*, AVAssetResourceLoadingRequest* request)
{
    NSURL* url = request != nullptr && request->request() != nullptr ? request->request()->URL() : nullptr;
    kits::Ref<NSString> scheme = url != nullptr ? url->scheme() : nullptr;
    if (!scheme || scheme->utf8() != kPrivateScheme || m_DataProvider == nullptr)
        return false;
    if (AVAssetResourceLoadingContentInformationRequest* information = request->contentInformationRequest())
    {
        information->setContentType(NSString::string("public.mpeg-4").get());
        information->setContentLength((long long)m_DataProvider->GetSize());
        information->setByteRangeAccessSupported(true);
    }
    AVAssetResourceLoadingDataRequest* data = request->dataRequest();
    if (data == nullptr)
        return true;
    const uint64_t requested = data->requestedLength() > 0 ? uint64_t(data->requestedLength()) : 0;
    uint64_t remaining = requested;
    uint64_t offset = data->requestedOffset() > 0 ? uint64_t(data->requestedOffset()) : 0;
    const uint64_t chunkSize = m_ReadChunkSize.load();
    const uint64_t chunk = chunkSize != 0 ? chunkSize : kDefaultReadChunk;
    const uint64_t limit = chunkSize != 0 ? 8 * chunkSize : kDefaultReadLimit;
    ReadBufferPool& pool = ReadBufferPool::Get();
    while (remaining > 0)
    {
        const uint64_t n = std::min(chunk, remaining);
        void* buffer = pool.Acquire(size_t(n));
        uint64_t got;
        {
            LoaderProviderLock lock(m_DataProviderLock);
            got = m_DataProvider->ReadAt(offset, n, buffer);
        }
        const size_t bufferSize = size_t(n);
        kits::Ref<NSData> bytes = kits::New<NSData>(buffer, NSUInteger(got), [bufferSize](void* returned, NSUInteger) { ReadBufferPool::ReleaseToPool(returned, bufferSize); });
        if (got == 0)
            return false;
        data->respondWithData(bytes.get());
        bytes = nullptr;
        const bool cancelled = request->isCancelled();
        if (got >= remaining || cancelled)
            break;
        remaining -= got;
        offset += got;
        if (requested - remaining >= limit)
            break;
    }
    request->finishLoading();
    return true;
}
