// What the game's sound tests need beyond the game host: bare mixer groups, and what scripts
// did to a particle system.
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

extern "C" {
// The instance id of a new mixer group of no mixer.
__attribute__((visibility("default"))) int32_t KestuGameHostMakeMixerGroup(const char* name)
{
    AudioMixerGroup* group = ProduceObject<AudioMixerGroup>(MemLabelIdentifier::Audio);
    group->SetName(name != nullptr ? name : "");
    return group->GetInstanceID();
}

// Plays, stops and emitted particles of the particle system (the native object of a live
// wrapper), and the sequence number of its last play; false for anything else.
__attribute__((visibility("default"))) bool KestuGameHostParticleSystem(Object* object, int32_t* plays, int32_t* stops, int32_t* particles,
    uint64_t* lastPlay)
{
    ParticleSystem* system = object != nullptr && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
    if (system == nullptr)
        return false;
    *plays = system->GetPlayCount();
    *stops = system->GetStopCount();
    *particles = system->GetParticleCount();
    *lastPlay = system->GetLastPlaySerial();
    return true;
}
}
