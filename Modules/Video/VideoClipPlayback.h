// Media the engine decodes itself (VP8 in WebM or Matroska). Nothing of it runs on a thread of
// its own: its work runs as background jobs, each after the playback's last one (lastFence), so
// that the media is never used by two jobs at once; the playback manager picks each frame which
// playback may schedule decode work, and deletes a playback only after its close job has run.
// Its presentation clock is a clip clock on the engine's real time.
//
// A format the engine has no media for fails at construction with status 2, and the manager
// gives no playback for it. Otherwise construction schedules the open job (opens of remote
// movies wait for each other in a few lanes); the first Update after it completes the open on
// the main thread (under virtual time the first Update waits for the job). The request is handed over with an atomic handshake: a playback destroyed or
// shut down while its open runs abandons it, and the job then destroys the media itself.
//
// Main thread, except the jobs.
#pragma once
#include <atomic>
#include <cstdint>
#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoPlayback.h"
#include "Runtime/Jobs/JobTypes.h"

class JobBatchScheduler;
class VideoMediaOutput;

class VideoClipPlayback : public VideoPlayback
{
public:
    // Called on a background thread once the close job has run; the playback is then the
    // callee's to delete on the main thread.
    typedef void (*CloseCompletion)(void* userData, VideoClipPlayback* playback);

    static constexpr int32_t kStatusFailed = 2;

    // offset and size locate the movie inside a file (0 and 0: the whole file); an undetermined
    // format is taken from the path. customJob is scheduled once with the next decode work;
    // loopPointCallback is called when the clip reaches its end or loops.
    VideoClipPlayback(const char* path, const char* originalPath, uint64_t offset, uint64_t size, uint32_t outputQueueLength, int32_t format, bool textureOutput, bool splitAlpha,
        VideoPlaybackCallback customJob, VideoPlaybackCallback loopPointCallback, void* userData);
    ~VideoClipPlayback() override;

    bool HasMedia() const { return m_Media != nullptr; }
    VideoClipMedia* GetMedia() const { return m_Media; }

    bool IsPlaying() const override { return m_Clock.IsPlaying(); }
    bool CanSyncToClock() const override { return true; }
    double GetTime() const override;
    bool CanStep() const override { return true; }
    bool GetLoop() const override { return m_Loop; }
    void SetLoop(bool loop) override;
    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    // 30 without media.
    float GetFrameRate() const override;
    float GetDuration() const override;
    int64_t GetFrameCount() const override;
    // 0 without output.
    uint32_t GetPixelFormat() const override;
    int32_t GetStatus() const override { return m_Status; }
    // Prepared, no seek waiting and enough frames decoded.
    bool IsReady() const override;
    bool IsPrepared() const override { return m_Prepared; }
    bool CanDisableSkipOnDrop() const override { return true; }
    void SetSkipOnDrop(bool skip) override { m_SkipOnDrop = skip; }
    bool GetSkipOnDrop() const override { return m_SkipOnDrop; }
    uint16_t GetAudioTrackCount() const override;
    basic_string GetAudioLanguageCode(uint16_t track) const override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    uint32_t GetAudioSampleRate(uint16_t track) const override;
    bool SupportsDirectAudioOutput() const override { return true; }
    float GetDirectAudioVolume(uint16_t track) const override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) const override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    uint32_t GetPixelAspectRatioNumerator() const override;
    uint32_t GetPixelAspectRatioDenominator() const override;
    void Update() override;
    // Also once an open that failed has been completed: nothing of it runs any more.
    bool CanBeDestroyedNow() const override { return m_Prepared || m_OpenCompleted; }
    void RequestDestroy() override { m_DestroyRequested = true; }
    void DoPlay() override {}
    void DoPause() override {}
    void DoStop() override;
    // Without open media there is nothing to seek: the callback is not called.
    void SeekToTime(VideoPlaybackCallback callback, void* userData, double seconds) override;
    void SeekToFrame(VideoPlaybackCallback callback, void* userData, int64_t frame) override;
    void StepForward() override;
    float GetPlaybackRate() const override { return float(m_Clock.GetClockSpeed()); }
    void SetPlaybackRate(float rate) override;
    VideoPresentationClock* GetPresentationClock() override { return &m_Clock; }
    const VideoPresentationClock* GetPresentationClock() const override { return &m_Clock; }
    bool ReadFrameSkipping(Texture* target, int64_t* frameIndex) override;
    bool ReadFrameInOrder(Texture* target, int64_t* frameIndex) override;
    void UpdateAudioTrack(uint16_t track) override;

    // ---- The playback manager's side.
    // The weight in the fair share of decode work.
    float GetPriority() const { return m_Priority; }
    // The entries the playback has in the manager's service history.
    uint32_t GetServiceCount() const { return m_ServiceCount; }
    void SetServiceCount(uint32_t count) { m_ServiceCount = count; }
    // Work the manager can hand out: a pending seek or rewind, or free frame slots, all of
    // which come with open media.
    virtual bool HasDecodeWork() const;
    // Seconds of video decoded ahead; 0 while a seek is pending or queued.
    virtual double GetBufferedTime() const;
    // For the playback the manager picked: its jobs go into batch, each after the last one.
    virtual void ScheduleDecodeWork(JobBatchScheduler& batch);
    // The close job runs after every earlier job; then completion gets the playback.
    virtual void ScheduleClose(CloseCompletion completion, void* userData);
    // Shutting down before the open was processed: the media is abandoned and the open job
    // waited for (it is bounded by the open itself); afterwards the playback can be destroyed.
    virtual void AbortOpen();
    // Waits for every job scheduled so far.
    void SyncJobFences();
    // Decoding in lockstep with virtual time: as SyncJobFences, but an open still downloading
    // its movie is not waited for (the network's pace is outside the run).
    void SyncLockstepFences();

    // ---- The media output's side.
    VideoMediaOutput* GetOutput() const { return m_Output; }
    bool HasPendingOrQueuedSeek() const { return m_PendingSeekTime >= 0.0 || !m_SeekQueue.empty(); }
    // Decoding fell behind: unless a seek waits, the clock waits for a seek to time.
    virtual void RequestCatchUpSeek(double time);

