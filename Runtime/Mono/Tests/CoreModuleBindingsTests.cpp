// The core module's object, game-object and component internal calls, reached from C# the way
// scripts reach them, and the component search by managed type.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ComponentSearch.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ManagedTestAssembly s_CoreBindingFixtures("KestuTests.Mono.dll");

ScriptingClassPtr CoreFixtureClass(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Core", name);
}

ScriptingObjectPtr CoreTypeObject(ScriptingClassPtr klass)
{
    return ScriptingClassGetSystemType(klass);
}

// Calls a static method of CoreBindingFixtures; a managed exception fails the test.
ScriptingObjectPtr CallCore(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {}, const char* text = nullptr,
    bool passText = false)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(CoreFixtureClass("CoreBindingFixtures"), method, -1));
    for (ScriptingObjectPtr object : objects)
        invocation.Arguments().AddObject(object);
    if (passText)
        invocation.Arguments().AddManagedString(text != nullptr ? ScriptingStringNew(text) : nullptr);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string CallCoreString(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore(method, objects))).c_str();
}

GameObject* MakeCoreGameObject(const char* name, GameObject* parent = nullptr)
{
    const char* const components[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, components);
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent->QueryTransform());
    return gameObject;
}

MonoBehaviour* AddCoreScript(GameObject& gameObject, const char* className)
{
    ScriptingClassPtr klass = CoreFixtureClass(className);
    if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
        CreateMonoScriptForClass(klass);
    return static_cast<MonoBehaviour*>(AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass));
}

ScriptingObjectPtr CoreWrap(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

std::vector<int32_t> CoreArrayInstanceIDs(ScriptingObjectPtr array)
{
    std::vector<int32_t> ids;
    ScriptingArrayPtr items = reinterpret_cast<ScriptingArrayPtr>(array);
    for (int64_t i = 0; i < ScriptingArrayLength(items); ++i)
        ids.push_back(ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(items, int32_t(i)))));
    return ids;
}

// The search on a small tree:
//   root (Finder)
//     a (Plain, FinderDerived)          inactive when the case says so
//       a1 (Finder)
//     b (Finder)
struct CoreSearchTree
{
    GameObject* root = MakeCoreGameObject("root");
    GameObject* a = MakeCoreGameObject("a", root);
    GameObject* a1 = MakeCoreGameObject("a1", a);
    GameObject* b = MakeCoreGameObject("b", root);
    MonoBehaviour* rootFinder = AddCoreScript(*root, "Finder");
    MonoBehaviour* aPlain = AddCoreScript(*a, "Plain");
    MonoBehaviour* aFinder = AddCoreScript(*a, "FinderDerived");
    MonoBehaviour* a1Finder = AddCoreScript(*a1, "Finder");
    MonoBehaviour* bFinder = AddCoreScript(*b, "Finder");

    ~CoreSearchTree() { DestroyObjectHighLevel(root); }
};
}

TEST(CoreModuleBindings, EveryInternalCallOfTheCoreModuleIsRegistered)
{
    // The start-up check found nothing missing among the declarations of these classes.
    ScriptingImagePtr core = ScriptingClassGetImage(CoreModuleClass("GameObject"));
    LogCollector log(LogCollector::kQuietConsole);
    ReportUnregisteredInternalCalls(core);
    for (const std::string& message : log.Messages())
    {
        for (const char* owner : {"KestuEngine.Object::", "KestuEngine.GameObject::", "KestuEngine.Component::", "KestuEngine.Behaviour::"})
            EXPECT_EQ(std::string::npos, message.find(owner)) << message;
    }
    for (const char* name : {"KestuEngine.GameObject::GetComponentFastPath", "KestuEngine.Component::GetComponentsForListInternal",
             "KestuEngine.Object::Internal_InstantiateSingleWithParent_Injected", "KestuEngine.Behaviour::get_isActiveAndEnabled"})
        EXPECT_NE(nullptr, FindScriptingInternalCall(name)) << name;
}

