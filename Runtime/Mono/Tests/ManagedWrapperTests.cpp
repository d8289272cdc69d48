// Managed wrappers of native objects: creation and binding, destruction, the native type of a
// managed class, the search by managed type and the hosts of scriptable objects.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ManagedTestAssembly s_WrapperFixtures("KestuTests.Mono.dll");

ScriptingMethodPtr Fixture(const char* method)
{
    return ScriptingClassGetMethod(FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "WrapperFixtures"), method, -1);
}

ScriptingObjectPtr CallFixture(const char* method, ScriptingObjectPtr argument = nullptr)
{
    ScriptingInvocation invocation(Fixture(method));
    if (argument != nullptr)
        invocation.Arguments().AddObject(argument);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

bool CallFixtureBool(const char* method, ScriptingObjectPtr argument)
{
    ScriptingInvocation invocation(Fixture(method));
    invocation.Arguments().AddObject(argument);
    ScriptingExceptionPtr exception = nullptr;
    return invocation.InvokeReturningBool(&exception);
}

GameObject* MakeGameObject(bool active)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    if (active)
        gameObject->Activate();
    return gameObject;
}

int32_t ReadIntField(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(object), name);
    return field != nullptr ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field)) : -1;
}

std::vector<int32_t> InstanceIDs(ScriptingArrayPtr array)
{
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < ScriptingArrayLength(array); ++i)
        ids.push_back(ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, int32_t(i)))));
    return ids;
}
}

TEST(ManagedWrappers, CreatedOnceBoundAndUnlinkedWhenDestroyed)
{
    GameObject* gameObject = MakeGameObject(true);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(gameObject);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(CoreModuleClass("GameObject"), ScriptingObjectGetClass(wrapper));
    EXPECT_EQ(wrapper, GetOrCreateScriptingWrapper(gameObject));
    EXPECT_EQ(static_cast<void*>(gameObject), ScriptingObjectGetCachedPtr(wrapper));
    EXPECT_EQ(gameObject->GetInstanceID(), ScriptingObjectGetInstanceID(wrapper));
    EXPECT_EQ(wrapper, GetScriptingWrapperForInstanceID(gameObject->GetInstanceID()));
    EXPECT_EQ(GCHANDLE_STRONG, gameObject->GetScriptingHandle().GetWeakness());

    // A second wrapper bound to the object gives way to the live one and stays unbound.
    ScriptingObjectPtr second = ScriptingObjectNew(CoreModuleClass("GameObject"));
    EXPECT_EQ(wrapper, BindScriptingWrapperToObject(second, gameObject));
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(second));

    // The transform's wrapper is of its own class.
    Transform* transform = gameObject->QueryComponent<Transform>();
    ScriptingObjectPtr transformWrapper = GetOrCreateScriptingWrapper(transform);
    EXPECT_EQ(CoreModuleClass("Transform"), ScriptingObjectGetClass(transformWrapper));

    // Held by a handle for the check after destruction.
    ScriptingGCHandle keep;
    keep.AcquireStrong(wrapper);
    EXPECT_FALSE(CallFixtureBool("IsNull", wrapper));
    DestroyObjectHighLevel(gameObject);
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(wrapper));
    EXPECT_EQ(0, ScriptingObjectGetInstanceID(wrapper));
    EXPECT_TRUE(CallFixtureBool("IsNull", wrapper));
    EXPECT_FALSE(CallFixtureBool("IsReferenceNull", wrapper));

    EXPECT_EQ(nullptr, GetOrCreateScriptingWrapper(nullptr));
    EXPECT_EQ(0, ScriptingObjectGetInstanceID(nullptr));
    EXPECT_EQ(nullptr, GetScriptingWrapperForInstanceID(0));
}

TEST(ManagedWrappers, ScriptHostsGetNoWrapperOnDemand)
{
    MonoBehaviour* host = ProduceObject<MonoBehaviour>();
    EXPECT_EQ(nullptr, GetOrCreateScriptingWrapper(host));
    host->RebuildInstance(FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "Player"), nullptr);
    ScriptingObjectPtr instance = host->GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(instance, GetOrCreateScriptingWrapper(host));
    EXPECT_EQ(0, host->GetScriptType());
    DestroySingleObject(host);
}

