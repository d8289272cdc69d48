// Shared by the transform tests: the job system started on first use, storages
// built directly from a list of parent slots, the classes and game objects the Transform tests
// work on, and change systems registered for the length of a test.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

class GameObject;
namespace UI { class RectTransform; }

namespace TransformTest
{
// The engine's job queue with its workers, stopped after the last test.
void EnsureJobSystem();

struct StorageDeleter
{
    void operator()(TransformHierarchy* h) const { DestroyTransformHierarchy(h); }
};
using StoragePtr = std::unique_ptr<TransformHierarchy, StorageDeleter>;

// A storage whose used chain is 0, 1, ..., n - 1: parents[i] is the parent slot of slot i (-1
// for slot 0), listed in depth-first pre-order. No transforms, no free slots.
StoragePtr MakeStorage(const std::vector<int32_t>& parents);
// A root with n - 1 children.
StoragePtr MakeFlatStorage(uint32_t n);

// A component class whose transforms a system can watch permanently, and a subclass of it.
class WatchedComponent : public Kestu::Component
{
    REGISTER_CLASS(WatchedComponent, Kestu::Component);

public:
    WatchedComponent(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

class DerivedWatchedComponent : public WatchedComponent
{
    REGISTER_CLASS(DerivedWatchedComponent, WatchedComponent);

public:
    DerivedWatchedComponent(MemLabelId label, ObjectCreationMode mode) : WatchedComponent(label, mode) {}
};

// A component that writes every transform message its game object gets into Journal() as
// "<message> <game object name>".
class MessageJournal : public Kestu::Component
{
    REGISTER_CLASS(MessageJournal, Kestu::Component);

public:
    MessageJournal(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};
std::vector<std::string>& Journal();
// For every "OnTransformParentChanged": the receiver's game object name, then " root" when its
// transform was in a scene's root list at that moment.
std::vector<std::string>& RootListAtParentChanged();

// The Transform module with the test components in a world of game objects, the journal's
// handlers resolved (SetUpTestModules). Once per process.
void InitializeTransformTestTypes();

// Game objects with a Transform, made for one test and destroyed at its end.
class GameObjectScope
{
public:
    GameObjectScope();
    ~GameObjectScope();
    GameObjectScope(const GameObjectScope&) = delete;
    GameObjectScope& operator=(const GameObjectScope&) = delete;

    // With a Transform, or with a transform of the given class, and a MessageJournal when asked.
    GameObject& Make(const char* name = "G", const TypeRecord* transformClass = nullptr, bool journal = false);
    // A new game object's Transform, under parent when given.
    Transform& MakeTransform(Transform* parent = nullptr);
    // A named game object with a RectTransform and a MessageJournal, under parent when given.
    UI::RectTransform& MakeRect(const char* name, Transform* parent = nullptr);

private:
    std::vector<int32_t> m_Made;
};

Transform& TransformOf(GameObject& gameObject);
// Destroys the game object of t with its subtree and drops the destroyed transforms from live.
void DestroySubtree(Transform& t, std::vector<Transform*>& live);

// A change system of the engine's dispatch, registered for the length of a test.
class ScopedChangeSystem
{
public:
    ScopedChangeSystem(const char* name, uint32_t kinds, const TypeRecord* permanentFor = nullptr);
    ~ScopedChangeSystem();
    ScopedChangeSystem(const ScopedChangeSystem&) = delete;
    ScopedChangeSystem& operator=(const ScopedChangeSystem&) = delete;

    int32_t handle;
    uint64_t Bit() const { return uint64_t(1) << handle; }
};

// The storage slot of the transform (without waiting for any fence).
inline TransformHierarchy& StorageOf(const Transform& transform) { return *transform.GetTransformAccessNoFence().hierarchy; }
inline uint32_t SlotOf(const Transform& transform) { return transform.GetTransformAccessNoFence().index; }

// Expects the storage of the root to mirror the links of its tree: the used chain in
// depth-first order from slot 0, parent slots, deep counts, back pointers, and a free chain of
// the remaining slots.
void ExpectStorageMatchesTree(Transform& root);
}
