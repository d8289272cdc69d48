// Player items, players and the video output of an item.
//
// An item becomes ready to play (or fails, with its asset's error) on AVFoundation's thread once
// a player has it as its current item and its asset's media are read; its status is observable
// ("status"), and so is the player's "currentItem". An item's time advances with the kits' clock
// times the player's rate while it is ready and current (virtual time makes that exact), within 0
// and its duration; a seek moves it at once and completes on AVFoundation's thread (finished
// false when a later seek came first). Reaching the end posts
// AVPlayerItemDidPlayToEndTimeNotification from that thread and, with the action "pause", sets
// the rate to 0; with "none" the time stays at the end. Stalls and failures to reach the end
// happen only when posted by others. The video output hands out the picture shown at an item
// time as a new BGRA pixel buffer.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Kits/AVFoundation/AVAsset.h"
#include "Kits/AVFoundation/AVAudioMix.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSKeyValueObserving.h"

extern const char* const AVPlayerItemDidPlayToEndTimeNotification;
extern const char* const AVPlayerItemFailedToPlayToEndTimeNotification;
extern const char* const AVPlayerItemFailedToPlayToEndTimeErrorKey;
extern const char* const AVPlayerItemPlaybackStalledNotification;
extern const char* const AVAudioTimePitchAlgorithmLowQualityZeroLatency;
extern const char* const AVAudioTimePitchAlgorithmTimeDomain;
extern const char* const AVAudioTimePitchAlgorithmSpectral;
extern const char* const AVAudioTimePitchAlgorithmVarispeed;

enum AVPlayerItemStatus : NSInteger
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

enum AVPlayerActionAtItemEnd : NSInteger
{
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2,
};

class AVPlayer;
class AVPlayerItem;

class AVPlayerItemTrack : public NSObject
{
    KITS_OBJC_CLASS(AVPlayerItemTrack, NSObject)

public:
    AVPlayerItemTrack() = default;
    explicit AVPlayerItemTrack(AVAssetTrack* track) : m_AssetTrack(track) {}

    AVAssetTrack* assetTrack() const { return m_AssetTrack.get(); }
    bool isEnabled() const { return m_Enabled.load(); }
    void setEnabled(bool enabled) { m_Enabled = enabled; }

private:
    kits::Ref<AVAssetTrack> m_AssetTrack;
    std::atomic<bool> m_Enabled{true};
};

class AVPlayerItemOutput : public NSObject
{
    KITS_OBJC_CLASS(AVPlayerItemOutput, NSObject)

public:
    // The item it was added to (not retained), null when none.
    AVPlayerItem* item() const;

protected:
    friend class AVPlayerItem;
    mutable std::mutex m_OutputMutex;
    AVPlayerItem* m_Item = nullptr;
};

class AVPlayerItemVideoOutput : public AVPlayerItemOutput
{
    KITS_OBJC_CLASS(AVPlayerItemVideoOutput, AVPlayerItemOutput)

public:
    AVPlayerItemVideoOutput() = default;
    explicit AVPlayerItemVideoOutput(NSDictionary* attributes) : m_Attributes(attributes) {}

    // Null when the attributes ask for a pixel format other than 32-bit BGRA.
    static kits::Ref<AVPlayerItemVideoOutput> initWithPixelBufferAttributes(NSDictionary* attributes);
    NSDictionary* pixelBufferAttributes() const { return m_Attributes.get(); }

    // The item is ready and its picture at the time is not the one handed out last.
    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // A new buffer (the caller owns it) of the picture at the time, null while the item is not
    // ready; the picture's item time goes to itemTimeForDisplay when asked.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay);

private:
    kits::Ref<NSDictionary> m_Attributes;
    int64_t m_LastFrame = -1;
};

class AVPlayerItem : public NSKeyValueObservable
{
    KITS_OBJC_CLASS(AVPlayerItem, NSKeyValueObservable)

public:
    AVPlayerItem() = default;
    explicit AVPlayerItem(AVAsset* asset);
    ~AVPlayerItem() override;

    static kits::Ref<AVPlayerItem> initWithAsset(AVAsset* asset);
    static kits::Ref<AVPlayerItem> playerItemWithAsset(AVAsset* asset) { return initWithAsset(asset); }

    AVAsset* asset() const { return m_Asset.get(); }
    AVPlayerItemStatus status() const;
    NSError* error() const;
    kits::Ref<NSArray> tracks() const;
    CMTime currentTime() const;
    // The asset's duration once ready, indefinite before.
    CMTime duration() const;
    bool canStepForward() const;
    // Moves the time by whole frames of the video.
    void stepByCount(NSInteger count);

