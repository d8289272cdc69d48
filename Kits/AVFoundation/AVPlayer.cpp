#include "Kits/AVFoundation/AVPlayer.h"
#include <cmath>
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"

const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const AVPlayerItemFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
const char* const AVPlayerItemFailedToPlayToEndTimeErrorKey = "AVPlayerItemFailedToPlayToEndTimeErrorKey";
const char* const AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";
const char* const AVAudioTimePitchAlgorithmLowQualityZeroLatency = "LowQualityZeroLatency";
const char* const AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
const char* const AVAudioTimePitchAlgorithmSpectral = "Spectral";
const char* const AVAudioTimePitchAlgorithmVarispeed = "Varispeed";

KITS_OBJC_IMPLEMENT_CLASS(AVPlayerItemTrack, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVPlayerItemOutput, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVPlayerItemVideoOutput, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVPlayerItem, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(AVPlayer, nullptr)

namespace
{
constexpr int32_t kPlayerTimeScale = 1000000000;
// Frames of sound per tap block, and the most one audio turn catches up before it jumps.
constexpr int64_t kPlayerAudioBlock = 1024;

// Item seconds of a media time, through the asset's (linear) timeline map.
double PlayerItemSecondsForMedia(const AVAsset* asset, double mediaSeconds)
{
    const double start = asset->mediaSecondsForTime(0.0);
    const double factor = asset->mediaSecondsForTime(1.0) - start;
    return factor > 0.0 ? (mediaSeconds - start) / factor : 0.0;
}
}

// ---- Outputs

AVPlayerItem* AVPlayerItemOutput::item() const
{
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    return m_Item;
}

kits::Ref<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::initWithPixelBufferAttributes(NSDictionary* attributes)
{
    if (kits::avfoundation::IsForcedFailure(kits::avfoundation::kFailVideoOutputCreation))
        return nullptr;
    NSNumber* format = attributes != nullptr ? kits::Cast<NSNumber>(attributes->objectForKey(std::string(kCVPixelBufferPixelFormatTypeKey))) : nullptr;
    if (format != nullptr && uint32_t(format->longLongValue()) != kCVPixelFormatType_32BGRA)
        return nullptr;
    return kits::New<AVPlayerItemVideoOutput>(attributes);
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    if (m_Item == nullptr || m_Item->status() != AVPlayerItemStatusReadyToPlay || !CMTIME_IS_NUMERIC(itemTime))
        return false;
    std::shared_ptr<const kits::avfoundation::Media> media = m_Item->asset()->media();
    if (!media)
        return false;
    return int64_t(media->frameAt(m_Item->asset()->mediaSecondsForTime(CMTimeGetSeconds(itemTime)))) != m_LastFrame;
}

CVPixelBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay)
{
    std::lock_guard<std::mutex> lock(m_OutputMutex);
    if (m_Item == nullptr || m_Item->status() != AVPlayerItemStatusReadyToPlay || !CMTIME_IS_NUMERIC(itemTime))
        return nullptr;
    std::shared_ptr<const kits::avfoundation::Media> media = m_Item->asset()->media();
    if (!media)
        return nullptr;
    const size_t frame = media->frameAt(m_Item->asset()->mediaSecondsForTime(CMTimeGetSeconds(itemTime)));
    CVPixelBufferRef buffer = nullptr;
    if (CVPixelBufferCreate(nullptr, size_t(media->video.width), size_t(media->video.height), kCVPixelFormatType_32BGRA, m_Attributes.get(), &buffer) != kCVReturnSuccess)
        return nullptr;
    CVPixelBufferLockBaseAddress(buffer, 0);
    kits::avfoundation::ConvertY4MPictureToBGRA(media->video, frame, static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer)), CVPixelBufferGetBytesPerRow(buffer));
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    m_LastFrame = int64_t(frame);
    if (itemTimeForDisplay != nullptr)
        *itemTimeForDisplay = CMTimeMakeWithSeconds(PlayerItemSecondsForMedia(m_Item->asset(), double(frame) / media->frameRate()), kPlayerTimeScale);
    return buffer;
}