TEST(CoreModuleBindings, CreatingGameObjectsNamesThem)
{
    EXPECT_EQ("New Game Object", ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore("NameOfNew", {}, nullptr, true))));
    EXPECT_EQ("", ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore("NameOfNew", {}, "", true))));

    ScriptingObjectPtr made = CallCore("MakeGameObject", {}, "Made", true);
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(made);
    ASSERT_NE(nullptr, gameObject);
    EXPECT_STREQ("Made", gameObject->GetName());
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_NE(nullptr, gameObject->QueryTransform());
    // The constructed object itself became the wrapper.
    EXPECT_EQ(made, CoreWrap(gameObject));
    EXPECT_EQ("Made (KestuEngine.GameObject)", CallCoreString("Describe", {made}));
    DestroyObjectHighLevel(gameObject);
}

TEST(CoreModuleBindings, AddComponentByType)
{
    GameObject* gameObject = MakeCoreGameObject("adding");
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    ScriptingGCHandle keep;
    keep.AcquireStrong(wrapper);
    LogCollector log(LogCollector::kQuietConsole);

    EXPECT_EQ(nullptr, CallCore("Add", {wrapper, CoreTypeObject(CoreModuleClass("MonoBehaviour"))}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
        log.Entries()[0].message);
    EXPECT_EQ(gameObject->GetInstanceID(), log.Entries()[0].instanceID);

    // A component class the engine has no native class for.
    EXPECT_EQ(nullptr, CallCore("Add", {wrapper, CoreTypeObject(FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "Rigid"))}));
    EXPECT_EQ("AddComponent asking for \"Rigid\" which is not a Kestu engine type.", log.Entries().back().message);
    EXPECT_EQ(kLogModeScriptingWarning, log.Entries().back().mode);

    // A script class that no scene uses gets its script record first.
    ScriptingClassPtr neverListed = CoreFixtureClass("NeverListed");
    EXPECT_EQ(nullptr, FindMonoScriptForClass(GetScriptingManager().GetScripts(), neverListed));
    ScriptingObjectPtr added = CallCore("Add", {wrapper, CoreTypeObject(neverListed)});
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(neverListed, ScriptingObjectGetClass(added));
    EXPECT_NE(nullptr, FindMonoScriptForClass(GetScriptingManager().GetScripts(), neverListed));
    EXPECT_EQ(2, gameObject->GetComponentCount());

    DestroyObjectHighLevel(gameObject);
    // The record goes again, so the test can run once more.
    dynamic_array<PPtr<MonoScript>>& scripts = GetScriptingManager().GetScripts();
    MonoScript* record = FindMonoScriptForClass(scripts, neverListed);
    scripts.erase(std::find(scripts.begin(), scripts.end(), PPtr<MonoScript>(record)));
    DestroySingleObject(record);
}