TEST(ManagedWrappers, NativeTypeOfAManagedClass)
{
    struct Case
    {
        const char* assembly;
        const char* nameSpace;
        const char* name;
        const TypeRecord* expected;
    };
    const Case cases[] = {
        {"KestuEngine.CoreModule.dll", "KestuEngine", "Transform", TypeOf<Transform>()},
        {"KestuEngine.CoreModule.dll", "KestuEngine", "GameObject", TypeOf<GameObject>()},
        {"KestuEngine.CoreModule.dll", "KestuEngine", "Object", TypeOf<Object>()},
        {"KestuEngine.CoreModule.dll", "KestuEngine", "MonoBehaviour", TypeOf<MonoBehaviour>()},
        {"KestuEngine.CoreModule.dll", "KestuEngine", "ScriptableObject", TypeOf<MonoBehaviour>()},
        {"KestuTests.Mono.dll", "KestuTests", "Player", TypeOf<MonoBehaviour>()},
        // A script class named like an engine class skips that name.
        {"KestuTests.Mono.dll", "Game", "Transform", TypeOf<MonoBehaviour>()},
        {"KestuTests.Mono.dll", "Game", "Config", TypeOf<MonoBehaviour>()},
        // An engine class of a component the build has no native class for: its base's type.
        {"KestuTests.Mono.dll", "KestuTests", "Rigid", FindTypeByName("Component")},
        {"KestuTests.Mono.dll", "KestuTests", "Outer", nullptr},
        {"mscorlib.dll", "System", "String", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingClassPtr klass = FindScriptingClass(c.assembly, c.nameSpace, c.name);
        ASSERT_NE(nullptr, klass);
        EXPECT_EQ(c.expected, FindNativeTypeForScriptingClass(klass));
    }
    EXPECT_EQ(nullptr, FindNativeTypeForScriptingClass(nullptr));
}

// Through the managed Object.FindObjectsOfType, whose internal call was registered before the
// runtime started.
TEST(ManagedWrappers, FindAllObjectsOfType)
{
    GameObject* first = MakeGameObject(true);
    GameObject* inactive = MakeGameObject(false);
    GameObject* hidden = MakeGameObject(true);
    hidden->SetHideFlags(Object::kHideFlagDontSave);
    GameObject* persistent = MakeGameObject(true);
    persistent->SetIsPersistent(true);
    GameObject* last = MakeGameObject(true);

    // By increasing instance ID: run-time IDs count down, so the last made comes first.
    const std::vector<int32_t> found = InstanceIDs(reinterpret_cast<ScriptingArrayPtr>(CallFixture("FindGameObjects")));
    EXPECT_EQ((std::vector<int32_t>{last->GetInstanceID(), first->GetInstanceID()}), found);

    // Components count only on active game objects; a game object's hide flags are its
    // components' too, its persistence is not.
    ScriptingArrayPtr transforms = FindAllObjectsOfType(ScriptingClassGetSystemType(CoreModuleClass("Transform")));
    EXPECT_EQ(ScriptingClassGetArrayClass(CoreModuleClass("Transform"), 1), ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(transforms)));
    EXPECT_EQ((std::vector<int32_t>{last->QueryComponent<Transform>()->GetInstanceID(), persistent->QueryComponent<Transform>()->GetInstanceID(),
                  first->QueryComponent<Transform>()->GetInstanceID()}),
        InstanceIDs(transforms));

    LogCollector log;
    EXPECT_EQ(nullptr, CallFixture("FindStrings"));
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr));
    EXPECT_EQ((std::vector<std::string>{"FindAllObjectsOfType: The type has to be derived from KestuEngine.Object. Type is String.",
                  "FindAllObjectsOfType: Invalid Type"}),
        log.Messages());

    persistent->SetIsPersistent(false);
    for (GameObject* gameObject : {first, inactive, hidden, persistent, last})
        DestroyObjectHighLevel(gameObject);
}

TEST(ManagedWrappers, ScriptableObjectConstructedWithNew)
{
    LogCollector log;
    ScriptingObjectPtr config = CallFixture("MakeConfigWithNew");
    ASSERT_NE(nullptr, config);
    EXPECT_EQ((std::vector<std::string>{"Game.Config must be instantiated using the ScriptableObject.CreateInstance method instead of new Config."}),
        log.Messages());
    EXPECT_EQ(kLogModeScriptingWarning, log.Modes()[0]);

    // It still works: bound to a new script host, whose instance it is; its constructor ran once.
    Object* host = static_cast<Object*>(ScriptingObjectGetCachedPtr(config));
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(host->Is<MonoBehaviour>());
    EXPECT_EQ(config, static_cast<MonoBehaviour*>(host)->GetInstance());
    EXPECT_EQ(1, static_cast<MonoBehaviour*>(host)->GetScriptType());
    EXPECT_EQ(1, ReadIntField(config, "constructed"));

    // A managed object that has a native object already is left alone.
    CreateScriptableObjectForNew(config);
    EXPECT_EQ(1u, log.Messages().size());

    // Found by type: a scriptable object needs no game object.
    const std::vector<int32_t> found = InstanceIDs(FindAllObjectsOfType(ScriptingClassGetSystemType(ScriptingObjectGetClass(config))));
    EXPECT_EQ(std::vector<int32_t>{host->GetInstanceID()}, found);
    DestroySingleObject(host);
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(config));
}

TEST(ManagedWrappers, ScriptableObjectCreatedFromType)
{
    LogCollector log;
    ScriptingObjectPtr config = CallFixture("MakeConfigWithCreateInstance");
    ASSERT_NE(nullptr, config);
    EXPECT_TRUE(log.Messages().empty());
    MonoBehaviour* host = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(config));
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(config, host->GetInstance());
    EXPECT_EQ(1, ReadIntField(config, "constructed"));
    EXPECT_LT(host->GetInstanceID(), 0);
    DestroySingleObject(host);

    EXPECT_EQ(nullptr, CreateScriptableObjectFromType(nullptr, true));
}

TEST(ManagedWrappers, CachedObjectOfANativeRecord)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "NativeRecordView");
    ScriptingGCHandle record;
    ScriptingObjectPtr object = GetOrCreateCachedScriptingObject(&record, klass);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, GetOrCreateCachedScriptingObject(&record, klass));
    EXPECT_EQ(static_cast<void*>(&record), ScriptingObjectGetCachedPtr(object));
    EXPECT_EQ(GCHANDLE_STRONG, record.GetWeakness());
    EXPECT_EQ(nullptr, GetOrCreateCachedScriptingObject(nullptr, klass));

    // A class without a first field to hold the address gets no object.
    LogCollector log;
    ScriptingGCHandle other;
    EXPECT_EQ(nullptr, GetOrCreateCachedScriptingObject(&other, FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "Outer")));
    EXPECT_EQ(std::vector<std::string>{"The managed class Outer has no field to hold its native record."}, log.Messages());
    EXPECT_FALSE(other.HasTarget());

    ScriptingObjectPtr elements[] = {object, nullptr, object};
    ScriptingArrayPtr array = CreateScriptingObjectArray(elements, 3, klass);
    ASSERT_EQ(3, ScriptingArrayLength(array));
    EXPECT_EQ(object, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, 2)));
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, 1)));
}
