// What the game's C# tests steer on the engine, exported by the test host so the tests reach it
// the way the platform tests reach their plugin: the layer names of the game's content, an
// audio output on the kit's non-real-time mixer (mono float, 48 kHz, 512-sample blocks, held or
// paced by the frame clock), the frame clock itself and a count of 2D world steps.
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cstdlib>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
double s_FrameClock = 0.0;
bool s_Started = false;

double FrameClock()
{
    return s_FrameClock;
}

double HeldAudio(void*)
{
    return 0.0;
}

double AudioFollowsFrames(void*)
{
    return s_FrameClock;
}

const char* const kUserLayers[] = {"Ball", "Actor", "ActorHeld", "CellFree", "CellOccupied", "Block", "BlockLifted", "Kill"};
}

extern "C" {
// Once per process: the content's layers, the frame clock at 0 and the audio output held.
__attribute__((visibility("default"))) bool KestuGameHostStart()
{
    if (s_Started)
        return true;
    TagManager& tags = GetTagManager();
    for (uint32_t i = 0; i < sizeof(kUserLayers) / sizeof(kUserLayers[0]); ++i)
        tags.RegisterLayer(TagManager::kFirstUserLayer + i, kUserLayers[i]);

    s_FrameClock = 0.0;
    SetStartupClock(&FrameClock);
    GetTimeManager().ResetTime(true);

    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
    AudioManager* audio = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    if (audio == nullptr)
        return false;
    audio->SetSampleRateSetting(48000);
    audio->SetRequestedDSPBufferSize(512);
    audio->SetSpeakerModeSetting(1);
    audio->PostLoad(0);
    if (audio->GetFMODSystem() == nullptr)
        return false;
    kits::fmod::SetTimeSource(audio->GetFMODSystem(), &HeldAudio, nullptr);
    s_Started = true;
    return true;
}

// One player-loop frame at this frame-clock reading (seconds).
__attribute__((visibility("default"))) void KestuGameHostFrame(double frameClock)
{
    s_FrameClock = frameClock;
    PlayerLoop();
}

__attribute__((visibility("default"))) double KestuGameHostFrameClock()
{
    return s_FrameClock;
}

// Mixes n blocks now, whatever the pacing.
__attribute__((visibility("default"))) bool KestuGameHostMixBlocks(int32_t blocks)
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr && kits::fmod::MixBlocks(audio->GetFMODSystem(), blocks) == FMOD_OK;
}

// Lockstep: each audio update mixes the whole blocks the frame clock has reached since now.
// Off: the mixer is held and moves only by KestuGameHostMixBlocks.
__attribute__((visibility("default"))) bool KestuGameHostLockstep(bool on)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return false;
    return kits::fmod::SetTimeSource(audio->GetFMODSystem(), on ? &AudioFollowsFrames : &HeldAudio, nullptr) == FMOD_OK;
}

__attribute__((visibility("default"))) void KestuGameHostSetTimeScale(float scale)
{
    GetTimeManager().SetTimeScale(scale);
}

__attribute__((visibility("default"))) void KestuGameHostSetFixedStep(float step)
{
    GetTimeManager().SetFixedDeltaTime(step);
}

// Steps the default 2D scene has run.
__attribute__((visibility("default"))) uint64_t KestuGameHostWorldSteps()
{
    PhysicsManager2D* physics = GetPhysicsManager2D();
    PhysicsScene2D* scene = physics != nullptr ? physics->GetPhysicsScene(physics->DefaultPhysicsSceneHandle()) : nullptr;
    return scene != nullptr ? scene->m_StepCount : 0;
}
}