// ---- Items

AVPlayerItem::AVPlayerItem(AVAsset* asset)
    : m_Asset(asset)
    , m_Tracks(kits::New<NSArray>())
    , m_TimePitchAlgorithm(AVAudioTimePitchAlgorithmLowQualityZeroLatency)
{
    // A composition plays what its asset reads.
    AVURLAsset* source = kits::Cast<AVURLAsset>(asset);
    if (AVMutableComposition* composition = kits::Cast<AVMutableComposition>(asset))
        source = kits::Cast<AVURLAsset>(composition->sourceAsset());
    kits::Ref<NSString> scheme = source != nullptr ? source->URL()->scheme() : nullptr;
    m_Web = scheme && (scheme->caseInsensitiveCompare(NSString::string("http").get()) == NSOrderedSame || scheme->caseInsensitiveCompare(NSString::string("https").get()) == NSOrderedSame);
}

AVPlayerItem::~AVPlayerItem()
{
    for (kits::Ref<AVPlayerItemOutput>& output : m_Outputs)
    {
        std::lock_guard<std::mutex> lock(output->m_OutputMutex);
        output->m_Item = nullptr;
    }
}

kits::Ref<AVPlayerItem> AVPlayerItem::initWithAsset(AVAsset* asset)
{
    if (asset == nullptr || kits::avfoundation::IsForcedFailure(kits::avfoundation::kFailPlayerItemCreation))
        return nullptr;
    return kits::New<AVPlayerItem>(asset);
}

AVPlayerItemStatus AVPlayerItem::status() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return m_Status;
}

NSError* AVPlayerItem::error() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return m_Error.get();
}

kits::Ref<NSArray> AVPlayerItem::tracks() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return m_Tracks;
}

double AVPlayerItem::secondsLocked() const
{
    if (m_Status != AVPlayerItemStatusReadyToPlay || m_Player == nullptr || m_Rate == 0.0f || (m_Web && kits::avfoundation::IsWebStarved()))
        return m_AnchorSeconds;
    const double seconds = m_AnchorSeconds + double(kits::sim::UptimeNanoseconds() - m_AnchorUptime) * 1e-9 * double(m_Rate);
    const double duration = durationSecondsLocked();
    return seconds < 0.0 ? 0.0 : (seconds > duration ? duration : seconds);
}

void AVPlayerItem::reanchorLocked(double seconds)
{
    m_AnchorSeconds = seconds;
    m_AnchorUptime = kits::sim::UptimeNanoseconds();
}

void AVPlayerItem::jumpAudioLocked()
{
    // The sound goes on from the new time.
    if (m_Media && m_Media->hasAudio)
        m_AudioPosition = int64_t(std::floor(m_Asset->mediaSecondsForTime(m_AnchorSeconds) * m_Media->audio.sampleRate + 1e-6));
    m_AudioJumped = true;
}

double AVPlayerItem::durationSecondsLocked() const
{
    // Asked each time: a composition's duration changes when it is scaled.
    const double duration = CMTimeGetSeconds(m_Asset->duration());
    return duration > 0.0 ? duration : 0.0;
}

double AVPlayerItem::currentSeconds() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return secondsLocked();
}

float AVPlayerItem::rate() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return m_Rate;
}

CMTime AVPlayerItem::currentTime() const
{
    return CMTimeMakeWithSeconds(currentSeconds(), kPlayerTimeScale);
}

CMTime AVPlayerItem::duration() const
{
    return status() == AVPlayerItemStatusReadyToPlay ? m_Asset->duration() : kCMTimeIndefinite;
}

