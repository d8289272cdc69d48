// What the game's pool, sound, effect and variant tests need beyond the game host: a second
// scene, bare mixer groups, sprites and animator controllers, what scripts did to a particle
// system, and an animator's controller.
#include <cstring>
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

extern "C" {
// The instance id of a new mixer group of no mixer.
__attribute__((visibility("default"))) int32_t KestuGameHostMakeMixerGroup(const char* name)
{
    AudioMixerGroup* group = ProduceObject<AudioMixerGroup>(MemLabelIdentifier::Audio);
    group->SetName(name != nullptr ? name : "");
    return group->GetInstanceID();
}

// A new empty scene becomes the active one (new game objects go there); false on failure.
__attribute__((visibility("default"))) bool KestuGameHostNewActiveScene()
{
    return GetRuntimeSceneManager().CreateAndActivateEmptyScene() != nullptr;
}

// The instance id of a new sprite or (empty) animator controller.
__attribute__((visibility("default"))) int32_t KestuGameHostMakeAsset(const char* kind, const char* name)
{
    NamedObject* asset = nullptr;
    if (kind != nullptr && std::strcmp(kind, "Sprite") == 0)
        asset = ProduceObject<Sprite>(MemLabelIdentifier::BaseObject);
    else if (kind != nullptr && std::strcmp(kind, "AnimatorController") == 0)
        asset = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    if (asset == nullptr)
        return 0;
    asset->SetName(name != nullptr ? name : "");
    return asset->GetInstanceID();
}

// The controller of the animator (the native object of a live wrapper), or null.
__attribute__((visibility("default"))) Object* KestuGameHostAnimatorController(Object* object)
{
    Animator* animator = object != nullptr && object->Is<Animator>() ? static_cast<Animator*>(object) : nullptr;
    return animator != nullptr ? animator->GetRuntimeAnimatorController() : nullptr;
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
