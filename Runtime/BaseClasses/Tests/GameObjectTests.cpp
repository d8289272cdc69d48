#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"

using namespace GameObjectTest;
typedef std::vector<std::string> Strings;

namespace
{
std::vector<GameObject*> ListMembers(const GameObjectListNode& head)
{
    std::vector<GameObject*> members;
    for (const GameObjectListNode* node = head.next; node != &head; node = node->next)
        members.push_back(node->owner);
    return members;
}

// Records the destruction of objects in order.
struct DestructionOrder
{
    std::vector<std::string> names;
    static void Record(void* self, Object* object, int32_t)
    {
        static_cast<DestructionOrder*>(self)->names.push_back(object->GetType()->className + std::string(" ") + object->GetName());
    }
    void Watch(Object& object) { object.AddEvent(&Record, this); }
};
}

// Activation wakes the whole subtree after it was visited; deactivation tells children first.
TEST(GameObject, Activation)
{
    TestScope scope;
    GameObject* parent = scope.Track(MakeGameObjectWithJournals("P", 2));
    GameObject* child = MakeGameObjectWithJournals("C", 1);
    Parent(*child, *parent);
    child->SetSelfActive(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive()) << "the parent is inactive";

    // When a component wakes, both game objects were visited and are in their active list.
    bool visitedBeforeWake = true;
    for (GameObject* owner : {parent, child})
        for (int i = 1; i < owner->GetComponentCount(); ++i)
            static_cast<JournalComponent&>(owner->GetComponentAtIndex(i)).onAwake = [&](JournalComponent&) {
                visitedBeforeWake = visitedBeforeWake && parent->IsActive() && child->IsActive()
                    && !parent->IsActivating() && !child->IsActivating()
                    && parent->GetActiveGONode().IsInList() && child->GetActiveGONode().IsInList();
            };
    Journal().clear();
    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    // One class bucket: in the order the pass met them, children before their parents.
    EXPECT_EQ((Strings{"awake C.0", "awake P.0", "awake P.1"}), JournalEntries("awake"));
    EXPECT_TRUE(visitedBeforeWake);

    // Activating an active game object wakes nothing twice.
    Journal().clear();
    parent->Activate();
    child->Activate();
    EXPECT_TRUE(Journal().empty());

    parent->Deactivate(kNormalDeactivate);
    EXPECT_EQ((Strings{"deactivate C.0 0", "deactivate P.0 0", "deactivate P.1 0"}), JournalEntries("deactivate"));
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->GetActiveGONode().IsInList());

    // Re-parenting under an active parent re-evaluates: the child wakes.
    GameObject* other = scope.Track(MakeGameObject("Other"));
    other->Activate();
    Journal().clear();
    Parent(*child, *other);
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ((Strings{"awake C.0"}), JournalEntries("awake"));
}

TEST(GameObject, ActivationReentryAndDestroyedObjectsAreRefused)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("G", 1));
    gameObject->Activate();
    JournalComponent& component = static_cast<JournalComponent&>(gameObject->GetComponentAtIndex(1));
    component.onDeactivate = [&](JournalComponent&) { gameObject->ActivateAwakeRecursively(kNormalDeactivate); };
    {
        LogCollector log;
        gameObject->Deactivate(kNormalDeactivate);
        EXPECT_EQ((std::vector<std::string>{"GameObject is already being activated or deactivated."}), log.Messages());
        EXPECT_EQ((std::vector<int32_t>{gameObject->GetInstanceID()}), log.InstanceIDs());
    }
    EXPECT_FALSE(gameObject->IsActivating());
    component.onDeactivate = nullptr;

    // A game object that is being destroyed cannot be made active.
    gameObject->WillDestroyGameObject();
    LogCollector log;
    gameObject->Activate();
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_EQ((std::vector<std::string>{"GameObjects can not be made active when they are being destroyed."}), log.Messages());
}

