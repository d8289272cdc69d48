#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <functional>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(TransformTest, WatchedComponent, 990301)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(TransformTest, DerivedWatchedComponent, 990302)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(TransformTest, MessageJournal, 990303)

namespace TransformTest
{
void EnsureJobSystem()
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
}

StoragePtr MakeStorage(const std::vector<int32_t>& parents)
{
    const uint32_t n = static_cast<uint32_t>(parents.size());
    StoragePtr h(CreateTransformHierarchy(n, MemLabelIdentifier::Transform));
    h->firstFree = -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        h->parentIndices[i] = parents[i];
        h->deepChildCounts[i] = 1;
    }
    for (uint32_t i = n; i-- > 1;)
        h->deepChildCounts[parents[i]] += h->deepChildCounts[i];
    return h;
}

StoragePtr MakeFlatStorage(uint32_t n)
{
    std::vector<int32_t> parents(n, 0);
    parents[0] = -1;
    return MakeStorage(parents);
}

std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

std::vector<std::string>& RootListAtParentChanged()
{
    static std::vector<std::string> s_Entries;
    return s_Entries;
}

namespace
{
template<const MessageIdentifier* Message>
void JournalMessage(Object* receiver, int32_t, MessageData*)
{
    const GameObject* gameObject = static_cast<Kestu::Component*>(receiver)->GetGameObjectPtr();
    const std::string name = gameObject != nullptr ? gameObject->GetName() : "?";
    Journal().push_back(std::string(Message->name) + " " + name);
    if (Message == &kOnTransformParentChanged)
    {
        const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        RootListAtParentChanged().push_back(name + (transform != nullptr && transform->GetRootScene() != nullptr ? " root" : ""));
    }
}

void RegisterJournalHandlers(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<MessageJournal>(), kOnBeforeTransformParentChanged, &JournalMessage<&kOnBeforeTransformParentChanged>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageJournal>(), kOnTransformParentChanged, &JournalMessage<&kOnTransformParentChanged>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageJournal>(), kOnTransformChildrenChanged, &JournalMessage<&kOnTransformChildrenChanged>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageJournal>(), kOnRectTransformDimensionsChange, &JournalMessage<&kOnRectTransformDimensionsChange>, nullptr);
    handler.RegisterMessageCallback(TypeOf<MessageJournal>(), kOnRectTransformRemoved, &JournalMessage<&kOnRectTransformRemoved>, nullptr);
}

const TestModules kTransformTestModules = {
    .modules = {"Transform"},
    .classes = {
        DeclareClass<WatchedComponent>("WatchedComponent"),
        DeclareClass<DerivedWatchedComponent>("DerivedWatchedComponent"),
        DeclareClass<MessageJournal>("MessageJournal"),
    },
    .gameObjects = true,
    .messageHandlers = &RegisterJournalHandlers,
};
}

void InitializeTransformTestTypes()
{
    SetUpTestModules(kTransformTestModules);
}

GameObjectScope::GameObjectScope()
{
    InitializeTransformTestTypes();
}

GameObjectScope::~GameObjectScope()
{
    for (int32_t id : m_Made)
        if (Object* object = InstanceIDMapFind(id))
            DestroyObjectHighLevel(object);
}

GameObject& GameObjectScope::Make(const char* name, const TypeRecord* transformClass, bool journal)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, transformClass != nullptr ? transformClass : TypeOf<Transform>());
    if (journal)
        AddComponent(*gameObject, TypeOf<MessageJournal>());
    m_Made.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

Transform& GameObjectScope::MakeTransform(Transform* parent)
{
    Transform& transform = TransformOf(Make());
    if (parent != nullptr)
    {
        EXPECT_TRUE(transform.SetParent(parent));
    }
    return transform;
}

UI::RectTransform& GameObjectScope::MakeRect(const char* name, Transform* parent)
{
    UI::RectTransform& rect = static_cast<UI::RectTransform&>(TransformOf(Make(name, TypeOf<UI::RectTransform>(), true)));
    if (parent != nullptr)
    {
        EXPECT_TRUE(rect.SetParent(parent));
    }
    return rect;
}

Transform& TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryTransform();
}

void DestroySubtree(Transform& t, std::vector<Transform*>& live)
{
    std::vector<Transform*> doomed;
    for (Transform* candidate : live)
        if (candidate->IsChildOf(t))
            doomed.push_back(candidate);
    DestroyObjectHighLevel(&t.GetGameObject());
    live.erase(std::remove_if(live.begin(), live.end(), [&](Transform* x) { return std::find(doomed.begin(), doomed.end(), x) != doomed.end(); }), live.end());
}

ScopedChangeSystem::ScopedChangeSystem(const char* name, uint32_t kinds, const TypeRecord* permanentFor)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    handle = permanentFor != nullptr ? dispatch.RegisterSystemForType(name, permanentFor, kinds) : dispatch.RegisterSystem(name, kinds);
    EXPECT_GE(handle, 0);
}

ScopedChangeSystem::~ScopedChangeSystem()
{
    GetTransformChangeDispatch().UnregisterSystem(handle);
}

void ExpectStorageMatchesTree(Transform& root)
{
    const TransformAccess access = root.GetTransformAccessNoFence();
    ASSERT_NE(access.hierarchy, nullptr);
    ASSERT_EQ(access.index, 0u);
    const TransformHierarchy& h = *access.hierarchy;

    std::vector<Transform*> order;
    std::function<uint32_t(Transform&)> visit = [&](Transform& t) -> uint32_t {
        order.push_back(&t);
        uint32_t count = 1;
        const size_t self = order.size() - 1;
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            count += visit(t.GetChild(i));
        EXPECT_EQ(h.deepChildCounts[SlotOf(*order[self])], count) << "deep count of position " << self;
        return count;
    };
    visit(root);

    int32_t slot = 0, previous = -1;
    for (size_t k = 0; k < order.size(); ++k)
    {
        ASSERT_GE(slot, 0) << "the used chain ends early at position " << k;
        Transform& t = *order[k];
        EXPECT_EQ(&StorageOf(t), &h) << k;
        EXPECT_EQ(SlotOf(t), static_cast<uint32_t>(slot)) << k;
        EXPECT_EQ(h.transforms[slot], &t) << k;
        EXPECT_EQ(h.prevIndices[slot], previous) << k;
        EXPECT_EQ(h.parentIndices[slot], t.GetParent() != nullptr ? static_cast<int32_t>(SlotOf(*t.GetParent())) : -1) << k;
        previous = slot;
        slot = h.nextIndices[slot];
    }
    EXPECT_EQ(slot, -1) << "the used chain is longer than the tree";

    uint32_t freeCount = 0;
    previous = -1;
    for (int32_t f = h.firstFree; f >= 0 && freeCount <= h.capacity; f = h.nextIndices[f])
    {
        EXPECT_EQ(h.transforms[f], nullptr);
        EXPECT_EQ(h.prevIndices[f], previous);
        previous = f;
        ++freeCount;
    }
    EXPECT_EQ(order.size() + freeCount, h.capacity);
}
}