TEST(CoreModuleBindings, TagsReadAndSet)
{
    TagManager* created = nullptr;
    if (GetTagManagerPtr() == nullptr)
    {
        created = ProduceObject<TagManager>();
        created->Reset();
        SetManagerPtrInContext(kTagManager, created);
    }
    GameObject* gameObject = MakeCoreGameObject("tagged");
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    EXPECT_EQ("Untagged", CallCoreString("Tag", {wrapper}));
    {
        LogCollector log(LogCollector::kQuietConsole);
        CallCore("SetTag", {wrapper}, "Player", true);
        EXPECT_EQ("Player", CallCoreString("Tag", {wrapper}));
        // An undefined tag is reported and changes nothing; no exception reaches the script.
        CallCore("SetTag", {wrapper}, "Undefined", true);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Tag: Undefined is not defined.", log.Entries()[0].message);
        EXPECT_EQ(gameObject->GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_EQ("Player", CallCoreString("Tag", {wrapper}));
    }
    DestroyObjectHighLevel(gameObject);
    if (created != nullptr)
    {
        SetManagerPtrInContext(kTagManager, nullptr);
        DestroySingleObject(created);
    }
}

TEST(CoreModuleBindings, DestroyedReceiversRaiseEmptyNullReference)
{
    GameObject* gameObject = MakeCoreGameObject("gone");
    MonoBehaviour* behaviour = AddCoreScript(*gameObject, "Plain");
    ScriptingGCHandle keepObject, keepBehaviour;
    keepObject.AcquireStrong(CoreWrap(gameObject));
    keepBehaviour.AcquireStrong(CoreWrap(behaviour));
    DestroyObjectHighLevel(gameObject);

    const std::string expected =
        "layer:System.NullReferenceException:;activeSelf:System.NullReferenceException:;SetActive:System.NullReferenceException:;"
        "transform:System.NullReferenceException:;GetComponent:System.NullReferenceException:;GetComponentT:System.NullReferenceException:;"
        "AddComponent:System.NullReferenceException:;name:System.NullReferenceException:;enabled:System.NullReferenceException:;"
        "componentGameObject:System.NullReferenceException:;Instantiate:System.NullReferenceException:;";
    EXPECT_EQ(expected, CallCoreString("CallsOnDestroyed", {keepObject.Resolve(), keepBehaviour.Resolve()}));
    EXPECT_EQ("null", CallCoreString("Describe", {keepObject.Resolve()}));
}

TEST(CoreModuleBindings, ComponentQueriesFromScripts)
{
    CoreSearchTree tree;
    ScriptingObjectPtr root = CoreWrap(tree.root);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(CallCore("FastPathFindsTransform", {root}))));
    EXPECT_EQ(CoreWrap(tree.rootFinder), CallCore("FastPathScript", {root}));
    GameObject* bare = MakeCoreGameObject("bare", tree.root);
    EXPECT_EQ(nullptr, CallCore("FastPathScript", {CoreWrap(bare)}));
    EXPECT_EQ(CoreWrap(tree.aFinder), CallCore("FastPathInterface", {CoreWrap(tree.a->QueryTransform())}));
    EXPECT_EQ(1, *static_cast<int32_t*>(ScriptingObjectUnbox(CallCore("GetComponentsWithList", {root}))));
    EXPECT_EQ("Finder:1,Component:1", CallCoreString("ArrayElementClasses", {root}));
    // A list with room keeps its item array: the capacity stays 8, the count becomes 3.
    ScriptingObjectPtr a = CoreWrap(tree.a);
    EXPECT_EQ("3:8", CallCoreString("ListKeepsItsArray", {a}));
}

