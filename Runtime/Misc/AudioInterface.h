// The audio module's interface as the rest of the engine sees it (GetModuleInterface<IAudio>(),
// Runtime/Utilities/ModuleInterface.h): the audio module implements it and publishes its
// instance while it is loaded. Declared here, below the modules, because engine code (the
// player's pause, the director's audio clock) calls it. Operations in their fixed slot order.
#pragma once
#include <cstdint>

class IAudio
{
public:
    // The listener pause flag.
    virtual void SetPause(bool paused) = 0;
    // The player's pause state: true when the player pauses, false when it resumes.
    virtual void SetPlayerPaused(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    // The player's quit: every video texture stops.
    virtual void StopVideoTextures() = 0;

protected:
    ~IAudio() = default;
};
