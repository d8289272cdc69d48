// Shared by the component tests: particle systems on game objects of a test world, with the
// particle classes initialised as at start-up (the manager, the transform systems, the animation
// binding when the animation module is loaded).
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace particletest
{
// Counts the "OnParticleSystemStopped" messages its game object gets.
class StopRecorder : public Kestu::Component
{
    REGISTER_CLASS(StopRecorder, Kestu::Component);

public:
    StopRecorder(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    int stopped = 0;
};
// Records the particle messages its game object gets: the other game object's ID of each
// "OnParticleCollision" (in the order of all recorders) and the "OnParticleTrigger" count.
class ParticleEventRecorder : public Kestu::Component
{
    REGISTER_CLASS(ParticleEventRecorder, Kestu::Component);

public:
    ParticleEventRecorder(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    int triggers = 0;
    static inline std::vector<std::pair<int32_t, int32_t>> collisions; // (receiver, other)
};
void RegisterStopRecorder(MessageHandler& handler);
void RegisterWindSourceForTests(const char* module);
void RegisterForceFieldForTests(const char* module);

inline void InitializeParticleClasses(MessageHandler& handler)
{
    Renderer::InitializeClass();
    ParticleSystem::InitializeClass();
    ParticleSystemRenderer::InitializeClass();
    RegisterStopRecorder(handler);
}

inline const TestModules kParticleComponentModules = {.modules = {"ParticleSystem", "Transform", "Graphics", "Misc", "Input"},
    .classes = {DeclareClass<StopRecorder>("StopRecorder"), DeclareClass<ParticleEventRecorder>("ParticleEventRecorder"),
        DeclaredClass{"WindSource", &RegisterWindSourceForTests, &WindSource::s_TypeRecord},
        DeclaredClass{"ParticleSystemForceField", &RegisterForceFieldForTests, &ParticleSystemForceField::s_TypeRecord}},
    .gameObjects = true,
    .messageHandlers = &InitializeParticleClasses,
    .activeScene = true,
    .registerModules = true};

class ParticleComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kParticleComponentModules);
        // Suites that clean the class up bring it back: a missing manager is a fault of one of them.
        ASSERT_NE(nullptr, GetParticleSystemManagerPtr()) << "a test before this one left the particle class cleaned up";
    }
    void TearDown() override
    {
        for (size_t i = m_GameObjects.size(); i-- > 0;)
            if (GameObject* gameObject = m_GameObjects[i].Resolve())
                DestroyObjectHighLevel(gameObject);
        m_GameObjects.clear();
    }

    // A game object with a transform and a particle system (played on awake when it says so).
    ParticleSystem& MakeSystem(const char* name = "Sparks", Transform* parent = nullptr)
    {
        const char* const components[] = {"Transform", "ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(GameObjectReference{gameObject->GetInstanceID()});
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent);
        return *gameObject->QueryComponent<ParticleSystem>();
    }
    Transform& MakeEmpty(const char* name, Transform* parent = nullptr)
    {
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(GameObjectReference{gameObject->GetInstanceID()});
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent);
        return *gameObject->QueryTransform();
    }
    static Transform& TransformOf(ParticleSystem& system) { return *system.GetGameObject().QueryTransform(); }
    static ParticleSystemManager& Manager() { return GetParticleSystemManager(); }
    static bool Listed(const ParticleSystem& system)
    {
        const dynamic_array<ParticleSystem*>& playing = Manager().GetPlayingList();
        const int32_t index = system.GetPlayingIndex();
        return index >= 0 && size_t(index) < playing.size() && playing[index] == &system;
    }

private:
    struct GameObjectReference
    {
        int32_t instanceID;
        GameObject* Resolve() const
        {
            Object* object = InstanceIDMapFind(instanceID);
            return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
        }
    };
    std::vector<GameObjectReference> m_GameObjects;
};
} // namespace particletest