// A game object stays marked as being destroyed through any activation pass that reaches it
// (an ancestor's, run from a destroy callback): it can still not be made active, and a second
// destroy can still tell it is already going.
TEST(GameObject, ThePassKeepsTheBeingDestroyedMark)
{
    TestScope scope;
    GameObject* parent = scope.Track(MakeGameObjectWithJournals("P", 1));
    GameObject* child = MakeGameObjectWithJournals("C", 1);
    Parent(*child, *parent);
    child->SetSelfActive(true);
    parent->Activate();
    ASSERT_TRUE(child->IsActive());

    child->WillDestroyGameObject();
    parent->Deactivate(kNormalDeactivate);
    EXPECT_TRUE(child->IsDestroying());
    EXPECT_FALSE(child->IsActivating());

    child->SetSelfActive(false);
    LogCollector log;
    child->Activate();
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_EQ((Strings{"GameObjects can not be made active when they are being destroyed."}), log.Messages());
}

// A batch read from files: every game object of the batch forgets its cached active state
// before the first post-load, so a child woken before its parent sees the parent as read.
TEST(GameObject, LoadedBatchForgetsActiveStatesBeforeAnyPostLoad)
{
    TestScope scope;
    GameObject* parent = scope.Track(MakeGameObject("P"));
    GameObject* child = MakeGameObject("C"); // the lower ID: woken first
    Parent(*child, *parent);
    child->SetSelfActive(true);
    parent->Activate();
    ASSERT_TRUE(child->IsActive());
    ASSERT_LT(child->GetInstanceID(), parent->GetInstanceID());

    // Read again as an asset: never active, while both caches still say active.
    parent->SetIsPersistent(true);
    PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
    queue.Add(*parent);
    queue.Add(*child);
    queue.AwakeAll(kPostLoadModeLoadedFromFile);
    EXPECT_FALSE(parent->IsActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->GetActiveGONode().IsInList());
    EXPECT_FALSE(parent->GetActiveGONode().IsInList());
    parent->SetIsPersistent(false);
}

TEST(GameObject, PersistentGameObjectIsNeverActive)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("Asset", 1));
    gameObject->SetIsPersistent(true);
    Journal().clear();
    gameObject->Activate();
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_TRUE(JournalEntries("awake").empty());
    gameObject->SetIsPersistent(false);
}

TEST(GameObject, LayerAndTag)
{
    TestScope scope;
    GameObject* active = scope.Track(MakeGameObjectWithJournals("Active", 1));
    GameObject* inactive = scope.Track(MakeGameObject("Inactive"));
    active->Activate();
    active->SetLayer(3);
    EXPECT_EQ(3u, active->GetLayer());
    EXPECT_EQ((Strings{"message OnLayersChanged Active.0"}), JournalEntries("message"));

    {
        LogCollector log;
        active->SetLayer(32);
        EXPECT_EQ(3u, active->GetLayer());
        EXPECT_EQ((std::vector<std::string>{"A game object can only be in one layer. The layer needs to be in the range [0...31]"}), log.Messages());
    }

    ActiveGameObjectLists& lists = *GetActiveGameObjectLists();
    EXPECT_EQ((std::vector<GameObject*>{active}), ListMembers(lists.untagged));
    Journal().clear();
    active->SetTag(5);
    inactive->SetTag(5);
    EXPECT_EQ((std::vector<GameObject*>{active}), ListMembers(lists.tagged));
    EXPECT_TRUE(ListMembers(lists.untagged).empty());
    EXPECT_FALSE(inactive->GetActiveGONode().IsInList());
    EXPECT_EQ((Strings{"message OnLayersChanged Active.0"}), JournalEntries("message"));
    active->SetTag(0);
    EXPECT_EQ((std::vector<GameObject*>{active}), ListMembers(lists.untagged));
}

