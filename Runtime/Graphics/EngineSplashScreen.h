// The engine's start-up splash screen, shown over the frame while the first scene loads when
// the player settings ask for it. It starts when first drawn and is done once loading ended.
#pragma once
#include <cstdint>

class EngineSplashScreen
{
public:
    enum State : int32_t
    {
        kStarting = 0,
        kShowing = 1,
        kDone = 2,
    };

    // The player settings' splash-screen flag (false without player settings).
    bool IsEnabled() const;
    State GetState() const { return m_State; }
    // Past starting.
    bool IsShowing() const { return m_State != kStarting; }
    // Done, or not enabled.
    bool IsFinished() const { return m_State == kDone || !IsEnabled(); }

    // The time spent loading, accumulated between start and stop (seconds).
    void StartLoadingTimer();
    void StopLoadingTimer();
    bool IsLoading() const { return m_Loading; }
    double GetLoadingTime() const { return m_LoadingTime; }

    // The overlay of one display, drawn after its cameras; it advances the state.
    void DrawOverlay(int32_t displayIndex);

    // Back to starting, no loading time (a new run of the player).
    void Reset();

private:
    State m_State = kStarting;
    bool m_Loading = false;
    double m_LoadingStart = 0.0;
    double m_LoadingTime = 0.0;
};

EngineSplashScreen& GetEngineSplashScreen();