bool AVPlayerItem::canStepForward() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    if (m_Status != AVPlayerItemStatusReadyToPlay || !m_Media)
        return false;
    return m_Media->frameAt(m_Asset->mediaSecondsForTime(secondsLocked())) + 1 < m_Media->video.frameCount();
}

void AVPlayerItem::stepByCount(NSInteger count)
{
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (m_Status != AVPlayerItemStatusReadyToPlay || !m_Media)
            return;
        const int64_t frames = int64_t(m_Media->video.frameCount());
        int64_t frame = int64_t(m_Media->frameAt(m_Asset->mediaSecondsForTime(secondsLocked()))) + count;
        frame = frame < 0 ? 0 : (frame >= frames ? frames - 1 : frame);
        reanchorLocked(PlayerItemSecondsForMedia(m_Asset.get(), double(frame) / m_Media->frameRate()));
        m_EndReported = false;
        jumpAudioLocked();
    }
    reschedule();
}

void AVPlayerItem::addOutput(AVPlayerItemOutput* output)
{
    if (output == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(output->m_OutputMutex);
        if (output->m_Item != nullptr)
            return;
        output->m_Item = this;
    }
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    m_Outputs.emplace_back(output);
}

void AVPlayerItem::removeOutput(AVPlayerItemOutput* output)
{
    if (output == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(output->m_OutputMutex);
        if (output->m_Item != this)
            return;
        output->m_Item = nullptr;
    }
    kits::Ref<AVPlayerItemOutput> keep(output);
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    std::erase_if(m_Outputs, [output](const kits::Ref<AVPlayerItemOutput>& o) { return o.get() == output; });
}

kits::Ref<NSArray> AVPlayerItem::outputs() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return kits::New<NSArray>(std::vector<kits::Ref<NSObject>>(m_Outputs.begin(), m_Outputs.end()));
}

AVAudioMix* AVPlayerItem::audioMix() const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return m_AudioMix.get();
}

void AVPlayerItem::setAudioMix(AVAudioMix* mix)
{
    kits::Ref<AVAudioMix> previous;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        previous = std::move(m_AudioMix);
        m_AudioMix = mix;
    }
    reschedule();
}

void AVPlayerItem::setAudioTimePitchAlgorithm(const char* algorithm)
{
    if (algorithm != nullptr)
        m_TimePitchAlgorithm = algorithm;
}

kits::Ref<NSObject> AVPlayerItem::valueForKey(const char* key) const
{
    if (key != nullptr && std::string_view(key) == "status")
        return NSNumber::numberWithInteger(status());
    return nullptr;
}

void AVPlayerItem::attach(AVPlayer* player, float rate, AVPlayerActionAtItemEnd action)
{
    bool prepare = false;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        m_Player = player;
        m_Rate = rate;
        m_ActionAtEnd = action;
        m_AnchorUptime = kits::sim::UptimeNanoseconds();
        if (m_Status == AVPlayerItemStatusUnknown && !m_Preparing)
            prepare = m_Preparing = true;
    }
    if (prepare)
    {
        kits::Ref<AVPlayerItem> self(this);
        kits::avfoundation::PostWork([self] { self->becomeReady(); });
    }
    reschedule();
}

void AVPlayerItem::detach()
{
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        reanchorLocked(secondsLocked());
        m_Player = nullptr;
    }
    reschedule();
}

void AVPlayerItem::becomeReady()
{
    kits::Ref<AVPlayerItem> self(this);
    if (AVURLAsset* asset = kits::Cast<AVURLAsset>(m_Asset.get()))
        asset->loadMedia([self] { self->finishReady(); });
    else
        finishReady();
}

