#include <gtest/gtest.h>
#include <pthread.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/AssetBundleInterface.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleRegistry.h"

using namespace startuptest;

namespace
{
// Objects of the build's code-less component classes: each answers that class's record, so the
// rules see the real class names and hierarchy.
template<int32_t ClassID, class Base>
class RulesStandIn : public Base
{
public:
    typedef Base Super;
    RulesStandIn(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}
    const TypeRecord* GetType() const override { return FindTypeByClassID(ClassID); }
};
template<int32_t ClassID>
class RulesBehaviourStandIn : public RulesStandIn<ClassID, Behaviour>
{
public:
    RulesBehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : RulesStandIn<ClassID, Behaviour>(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

struct StandInFactory
{
    int32_t classID;
    TypeFactory factory;
};
const StandInFactory kRulesStandIns[] = {
    {20, &ProduceClassInstance<RulesBehaviourStandIn<20>>},              // Camera
    {33, &ProduceClassInstance<RulesStandIn<33, Kestu::Component>>},     // MeshFilter
    {23, &ProduceClassInstance<RulesStandIn<23, Kestu::Component>>},     // MeshRenderer
    {212, &ProduceClassInstance<RulesStandIn<212, Kestu::Component>>},   // SpriteRenderer
    {102, &ProduceClassInstance<RulesStandIn<102, Kestu::Component>>},   // TextMesh
    {82, &ProduceClassInstance<RulesBehaviourStandIn<82>>},              // AudioSource
    {61, &ProduceClassInstance<RulesBehaviourStandIn<61>>},              // BoxCollider2D
    {50, &ProduceClassInstance<RulesStandIn<50, Kestu::Component>>},     // Rigidbody2D
};

TypeRecord s_RulesUnregisteredClass;
// The test module: two pairs that each name a class this process never registers, and
// Rigidbody2D requiring the abstract Collider2D.
// VideoPlayer requiring MeshFilter and TextMesh, which conflict.
ModuleComponentRequirement s_RulesUnregisteredPairs[5];
ModuleDescriptor s_RulesUnregisteredModule = {s_RulesUnregisteredPairs, 5};

const TypeRecord* Type(const char* name)
{
    const TypeRecord* type = FindTypeByName(name);
    EXPECT_NE(nullptr, type) << name;
    return type;
}

void InitializeRulesWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterStartupTestClasses();
    GameObject::InitializeClass();
    s_RulesUnregisteredPairs[0] = {Type("Camera"), &s_RulesUnregisteredClass};
    s_RulesUnregisteredPairs[1] = {&s_RulesUnregisteredClass, Type("Transform")};
    s_RulesUnregisteredPairs[2] = {Type("Rigidbody2D"), Type("Collider2D")};
    s_RulesUnregisteredPairs[3] = {Type("VideoPlayer"), Type("MeshFilter")};
    s_RulesUnregisteredPairs[4] = {Type("VideoPlayer"), Type("TextMesh")};
    GetModuleRegistry().modules.push_back(&s_RulesUnregisteredModule);
    RegisterAllModules(GetModuleRegistry());
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.SetActiveScene(scenes.CreateEmptyScene());
}

std::vector<std::string> Names(const ComponentTypeSet& set)
{
    std::vector<std::string> names;
    for (const TypeRecord* type : set)
        names.push_back(type->className);
    std::sort(names.begin(), names.end());
    return names;
}

// A world of game objects made by the rules; every object it made goes at the end.
class GameObjectRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRulesWorld();
        for (const StandInFactory& entry : kRulesStandIns)
            const_cast<TypeRecord*>(FindTypeByClassID(entry.classID))->factory = entry.factory;
    }
    void TearDown() override
    {
        for (int32_t instanceID : m_Made)
            if (Object* object = InstanceIDMapFind(instanceID))
                DestroyObjectHighLevelInternal(object);
        for (const StandInFactory& entry : kRulesStandIns)
            const_cast<TypeRecord*>(FindTypeByClassID(entry.classID))->factory = nullptr;
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components = {"Transform"})
    {
        std::vector<const char*> list(components);
        list.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents(name, list.data());
        m_Made.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static std::vector<std::string> ComponentClasses(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(gameObject.GetComponentAtIndex(i).GetType()->className);
        return names;
    }

    std::vector<int32_t> m_Made;
};
}

