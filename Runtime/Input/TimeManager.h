// The engine's clocks: the frame clock, advanced once per player-loop frame; the fixed clock,
// stepped in equal increments by the fixed-update phase; the time scale and the frame counters.
// Readers take the active clock, which is the fixed clock while a fixed step runs and the frame
// clock otherwise. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"

// One clock.
struct TimeHolder
{
    double curFrameTime;
    double lastFrameTime;
    double unscaledTime;
    float deltaTime;
    float unscaledDeltaTime;
    float smoothDeltaTime;
    float smoothingWeight; // bias correction of the smoothing: 0 after a restart, tends to 1
    float invDeltaTime;
};

class TimeManager : public GlobalGameManager
{
    REGISTER_CLASS(TimeManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kNominalStep = 0.02f;
    static constexpr float kMinimumStep = 0.00001f;
    // Safety net on the steps of one frame for settings that never went through
    // CheckConsistency (at most 10 / 0.0001 otherwise).
    static constexpr int32_t kMaxFixedStepsLimit = 100000;

    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Advances the frame clock once (the first system of the player loop).
    virtual void Update();

    // Restarts every clock; the next two frames do not measure real time.
    void ResetTime(bool playing);
    // The fixed phase's loop condition: true when one more fixed step runs (the fixed clock is
    // then the active clock). Never more steps in one frame than the clamped frame step allows
    // at real-time speed (GetMaxFixedStepsPerFrame); steps beyond that are dropped, like real
    // time beyond the clamp.
    bool StepFixedTime();
    // Refuses negative and non-finite values with a logged error.
    void SetTimeScale(float scale);
    // The player's pause state changed: the next advancing frame takes a nominal step.
    void SetPause();
    void DidFinishLoadingLevel();
    // Seconds since the clocks were last reset, read from the startup clock now.
    double GetRealtime() const;

    double GetCurTime() const { return m_ActiveTime.curFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetUnscaledTime() const { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.curFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetFixedDeltaTime(float step) { m_FixedTime.deltaTime = step; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curFrameTime + m_LevelLoadOffset; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float value) { m_MaximumTimestep = value; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }
    void SetMaximumParticleTimestep(float value) { m_MaximumParticleTimestep = value; }

    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }
    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    // ceil(maximum timestep / fixed timestep), at least 1 and at most kMaxFixedStepsLimit.
    int32_t GetMaxFixedStepsPerFrame() const;

    // "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
        transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
        transfer.Transfer(m_TimeScale, "m_TimeScale");
        transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
    }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_NominalStepPending;
    bool m_FirstFixedStepPending;
    uint64_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_RealtimeOffset;
    double m_ZeroTime;
    double m_LevelLoadOffset;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
    int32_t m_FixedStepsThisFrame;
};

// The manager in table slot 7; callers assume it exists.
TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();