void AVPlayerItem::finishReady()
{
    std::shared_ptr<const kits::avfoundation::Media> media = m_Asset->media();
    kits::Ref<NSArray> assetTracks = m_Asset->tracks();
    AVURLAsset* urlAsset = kits::Cast<AVURLAsset>(m_Asset.get());
    kits::Ref<NSError> loadError = urlAsset != nullptr ? urlAsset->loadError() : nullptr;
    kits::Ref<NSNumber> previous;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        previous = NSNumber::numberWithInteger(m_Status);
        m_Preparing = false;
        if (media)
        {
            std::vector<kits::Ref<NSObject>> tracks;
            for (size_t i = 0; i < assetTracks->count(); ++i)
                tracks.push_back(kits::New<AVPlayerItemTrack>(static_cast<AVAssetTrack*>(assetTracks->objectAtIndex(i))));
            m_Tracks = kits::New<NSArray>(std::move(tracks));
            m_Media = media;
            m_AnchorSeconds = std::min(m_AnchorSeconds, durationSecondsLocked());
            m_AnchorUptime = kits::sim::UptimeNanoseconds();
            m_Status = AVPlayerItemStatusReadyToPlay;
            if (media->hasAudio)
                m_AudioPosition = int64_t(std::floor(m_Asset->mediaSecondsForTime(m_AnchorSeconds) * media->audio.sampleRate + 1e-6));
        }
        else
        {
            m_Status = AVPlayerItemStatusFailed;
            m_Error = loadError ? loadError : NSError::error(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open");
        }
    }
    reschedule();
    didChangeValueForKey("status", previous.get());
}

uint64_t AVPlayerItem::seekTo(double seconds)
{
    uint64_t serial;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (!(seconds > 0.0))
            seconds = 0.0;
        if (m_Status == AVPlayerItemStatusReadyToPlay && seconds > durationSecondsLocked())
            seconds = durationSecondsLocked();
        reanchorLocked(seconds);
        m_EndReported = false;
        jumpAudioLocked();
        serial = ++m_SeekSerial;
    }
    reschedule();
    return serial;
}

bool AVPlayerItem::isLatestSeek(uint64_t serial) const
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    return serial == m_SeekSerial;
}

void AVPlayerItem::setRate(float rate)
{
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        const double seconds = secondsLocked();
        reanchorLocked(seconds);
        if (rate != m_Rate && seconds < durationSecondsLocked())
            m_EndReported = false;
        m_Rate = std::isfinite(rate) ? rate : 0.0f;
    }
    reschedule();
}

void AVPlayerItem::setActionAtItemEnd(AVPlayerActionAtItemEnd action)
{
    std::lock_guard<std::mutex> lock(m_ItemMutex);
    m_ActionAtEnd = action;
}

void AVPlayerItem::reschedule()
{
    uint64_t oldEnd, oldAudio, generation;
    int64_t endDue = -1;
    double audioPeriod = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        generation = ++m_TimerGeneration;
        oldEnd = std::exchange(m_EndTimer, 0);
        oldAudio = std::exchange(m_AudioTimer, 0);
        if (m_Status == AVPlayerItemStatusReadyToPlay && m_Player != nullptr && m_Rate != 0.0f)
        {
            const double duration = durationSecondsLocked();
            if (m_Rate > 0.0f && !m_EndReported && duration > 0.0)
            {
                const double remaining = (duration - secondsLocked()) / double(m_Rate);
                endDue = kits::sim::UptimeNanoseconds() + int64_t(std::ceil(std::max(remaining, 0.0) * 1e9));
            }
            if (m_AudioMix && m_Media && m_Media->hasAudio)
                audioPeriod = double(kPlayerAudioBlock) / double(m_Media->audio.sampleRate);
        }
    }
    kits::sim::Cancel(oldEnd);
    kits::sim::Cancel(oldAudio);
    kits::Ref<AVPlayerItem> self(this);
    const uint64_t endTimer = endDue >= 0 ? kits::sim::ScheduleAt(endDue, [self, generation] { self->endDue(generation); }) : 0;
    const uint64_t audioTimer = audioPeriod > 0.0 ? kits::sim::Schedule(audioPeriod, [self, generation] { self->audioDue(generation); }) : 0;
    bool stale;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        stale = generation != m_TimerGeneration;
        if (!stale)
        {
            m_EndTimer = endTimer;
            m_AudioTimer = audioTimer;
        }
    }
    if (stale)
    {
        kits::sim::Cancel(endTimer);
        kits::sim::Cancel(audioTimer);
    }
}

