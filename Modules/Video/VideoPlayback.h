// The one interface through which the video player drives a playing video, whatever decodes it:
// the engine's clip playback for WebM media or a platform playback (VideoNativePlayback, which
// is its own presentation clock). The base carries what every backend shares: the binding to
// the presentation clock and the drift correction that keeps the decoder on the player's time
// reference, the callbacks into the player, frame-drop accounting, and the audio tracks that
// route decoded sound into an AudioSource of the scene or straight to the audio output.
//
// Main thread only. The tracks' sample providers are shared with the audio mixer through their
// own reference counts and atomic flags.
#pragma once
#include <cstdint>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/VideoClock.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class AudioSource;
class AudioSampleProviderChannel;
class ScriptingGCHandle;
class Texture;

// The callbacks a playback's creator hands over, each called with the creator's user data.
typedef void (*VideoPlaybackCallback)(void* userData);
typedef void (*VideoPlaybackErrorCallback)(void* userData, const char* message);
typedef void (*VideoFrameDroppedCallback)(void* userData, int64_t droppedFrames);
typedef void (*VideoClockResyncCallback)(void* userData, double presentationTime);

// One audio track of the media and where its sound goes.
struct VideoAudioTrack
{
    // The target AudioSource's instance ID (0: none).
    int32_t audioSourceID = 0;
    bool hasAudioSource = false;
    // Plays the provider; owned.
    AudioSampleProviderChannel* channel = nullptr;
    // Filled by the decoder.
    AudioSampleProvider::Reference provider;
    // The player wants this track.
    bool enabled = false;
    // The output is set up and alive.
    bool active = true;
    // Samples for scripts only: no channel plays them.
    bool apiOnly = false;
};