TEST(ComponentSearch, MatchesAndWalks)
{
    CoreSearchTree tree;
    struct Case
    {
        const char* name;
        const char* searched; // fixture class, or "Transform"/"Component" of the core module
        GameObject* CoreSearchTree::* start;
        bool recursive;
        bool includeInactive;
        int32_t direction;
        bool deactivateA;
        std::vector<MonoBehaviour* CoreSearchTree::*> expected; // empty: transforms counted instead
        size_t transformCount;
    };
    const Case cases[] = {
        {"own components only", "Finder", &CoreSearchTree::a, false, false, 0, false, {&CoreSearchTree::aFinder}, 0},
        {"children depth-first", "Finder", &CoreSearchTree::root, true, false, 0, false,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        {"exact class and derived", "FinderDerived", &CoreSearchTree::root, true, false, 0, false, {&CoreSearchTree::aFinder}, 0},
        {"interface", "ISearchable", &CoreSearchTree::root, true, false, 0, false,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        {"inactive subtree skipped", "Finder", &CoreSearchTree::root, true, false, 0, true, {&CoreSearchTree::rootFinder, &CoreSearchTree::bFinder}, 0},
        {"inactive subtree included", "Finder", &CoreSearchTree::root, true, true, 0, true,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        // The start is tested, and a child by its own active flag only.
        {"inactive start still tested", "Finder", &CoreSearchTree::a, true, false, 0, true, {&CoreSearchTree::aFinder, &CoreSearchTree::a1Finder}, 0},
        {"parents", "Finder", &CoreSearchTree::a1, true, false, 1, false, {&CoreSearchTree::a1Finder, &CoreSearchTree::aFinder, &CoreSearchTree::rootFinder}, 0},
        {"parents from an inactive object", "Finder", &CoreSearchTree::a1, true, false, 1, true, {&CoreSearchTree::rootFinder}, 0},
        {"parents including inactive", "Finder", &CoreSearchTree::a1, true, true, 1, true,
            {&CoreSearchTree::a1Finder, &CoreSearchTree::aFinder, &CoreSearchTree::rootFinder}, 0},
        {"no such direction", "Finder", &CoreSearchTree::root, true, true, 2, false, {}, 0},
        {"native class and derived", "Component", &CoreSearchTree::a, false, false, 0, false, {}, 3},
        {"native class down the tree", "Transform", &CoreSearchTree::root, true, false, 0, false, {}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tree.a->SetSelfActive(!c.deactivateA);
        ScriptingClassPtr klass = CoreFixtureClass(c.searched);
        if (klass == nullptr)
            klass = CoreModuleClass(c.searched);
        ComponentSearchRequest request;
        request.gameObject = tree.*c.start;
        request.systemType = CoreTypeObject(klass);
        request.recursive = c.recursive;
        request.includeInactive = c.includeInactive;
        request.direction = c.direction;
        request.elementClassFromSearchedType = 1;
        ScriptingExceptionPtr exception = nullptr;
        const std::vector<int32_t> found = CoreArrayInstanceIDs(ScriptingComponentSearch(request, &exception));
        EXPECT_EQ(nullptr, exception);
        if (c.transformCount != 0)
        {
            EXPECT_EQ(c.transformCount, found.size());
            continue;
        }
        std::vector<int32_t> expected;
        for (MonoBehaviour* CoreSearchTree::* member : c.expected)
            expected.push_back((tree.*member)->GetInstanceID());
        EXPECT_EQ(expected, found);

        // First only answers the first of the same walk, or null.
        request.firstOnly = 1;
        ScriptingObjectPtr first = ScriptingComponentSearch(request, &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(expected.empty() ? 0 : expected[0], ScriptingObjectGetInstanceID(first));
    }
    tree.a->SetSelfActive(true);
}

TEST(ComponentSearch, ErrorsListsAndFastLookup)
{
    CoreSearchTree tree;
    ComponentSearchRequest request;
    request.gameObject = tree.root;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));

    // A list is filled and nothing is answered.
    ScriptingObjectPtr list = CallCore("NewFinderList");
    request.systemType = CoreTypeObject(CoreFixtureClass("Finder"));
    request.recursive = 1;
    request.resultList = list;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(4, *static_cast<int32_t*>(ScriptingObjectUnbox(CallCore("CountOf", {list}))));

    // A child transform without game object (a scene still loading) ends the search.
    Transform* orphan = ProduceObject<Transform>();
    orphan->Reset();
    tree.b->QueryTransform()->GetChildrenInternal().push_back(orphan);
    request.resultList = nullptr;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));
    tree.b->QueryTransform()->GetChildrenInternal().pop_back();
    DestroySingleObject(orphan);

    // The fast lookup of a native class goes straight to the component list.
    EXPECT_EQ(CoreWrap(tree.root->QueryTransform()), GetComponentByScriptingType(*tree.root, CoreTypeObject(CoreModuleClass("Transform"))));
    EXPECT_EQ(CoreWrap(tree.rootFinder), GetComponentByScriptingType(*tree.root, CoreTypeObject(CoreFixtureClass("Finder"))));
    EXPECT_EQ(nullptr, GetComponentByScriptingType(*tree.b, CoreTypeObject(CoreFixtureClass("Plain"))));
}

TEST(ScriptDestruction, DisablesAtOnceOnlyWithoutDelay)
{
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    DelayedCallManager* delayed = ProduceObject<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManager, delayed);

    {
    CoreSearchTree tree;
    // A later destruction disables nothing.
    DestroyObjectFromScript(tree.bFinder->GetInstanceID(), 2.0f);
    EXPECT_TRUE(tree.bFinder->GetEnabled());
    EXPECT_EQ(1u, delayed->GetCallCount());

    // Destroying a game object now disables its behaviours and its direct children's, not the
    // grandchildren's.
    DestroyObjectFromScript(tree.root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(tree.rootFinder->GetEnabled());
    EXPECT_FALSE(tree.aPlain->GetEnabled());
    EXPECT_FALSE(tree.aFinder->GetEnabled());
    EXPECT_FALSE(tree.bFinder->GetEnabled());
    EXPECT_TRUE(tree.a1Finder->GetEnabled());
    EXPECT_EQ(2u, delayed->GetCallCount());

    // Unknown objects are ignored.
    DestroyObjectFromScript(0, 0.0f);
    EXPECT_EQ(2u, delayed->GetCallCount());

    // A behaviour alone is disabled at once.
    GameObject* other = MakeCoreGameObject("other");
    MonoBehaviour* behaviour = AddCoreScript(*other, "Plain");
    DestroyObjectFromScript(behaviour->GetInstanceID(), 0.0f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(3u, delayed->GetCallCount());

    ScriptingExceptionPtr exception = nullptr;
    DestroyObjectImmediateFromScript(other, false, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(nullptr, InstanceIDMapFind(behaviour->GetInstanceID()));
    }

    SetManagerPtrInContext(kDelayedCallManager, nullptr);
    DestroySingleObject(delayed);
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST(ScriptMessages, SendMessageToTheScriptsOfAGameObject)
{
    GameObject* gameObject = MakeCoreGameObject("receiving");
    AddCoreScript(*gameObject, "Plain");
    AddCoreScript(*gameObject, "Receiver");
    AddCoreScript(*gameObject, "SecondReceiver");
    const int32_t gameObjectID = gameObject->GetInstanceID();
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    ScriptingGCHandle keep;
    keep.AcquireStrong(wrapper);

    // In component order, with the argument; from a script through GameObject.SendMessage.
    ScriptingObjectPtr boxedFive = CallCore("BoxedFive");
    CallCore("SendFive", {wrapper}, "Ping", true);
    EXPECT_EQ("Ping(5);Second;", CallCoreString("TakeLog"));
    EXPECT_FALSE(SendMessageToScripts(*gameObject, "NoSuchMethod", nullptr));

    {
        // Inside Awake the message still goes out, with a warning.
        LogCollector log(LogCollector::kQuietConsole);
        DisallowedCallFlagsScope awake(kDisallowSendMessage);
        EXPECT_TRUE(SendMessageToScripts(*gameObject, basic_string("Ping"), boxedFive));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", log.Entries()[0].message);
        EXPECT_EQ(kLogModeScriptingWarning, log.Entries()[0].mode);
    }
    EXPECT_EQ("Ping(5);Second;", CallCoreString("TakeLog"));

    // An inactive game object gets nothing.
    gameObject->SetSelfActive(false);
    EXPECT_FALSE(SendMessageToScripts(*gameObject, "Ping", boxedFive));
    EXPECT_EQ("", CallCoreString("TakeLog"));
    gameObject->SetSelfActive(true);

    // A receiver that destroys its game object ends the delivery.
    EXPECT_TRUE(SendMessageToScripts(*gameObject, "Vanish", nullptr));
    EXPECT_EQ("Vanish;", CallCoreString("TakeLog"));
    EXPECT_EQ(nullptr, InstanceIDMapFind(gameObjectID));
}