TEST(GameObject, ComponentList)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(ProduceObject<GameObject>());
    JournalComponent* first = ProduceObject<JournalComponent>();
    DerivedJournalComponent* second = ProduceObject<DerivedJournalComponent>();
    JournalComponent* third = ProduceObject<JournalComponent>();
    first->name = "first";
    second->name = "second";
    third->name = "third";
    for (JournalComponent* component : std::vector<JournalComponent*>{first, second, third})
        gameObject->AddComponentInternal(component);

    EXPECT_EQ(first, gameObject->QueryComponentByType(TypeOf<JournalComponent>()));
    EXPECT_EQ(second, gameObject->QueryComponentByType(TypeOf<DerivedJournalComponent>()));
    EXPECT_EQ(second, gameObject->QueryComponentByExactType(TypeOf<DerivedJournalComponent>()));
    EXPECT_EQ(nullptr, gameObject->QueryComponentByType(TypeOf<Transform>()));

    Journal().clear();
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(2, gameObject->GetComponentCount());
    EXPECT_EQ(third, &gameObject->GetComponentAtIndex(1));
    EXPECT_EQ(nullptr, second->GetGameObjectPtr());
    EXPECT_EQ(-1, gameObject->GetComponentIndex(second));
    EXPECT_EQ((Strings{"message OnDidRemoveComponent first", "message OnDidRemoveComponent third"}), Journal());
    DestroySingleObject(second);
}

TEST(GameObject, SupportedMessagesAreTheUnionOfTheComponents)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    JournalComponent* a = AddJournal(*gameObject, "a");
    a->supportedMessages = 0x1;
    gameObject->UpdateSupportedMessagesRecursively();
    JournalComponent* b = ProduceObject<JournalComponent>();
    b->supportedMessages = 0x4;
    gameObject->AddComponentInternal(b);
    EXPECT_EQ(0x5u, gameObject->GetSupportedMessages());
    EXPECT_EQ(0x5u, a->notifiedMask);
    EXPECT_EQ(0x5u, b->notifiedMask);

    // A game object being destroyed supports nothing.
    gameObject->WillDestroyGameObject();
    gameObject->UpdateSupportedMessagesRecursively();
    EXPECT_EQ(0u, gameObject->GetSupportedMessages());
}

// A handler that destroys the game object ends the delivery; the object is not read again
// (the address sanitizer run proves it). No managed wrapper is involved.
TEST(GameObject, SendMessageStopsWhenAHandlerDestroysTheGameObject)
{
    TestScope scope;
    GameObject* gameObject = MakeGameObjectWithJournals("G", 3);
    const int32_t id = gameObject->GetInstanceID();
    static_cast<JournalComponent&>(gameObject->GetComponentAtIndex(2)).onMessage = [gameObject](JournalComponent&, int32_t, MessageData*) {
        DestroyObjectHighLevel(gameObject);
    };
    Journal().clear();
    MessageData none;
    gameObject->SendMessageAny(kOnTransformChildrenChanged, &none);
    EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    EXPECT_EQ((Strings{"message OnTransformChildrenChanged G.0", "message OnTransformChildrenChanged G.1"}), JournalEntries("message"));
}

TEST(GameObject, SendMessageSkipsComponentsRemovedByAHandler)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("G", 3));
    JournalComponent& last = static_cast<JournalComponent&>(gameObject->GetComponentAtIndex(3));
    static_cast<JournalComponent&>(gameObject->GetComponentAtIndex(1)).onMessage = [&last](JournalComponent&, int32_t messageIndex, MessageData*) {
        if (messageIndex == kOnTransformChildrenChanged.messageIndex)
            DestroyObjectHighLevel(&last);
    };
    Journal().clear();
    MessageData none;
    gameObject->SendMessageAny(kOnTransformChildrenChanged, &none);
    EXPECT_EQ(3, gameObject->GetComponentCount());
    EXPECT_EQ((Strings{"message OnTransformChildrenChanged G.0", "message OnTransformChildrenChanged G.1"}), JournalEntries("message OnTransformChildrenChanged"));
}

