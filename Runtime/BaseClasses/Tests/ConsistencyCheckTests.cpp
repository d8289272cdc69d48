#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"

using namespace GameObjectTest;
typedef std::vector<std::string> Strings;

namespace
{
// What a case puts in the component list before the repair.
enum Entry
{
    kTransform,
    kRect,
    kJournal,
    kSameAsPrevious, // the previous entry's component again
    kMissing,        // an entry without a component
    kOrphan,         // a journal component that names no game object
    kForeign,        // a journal component of another game object
};

Strings ClassNames(const GameObject& gameObject)
{
    Strings names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i).GetType()->className);
    return names;
}

const char* const kMerged = "GameObject has multiple Transform components! Merged into single one.";

struct Case
{
    const char* name;
    std::vector<Entry> entries;
    bool persistent;
    Strings expectedClasses;
    Strings expectedLog;
};
}

TEST(ConsistencyCheck, ComponentListRepairs)
{
    const Case cases[] = {
        {"two transforms", {kTransform, kJournal, kTransform}, false, {"Transform", "JournalComponent"}, {kMerged}},
        {"two transforms of an asset", {kTransform, kJournal, kTransform}, true, {"Transform", "JournalComponent", "Transform"},
            {"Prefab has multiple Transform components! Removing them automatically would not be safe."}},
        {"no transform", {kJournal}, false, {"Transform", "JournalComponent"}, {"Transform component could not be found on game object. Adding one!"}},
        {"duplicate entry", {kTransform, kJournal, kSameAsPrevious}, false, {"Transform", "JournalComponent"},
            {"Object GameObject (named 'G') has multiple entries of the same JournalComponent component. Removing it!"}},
        {"missing component", {kTransform, kMissing, kJournal}, false, {"Transform", "JournalComponent"},
            {"Component could not be loaded when loading game object. Cleaning up!"}},
        {"broken back reference", {kTransform, kOrphan}, false, {"Transform", "JournalComponent"},
            {"Component (JournalComponent) has a broken GameObject reference. Fixing!"}},
        {"component of another game object", {kTransform, kForeign}, false, {"Transform"},
            {"Component (JournalComponent) added to multiple GameObjects! Removing it!"}},
        {"transform not first", {kJournal, kTransform}, false, {"Transform", "JournalComponent"}, {}},
        {"rect transform kept", {kRect, kJournal, kTransform}, false, {"RectTransform", "JournalComponent"}, {kMerged}},
        {"rect transform replaces the first", {kTransform, kRect}, false, {"RectTransform"}, {kMerged}},
        {"three of two classes", {kTransform, kRect, kTransform}, false, {"RectTransform"}, {kMerged}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestScope scope;
        GameObject* gameObject = scope.Track(ProduceObject<GameObject>());
        gameObject->SetName("G");
        GameObject* other = scope.Track(MakeGameObject("Other"));
        std::vector<Object*> leftovers;
        GameObject::Container& list = gameObject->GetComponentContainerInternal();
        for (Entry entry : c.entries)
        {
            Kestu::Component* component = nullptr;
            switch (entry)
            {
            case kTransform: component = ProduceObject<Transform>(); break;
            case kRect: component = ProduceObject<UI::RectTransform>(); break;
            case kJournal:
            case kOrphan:
            case kForeign: component = ProduceObject<JournalComponent>(); break;
            case kSameAsPrevious: component = list.back().component; break;
            case kMissing: break;
            }
            if (component != nullptr && entry != kSameAsPrevious)
                component->SetGameObjectInternal(entry == kOrphan ? nullptr : entry == kForeign ? other : gameObject);
            if (entry == kForeign)
                leftovers.push_back(component);
            ComponentPair pair = {component != nullptr ? static_cast<int32_t>(component->GetType()->typeIndex) : 0, component};
            list.push_back(pair);
        }
        gameObject->SetIsPersistent(c.persistent);

        LogCollector log;
        gameObject->CheckConsistency();
        EXPECT_EQ(c.expectedClasses, ClassNames(*gameObject));
        EXPECT_EQ(c.expectedLog, log.Messages());
        for (int32_t id : log.InstanceIDs())
            EXPECT_EQ(gameObject->GetInstanceID(), id);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            EXPECT_EQ(gameObject, gameObject->GetComponentAtIndex(i).GetGameObjectPtr());

        gameObject->SetIsPersistent(false);
        for (Object* leftover : leftovers)
            DestroySingleObject(leftover);
    }
}

// The merged-away transform hands its children to the kept one and is destroyed.
TEST(ConsistencyCheck, MergedTransformHandsOverItsChildren)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    GameObject* second = MakeGameObject("Second");
    GameObject* child = MakeGameObject("Child");
    Parent(*child, *second);
    Transform& extra = TransformOf(*second);
    const int32_t extraID = extra.GetInstanceID();
    second->GetComponentContainerInternal().clear();
    DestroySingleObject(second);
    extra.SetGameObjectInternal(gameObject);
    gameObject->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(&extra));

    LogCollector log;
    gameObject->CheckConsistency();
    EXPECT_EQ((Strings{kMerged}), log.Messages());
    ASSERT_EQ(1, gameObject->GetComponentCount());
    EXPECT_EQ(nullptr, InstanceIDMapFind(extraID));
    EXPECT_EQ(&TransformOf(*gameObject), TransformOf(*child).GetParent());
    EXPECT_EQ(&TransformOf(*child), &TransformOf(*gameObject).GetChild(0));
}

// Transforms of different classes: the rect transform stays and takes the other one's pose.
TEST(ConsistencyCheck, DifferentTransformClassesKeepThePose)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    TransformOf(*gameObject).SetLocalPosition(Vector3f(4, 5, 6));
    UI::RectTransform* rect = ProduceObject<UI::RectTransform>();
    rect->SetGameObjectInternal(gameObject);
    gameObject->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(rect));

    LogCollector log;
    gameObject->CheckConsistency();
    ASSERT_EQ(1, gameObject->GetComponentCount());
    EXPECT_EQ(rect, &gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(Vector3f(4, 5, 6), rect->GetLocalPosition());
    EXPECT_EQ(Vector2f(4, 5), rect->GetAnchoredPosition());
}