void AVPlayerItem::endDue(uint64_t generation)
{
    bool starved = false;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (generation != m_TimerGeneration)
            return;
        m_EndTimer = 0;
        starved = m_Web && kits::avfoundation::IsWebStarved();
    }
    // A starved item has not come any nearer to its end.
    if (starved)
    {
        reschedule();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (generation != m_TimerGeneration)
            return;
        reanchorLocked(durationSecondsLocked());
        m_EndReported = true;
        if (m_ActionAtEnd == AVPlayerActionAtItemEndPause)
            m_Rate = 0.0f;
    }
    reschedule();
    kits::Ref<AVPlayerItem> self(this);
    kits::avfoundation::PostWork([self] { NSNotificationCenter::defaultCenter()->postNotificationName(AVPlayerItemDidPlayToEndTimeNotification, self.get()); });
}

void AVPlayerItem::audioDue(uint64_t generation)
{
    double period;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (generation != m_TimerGeneration || !m_Media)
            return;
        period = double(kPlayerAudioBlock) / double(m_Media->audio.sampleRate);
    }
    kits::Ref<AVPlayerItem> self(this);
    kits::avfoundation::PostAudioWork([self] { self->renderAudio(); });
    const uint64_t timer = kits::sim::Schedule(period, [self, generation] { self->audioDue(generation); });
    bool stale;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        stale = generation != m_TimerGeneration;
        if (!stale)
            m_AudioTimer = timer;
    }
    if (stale)
        kits::sim::Cancel(timer);
}

void AVPlayerItem::renderAudio()
{
    std::shared_ptr<const kits::avfoundation::Media> media;
    kits::Ref<AVAudioMix> mix;
    int64_t from = 0, to = 0;
    bool jumped = false;
    {
        std::lock_guard<std::mutex> lock(m_ItemMutex);
        if (m_Status != AVPlayerItemStatusReadyToPlay || m_Player == nullptr || m_Rate == 0.0f || !m_AudioMix || !m_Media || !m_Media->hasAudio)
            return;
        media = m_Media;
        mix = m_AudioMix;
        const int64_t rate = media->audio.sampleRate;
        // A milli-frame of slack for the clock's nanoseconds; the device takes whole blocks only.
        const int64_t due = int64_t(std::floor(m_Asset->mediaSecondsForTime(secondsLocked()) * double(rate) + 1e-3));
        from = m_AudioPosition;
        // After a seek the blocks go on from the sought time; a time that went backwards or
        // leapt more than a second on starts anew where it is now.
        const bool leapt = due < from || due - from > rate;
        jumped = std::exchange(m_AudioJumped, false) || leapt;
        if (leapt)
            from = due;
        // The device's output runs a block ahead of the picture: a block goes once its first
        // frame is due.
        to = from + (due + kPlayerAudioBlock - from) / kPlayerAudioBlock * kPlayerAudioBlock;
        m_AudioPosition = to;
    }
    std::vector<kits::Ref<MTAudioProcessingTap>> taps;
    kits::Ref<NSArray> parameters = mix->inputParameters();
    for (size_t i = 0; i < parameters->count(); ++i)
    {
        AVAudioMixInputParameters* input = kits::Cast<AVAudioMixInputParameters>(parameters->objectAtIndex(i));
        if (input != nullptr && input->audioTapProcessor() != nullptr && input->trackID() == 2)
            taps.emplace_back(input->audioTapProcessor());
    }
    for (kits::Ref<MTAudioProcessingTap>& tap : taps)
    {
        if (jumped)
            tap->processBlock(media->audio, -1, kPlayerAudioBlock);
        for (int64_t position = from; position < to; position += kPlayerAudioBlock)
            tap->processBlock(media->audio, position, CMItemCount(kPlayerAudioBlock));
    }
}