TEST(GameObject, SendMessageDuringAwakeWarnsAndStillDelivers)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("G", 1));
    Journal().clear();
    LogCollector log;
    {
        DisallowedCallFlagsScope forbid(kDisallowSendMessage);
        MessageData none;
        gameObject->SendMessageAny(kOnTransformChildrenChanged, &none);
    }
    EXPECT_EQ((std::vector<std::string>{"SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"}), log.Messages());
    EXPECT_EQ(LogTypeWarning, LogTypeFromMode(log.Modes()[0]));
    EXPECT_EQ(1u, JournalEntries("message").size());
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnTransformChildrenChanged));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnApplicationPause));
}

TEST(GameObject, SetHideFlagsReachesEveryComponent)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("G", 2));
    gameObject->SetHideFlags(0x5);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        EXPECT_EQ(0x5u, gameObject->GetComponentAtIndex(i).GetHideFlags()) << i;
    // A component added later takes the game object's flags.
    EXPECT_EQ(0x5u, AddJournal(*gameObject, "late")->GetHideFlags());
}

TEST(GameObject, SceneHandle)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* previous = scenes.GetActiveScene();
    if (previous == nullptr)
    {
        EXPECT_EQ(-1, gameObject->GetSceneHandle());
    }
    // A new root joins the active scene when there is one (an earlier test may have left one).
    Scene::RemoveRootTransform(TransformOf(*gameObject));
    Scene* home = scenes.CreateEmptyScene();
    Scene* active = scenes.CreateEmptyScene();
    scenes.SetActiveScene(active);
    EXPECT_EQ(active->GetHandle(), gameObject->GetSceneHandle());

    home->AddRootTransform(TransformOf(*gameObject));
    EXPECT_EQ(home->GetHandle(), gameObject->GetSceneHandle());
    // A child is in the scene of its root.
    GameObject* child = MakeGameObject("C");
    Parent(*child, *gameObject);
    EXPECT_EQ(home->GetHandle(), child->GetSceneHandle());
    EXPECT_LT(home->GetHandle(), 0);
    EXPECT_EQ(0, home->GetHandle() % 2);
    scenes.SetActiveScene(previous);
}

// The user-level destroy: deactivation (2) first, every component told, then children before
// parents and components before their game object.
TEST(GameObject, DestroyTree)
{
    TestScope scope;
    GameObject* holder = scope.Track(MakeGameObject("Holder"));
    holder->Activate();
    GameObject* parent = MakeGameObjectWithJournals("P", 1);
    GameObject* child = MakeGameObjectWithJournals("C", 1);
    Parent(*child, *parent);
    Parent(*parent, *holder);
    child->Activate();
    parent->Activate();
    ASSERT_TRUE(child->IsActive());

    DestructionOrder order;
    for (GameObject* owner : {parent, child})
    {
        for (int i = 0; i < owner->GetComponentCount(); ++i)
            order.Watch(owner->GetComponentAtIndex(i));
        order.Watch(*owner);
    }
    Journal().clear();
    DestroyObjectHighLevel(parent);
    EXPECT_EQ((Strings{"deactivate C.0 2", "deactivate P.0 2", "willdestroy P.0", "willdestroy C.0"}), Journal());
    EXPECT_EQ((Strings{"Transform C", "JournalComponent C", "GameObject C", "Transform P", "JournalComponent P", "GameObject P"}), order.names);
    EXPECT_EQ(0, TransformOf(*holder).GetChildrenCount());
}

TEST(GameObject, DestroyComponent)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObjectWithJournals("G", 2));
    gameObject->Activate();
    JournalComponent* doomed = static_cast<JournalComponent*>(&gameObject->GetComponentAtIndex(1));
    Journal().clear();
    DestroyObjectHighLevel(doomed);
    EXPECT_EQ((Strings{"deactivate G.0 1", "willdestroy G.0", "message OnDidRemoveComponent G.1"}), Journal());
    EXPECT_EQ(2, gameObject->GetComponentCount());
}