protected:
    // Every new job depends on the last one and becomes it.
    JobGroupHandle m_LastFence;
    JobGroupHandle m_OpenFence;
    // Moves on to cancel jobs already scheduled; the jobs read it.
    std::atomic<uint32_t> m_Generation;
    bool m_Prepared;
    bool m_DestroyRequested;

private:
    struct TrackSettings
    {
        float volume = 1.0f;
        bool mute = false;
    };
    struct CloseRecord;
    struct OpenRequest;
    struct SeekJobRecord;
    struct SeekRequest
    {
        JobGroupHandle fence;
        VideoPlaybackCallback callback;
        void* userData;
        // -1 for a catch-up seek, which leaves the clock alone.
        double target;
        uint8_t* result;
    };
    static void SeekJob(void* userData);
    static void RewindJob(void* userData);
    static void OnCatchUpSeekDone(void* userData);
    bool ReadFrameAt(Texture* target, int64_t* frameIndex, double t);
    void ProcessCompletedSeeks();
    void CheckEndOfClip();
    static void OpenJob(void* userData);
    static void FillOpenAttributes(const OpenRequest& request, SimpleMediaAttributes& attributes);
    // Lets go of the open request and the media with it (media and request then null).
    void AbandonOpen();
    // Main thread, at the start of Update once the open job has handed its request back.
    void CompleteOpen();
    // Null without media or before the media is open.
    const MediaAttributes* GetMediaAttributes() const { return m_Media != nullptr ? m_Media->GetAttributes() : nullptr; }
    static void ScheduleCloseJob(void* userData);
    static void CloseJob(void* userData);

    uint32_t m_ServiceCount;
    VideoClipMedia* m_Media;
    // The open job's request until the open is completed or abandoned.
    OpenRequest* m_OpenRequest;
    bool m_OpenCompleted;
    dynamic_array<TrackSettings> m_AudioTrackSettings;
    VideoClipPresentationClock m_Clock;
    uint32_t m_Width;
    uint32_t m_Height;
    float m_Priority;
    bool m_Loop;
    int32_t m_Status;
    bool m_SkipOnDrop;
    VideoPlaybackCallback m_LoopPointCallback;
    VideoPlaybackCallback m_CustomJob;
    void* m_UserData;
    VideoMediaOutput* m_Output;
    double m_PendingSeekTime;
    bool m_RewindPending;
    JobGroupHandle m_RewindFence;
    bool m_CatchUpSeek;
    dynamic_array<SeekRequest> m_SeekQueue;
    VideoPlaybackCallback m_PendingSeekCallback;
    void* m_PendingSeekUserData;
    double m_LastReportedTime;
    bool m_UseDecodedTime;
};
