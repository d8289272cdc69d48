// The time bases of video playback. A playback's presentation clock says which media time
// belongs on screen now: it is anchored to a reference clock (the video manager's shared clock,
// one a script sets, or none: free run), keeps its place across pauses and speed changes, and
// tells the playback how far its decoder has drifted from the reference. The clip clock of
// engine-decoded playbacks runs on a source clock of its own (the engine's real time unless one
// is set) with its own start, pause and speed bookkeeping.
//
// Main thread only.
#pragma once
#include <cstdint>

// One reference time base: seconds that its owner advances while it runs.
struct VideoReferenceClock
{
    enum State : int32_t
    {
        kStopped = 0,
        kPaused = 1,
        kRunning = 2,
    };

    // Adds delta to the time unless the clock is paused.
    void Advance(double delta);

    int32_t state = kRunning;
    double time = 0.0;
};

class VideoSourceClock
{
public:
    virtual ~VideoSourceClock() = default;
    // Seconds.
    virtual double GetTime() const = 0;
};

// The time manager's real time; 0 without a time manager.
class VideoRealtimeSourceClock : public VideoSourceClock
{
public:
    double GetTime() const override;
};

// The default source of every clip clock, never freed.
VideoRealtimeSourceClock& GetVideoRealtimeSourceClock();

class VideoPresentationClock
{
public:
    enum State : int32_t
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2,
    };

    VideoPresentationClock() = default;
    virtual ~VideoPresentationClock() = default;

    virtual bool UsesSourceClock() const { return false; }
    virtual void SetSourceClock(VideoSourceClock* source) { (void)source; }
    // The media time the playback presents now, and its speed.
    virtual double GetClockTime() const = 0;
    virtual double GetClockSpeed() const = 0;

    int32_t GetState() const { return m_State; }
    bool IsPlaying() const { return m_State == kPlaying; }
    bool IsPaused() const { return m_State == kPaused; }

    void Start();
    void Pause();
    void Stop();
    // Re-anchors so that the presentation time is time now; clears the pending seek. Nothing
    // else happens while the clock runs backwards.
    void SetTime(double time);
    // Keeps the presentation time continuous across the change.
    void ChangeSpeed(double oldSpeed, double newSpeed);
    // Attaches (or with null detaches) the reference and applies the current state to it.
    void SetReferenceClock(VideoReferenceClock* reference);
    VideoReferenceClock* GetReferenceClock() const { return m_Reference; }

    // The presentation time the reference asks for at speed: the frozen time at speed 0, 0
    // without a reference.
    double GetReferenceTime(double speed) const;
    // The wanted minus the presented time (across the loop point the shorter way when looping).
    // False, with drift untouched, while a seek runs, without a reference, at speed 0 and when
    // the difference is not a number (a looping clip without a duration).
    bool ComputeDrift(bool loop, double* drift, double duration) const;

    // A user seek: set until the backend reports it done (SetTime) or the clock starts.
    void MarkSeekPending() { m_SeekPending = true; }
    bool IsSeekPending() const { return m_SeekPending; }
    // The drift correction's own seek.
    void SetSyncSeekInProgress(bool inProgress) { m_SyncSeekInProgress = inProgress; }
    bool IsSyncSeekInProgress() const { return m_SyncSeekInProgress; }

    double GetStartTime() const { return m_StartTime; }
    double GetPauseTime() const { return m_PauseTime; }
    // -1 unless speed 0 holds the time.
    double GetFrozenTime() const { return m_FrozenTime; }

protected:
    virtual void OnStart(int32_t previousState) { (void)previousState; }
    virtual void OnPause(int32_t previousState, double pauseTime) { (void)previousState, (void)pauseTime; }
    virtual void OnStop(int32_t previousState) { (void)previousState; }
    virtual void OnSetTime(double time) { (void)time; }
    virtual void OnSpeedChange(double oldSpeed, double newSpeed) { (void)oldSpeed, (void)newSpeed; }

private:
    int32_t m_State = kStopped;
    VideoReferenceClock* m_Reference = nullptr;
    // The reference time of presentation time 0 at speed 1, and of the last pause.
    double m_StartTime = 0.0;
    double m_PauseTime = 0.0;
    double m_FrozenTime = -1.0;
    bool m_SyncSeekInProgress = false;
    bool m_SeekPending = false;
};

// The clock of engine-decoded playbacks: presentation time from the source clock. Without a
// source it does nothing and reads 0.
class VideoClipPresentationClock : public VideoPresentationClock
{
public:
    VideoClipPresentationClock();

    bool UsesSourceClock() const override { return true; }
    void SetSourceClock(VideoSourceClock* source) override;
    VideoSourceClock* GetSourceClock() const { return m_Source; }
    double GetClockTime() const override { return GetClipTime(m_Speed); }
    double GetClockSpeed() const override { return m_Speed; }
    // The playback stores a new speed before it has the clock change speed.
    void SetSpeed(double speed) { m_Speed = speed; }
    // The presentation time at speed.
    double GetClipTime(double speed) const;

protected:
    void OnStart(int32_t previousState) override;
    void OnPause(int32_t previousState, double pauseTime) override;
    void OnSetTime(double time) override;
    void OnSpeedChange(double oldSpeed, double newSpeed) override;

private:
    double SourceNow() const { return m_Source->GetTime(); }

    VideoSourceClock* m_Source;
    double m_SourceStart = 0.0;
    double m_SourcePause = 0.0;
    double m_SourceFrozenTime = 0.0;
    double m_Speed = 1.0;
};
