// The platform object that wraps one AVFoundation player for one video: it opens a URL or a
// region of a file (served to AVFoundation through the private scheme "kestuvideo" and its own
// resource-loader delegate methods), waits for the asset's keys, builds the player item over a
// time-scalable composition, observes it, configures the BGRA video output, carries out play,
// pause, stop, seek, step, loop and rate requests, turns AVFoundation's notifications into the
// owner's callbacks and hands out the pixel buffer for a time.
//
// Threads: the owner calls everything on the main thread. AVFoundation calls the loader on its
// own threads (asset loading, key-value observation, seek completions, notifications); what must
// happen on the main thread goes through the update queue, which the owner empties once a frame
// (UpdateQueueFlush). Resource-loader requests arrive on the global high-priority queue and read
// the data provider under m_DataProviderLock. The owner stops the loader (StopOutput) before it
// lets it go: AVFoundation's calls into a stopped loader do nothing.
//
// Time: asset time is the media's own; the player and its item run on composition time, asset
// time divided by the composition's rate multiplier (a power of two).
#pragma once
#include <atomic>
#include <cstdarg>
#include <functional>
#include <vector>
#include "Kits/AVFoundation/AVPlayer.h"
#include "Kits/Foundation/NSNotificationCenter.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/VideoPlayback.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/BasicString.h"

struct PlayerPriv;
class VideoDataFileProvider;

// A track's volume and mute (0 or 1) when AVFoundation plays it directly.
struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

// The storage an audio tap of the loader keeps (made by its init callback, label Video, freed by
// its finalize callback). The tap interleaves each block into samples and queues them in the
// provider on AVFoundation's audio thread; stopped (set by StopOutput) ends the deliveries.
struct AudioTapStorage
{
    PlayerPriv* priv = nullptr;
    dynamic_array<float> samples{MemLabelIdentifier::Video};
    uint16_t trackIndex = 0;
    std::atomic<bool> stopped{false};
    AudioSampleProvider::Reference provider;
    // Held by a block while it reads the playback's track records: once StopOutput has set
    // stopped under it, no block reads the playback any more.
    ReadWriteSpinLock deliveryLock;
};

// Bytes per private-scheme read for a video track of the data rate (bits per second) and frame
// rate: the power of two nearest to one frame's worth (a tie goes up), within 128 KiB and 16 MiB.
uint64_t ReadChunkSizeForTrack(double dataRate, double frameRate);

class AVFoundationMediaLoader : public NSObject
{
    KITS_OBJC_CLASS(AVFoundationMediaLoader, NSObject)

public:
    // Status codes of the loader (the owner sets 8 when frames cannot be shown).
    enum : int32_t
    {
        kStatusFine = 0,
        kStatusFailed = 2,
        kStatusCannotShow = 8,
    };
    // Play states.
    enum : int32_t
    {
        kPlayRequested = 0,
        kPlaying = 1,
        kNotPlaying = 2,
    };

    AVFoundationMediaLoader();
    // dealloc: Close.
    ~AVFoundationMediaLoader() override;

