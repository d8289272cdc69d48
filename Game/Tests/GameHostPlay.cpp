// What the game's pool, sound, effect and variant tests need beyond the game host: a second
// scene, bare mixer groups, sprites and animator controllers, trigger shapes, what scripts did to a particle
// system, and an animator's controller.
#include <cstring>
#include <unordered_map>
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

namespace
{
// What scripts played and stopped, per system, and the order of the plays.
struct ScriptPlaybackRecord
{
    int32_t plays = 0;
    int32_t stops = 0;
    uint64_t lastPlay = 0;
};
std::unordered_map<int32_t, ScriptPlaybackRecord> s_ScriptPlayback;
uint64_t s_PlaySerial = 0;

void RecordScriptPlayback(const ParticleSystem& system, bool play)
{
    ScriptPlaybackRecord& record = s_ScriptPlayback[system.GetInstanceID()];
    if (play)
    {
        ++record.plays;
        record.lastPlay = ++s_PlaySerial;
    }
    else
        ++record.stops;
}

const bool s_ScriptPlaybackRecorded = (ParticleSystem::SetScriptPlaybackObserverForTesting(&RecordScriptPlayback), true);
}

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
    const ScriptPlaybackRecord& record = s_ScriptPlayback[system->GetInstanceID()];
    *plays = record.plays;
    *stops = record.stops;
    *particles = system->GetParticleCount();
    *lastPlay = record.lastPlay;
    return true;
}

// The position and velocity of the particle at index of the particle system (the native object of
// a live wrapper); false past the last particle and for anything else.
__attribute__((visibility("default"))) bool KestuGameHostParticle(Object* object, int32_t index, Vector3f* position, Vector3f* velocity)
{
    ParticleSystem* system = object != nullptr && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
    if (system == nullptr || index < 0 || index >= system->GetParticleCount())
        return false;
    const ParticleSystemParticle particle = system->GetParticle(index);
    *position = particle.position;
    *velocity = particle.velocity;
    return true;
}

// A trigger collider on the game object (the native object of a live wrapper): a box of
// width x height, or a circle of radius width when height is 0. False for anything else.
__attribute__((visibility("default"))) bool KestuGameHostAddTrigger(Object* object, float width, float height)
{
    GameObject* gameObject = object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
    if (gameObject == nullptr || !(width > 0.0f) || height < 0.0f)
        return false;
    Collider2D* collider = nullptr;
    if (height > 0.0f)
    {
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, TypeOf<BoxCollider2D>()));
        if (box != nullptr)
            box->m_Size = Vector2f(width, height);
        collider = box;
    }
    else
    {
        CircleCollider2D* circle = static_cast<CircleCollider2D*>(AddComponent(*gameObject, TypeOf<CircleCollider2D>()));
        if (circle != nullptr)
            circle->m_Radius = width;
        collider = circle;
    }
    if (collider == nullptr)
        return false;
    collider->m_IsTrigger = true;
    collider->Recreate(nullptr);
    return true;
}

// The body type of the 2D body (the native object of a live wrapper), which scripts only set;
// -1 for anything else.
__attribute__((visibility("default"))) int32_t KestuGameHostBodyType(Object* object)
{
    const Rigidbody2D* body = object != nullptr && object->Is<Rigidbody2D>() ? static_cast<const Rigidbody2D*>(object) : nullptr;
    return body != nullptr ? body->m_BodyType : -1;
}
}
