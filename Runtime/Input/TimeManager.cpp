#include "Runtime/Input/TimeManager.h"
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(TimeManager, 5);
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 0.33333334f;
constexpr float kDefaultMaximumParticleTimestep = 0.03f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;

void ReportTimeScaleError(const char* message)
{
    // No file name: the report stands for the script's assignment.
    LogEntry entry;
    entry.message = message;
    entry.mode = kLogModeError;
    DispatchLogEntry(entry);
}
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FixedTime(), m_DynamicTime(), m_ActiveTime(), m_FirstFrameAfterReset(false),
      m_NominalStepPending(false), m_FirstFixedStepPending(false), m_FrameCount(0), m_RenderFrameCount(0),
      m_RealtimeOffset(0.0), m_ZeroTime(0.0), m_LevelLoadOffset(0.0), m_TimeScale(0.0f), m_MaximumTimestep(0.0f),
      m_MaximumParticleTimestep(0.0f), m_FixedStepsThisFrame(0)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime(IsWorldPlaying());
}

TimeManager::~TimeManager() = default;

void TimeManager::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Written so that NaN read from a file also lands on a bound.
    if (!(m_FixedTime.deltaTime >= kMinimumFixedTimestep))
        m_FixedTime.deltaTime = kMinimumFixedTimestep;
    if (!(m_FixedTime.deltaTime <= kMaximumFixedTimestep))
        m_FixedTime.deltaTime = kMaximumFixedTimestep;
    if (!(m_MaximumTimestep >= m_FixedTime.deltaTime))
        m_MaximumTimestep = m_FixedTime.deltaTime;
    if (!(m_MaximumParticleTimestep >= m_FixedTime.deltaTime))
        m_MaximumParticleTimestep = m_FixedTime.deltaTime;
    // A stored scale that SetTimeScale would refuse.
    if (!std::isfinite(m_TimeScale) || m_TimeScale < 0.0f)
        m_TimeScale = 1.0f;
}

void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.curFrameTime = 0.0;
    m_DynamicTime.lastFrameTime = 0.0;
    m_DynamicTime.unscaledTime = 0.0;
    if (playing)
    {
        m_DynamicTime.deltaTime = kNominalStep;
        m_DynamicTime.unscaledDeltaTime = kNominalStep;
        m_DynamicTime.invDeltaTime = 1.0f / kNominalStep;
    }
    else
    {
        m_DynamicTime.deltaTime = 0.0f;
        m_DynamicTime.invDeltaTime = 0.0f;
    }
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_DynamicTime.smoothingWeight = 0.0f;

    m_FixedTime.curFrameTime = 0.0;
    m_FixedTime.lastFrameTime = 0.0;
    m_FixedTime.unscaledTime = 0.0;
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;

    m_FirstFrameAfterReset = true;
    m_NominalStepPending = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_FixedStepsThisFrame = 0;

    m_ZeroTime = GetStartupSeconds();
    m_RealtimeOffset = m_ZeroTime;
    m_LevelLoadOffset = 0.0;

    GlobalCallbacks::Get().afterTimeReset.Invoke();
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    m_FixedStepsThisFrame = 0;

    const double now = GetStartupSeconds();
    const double real = now - m_ZeroTime;
    m_DynamicTime.unscaledDeltaTime = float(real - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = real;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double oldTime = m_DynamicTime.curFrameTime;
    const bool nominal = m_NominalStepPending;
    double newTime;
    if (nominal)
    {
        newTime = oldTime + double(m_TimeScale * kNominalStep);
    }
    else
    {
        const double elapsed = (now - m_RealtimeOffset) - oldTime;
        if (elapsed > m_MaximumTimestep)
            newTime = oldTime + double(m_MaximumTimestep * m_TimeScale);
        else if (elapsed < kMinimumStep)
            newTime = oldTime + double(m_TimeScale * kMinimumStep);
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            newTime = now - m_RealtimeOffset;
        else
            newTime = oldTime + double(float(elapsed) * m_TimeScale);
    }

    const float delta = float(newTime - oldTime);
    m_DynamicTime.invDeltaTime = delta > kMinimumStep ? 1.0f / delta : 1.0f;

    const float weight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / weight;
    m_DynamicTime.smoothDeltaTime = delta * k + m_DynamicTime.smoothDeltaTime * (1.0f - k);
    m_DynamicTime.smoothingWeight = weight;

    m_DynamicTime.lastFrameTime = oldTime;
    m_DynamicTime.curFrameTime = newTime;
    m_DynamicTime.deltaTime = delta;
    m_ActiveTime = m_DynamicTime;
    m_RealtimeOffset = now - newTime;

    if (nominal)
    {
        m_NominalStepPending = false;
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

int32_t TimeManager::GetMaxFixedStepsPerFrame() const
{
    const double step = m_FixedTime.deltaTime;
    const double clamp = m_MaximumTimestep > m_FixedTime.deltaTime ? m_MaximumTimestep : m_FixedTime.deltaTime;
    const double steps = std::ceil(clamp / step);
    if (!(steps < double(kMaxFixedStepsLimit)))
        return kMaxFixedStepsLimit;
    return steps < 1.0 ? 1 : int32_t(steps);
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.curFrameTime + m_FixedTime.deltaTime;
    if (next > m_DynamicTime.curFrameTime && !m_FirstFixedStepPending)
    {
        m_ActiveTime = m_DynamicTime;
        return false;
    }

    // A scale far above 1 (or a step lost in the precision of a huge time) would otherwise
    // keep the frame in this loop: the steps the frame cannot afford are dropped.
    if (m_FixedStepsThisFrame >= GetMaxFixedStepsPerFrame())
    {
        const double lag = m_DynamicTime.curFrameTime - m_FixedTime.curFrameTime;
        const double step = m_FixedTime.deltaTime;
        if (std::isfinite(lag) && step > 0.0 && lag >= step)
            m_FixedTime.curFrameTime = m_DynamicTime.curFrameTime - std::fmod(lag, step);
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    ++m_FixedStepsThisFrame;

    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    if (!m_FirstFixedStepPending)
        m_FixedTime.curFrameTime = next;

    if (m_TimeScale != 0.0f)
    {
        const double unscaled = m_DynamicTime.unscaledTime + (m_FixedTime.curFrameTime - m_DynamicTime.curFrameTime) / m_TimeScale;
        m_FixedTime.unscaledDeltaTime = float(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }

    m_ActiveTime = m_FixedTime;
    m_FirstFixedStepPending = false;
    return true;
}

void TimeManager::SetTimeScale(float scale)
{
    if (!std::isfinite(scale))
    {
        ReportTimeScaleError("Time.timeScale is out of range. The value must be a finite number");
        return;
    }
    if (scale < 0.0f)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
        ReportTimeScaleError(message);
        return;
    }
    m_TimeScale = scale;
}

void TimeManager::SetPause()
{
    m_NominalStepPending = true;
}

void TimeManager::DidFinishLoadingLevel()
{
    m_LevelLoadOffset = -m_DynamicTime.curFrameTime;
    m_FirstFrameAfterReset = true;
    m_NominalStepPending = true;
}

double TimeManager::GetRealtime() const
{
    return GetStartupSeconds() - m_ZeroTime;
}

TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerByIndex(kTimeManager));
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManager));
}

namespace
{
// The player loop's FixedUpdate phase runs while the time manager takes one more fixed step.
bool StepFixedTimeOfTimeManager()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->StepFixedTime();
}
const bool s_FixedStepQueryInstalled = (SetPlayerLoopFixedStepQuery(&StepFixedTimeOfTimeManager), true);
} // namespace