    // initWithPlayerPriv:hasSplitAlpha:
    static kits::Ref<AVFoundationMediaLoader> initWithPlayerPriv(PlayerPriv* priv, bool hasSplitAlpha);
    void Close();
    // Terminated: queued work is dropped from now on.
    void StopOutput();
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }

    bool OpenWithFile(const basic_string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const basic_string& url);
    bool Open(NSURL* url);
    // Main thread, from the update queue.
    void Prepare(AVURLAsset* asset, NSArray* keys);

    void SetErrorCallback(VideoPlaybackErrorCallback callback, void* target);
    void SetReadyCallback(VideoPlaybackCallback callback, void* target);
    void SetReachedEndCallback(VideoPlaybackCallback callback, void* target);
    // printf-style. On the main thread the error callback gets the message at once; from other
    // threads through the update queue.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void UpdateQueueAdd(std::function<void()> block);
    void UpdateQueueFlush();

    void Play();
    void Pause();
    void Stop();
    void StepForward();
    void SetPlaybackRate(float rate);
    void SetEffectivePlayerRate(float rate);
    void SetLoop(bool loop);
    // In asset time.
    void SeekTo(CMTime time);
    void SeekTo(CMTime time, bool doCallbacks, VideoPlaybackCallback completion, void* completionTarget, CMTime toleranceBefore, CMTime toleranceAfter);

    bool IsReady() const { return m_Player && m_PlayerReady.load(); }
    bool IsPlaying() const { return m_PlayState.load() != kNotPlaying; }
    bool CanStep() const;
    float GetPlaybackRate() const { return m_PlaybackRate; }
    bool GetLoop() const { return m_Looping; }
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    CMTime GetCurrentTime() const;
    double GetFrameRate() const;
    double GetDuration() const;
    int32_t GetTimeScale() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int32_t GetPixelFormat() const;

    // ---- Audio: the tracks of the item's asset in the order tracksWithMediaType: gives them.
    // The audio tracks counted when the output was configured (0 before).
    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioTaps.size()); }
    // Empty out of range or without a code.
    basic_string GetAudioLanguageCode(uint16_t track) const;
    // Of the track's richest decodable format; 0 out of range.
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    // Tracks AVFoundation plays itself: volume and mute through the item's audio mix; a volume
    // set while muted applies on unmute. Out of range: nothing, volume 0, not muted.
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    // Once, when the video output is configured: each enabled track routed to the engine gets a
    // tap feeding its sample provider; the taps go into a new audio mix of the item. False when a
    // track's output or tap cannot be made (then no mix is set).
    bool ConfigureAudioOutput();
    const dynamic_array<MTAudioProcessingTap*>& GetAudioTaps() const { return m_AudioTaps; }

    // copyPixelBufferForItemTime: the time in asset time; the caller owns the buffer.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime time);

    // ---- AVFoundation's entry points (also sent by selector).
    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context);
    void PlayerReachedEnd(NSNotification* notification);
    void PlayerItemFailedToPlayToEndTime(NSNotification* notification);
    void HandleStallNotification(NSNotification* notification);
    void HandleAudioHardwareRouteChanged(NSNotification* notification);
    void ConfigureOutput();
    void outputMediaDataWillChange(NSObject*) {}
    // The private scheme's reads (declined for every other scheme).
    bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader, AVAssetResourceLoadingRequest* request);
    void didCancelLoadingRequest(AVAssetResourceLoader*, AVAssetResourceLoadingRequest*) {}

    // State for tests.
    AVURLAsset* GetAsset() const { return m_Asset.get(); }
    AVPlayer* GetPlayer() const { return m_Player.get(); }
    AVPlayerItem* GetPlayerItem() const { return m_PlayerItem.get(); }
    AVMutableComposition* GetComposition() const { return m_Composition.get(); }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier.load(); }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize.load(); }
    int32_t GetPlayState() const { return m_PlayState.load(); }
    size_t GetUpdateQueueLength() const;

private:
    void ReadVideoTrack();
    kits::Ref<NSArray> AudioTracks() const;
    // A new mix with the track's volume at time zero (the other tracks' parameters kept).
    void ApplyDirectAudioVolume(uint16_t track, float volume);
    void ReportErrorMessage(const basic_string& message);

    kits::Ref<AVURLAsset> m_Asset;
    kits::Ref<AVPlayerItem> m_PlayerItem;
    kits::Ref<AVMutableComposition> m_Composition;
    std::atomic<int32_t> m_CompositionRateMultiplier;
    CMTime m_PendingSeekTime;
    std::atomic<bool> m_ChangingCompositionRateMultiplier;
    kits::Ref<AVPlayer> m_Player;
    kits::Ref<AVPlayerItemVideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider;
    SimpleLock m_DataProviderLock;
    dynamic_array<MTAudioProcessingTap*> m_AudioTaps;
    dynamic_array<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized;
    std::atomic<bool> m_PlayerReady;
    std::atomic<bool> m_PlayerItemReady;
    std::atomic<bool> m_AssetTracksReady;
    std::atomic<uint64_t> m_ReadChunkSize;
    int32_t m_FailedLoadTracksAttempts;
    std::atomic<int32_t> m_PlayState;
    CGSize m_TrackSize;
    int32_t m_TimeScale;
    double m_Duration;
    float m_PlaybackRate;
    double m_FrameRate;
    bool m_SourceHasAlpha;
    bool m_HasSplitAlpha;
    int32_t m_Status;
    kits::Ref<NSDate> m_LastProducedPixelBufferTime;
    bool m_HaveReportedConnectivityError;
    VideoPlaybackErrorCallback m_ErrorCallback;
    VideoPlaybackCallback m_ReadyCallback;
    VideoPlaybackCallback m_ReachedEndCallback;
    VideoPlaybackCallback m_SeekCompletedCallback;
    void* m_ErrorCallbackTarget;
    void* m_ReadyCallbackTarget;
    void* m_ReachedEndCallbackTarget;
    void* m_SeekCompletedCallbackTarget;
    bool m_Looping;
    typedef std::vector<std::function<void()>, StlLabelAllocator<std::function<void()>, MemLabelIdentifier::Video>> BlockQueue;
    BlockQueue m_UpdateQueue;
    alignas(64) mutable ReadWriteSpinLock m_UpdateQueueLock;
    std::atomic<PlayerPriv*> m_PlayerPriv;
};
