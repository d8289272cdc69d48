// The engine's sounds and their playbacks on the kit. The audio manager makes it when its kit
// system has started and deletes it before the system closes; every audio update ends with its
// update.
//
// Main thread.
#pragma once
#include <kits/fmod/fmod.h>

class SoundManager
{
public:
    explicit SoundManager(FMOD::System* system) : m_System(system) {}
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD::System* GetSystem() const { return m_System; }
    // The per-frame work after the audio manager's update: no sound is open, so none is due.
    void Update() {}

private:
    FMOD::System* m_System;
};

// The audio manager's sound manager; null while no kit system runs.
SoundManager* GetSoundManager();