class VideoPlayback
{
public:
    VideoPlayback();
    // Releases the managed handle and every track's output.
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() const = 0;
    // Drift correction runs only when true.
    virtual bool CanSyncToClock() const = 0;
    // The presentation time in seconds.
    virtual double GetTime() const = 0;
    virtual bool CanStep() const = 0;
    virtual bool GetLoop() const = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual float GetFrameRate() const = 0;
    // Seconds.
    virtual float GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual uint32_t GetPixelFormat() const = 0;
    // A player error code: 0 none.
    virtual int32_t GetStatus() const = 0;
    // A frame can be read now.
    virtual bool IsReady() const = 0;
    virtual bool IsPrepared() const { return IsReady(); }
    virtual bool CanDisableSkipOnDrop() const { return false; }
    virtual void SetSkipOnDrop(bool skip) { (void)skip; }
    virtual bool GetSkipOnDrop() const { return true; }
    virtual float GetPlaybackSpeed() const { return GetPlaybackRate(); }
    // The backend takes the rate it can; the clock stays continuous. A speed that is not a
    // number is refused with an error.
    virtual void SetPlaybackSpeed(float speed);
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual basic_string GetAudioLanguageCode(uint16_t track) const = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) const = 0;
    virtual uint32_t GetAudioSampleRate(uint16_t track) const = 0;
    virtual bool SupportsDirectAudioOutput() const = 0;
    virtual float GetDirectAudioVolume(uint16_t track) const = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) const = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    virtual uint32_t GetPixelAspectRatioNumerator() const { return 1; }
    virtual uint32_t GetPixelAspectRatioDenominator() const { return 1; }
    // Once per frame: audio track upkeep, then the drift correction.
    virtual void Update();
    // False while background work still uses the playback; the manager then asks it to destroy
    // itself later.
    virtual bool CanBeDestroyedNow() const { return true; }
    virtual void RequestDestroy() {}

    // The backend's own start, pause and stop.
    virtual void DoPlay() = 0;
    virtual void DoPause() = 0;
    virtual void DoStop() = 0;
    // Each calls the callback with its user data when the seek is done.
    virtual void SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds) = 0;
    virtual void SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame) = 0;
    virtual void StepForward() = 0;
    virtual float GetPlaybackRate() const = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual VideoPresentationClock* GetPresentationClock() = 0;
    virtual const VideoPresentationClock* GetPresentationClock() const = 0;
    // The frame due at the clock's time into the target texture, late frames skipped; its index.
    virtual bool ReadFrameSkipping(Texture* target, int64_t* frameIndex) = 0;
    virtual bool ReadFrameInOrder(Texture* target, int64_t* frameIndex) { return ReadFrameSkipping(target, frameIndex); }
    // (Re)creates a track's output after its settings changed.
    virtual void UpdateAudioTrack(uint16_t track) { (void)track; }

    // ---- Control: the backend's hook, the tracks' outputs, then the clock.
    void Play();
    void Pause();
    void Stop();
    // The clock is playing or paused.
    bool IsStarted() const;
    // The callback runs once the clock has taken the sought time. A time that is not a number
    // is refused with an error.
    void SeekToTimeAndNotify(VideoPlaybackCallback callback, void* userData, double seconds);
    void SeekToFrameAndNotify(VideoPlaybackCallback callback, void* userData, int64_t frame);

    // The frame the clock asks for into target (frameIndex may be null), counting the frames
    // skipped since the last one.
    bool ReadFrame(Texture* target, int64_t* frameIndex);
    void SetFrameDroppedCallback(VideoFrameDroppedCallback callback, void* userData);
    void SetReferenceClock(VideoReferenceClock* reference, VideoClockResyncCallback callback, void* userData);
    int64_t GetLastFrameIndex() const { return m_LastFrameIndex; }
    bool IsLastFrameUnknown() const { return m_LastFrameUnknown; }
    double GetSyncFactor() const { return m_SyncFactor; }

    // ---- Audio tracks. The player configures tracks 0, 1, 2 ... in order: each call keeps
    // track + 1 records.
    void SetAudioTrackTarget(uint16_t track, bool enabled, bool apiOnly, AudioSource* source);
    bool IsAudioTrackTargetSet(uint16_t track) const;
    bool IsAudioTrackEnabled(uint16_t track) const;
    // The provider of an existing active track, else an empty reference.
    const AudioSampleProvider::Reference& GetAudioTrackProvider(uint16_t track) const;
    uint32_t GetAudioTrackProviderID(uint16_t track) const;
    // A backend that knows a track's format: a provider for the decoder and a channel that
    // plays it through the track's AudioSource or straight to the output. True when the track
    // is set up (or has nothing to set up); what it had before is released first.
    bool SetupAudioTrackOutput(uint16_t track, uint16_t channelCount, uint32_t sampleRate);
    // Every track's channel and provider.
    void ReleaseAudioTracks();
    // After a seek: what every provider holds is skipped at its next read (the provider's queue
    // is cleared), so no sound from before the seek plays after it.
    void FlushAudioTrackProviders();
    size_t GetAudioTrackRecordCount() const { return m_AudioTracks.size(); }
    const VideoAudioTrack& GetAudioTrackRecord(uint16_t track) const { return m_AudioTracks[track]; }

    // Owned: released and freed (label Video) with the playback.
    void SetManagedHandle(ScriptingGCHandle* handle);

private:
    static void OnSeekCompleted(void* userData);
    static void OnSyncSeekCompleted(void* userData);
    void SetProvidersConsuming(bool consuming);
    void UpdateAudioTracks();
    void CorrectDrift();
    void ReleaseAudioTrack(VideoAudioTrack& track);

    dynamic_array<VideoAudioTrack> m_AudioTracks;
    VideoFrameDroppedCallback m_FrameDroppedCallback;
    void* m_FrameDroppedUserData;
    // The share of the drift one correction seek applies.
    double m_SyncFactor;
    VideoClockResyncCallback m_ClockResyncCallback;
    void* m_ClockResyncUserData;
    VideoPlaybackCallback m_SeekCompletedCallback;
    void* m_SeekCompletedUserData;
    int64_t m_LastFrameIndex;
    bool m_LastFrameUnknown;
    ScriptingGCHandle* m_ManagedHandle;
};

// A platform playback: its own presentation clock, read from the backend's time and rate.
class VideoNativePlayback : public VideoPlayback, public VideoPresentationClock
{
public:
    // The playback's operations; the clock's are reached through GetPresentationClock.
    using VideoPlayback::IsPlaying;
    using VideoPlayback::Pause;
    using VideoPlayback::SetReferenceClock;
    using VideoPlayback::Stop;

    double GetClockSpeed() const override { return double(GetPlaybackRate()); }
    double GetClockTime() const override { return GetTime(); }
    VideoPresentationClock* GetPresentationClock() override { return this; }
    const VideoPresentationClock* GetPresentationClock() const override { return this; }
};
