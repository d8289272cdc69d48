// Shared by the game-object tests: components that journal what the game object does to them,
// message handlers for them, and helpers that build game objects and hierarchies.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace GameObjectTest
{
// Every call the components receive, in order ("awake A", "deactivate B 2", ...).
std::vector<std::string>& Journal();
// The entries of the journal that start with the prefix.
std::vector<std::string> JournalEntries(const std::string& prefix);

class JournalComponent : public Kestu::Component
{
    REGISTER_CLASS(JournalComponent, Kestu::Component);

public:
    JournalComponent(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}

    // Mode 8 (woken by an activation) is journalled as "awake <name>".
    void PostLoad(int32_t mode) override;
    void Deactivate(int32_t operation) override;
    void WillDestroyComponent() override;
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesDidChange(uint32_t mask) override { notifiedMask = mask; }

    std::string name;
    uint32_t supportedMessages = 0;
    uint32_t notifiedMask = 0;
    // Runs when the component is woken by an activation.
    std::function<void(JournalComponent&)> onAwake;
    // Runs when the component is deactivated.
    std::function<void(JournalComponent&)> onDeactivate;
    // Runs when the component receives a handled message.
    std::function<void(JournalComponent&, int32_t messageIndex, MessageData* data)> onMessage;
};

// Handles the same messages; a subclass, for type-range queries.
class DerivedJournalComponent : public JournalComponent
{
    REGISTER_CLASS(DerivedJournalComponent, JournalComponent);

public:
    DerivedJournalComponent(MemLabelId label, ObjectCreationMode mode) : JournalComponent(label, mode) {}
};

// Handles no message.
class DeafComponent : public Kestu::Component
{
    REGISTER_CLASS(DeafComponent, Kestu::Component);

public:
    DeafComponent(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

// The Transform module with the test classes in a world of game objects (SetUpTestModules), the
// journal components' handlers for "OnDidRemoveComponent", "OnLayersChanged" and
// "OnTransformChildrenChanged" resolved, and the journal cleared. Safe to call from every test.
void InitializeGameObjectTestTypes();

// Sets the types up (InitializeGameObjectTestTypes); at its end destroys, through the user-level
// destroy, what the test tracked and did not destroy itself.
class TestScope
{
public:
    TestScope();
    ~TestScope();
    GameObject* Track(GameObject* gameObject);

private:
    std::vector<int32_t> m_Tracked;
};

// A game object with a Transform, not yet active.
GameObject* MakeGameObject(const char* name);
// A game object with a Transform and the given journal components (named name + "." + index).
GameObject* MakeGameObjectWithJournals(const char* name, int componentCount);
JournalComponent* AddJournal(GameObject& gameObject, const char* name);
Transform& TransformOf(GameObject& gameObject);
// Parents child under parent, keeping local values.
void Parent(GameObject& child, GameObject& parent);
// Destroys the tree through the user-level destroy.
void Destroy(GameObject* gameObject);
}