TEST_F(GameObjectRules, ComponentTablesFollowTheModuleListsAndTheClassTree)
{
    // Required through its own rule and through Renderer's: once.
    EXPECT_EQ(std::vector<std::string>({"Transform"}), Names(FindRequiredComponents(Type("MeshRenderer"))));
    for (const char* derived : {"TrailRenderer", "SpriteRenderer", "ParticleSystemRenderer", "BoxCollider2D", "PolygonCollider2D", "CircleCollider2D"})
        EXPECT_EQ(std::vector<std::string>({"Transform"}), Names(FindRequiredComponents(Type(derived)))) << derived;
    EXPECT_EQ(std::vector<std::string>({"MeshRenderer", "Transform"}), Names(FindRequiredComponents(Type("TextMesh"))));
    EXPECT_EQ(std::vector<std::string>({"RectTransform"}), Names(FindRequiredComponents(Type("Canvas"))));
    EXPECT_TRUE(FindRequiredComponents(Type("Transform")).empty());
    EXPECT_TRUE(FindRequiredComponents(nullptr).empty());

    EXPECT_EQ(std::vector<std::string>({"MeshFilter"}), Names(FindConflictingComponents(Type("TextMesh"))));
    EXPECT_EQ(std::vector<std::string>({"MeshFilter", "MeshRenderer"}), Names(FindConflictingComponents(Type("SpriteRenderer"))));
    EXPECT_EQ(std::vector<std::string>({"SpriteRenderer", "TextMesh"}), Names(FindConflictingComponents(Type("MeshFilter"))));

    // By exact class: Collider2D itself is not covered by its subclasses' entries.
    for (const char* many : {"AudioSource", "VideoPlayer", "MonoBehaviour", "CircleCollider2D", "BoxCollider2D", "PolygonCollider2D"})
        EXPECT_TRUE(DoesComponentAllowMultipleInclusion(Type(many))) << many;
    for (const char* single : {"Collider2D", "Camera", "AudioBehaviour", "Transform"})
        EXPECT_FALSE(DoesComponentAllowMultipleInclusion(Type(single))) << single;

    // The pairs that name an unregistered class change nothing: Camera needs only Transform.
    EXPECT_EQ(std::vector<std::string>({"Transform"}), Names(FindRequiredComponents(Type("Camera"))));
    EXPECT_TRUE(FindRequiredComponents(&s_RulesUnregisteredClass).empty());
}

// Tables queried once are filled again for a module added later, and without it once it leaves.
TEST_F(GameObjectRules, ComponentTablesFollowAModuleAddedAfterTheirFirstQuery)
{
    EXPECT_EQ(std::vector<std::string>({"Transform"}), Names(FindRequiredComponents(Type("Camera"))));
    const ModuleComponentRequirement pair = {Type("Camera"), Type("AudioSource")};
    const ModuleDescriptor late = {&pair, 1};
    dynamic_array<const ModuleDescriptor*>& modules = GetModuleRegistry().modules;
    modules.push_back(&late);
    EXPECT_EQ(std::vector<std::string>({"AudioSource", "Transform"}), Names(FindRequiredComponents(Type("Camera"))));
    modules.erase(std::find(modules.begin(), modules.end(), &late));
    EXPECT_EQ(std::vector<std::string>({"Transform"}), Names(FindRequiredComponents(Type("Camera"))));
}

TEST_F(GameObjectRules, AddComponentRefusalsCarryTheExactTexts)
{
    struct Case
    {
        std::initializer_list<const char*> existing;
        const char* added;
        const char* expected;
    };
    const Case cases[] = {
        {{"Transform"}, "Transform", "Can't add component 'Transform' to Go because such a component is already added to the game object!"},
        {{"Transform", "MeshFilter"}, "SpriteRenderer", "Can't add component 'SpriteRenderer' to Go because it conflicts with the existing 'MeshFilter' derived component!"},
        {{"Transform", "Camera"}, "Camera", "Can't add component 'Camera' to Go because such a component is already added to the game object!"},
        {{"Transform"}, "Renderer", "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is derived from 'Renderer' instead."},
        {{"Transform"}, "Texture2D", "Can't add component because 'Texture2D' is not derived from Component."},
        {{"Transform"}, "NoSuchClass", "Can't add component because class 'NoSuchClass' doesn't exist!"},
    };
    for (const Case& c : cases)
    {
        GameObject& go = Make("Go", c.existing);
        const std::vector<std::string> before = ComponentClasses(go);
        basic_string error;
        EXPECT_EQ(nullptr, AddComponentByName(go, c.added, &error)) << c.added;
        EXPECT_STREQ(c.expected, error.c_str());
        EXPECT_EQ(before, ComponentClasses(go)) << c.added;
    }

    // Creating one component directly still keeps a game object at one Transform.
    GameObject& single = Make("Go");
    basic_string direct;
    EXPECT_EQ(nullptr, AddSingleComponent(single, Type("Transform"), nullptr, nullptr, &direct));
    EXPECT_STREQ("Can't add a Transform component because one is already added.", direct.c_str());
    EXPECT_EQ(std::vector<std::string>({"Transform"}), ComponentClasses(single));

    // An existing component conflicts; the engine prefix is dropped from names.
    GameObject& existing = Make("Go");
    basic_string error;
    EXPECT_NE(nullptr, AddComponentByName(existing, "KestuEngine.TextMesh", &error));
    EXPECT_EQ(nullptr, AddComponentByName(existing, "MeshFilter", &error));
    EXPECT_STREQ("Can't add component 'MeshFilter' to Go because it conflicts with the existing 'TextMesh' derived component!", error.c_str());

    // Two requirements of one plan conflict (whichever the plan takes first): nothing is made.
    GameObject& planned = Make("Go");
    EXPECT_EQ(nullptr, AddComponent(planned, Type("VideoPlayer"), nullptr, &error));
    const std::string text = error.c_str();
    EXPECT_TRUE(text == "Can't add component 'TextMesh' to Go because it conflicts with the 'MeshFilter' derived component!"
        || text == "Can't add component 'MeshFilter' to Go because it conflicts with the 'TextMesh' derived component!")
        << text;
    EXPECT_EQ(std::vector<std::string>({"Transform"}), ComponentClasses(planned));

    GameObject& destroying = Make("Go");
    destroying.WillDestroyGameObject();
    EXPECT_EQ(nullptr, AddComponent(destroying, Type("Camera"), nullptr, &error));
    EXPECT_STREQ("Can't add component to object that is being destroyed.", error.c_str());
}

