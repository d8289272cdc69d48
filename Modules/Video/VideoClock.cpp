#include "Modules/Video/VideoClock.h"
#include <cmath>
#include "Runtime/Input/TimeManager.h"

void VideoReferenceClock::Advance(double delta)
{
    if (state != kPaused)
        time += delta;
}

double VideoRealtimeSourceClock::GetTime() const
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    return timeManager != nullptr ? timeManager->GetRealtime() : 0.0;
}

VideoRealtimeSourceClock& GetVideoRealtimeSourceClock()
{
    static VideoRealtimeSourceClock clock;
    return clock;
}

// ---- Presentation clock

void VideoPresentationClock::Start()
{
    const int32_t previous = m_State;
    m_State = kPlaying;
    m_SyncSeekInProgress = false;
    m_SeekPending = false;
    if (m_Reference != nullptr)
    {
        if (previous == kStopped)
            m_StartTime = m_Reference->time;
        else if (previous == kPaused)
            m_StartTime += m_Reference->time - m_PauseTime; // the pause does not count
    }
    OnStart(previous);
}

void VideoPresentationClock::Pause()
{
    const int32_t previous = m_State;
    m_State = kPaused;
    m_PauseTime = m_Reference != nullptr ? m_Reference->time : 0.0;
    OnPause(previous, m_PauseTime);
}

void VideoPresentationClock::Stop()
{
    const int32_t previous = m_State;
    m_State = kStopped;
    OnStop(previous);
}

void VideoPresentationClock::SetTime(double time)
{
    m_SeekPending = false;
    const double speed = GetClockSpeed();
    if (speed < 0.0)
        return;
    if (speed == 0.0)
        m_FrozenTime = time;
    else if (!m_SyncSeekInProgress)
    {
        const double base = m_State == kPaused ? m_PauseTime : (m_Reference != nullptr ? m_Reference->time : -0.0);
        m_StartTime = base - time / speed;
    }
    OnSetTime(time);
}

void VideoPresentationClock::ChangeSpeed(double oldSpeed, double newSpeed)
{
    if (oldSpeed != 0.0 && newSpeed == 0.0)
        m_FrozenTime = GetReferenceTime(oldSpeed);
    else if (oldSpeed == 0.0 && newSpeed != 0.0)
    {
        if (m_Reference != nullptr)
        {
            const double t = m_FrozenTime / newSpeed;
            m_StartTime = m_Reference->time - t;
            if (m_State == kPaused)
                m_PauseTime = t + m_StartTime;
        }
        m_FrozenTime = -1.0;
    }
    OnSpeedChange(oldSpeed, newSpeed);
}

void VideoPresentationClock::SetReferenceClock(VideoReferenceClock* reference)
{
    m_Reference = reference;
    if (m_State == kPaused)
    {
        m_PauseTime = reference != nullptr ? reference->time : 0.0;
        OnPause(kPaused, m_PauseTime);
    }
    else if (m_State == kPlaying)
        Start();
}

double VideoPresentationClock::GetReferenceTime(double speed) const
{
    if (speed == 0.0)
        return m_FrozenTime;
    if (m_State == kPaused)
        return (m_PauseTime - m_StartTime) * speed;
    return m_Reference != nullptr ? (m_Reference->time - m_StartTime) * speed : 0.0;
}

bool VideoPresentationClock::ComputeDrift(bool loop, double* drift, double duration) const
{
    if (m_SyncSeekInProgress || m_SeekPending || m_Reference == nullptr || m_FrozenTime >= 0.0)
        return false;
    const double wanted = GetReferenceTime(GetClockSpeed());
    const double target = loop ? std::fmod(wanted, duration) : std::fmin(wanted, duration);
    const double actual = GetClockTime();
    double d = target - actual;
    if (!std::isfinite(d))
        return false;
    // Across the loop point the other way round can be shorter.
    if (loop)
    {
        if (target > actual && target + d > duration && actual - d < 0.0)
            d = target - (actual + duration);
        else if (actual > target && actual - d > duration && target + d < 0.0)
            d = (target + duration) - actual;
    }
    *drift = d;
    return true;
}

// ---- Clip clock

VideoClipPresentationClock::VideoClipPresentationClock()
    : m_Source(&GetVideoRealtimeSourceClock())
{
}

void VideoClipPresentationClock::SetSourceClock(VideoSourceClock* source)
{
    m_Source = source;
    OnSetTime(GetClockTime());
}

double VideoClipPresentationClock::GetClipTime(double speed) const
{
    if (m_Source == nullptr)
        return 0.0;
    if (speed == 0.0)
        return m_SourceFrozenTime;
    switch (GetState())
    {
    case kPaused: return (m_SourcePause - m_SourceStart) * speed;
    case kPlaying: return (SourceNow() - m_SourceStart) * speed;
    default: return 0.0;
    }
}

void VideoClipPresentationClock::OnStart(int32_t previousState)
{
    if (m_Source == nullptr)
        return;
    if (previousState == kStopped)
        m_SourceStart = SourceNow();
    else if (previousState == kPaused)
        m_SourceStart += SourceNow() - m_SourcePause;
}

void VideoClipPresentationClock::OnPause(int32_t previousState, double pauseTime)
{
    (void)pauseTime;
    if (m_Source == nullptr)
        return;
    const double now = SourceNow();
    if (previousState != kPaused)
        m_SourcePause = now;
    // Paused from stopped: the clock reads 0 until it starts.
    if (previousState == kStopped)
        m_SourceStart = now;
}

void VideoClipPresentationClock::OnSetTime(double time)
{
    if (m_Source == nullptr)
        return;
    if (m_Speed == 0.0)
        m_SourceFrozenTime = time;
    else
        m_SourceStart = (GetState() == kPaused ? m_SourcePause : SourceNow()) - time / m_Speed;
}

void VideoClipPresentationClock::OnSpeedChange(double oldSpeed, double newSpeed)
{
    if (m_Source == nullptr)
        return;
    const double t = GetClipTime(oldSpeed);
    if (oldSpeed != 0.0 && newSpeed == 0.0)
        m_SourceFrozenTime = t;
    else if (oldSpeed == 0.0 && newSpeed != 0.0)
    {
        const double s = m_SourceFrozenTime / newSpeed;
        m_SourceStart = SourceNow() - s;
        if (GetState() == kPaused)
            m_SourcePause = s + m_SourceStart;
    }
    else
        OnSetTime(t);
}