    void addOutput(AVPlayerItemOutput* output);
    void removeOutput(AVPlayerItemOutput* output);
    kits::Ref<NSArray> outputs() const;
    AVAudioMix* audioMix() const;
    void setAudioMix(AVAudioMix* mix);
    const std::string& audioTimePitchAlgorithm() const { return m_TimePitchAlgorithm; }
    void setAudioTimePitchAlgorithm(const char* algorithm);

    kits::Ref<NSObject> valueForKey(const char* key) const override;

    // ---- Used by the player and the video output.
    // Seconds of the item's timeline now.
    double currentSeconds() const;
    float rate() const;

private:
    friend class AVPlayer;
    void attach(AVPlayer* player, float rate, AVPlayerActionAtItemEnd action);
    void detach();
    void setRate(float rate);
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action);
    // Returns the seek's serial.
    uint64_t seekTo(double seconds);
    bool isLatestSeek(uint64_t serial) const;
    void becomeReady();
    void finishReady();
    // The item's lock held.
    double secondsLocked() const;
    double durationSecondsLocked() const;
    void reanchorLocked(double seconds);
    // A seek or step: the next audio block reports the jump, the sound goes on from the anchor.
    void jumpAudioLocked();
    // Replaces the end and audio timers by ones for the current anchor and rate.
    void reschedule();
    void endDue(uint64_t generation);
    void audioDue(uint64_t generation);
    void renderAudio();

    kits::Ref<AVAsset> m_Asset;
    kits::Ref<NSArray> m_Tracks;
    std::string m_TimePitchAlgorithm;
    mutable std::mutex m_ItemMutex;
    AVPlayer* m_Player = nullptr;
    AVPlayerItemStatus m_Status = AVPlayerItemStatusUnknown;
    kits::Ref<NSError> m_Error;
    bool m_Preparing = false;
    // Over a web address: stands still while the network is starved.
    bool m_Web = false;
    std::shared_ptr<const kits::avfoundation::Media> m_Media;
    double m_AnchorSeconds = 0.0;
    int64_t m_AnchorUptime = 0;
    float m_Rate = 0.0f;
    AVPlayerActionAtItemEnd m_ActionAtEnd = AVPlayerActionAtItemEndPause;
    bool m_EndReported = false;
    uint64_t m_SeekSerial = 0;
    // Timers of the current anchor: stale ones find another generation.
    uint64_t m_TimerGeneration = 0;
    uint64_t m_EndTimer = 0;
    uint64_t m_AudioTimer = 0;
    // Frames of the sound handed to the taps; negative after a jump.
    int64_t m_AudioPosition = 0;
    bool m_AudioJumped = false;
    std::vector<kits::Ref<AVPlayerItemOutput>> m_Outputs;
    kits::Ref<AVAudioMix> m_AudioMix;
};

class AVPlayer : public NSKeyValueObservable
{
    KITS_OBJC_CLASS(AVPlayer, NSKeyValueObservable)

public:
    AVPlayer() = default;
    explicit AVPlayer(AVPlayerItem* item);
    ~AVPlayer() override;

    static kits::Ref<AVPlayer> initWithPlayerItem(AVPlayerItem* item);
    static kits::Ref<AVPlayer> playerWithPlayerItem(AVPlayerItem* item) { return initWithPlayerItem(item); }

    AVPlayerItem* currentItem() const;
    void replaceCurrentItemWithPlayerItem(AVPlayerItem* item);
    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause();
    CMTime currentTime() const;
    // The completion (when set) runs on AVFoundation's thread. The tolerances are recorded; the
    // seek is exact.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);
    void seekToTime(CMTime time) { seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, nullptr); }
    AVPlayerActionAtItemEnd actionAtItemEnd() const;
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action);
    bool allowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }

    kits::Ref<NSObject> valueForKey(const char* key) const override;

    // What the player was asked (tests).
    struct Record
    {
        int32_t pauses = 0;
        int32_t seeks = 0;
        CMTime lastSeekTime = kCMTimeInvalid;
        CMTime lastToleranceBefore = kCMTimeInvalid;
        CMTime lastToleranceAfter = kCMTimeInvalid;
    };
    Record record() const;

private:
    mutable std::mutex m_PlayerMutex;
    kits::Ref<AVPlayerItem> m_CurrentItem;
    float m_Rate = 0.0f;
    AVPlayerActionAtItemEnd m_ActionAtEnd = AVPlayerActionAtItemEndAdvance;
    bool m_AllowsExternalPlayback = true;
    Record m_Record;
};