// ---- Players

AVPlayer::AVPlayer(AVPlayerItem* item)
    : m_CurrentItem(item)
{
    if (m_CurrentItem)
        m_CurrentItem->attach(this, m_Rate, m_ActionAtEnd);
}

AVPlayer::~AVPlayer()
{
    if (m_CurrentItem)
        m_CurrentItem->detach();
}

kits::Ref<AVPlayer> AVPlayer::initWithPlayerItem(AVPlayerItem* item)
{
    if (kits::avfoundation::IsForcedFailure(kits::avfoundation::kFailPlayerCreation))
        return nullptr;
    return kits::New<AVPlayer>(item);
}

AVPlayerItem* AVPlayer::currentItem() const
{
    std::lock_guard<std::mutex> lock(m_PlayerMutex);
    return m_CurrentItem.get();
}

void AVPlayer::replaceCurrentItemWithPlayerItem(AVPlayerItem* item)
{
    kits::Ref<AVPlayerItem> previous;
    float rate;
    AVPlayerActionAtItemEnd action;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        if (m_CurrentItem.get() == item)
            return;
        previous = std::move(m_CurrentItem);
        m_CurrentItem = item;
        rate = m_Rate;
        action = m_ActionAtEnd;
    }
    if (previous)
        previous->detach();
    if (item != nullptr)
        item->attach(this, rate, action);
    didChangeValueForKey("currentItem", previous.get());
}

float AVPlayer::rate() const
{
    kits::Ref<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        if (!m_CurrentItem)
            return m_Rate;
        item = m_CurrentItem;
    }
    return item->rate();
}

void AVPlayer::setRate(float rate)
{
    kits::Ref<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        m_Rate = std::isfinite(rate) ? rate : 0.0f;
        item = m_CurrentItem;
    }
    if (item)
        item->setRate(rate);
}

void AVPlayer::pause()
{
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        ++m_Record.pauses;
    }
    setRate(0.0f);
}

CMTime AVPlayer::currentTime() const
{
    kits::Ref<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        item = m_CurrentItem;
    }
    return item ? item->currentTime() : kCMTimeZero;
}

void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion)
{
    kits::Ref<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        ++m_Record.seeks;
        m_Record.lastSeekTime = time;
        m_Record.lastToleranceBefore = toleranceBefore;
        m_Record.lastToleranceAfter = toleranceAfter;
        item = m_CurrentItem;
    }
    const double seconds = CMTimeGetSeconds(time);
    if (!item || std::isnan(seconds))
    {
        if (completion)
            kits::avfoundation::PostWork([completion] { completion(false); });
        return;
    }
    const uint64_t serial = item->seekTo(seconds);
    if (completion)
        kits::avfoundation::PostWork([item, serial, completion] { completion(item->isLatestSeek(serial)); });
}

AVPlayerActionAtItemEnd AVPlayer::actionAtItemEnd() const
{
    std::lock_guard<std::mutex> lock(m_PlayerMutex);
    return m_ActionAtEnd;
}

void AVPlayer::setActionAtItemEnd(AVPlayerActionAtItemEnd action)
{
    kits::Ref<AVPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PlayerMutex);
        m_ActionAtEnd = action;
        item = m_CurrentItem;
    }
    if (item)
        item->setActionAtItemEnd(action);
}

kits::Ref<NSObject> AVPlayer::valueForKey(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    if (std::string_view(key) == "currentItem")
        return kits::Ref<NSObject>(currentItem());
    if (std::string_view(key) == "rate")
        return NSNumber::numberWithFloat(rate());
    return nullptr;
}

AVPlayer::Record AVPlayer::record() const
{
    std::lock_guard<std::mutex> lock(m_PlayerMutex);
    return m_Record;
}