// Adding a transform where one exists replaces it in place: same parent, same children, the
// new one first; a rect transform takes the old position as its anchored position.
TEST(GameObject, ReplaceTransformComponent)
{
    TestScope scope;
    GameObject* parent = scope.Track(MakeGameObject("P"));
    GameObject* gameObject = MakeGameObjectWithJournals("G", 1);
    GameObject* child = MakeGameObject("C");
    Parent(*gameObject, *parent);
    Parent(*child, *gameObject);
    TransformOf(*gameObject).SetLocalPosition(Vector3f(1, 2, 3));
    const int32_t oldID = TransformOf(*gameObject).GetInstanceID();

    Kestu::Component* added = AddComponent(*gameObject, TypeOf<UI::RectTransform>());
    ASSERT_NE(nullptr, added);
    UI::RectTransform& rect = *static_cast<UI::RectTransform*>(added);
    EXPECT_EQ(&rect, &gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(2, gameObject->GetComponentCount());
    EXPECT_EQ(nullptr, InstanceIDMapFind(oldID));
    EXPECT_EQ(&TransformOf(*parent), rect.GetParent());
    EXPECT_EQ(&rect, &TransformOf(*parent).GetChild(0));
    EXPECT_EQ(&rect, TransformOf(*child).GetParent());
    EXPECT_EQ(Vector3f(1, 2, 3), rect.GetLocalPosition());
    EXPECT_EQ(Vector2f(1, 2), rect.GetAnchoredPosition());
}

TEST(GameObject, Serialization)
{
    TestScope scope;
    GameObject* source = scope.Track(MakeGameObjectWithJournals("Hero", 1));
    source->SetLayer(4);
    source->SetTag(7);
    source->SetSelfActive(true);
    TransferTest::LayoutWriter writer;
    source->Transfer(writer);
    EXPECT_EQ((std::vector<int>{6}), writer.versions);
    ASSERT_GE(writer.fields.size(), 5u);
    EXPECT_EQ("m_Component", writer.fields[0].name);
    EXPECT_EQ(0x10000041u, writer.fields[0].metaFlags);
    std::vector<std::string> topLevel;
    for (const TransferTest::Field& field : writer.fields)
        if (field.name.compare(0, 2, "m_") == 0)
            topLevel.push_back(field.name);
    EXPECT_EQ((Strings{"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}), topLevel);

    GameObject* copy = scope.Track(ProduceObject<GameObject>());
    TransferTest::LayoutReader reader(writer.bytes);
    copy->Transfer(reader);
    EXPECT_FALSE(reader.overrun);
    EXPECT_STREQ("Hero", copy->GetName());
    EXPECT_EQ(4u, copy->GetLayer());
    EXPECT_EQ(7, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(&source->GetComponentAtIndex(1), &copy->GetComponentAtIndex(1));
    EXPECT_EQ(static_cast<int32_t>(TypeOf<JournalComponent>()->typeIndex), copy->GetComponentTypeIndexAtIndex(1));
    copy->GetComponentContainerInternal().clear(); // the components belong to the source
}

// Files of version 4 or earlier store {class, component} pairs; entries that resolve to no
// component are dropped with one warning; a layer outside 0 to 31 is refused.
TEST(GameObject, ReadingOldAndBrokenData)
{
    TestScope scope;
    GameObject* source = scope.Track(MakeGameObjectWithJournals("Source", 1));
    Kestu::Component& transform = source->GetComponentAtIndex(0);
    Kestu::Component& journal = source->GetComponentAtIndex(1);

    struct Stored
    {
        int version;
        std::vector<int32_t> componentIDs;
        uint32_t layer;
        Strings expectedClasses;
        uint32_t expectedLayer;
        Strings expectedLog;
    };
    const Stored cases[] = {
        {3, {transform.GetInstanceID(), journal.GetInstanceID()}, 2, {"Transform", "JournalComponent"}, 2, {}},
        {6, {transform.GetInstanceID(), -999998, journal.GetInstanceID(), -999996}, 2, {"Transform", "JournalComponent"}, 2,
            {"GameObject contains a component type that is not recognized"}},
        {6, {transform.GetInstanceID()}, 40, {"Transform"}, 0,
            {"GameObject 'Stored' was stored in layer 40; layers are 0 to 31. It is moved to layer 0."}},
    };
    for (const Stored& stored : cases)
    {
        TransferTest::LayoutWriter writer;
        if (stored.version <= 4)
        {
            // The stored class values are ignored: 20 is not the journal's.
            dynamic_array<ComponentPairVersion4> pairs(MemLabelIdentifier::Test);
            for (int32_t id : stored.componentIDs)
                pairs.push_back(ComponentPairVersion4{20, PPtr<Kestu::Component>(id)});
            writer.Transfer(pairs, "m_Component");
        }
        else
        {
            dynamic_array<PPtr<Kestu::Component>> references(MemLabelIdentifier::Test);
            for (int32_t id : stored.componentIDs)
                references.push_back(PPtr<Kestu::Component>(id));
            writer.Transfer(references, "m_Component");
        }
        uint32_t layer = stored.layer;
        basic_string name("Stored");
        uint16_t tag = 0;
        bool active = true;
        writer.Transfer(layer, "m_Layer");
        writer.Transfer(name, "m_Name");
        writer.Transfer(tag, "m_Tag");
        writer.Transfer(active, "m_IsActive");

        GameObject* read = scope.Track(ProduceObject<GameObject>());
        LogCollector log;
        TransferTest::LayoutReader reader(writer.bytes, stored.version);
        read->Transfer(reader);
        Strings classes;
        for (int i = 0; i < read->GetComponentCount(); ++i)
        {
            classes.push_back(read->GetComponentAtIndex(i).GetType()->className);
            EXPECT_EQ(static_cast<int32_t>(read->GetComponentAtIndex(i).GetType()->typeIndex), read->GetComponentTypeIndexAtIndex(i));
        }
        EXPECT_EQ(stored.expectedClasses, classes) << stored.version;
        EXPECT_EQ(stored.expectedLayer, read->GetLayer());
        EXPECT_EQ(stored.expectedLog, log.Messages());
        EXPECT_STREQ("Stored", read->GetName());
        read->GetComponentContainerInternal().clear(); // the components belong to the source
    }
}

TEST(GameObject, ReparentingDuringAParentsDeactivationIsRefused)
{
    TestScope scope;
    GameObject* parent = scope.Track(MakeGameObjectWithJournals("P", 1));
    GameObject* child = scope.Track(MakeGameObjectWithJournals("C", 1));
    GameObject* other = scope.Track(MakeGameObject("O"));
    Parent(*child, *parent);
    child->Activate();
    parent->Activate();
    bool moved = true;
    static_cast<JournalComponent&>(child->GetComponentAtIndex(1)).onDeactivate = [&](JournalComponent&) {
        moved = TransformOf(*child).SetParent(&TransformOf(*other));
    };
    {
        LogCollector log(LogCollector::kQuietConsole);
        parent->Deactivate(kNormalDeactivate);
        EXPECT_EQ((Strings{"Cannot set the parent of the GameObject 'C' while activating or deactivating the parent GameObject 'P'."}), log.Messages());
        EXPECT_EQ((std::vector<int32_t>{0}), log.InstanceIDs());
    }
    EXPECT_FALSE(moved);
    EXPECT_EQ(&TransformOf(*parent), TransformOf(*child).GetParent());

    // A move tells the old father's components, then the new parent's.
    static_cast<JournalComponent&>(child->GetComponentAtIndex(1)).onDeactivate = nullptr;
    GameObject* target = scope.Track(MakeGameObjectWithJournals("T", 1));
    Journal().clear();
    ASSERT_TRUE(TransformOf(*child).SetParent(&TransformOf(*target)));
    EXPECT_EQ((Strings{"message OnTransformChildrenChanged P.0", "message OnTransformChildrenChanged T.0"}), JournalEntries("message OnTransformChildrenChanged"));
    // The same parent again: no message.
    Journal().clear();
    ASSERT_TRUE(TransformOf(*child).SetParent(&TransformOf(*target)));
    EXPECT_TRUE(JournalEntries("message").empty());
}