TEST_F(GameObjectRules, AddComponentPlansRequirementsFirst)
{
    GameObject& go = Make("Go");
    basic_string error;
    Kestu::Component* text = AddComponent(go, Type("TextMesh"), nullptr, &error);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(Type("TextMesh"), text->GetType());
    EXPECT_EQ(std::vector<std::string>({"Transform", "MeshRenderer", "TextMesh"}), ComponentClasses(go));
    EXPECT_STREQ("", error.c_str());

    // Several of a multiple-inclusion class; a bare object gets its Transform first.
    GameObject& bare = Make("Bare", {});
    EXPECT_NE(nullptr, AddComponent(bare, Type("AudioSource")));
    EXPECT_NE(nullptr, AddComponent(bare, Type("AudioSource")));
    EXPECT_NE(nullptr, AddComponent(bare, Type("BoxCollider2D")));
    EXPECT_NE(nullptr, AddComponent(bare, Type("BoxCollider2D")));
    EXPECT_EQ(std::vector<std::string>({"Transform", "AudioSource", "AudioSource", "BoxCollider2D", "BoxCollider2D"}), ComponentClasses(bare));

    // A planned class that cannot be created (its factory taken away here): the components made
    // before it stay and the text names the failure.
    TypeRecord* layer = const_cast<TypeRecord*>(Type("GUILayer"));
    const TypeFactory layerFactory = layer->factory;
    layer->factory = nullptr;
    GameObject& partial = Make("Go", {});
    EXPECT_EQ(nullptr, AddComponent(partial, layer, nullptr, &error));
    layer->factory = layerFactory;
    EXPECT_STREQ("Failure to create component of type 'GUILayer' (0x0000005C)", error.c_str());
    EXPECT_EQ(std::vector<std::string>({"Transform", "Camera"}), ComponentClasses(partial));

    // Adding by names logs each refusal.
    LogCapture log;
    GameObject& named = Make("Go", {"Transform", "Nope", "Camera"});
    EXPECT_EQ(std::vector<std::string>({"Can't add component because class 'Nope' doesn't exist!"}), log.Errors());
    EXPECT_EQ(named.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(std::vector<std::string>({"Transform", "Camera"}), ComponentClasses(named));
    EXPECT_TRUE(named.IsActive());
}

TEST_F(GameObjectRules, MissingAbstractRequirementListsItsConcreteClasses)
{
    // The test module makes Rigidbody2D require the abstract Collider2D.
    GameObject& go = Make("Go");
    basic_string error;
    EXPECT_EQ(nullptr, AddComponent(go, Type("Rigidbody2D"), nullptr, &error));
    const std::string text = error.c_str();
    const std::string head = "Adding component failed. Add required component of type ";
    const std::string tail = " to the game object 'Go' first.";
    ASSERT_EQ(0u, text.find(head)) << text;
    ASSERT_EQ(text.size() - tail.size(), text.rfind(tail)) << text;
    std::string list = text.substr(head.size(), text.size() - head.size() - tail.size());
    for (const char* name : {"'BoxCollider2D'", "'PolygonCollider2D'", "'CircleCollider2D'"})
        EXPECT_NE(std::string::npos, list.find(name)) << list;
    EXPECT_EQ(list.size(), std::string("'BoxCollider2D' or 'PolygonCollider2D' or 'CircleCollider2D'").size()) << list;
    EXPECT_EQ(std::vector<std::string>({"Transform"}), ComponentClasses(go));

    // With a collider present the plan goes through.
    EXPECT_NE(nullptr, AddComponent(go, Type("BoxCollider2D")));
    EXPECT_NE(nullptr, AddComponent(go, Type("Rigidbody2D")));
}

TEST_F(GameObjectRules, DestroyRefusalsAreLogged)
{
    GameObject& go = Make("Go", {"Transform", "TextMesh"});
    Kestu::Component* renderer = go.QueryComponentByType(Type("MeshRenderer"));
    ASSERT_NE(nullptr, renderer);
    {
        LogCapture log;
        EXPECT_FALSE(CheckDestroyAllowed(go.QueryTransform(), false));
        EXPECT_FALSE(CheckDestroyAllowed(go.QueryTransform(), true));
        EXPECT_FALSE(CheckDestroyAllowed(renderer, false));
        DestroyObjectHighLevel(renderer);
        EXPECT_EQ(std::vector<std::string>({
                      "Can't destroy Transform component of 'Go'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                      "Can't destroy Transform component of 'Go'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the Transform component is not allowed.",
                      "Can't remove MeshRenderer because TextMesh depends on it",
                      "Can't remove MeshRenderer because TextMesh depends on it",
                  }),
            log.Errors());
    }
    EXPECT_EQ(renderer, go.QueryComponentByType(Type("MeshRenderer")));
    // The dependents flag skips the dependency test only.
    EXPECT_TRUE(CheckDestroyAllowed(renderer, true));

    // A second MeshRenderer lifts the dependency (added without the rules: it is single).
    Kestu::Component* second = AddComponentNoChecks(go, Type("MeshRenderer"));
    ASSERT_NE(nullptr, second);
    basic_string error;
    EXPECT_TRUE(CanRemoveComponent(*renderer, &error));
    EXPECT_STREQ("", error.c_str());
    DestroyObjectHighLevel(renderer);
    EXPECT_EQ(std::vector<std::string>({"Transform", "TextMesh", "MeshRenderer"}), ComponentClasses(go));

    // Execution restrictions.
    GameObject& child = Make("Child");
    child.QueryTransform()->SetParent(go.QueryTransform());
    LogCapture log;
    SetExecutionRestrictions(1);
    EXPECT_FALSE(CheckDestroyAllowed(&child, false));
    EXPECT_FALSE(CheckDestroyAllowed(second, false));
    SetExecutionRestrictions(0);
    EXPECT_EQ(std::vector<std::string>({
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                  "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
              }),
        log.Errors());
    EXPECT_EQ(child.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(second->GetInstanceID(), log.Entries()[1].instanceID);
    log.Clear();

    child.WillDestroyGameObject();
    EXPECT_FALSE(CheckDestroyAllowed(&child, false));
    EXPECT_EQ(std::vector<std::string>({"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."}), log.Errors());
    EXPECT_EQ(0, log.Entries()[0].instanceID);
    log.Clear();

    go.SetHideFlags(Object::kHideFlagDontAllowDestruction);
    EXPECT_FALSE(CheckObjectDestructionAllowed(&go));
    EXPECT_EQ(std::vector<std::string>({"Destroying object \"Go\" is not allowed at this time."}), log.Errors());
    go.SetHideFlags(0);
    EXPECT_TRUE(CheckObjectDestructionAllowed(&go));
    EXPECT_TRUE(CheckDestroyAllowed(nullptr, false));
}

namespace
{
// An asset-bundle module that calls one object a bundle.
class OneBundle : public IAssetBundleModule
{
public:
    bool IsAssetBundle(const Object& object) override { return &object == bundle; }
    const Object* bundle = nullptr;
};
} // namespace

// The player publishes no asset-bundle module, so no object is refused as a bundle; with a
// module, its bundles are refused with the exact text.
TEST_F(GameObjectRules, OnlyAPublishedBundleModuleRefusesDestroyingABundle)
{
    TagManager* object = ProduceObject<TagManager>();
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(nullptr, GetAssetBundleModuleInterface());
    EXPECT_TRUE(CheckDestroyAllowed(object, false));
    OneBundle bundles;
    bundles.bundle = object;
    SetModuleInterface<IAssetBundleModule>(&bundles);
    {
        LogCapture log;
        EXPECT_FALSE(CheckDestroyAllowed(object, false));
        EXPECT_EQ(std::vector<std::string>({"Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."}),
            log.Errors());
    }
    GameObject& go = Make("NotABundle");
    EXPECT_TRUE(CheckDestroyAllowed(&go, false));
    SetModuleInterface<IAssetBundleModule>(nullptr);
    EXPECT_TRUE(CheckDestroyAllowed(object, false));
    DestroyObjectHighLevelInternal(object);
}

namespace
{
std::vector<std::string>* s_RulesDestroyOrder = nullptr;

// A MeshFilter that records the order in which the deletion batch frees its objects and runs a
// hook while it is deactivated.
class RulesProbe : public Kestu::Component
{
public:
    typedef Kestu::Component Super;
    RulesProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    const TypeRecord* GetType() const override { return FindTypeByClassID(33); }
    void Deactivate(int32_t operation) override
    {
        if (onDeactivate)
            onDeactivate(*this);
        Kestu::Component::Deactivate(operation);
    }
    std::function<void(RulesProbe&)> onDeactivate;
    void CleanupBeforeDestroy() override
    {
        if (s_RulesDestroyOrder != nullptr && GetGameObjectPtr() != nullptr)
            s_RulesDestroyOrder->push_back(std::string("component of ") + GetGameObjectPtr()->GetName());
        Kestu::Component::CleanupBeforeDestroy();
    }
};
}

TEST_F(GameObjectRules, DestroyRefusalsDuringAnActivationPass)
{
    const_cast<TypeRecord*>(Type("MeshFilter"))->factory = &ProduceClassInstance<RulesProbe>;
    GameObject& parent = Make("Parent");
    GameObject& first = Make("First", {"Transform", "MeshFilter"});
    GameObject& second = Make("Second");
    first.QueryTransform()->SetParent(parent.QueryTransform());
    second.QueryTransform()->SetParent(parent.QueryTransform());
    RulesProbe& probe = *static_cast<RulesProbe*>(first.QueryComponentByType(Type("MeshFilter")));
    std::vector<bool> answers;
    probe.onDeactivate = [&](RulesProbe& self) {
        answers.push_back(CheckDestroyAllowed(&second, false));
        answers.push_back(CheckDestroyAllowed(&parent, false));
        answers.push_back(CheckDestroyAllowed(&self, false));
    };
    LogCapture log;
    parent.Deactivate(kNormalDeactivate);
    probe.onDeactivate = nullptr;
    EXPECT_EQ(std::vector<bool>({false, false, false}), answers);
    EXPECT_EQ(std::vector<std::string>({
                  "Cannot destroy GameObject while it's parent is being activated or deactivated.",
                  "Cannot destroy GameObject while it is being activated or deactivated.",
                  "Cannot destroy Component while GameObject is being activated or deactivated.",
              }),
        log.Errors());
    EXPECT_EQ(second.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(parent.GetInstanceID(), log.Entries()[1].instanceID);
    EXPECT_EQ(first.GetInstanceID(), log.Entries()[2].instanceID);
}

TEST_F(GameObjectRules, TreeDestroyFreesChildrenFirstAndComponentsBeforeTheirGameObject)
{
    const_cast<TypeRecord*>(Type("MeshFilter"))->factory = &ProduceClassInstance<RulesProbe>;
    GameObject& root = Make("Root", {"Transform", "MeshFilter"});
    GameObject& a = Make("A", {"Transform", "MeshFilter"});
    GameObject& b = Make("B", {"Transform", "MeshFilter"});
    a.QueryTransform()->SetParent(root.QueryTransform());
    b.QueryTransform()->SetParent(a.QueryTransform());
    const int32_t ids[] = {root.GetInstanceID(), a.GetInstanceID(), b.GetInstanceID()};
    std::vector<std::string> order;
    s_RulesDestroyOrder = &order;
    DestroyObjectHighLevel(&root);
    s_RulesDestroyOrder = nullptr;
    EXPECT_EQ(std::vector<std::string>({"component of B", "component of A", "component of Root"}), order);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
}

namespace
{
void RecordWillDestroy(void* userData, Object* sender, int32_t eventKind)
{
    if (eventKind == kWillDestroyEvent)
        static_cast<std::vector<int32_t>*>(userData)->push_back(sender->GetInstanceID());
}

// Children in order first, then the game object's transform, then the game object.
void AppendDestroyOrder(const std::vector<GameObject*>& made, const std::vector<std::vector<size_t>>& children, size_t node, std::vector<int32_t>& order)
{
    for (size_t child : children[node])
        AppendDestroyOrder(made, children, child, order);
    order.push_back(made[node]->QueryTransform()->GetInstanceID());
    order.push_back(made[node]->GetInstanceID());
}
}

// Trees around the sizes where the deletion batch leaves the stack and where the registry lock
// is taken again: every object is destroyed once, in the same order, and none is left.
TEST_F(GameObjectRules, TreeDestroyOrderHoldsForEveryBatchSize)
{
    for (size_t gameObjects : {size_t(1), size_t(32), size_t(33), size_t(128), size_t(129), size_t(300)})
    {
        std::vector<GameObject*> made;
        std::vector<std::vector<size_t>> children(gameObjects);
        std::vector<int32_t> destroyed;
        for (size_t i = 0; i < gameObjects; ++i)
        {
            made.push_back(&Make("Node"));
            // A binary tree: node i below node (i - 1) / 2.
            if (i != 0)
            {
                made[i]->QueryTransform()->SetParent(made[(i - 1) / 2]->QueryTransform());
                children[(i - 1) / 2].push_back(i);
            }
            made[i]->AddEvent(&RecordWillDestroy, &destroyed);
            made[i]->QueryTransform()->AddEvent(&RecordWillDestroy, &destroyed);
        }
        std::vector<int32_t> expected;
        AppendDestroyOrder(made, children, 0, expected);

        DestroyObjectHighLevel(made[0]);
        EXPECT_EQ(expected, destroyed) << gameObjects << " game objects";
        for (int32_t id : expected)
            EXPECT_EQ(nullptr, InstanceIDMapFind(id)) << gameObjects << " game objects";
    }
}

namespace
{
struct DeletionRecord
{
    int serial;
    bool cleanedUp;
    bool onCaller;
};
std::mutex s_DeletionMutex;
std::vector<DeletionRecord> s_Deletions;
int s_NextDeletionSerial = 0;
pthread_t s_DeletionCaller;

// A MeshFilter that records, when it is freed, whether its clean-up ran first and on which thread.
class DeletionProbe : public Kestu::Component
{
public:
    DeletionProbe(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode), serial(s_NextDeletionSerial++) {}
    ~DeletionProbe() override
    {
        std::lock_guard<std::mutex> lock(s_DeletionMutex);
        s_Deletions.push_back({serial, cleanedUp, pthread_equal(pthread_self(), s_DeletionCaller) != 0});
    }
    const TypeRecord* GetType() const override { return FindTypeByClassID(33); }
    void CleanupBeforeDestroy() override
    {
        cleanedUp = true;
        if (onCleanup)
            onCleanup();
        Kestu::Component::CleanupBeforeDestroy();
    }
    const int serial;
    bool cleanedUp = false;
    std::function<void()> onCleanup;
};
}

namespace
{
// Once the deletion thread has stopped: every probe was freed off the calling thread, after its
// clean-up, in the expected order.
void ExpectFreedByTheThreadInOrder(const std::vector<int>& expected)
{
    std::vector<int> freed;
    for (const DeletionRecord& record : s_Deletions)
    {
        freed.push_back(record.serial);
        EXPECT_TRUE(record.cleanedUp) << record.serial;
        EXPECT_FALSE(record.onCaller) << record.serial;
    }
    EXPECT_EQ(expected, freed);
}
}

// With the deletion thread running, a destroyed tree leaves the registry before the call returns
// and the thread frees it in runs of 256, in destroy order. A clean-up that destroys another tree
// puts that tree's batch in the stream ahead of the batch being prepared, which is not handed over
// before every object in it is prepared.
TEST_F(GameObjectRules, TreeDestroyHandsItsObjectsToTheDeletionThread)
{
    const_cast<TypeRecord*>(Type("MeshFilter"))->factory = &ProduceClassInstance<DeletionProbe>;
    s_Deletions.clear();
    s_DeletionCaller = pthread_self();
    StartBatchDeleteObjects();

    constexpr size_t kGameObjects = 300;
    std::vector<GameObject*> made;
    std::vector<std::vector<size_t>> children(kGameObjects);
    for (size_t i = 0; i < kGameObjects; ++i)
    {
        made.push_back(&Make("Node", {"Transform", "MeshFilter"}));
        if (i != 0)
        {
            made[i]->QueryTransform()->SetParent(made[(i - 1) / 2]->QueryTransform());
            children[(i - 1) / 2].push_back(i);
        }
    }
    GameObject& other = Make("Other", {"Transform", "MeshFilter"});
    auto probeOf = [](GameObject& gameObject) { return static_cast<DeletionProbe*>(gameObject.QueryComponentByType(Type("MeshFilter"))); };
    const int otherSerial = probeOf(other)->serial;
    constexpr size_t kDestroysOther = 150;
    probeOf(*made[kDestroysOther])->onCleanup = [&other]() { DestroyObjectHighLevel(&other); };

    // The whole batch in destroy order: children first, then transform, probe, game object.
    std::vector<std::pair<int32_t, int>> batch;
    std::function<void(size_t)> append = [&](size_t node) {
        for (size_t child : children[node])
            append(child);
        batch.push_back({made[node]->QueryTransform()->GetInstanceID(), -1});
        batch.push_back({probeOf(*made[node])->GetInstanceID(), probeOf(*made[node])->serial});
        batch.push_back({made[node]->GetInstanceID(), -1});
    };
    append(0);
    std::vector<int> expected;
    const int destroysOtherSerial = probeOf(*made[kDestroysOther])->serial;
    size_t runOfDestroyer = 0;
    for (size_t i = 0; i < batch.size(); ++i)
        if (batch[i].second == destroysOtherSerial)
            runOfDestroyer = i / kBatchDeleteMaxObjects;
    for (size_t i = 0; i < batch.size(); ++i)
    {
        if (i == runOfDestroyer * kBatchDeleteMaxObjects)
            expected.push_back(otherSerial);
        if (batch[i].second >= 0)
            expected.push_back(batch[i].second);
    }

    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();
    DestroyObjectHighLevel(made[0]);
    EXPECT_EQ(batchesBefore + (batch.size() + kBatchDeleteMaxObjects - 1) / kBatchDeleteMaxObjects + 1, GetBatchDeleteObjectsBatchCount());
    for (const auto& entry : batch)
        EXPECT_EQ(nullptr, InstanceIDMapFind(entry.first));
    EXPECT_EQ(nullptr, InstanceIDMapFind(m_Made.back()));

    StopBatchDeleteObjects();
    ExpectFreedByTheThreadInOrder(expected);
}

// Inside a gathering the destroys of many small trees share batches of 256: each tree still
// leaves the registry at its own destroy, and the thread frees everything in destroy order, a
// tree destroyed from a clean-up ahead of the tree being prepared.
TEST_F(GameObjectRules, GatheredTreeDestroysShareBatchesInDestroyOrder)
{
    const_cast<TypeRecord*>(Type("MeshFilter"))->factory = &ProduceClassInstance<DeletionProbe>;
    s_Deletions.clear();
    s_DeletionCaller = pthread_self();
    StartBatchDeleteObjects();
    auto probeOf = [](GameObject& gameObject) { return static_cast<DeletionProbe*>(gameObject.QueryComponentByType(Type("MeshFilter"))); };

    constexpr size_t kRoots = 200;
    constexpr size_t kDestroysOther = 100;
    std::vector<GameObject*> roots;
    for (size_t i = 0; i < kRoots; ++i)
        roots.push_back(&Make("Root", {"Transform", "MeshFilter"}));
    GameObject& other = Make("Other", {"Transform", "MeshFilter"});
    probeOf(*roots[kDestroysOther])->onCleanup = [&other]() { DestroyObjectHighLevel(&other); };
    std::vector<int> expected;
    for (size_t i = 0; i < kRoots; ++i)
    {
        if (i == kDestroysOther)
            expected.push_back(probeOf(other)->serial);
        expected.push_back(probeOf(*roots[i])->serial);
    }

    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();
    BeginBatchDeleteGathering();
    for (GameObject* root : roots)
    {
        const int32_t ids[] = {root->GetInstanceID(), root->QueryTransform()->GetInstanceID(), probeOf(*root)->GetInstanceID()};
        DestroyObjectHighLevel(root);
        for (int32_t id : ids)
            EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    }
    // 603 objects: two full batches written on the way, the rest at the end.
    EXPECT_EQ(batchesBefore + 2, GetBatchDeleteObjectsBatchCount());
    EndBatchDeleteGathering();
    EXPECT_EQ(batchesBefore + 3, GetBatchDeleteObjectsBatchCount());

    StopBatchDeleteObjects();
    ExpectFreedByTheThreadInOrder(expected);
}

// Nested gatherings write at the outermost end; a stop while one is open frees what it held, and
// without the thread a gathered destroy frees at once.
TEST_F(GameObjectRules, GatheringNestsAndEndsWithTheThread)
{
    const_cast<TypeRecord*>(Type("MeshFilter"))->factory = &ProduceClassInstance<DeletionProbe>;
    s_Deletions.clear();
    s_DeletionCaller = pthread_self();
    auto freedCount = []() {
        std::lock_guard<std::mutex> lock(s_DeletionMutex);
        return s_Deletions.size();
    };

    StartBatchDeleteObjects();
    const size_t batchesBefore = GetBatchDeleteObjectsBatchCount();
    BeginBatchDeleteGathering();
    BeginBatchDeleteGathering();
    DestroyObjectHighLevel(&Make("Inner", {"Transform", "MeshFilter"}));
    EndBatchDeleteGathering();
    EXPECT_EQ(batchesBefore, GetBatchDeleteObjectsBatchCount());
    EndBatchDeleteGathering();
    EXPECT_EQ(batchesBefore + 1, GetBatchDeleteObjectsBatchCount());

    BeginBatchDeleteGathering();
    DestroyObjectHighLevel(&Make("Open", {"Transform", "MeshFilter"}));
    StopBatchDeleteObjects();
    EXPECT_EQ(2u, freedCount());
    DestroyObjectHighLevel(&Make("Unthreaded", {"Transform", "MeshFilter"}));
    EXPECT_EQ(3u, freedCount());
    EXPECT_TRUE(s_Deletions.back().onCaller);
    EndBatchDeleteGathering();
    // An end without a begin is ignored.
    EndBatchDeleteGathering();
    EXPECT_EQ(3u, freedCount());
}

// A destroyed tree's transform storage goes with its root transform, on the deletion thread
// or at once without it: in both cases nothing of the tree stays allocated.
TEST_F(GameObjectRules, ADestroyedTreeLeavesNoMemoryBehind)
{
    auto cycle = []() {
        GameObject* root = ProduceObject<GameObject>();
        root->Reset();
        AddComponent(*root, TypeOf<Transform>());
        Transform* parent = root->QueryTransform();
        for (int i = 0; i < 3; ++i)
        {
            GameObject* child = ProduceObject<GameObject>();
            child->Reset();
            AddComponent(*child, TypeOf<Transform>());
            child->QueryTransform()->SetParent(parent);
            parent = child->QueryTransform();
        }
        DestroyObjectHighLevel(root);
    };
    for (bool threaded : {false, true})
    {
        // A first round leaves the registry's tables in the size the second ends with.
        cycle();
        const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
        if (threaded)
            StartBatchDeleteObjects();
        cycle();
        if (threaded)
            StopBatchDeleteObjects();
        EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory()) << threaded;
    }
}

TEST_F(GameObjectRules, ObjectQueries)
{
    GameObject& player = Make("Player");
    EXPECT_STREQ("Player (KestuEngine.GameObject)", ObjectToString(&player).c_str());
    EXPECT_STREQ("Player (KestuEngine.Transform)", ObjectToString(player.QueryTransform()).c_str());
    EXPECT_STREQ("null", ObjectToString(nullptr).c_str());

    // The transform of a game object, of a component and of the transform itself.
    Transform* transform = player.QueryTransform();
    EXPECT_EQ(transform, GetTransformOfObject(&player));
    EXPECT_EQ(transform, GetTransformOfObject(transform));
    EXPECT_EQ(nullptr, GetTransformOfObject(nullptr));
    Object* texture = ProduceObject(TypeOf<Object>(), StandInType(28), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(nullptr, GetTransformOfObject(texture));
    DestroySingleObject(texture);

    // Tags through the tag manager of the context.
    Object* tags = ProduceObject(TypeOf<Object>(), TypeOf<TagManager>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    tags->Reset();
    Object* previousTags = GetManagerPtrFromContext(kTagManager);
    SetManagerPtrInContext(kTagManager, tags);
    {
        LogCapture log;
        EXPECT_EQ(0xFFFFFFFFu, StringToTag("", &player));
        EXPECT_EQ(0xFFFFFFFFu, StringToTag("Foo", nullptr));
        EXPECT_EQ(5u, StringToTag("MainCamera", nullptr));
        EXPECT_EQ(std::vector<std::string>({"Tag: tag name is null or empty.", "Tag: Foo is not defined."}), log.Errors());
        EXPECT_EQ(player.GetInstanceID(), log.Entries()[0].instanceID);
    }
    SetManagerPtrInContext(kTagManager, previousTags);
    DestroySingleObject(tags);

    // The main camera: enabled, on a game object tagged 5.
    GameObject& other = Make("Other", {"Transform", "Camera"});
    other.SetTag(6);
    GameObject& disabled = Make("Disabled", {"Transform", "Camera"});
    disabled.SetTag(5);
    disabled.QueryComponentByType(Type("Camera"))->SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCamera());
    GameObject& main = Make("Main", {"Transform", "Camera"});
    main.SetTag(5);
    EXPECT_EQ(main.QueryComponentByType(Type("Camera")), FindMainCamera());
    dynamic_array<GameObject*> tagged(MemLabelIdentifier::TempAlloc);
    FindGameObjectsWithTag(5, tagged);
    EXPECT_EQ(2u, tagged.size());

    // Components below and above.
    main.QueryTransform()->SetParent(other.QueryTransform());
    player.QueryTransform()->SetParent(main.QueryTransform());
    dynamic_array<Kestu::Component*> cameras(MemLabelIdentifier::TempAlloc);
    GetComponentsInChildrenRecursive(other, true, Type("Camera"), cameras);
    EXPECT_EQ(2u, cameras.size());
    EXPECT_EQ(main.QueryComponentByType(Type("Camera")), FindComponentInSelfOrAncestors(player, Type("Camera")));
    EXPECT_EQ(nullptr, FindComponentInSelfOrAncestors(player, Type("MeshFilter")));
    EXPECT_EQ(1, CountDerivedComponents(main, Type("Behaviour")));
    EXPECT_EQ(2, CountDerivedComponents(main, Type("Component")));
}

TEST_F(GameObjectRules, SceneLoadDestroysAllButKeptAndPersistentGameObjects)
{
    GameObject& kept = Make("Kept");
    GameObject& keptChild = Make("KeptChild");
    keptChild.QueryTransform()->SetParent(kept.QueryTransform());
    GameObject& doomed = Make("Doomed");
    GameObject& doomedChild = Make("DoomedChild");
    doomedChild.QueryTransform()->SetParent(doomed.QueryTransform());
    GameObject& asset = Make("Asset");
    asset.SetIsPersistent(true);
    kept.SetHideFlags(Object::kHideFlagDontSave);
    keptChild.SetHideFlags(Object::kHideFlagDontSave);
    const int32_t doomedIDs[] = {doomed.GetInstanceID(), doomedChild.GetInstanceID()};

    int destroyedCallbacks = 0;
    auto onDestroyed = +[](void* counter) { ++*static_cast<int*>(counter); };
    GlobalCallbacks::Get().afterLevelUnload.Register(nullptr, onDestroyed, &destroyedCallbacks);
    std::vector<std::string> lines;
    static std::vector<std::string>* s_Lines;
    s_Lines = &lines;
    SetConsoleHook(+[](int, const char* format, va_list args) {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, args);
        s_Lines->push_back(text);
        return false;
    });
    DestroySceneGameObjects();
    DestroySceneGameObjects(); // nothing left to destroy: still finishes and reports
    SetConsoleHook(nullptr);
    GlobalCallbacks::Get().afterLevelUnload.Unregister(onDestroyed, &destroyedCallbacks);

    for (int32_t id : doomedIDs)
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
    EXPECT_EQ(&kept, InstanceIDMapFind(kept.GetInstanceID()));
    EXPECT_EQ(&keptChild, InstanceIDMapFind(keptChild.GetInstanceID()));
    EXPECT_EQ(&asset, InstanceIDMapFind(asset.GetInstanceID()));
    EXPECT_EQ(2, destroyedCallbacks);
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines)
        EXPECT_EQ(0u, line.find("UnloadTime: ")) << line;
    EXPECT_EQ(" ms\n", lines[0].substr(lines[0].size() - 4));
    asset.SetIsPersistent(false);
    kept.SetHideFlags(0);
    keptChild.SetHideFlags(0);
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.SetActiveScene(scenes.CreateEmptyScene());
}

TEST_F(GameObjectRules, AfterSceneLoadMaintenanceRunsItsSteps)
{
    std::vector<std::string> calls;
    auto onLoaded = +[](void* log) { static_cast<std::vector<std::string>*>(log)->push_back("after level loaded"); };
    GlobalCallbacks::Get().afterLevelLoaded.Register(nullptr, onLoaded, &calls);
    {
        LogCapture log;
        LogMessageOnce(basic_string("once"), kLogModeError, 0);
        LogMessageOnce(basic_string("once"), kLogModeError, 0);
        AfterSceneLoadMaintenance();
        LogMessageOnce(basic_string("once"), kLogModeError, 0);
        EXPECT_EQ(std::vector<std::string>({"once", "once"}), log.Errors());
    }
    GlobalCallbacks::Get().afterLevelLoaded.Unregister(onLoaded, &calls);
    EXPECT_EQ(std::vector<std::string>({"after level loaded"}), calls);
}
