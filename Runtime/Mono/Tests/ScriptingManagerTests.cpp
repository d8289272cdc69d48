// The scripting manager as the harness starts it: registered class, manager slot 5, its class
// tables and common classes, the lookups by name with their messages, the class-table and
// class-proxy registries, and its serialized form.
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/ReferenceCollection.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace classtables_test
{
// A second native class named "Transform" in the same module, as two classes of a build could
// both be: both resolve to the one managed Transform.
class TransformTwin : public Transform
{
public:
    typedef Transform Super;
    static TypeRecord s_TypeRecord;
    using Transform::Transform;
};
TypeRecord TransformTwin::s_TypeRecord;

void RegisterTransformTwin()
{
    TypeRegistrationOptions options;
    options.isAbstract = true;
    RegisterClassType<TransformTwin>("Transform", "", "Core", 990301, options);
}

// A native class that no managed class stands for until a test renames it after one; the next
// build of the class tables then pairs the two.
class RenamedNative : public Object
{
public:
    typedef Object Super;
    static TypeRecord s_TypeRecord;
    using Object::Object;
};
TypeRecord RenamedNative::s_TypeRecord;
constexpr const char* kRenamedNativeName = "RenamedNativeBeforeRebuild";

void RegisterRenamedNative()
{
    TypeRegistrationOptions options;
    options.isAbstract = true;
    RegisterClassType<RenamedNative>(kRenamedNativeName, "", "Core", 990302, options);
}
}

namespace
{
ManagedTestAssembly s_ManagerFixtures("KestuTests.Mono.dll");
ManagedTestStartupHook s_RegisterTransformTwin(&classtables_test::RegisterTransformTwin);
ManagedTestStartupHook s_RegisterRenamedNative(&classtables_test::RegisterRenamedNative);

ScriptingClassPtr ManagerFixtureClass(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests", name);
}

class RemapScripts : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        visited.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> visited;
};

// "level type name" of every node.
std::vector<std::string> DescribeNodes(const TypeTree& tree)
{
    std::vector<std::string> nodes;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        nodes.push_back(std::to_string(node.GetNode().m_Level) + " " + node.Type() + " " + node.Name());
    }
    return nodes;
}
}

TEST(ScriptingManager, IsTheRegisteredGlobalManagerOfSlot5)
{
    const TypeRecord* type = FindTypeByName("MonoManager");
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(116, type->classID);
    EXPECT_STREQ("GlobalGameManager", type->base->className);
    EXPECT_EQ(type, GetManagerTable().m_ManagerClasses[kMonoManager]);
    MonoManager& manager = GetMonoManager();
    EXPECT_EQ(static_cast<Object*>(&manager), GetManagerByIndex(kMonoManager));
    EXPECT_EQ(static_cast<ScriptingManager*>(&manager), GetScriptingManagerIfExists());
    EXPECT_EQ(type, manager.GetType());
    EXPECT_STREQ("MonoManager", manager.GetName());
    EXPECT_TRUE(IsScriptingManagerActive());

    ScriptingClassPtr object = CoreModuleClass("Object");
    ScriptingObjectPtr instance = manager.CreateInstance(object);
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(object, ScriptingObjectGetClass(instance));
    EXPECT_EQ(nullptr, manager.CreateInstance(nullptr));
}

TEST(ClassTables, ClassPerNativeTypeAndNativeTypeOfClass)
{
    const ScriptingManager& manager = GetScriptingManager();
    ScriptingClassPtr object = CoreModuleClass("Object");
    ScriptingClassPtr transform = CoreModuleClass("Transform");
    ScriptingClassPtr behaviour = CoreModuleClass("MonoBehaviour");
    ASSERT_TRUE(object && transform && behaviour);

    struct Case
    {
        const TypeRecord* type;
        ScriptingClassPtr expected;
        bool ownPair;
    };
    const Case cases[] = {
        {TypeOf<Object>(), object, true},
        {TypeOf<GameObject>(), CoreModuleClass("GameObject"), true},
        {TypeOf<Transform>(), transform, true},
        {TypeOf<UI::RectTransform>(), CoreModuleClass("RectTransform"), true},
        // No managed class of its own: its base type's class, no pair.
        {TypeOf<TextAsset>(), object, false},
        {TypeOf<MonoBehaviour>(), behaviour, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type->className);
        EXPECT_EQ(c.expected, GetScriptingClassForNativeType(c.type));
        if (c.ownPair)
        {
            EXPECT_EQ(c.type, manager.NativeTypeOfClass(c.expected));
        }
    }
    // Two native types with one managed class: the class answers the type listed first.
    EXPECT_EQ(TypeOf<Transform>(), manager.NativeTypeOfClass(transform));
    EXPECT_EQ(transform, GetScriptingClassForNativeType(&classtables_test::TransformTwin::s_TypeRecord));
    EXPECT_GT(classtables_test::TransformTwin::s_TypeRecord.typeIndex, TypeOf<Transform>()->typeIndex);
    EXPECT_EQ(nullptr, manager.NativeTypeOfClass(ManagerFixtureClass("Player")));
    EXPECT_EQ(nullptr, manager.NativeTypeOfClass(nullptr));
    EXPECT_EQ(manager.GetClassesPerType().size(), GetTypeRegistry().GetTypeCount());

    // The non-object message parameter types; none for a module the build lacks.
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(FindTypeByName("bool"), manager.NativeTypeOfClass(common.boolean));
    EXPECT_EQ(FindTypeByName("int"), manager.NativeTypeOfClass(common.int32));
    EXPECT_EQ(FindTypeByName("float"), manager.NativeTypeOfClass(common.single));
    // The physics module (its stand-in in this build) pairs its Collision with the native type.
    ScriptingClassPtr collision = FindModuleScriptingClass("Collision", "Physics");
    ASSERT_NE(nullptr, collision);
    EXPECT_EQ(FindTypeByName("Collision"), manager.NativeTypeOfClass(collision));
    EXPECT_EQ(nullptr, FindModuleScriptingClass("Collision", "NoSuch"));

    // Sorted by class, each class once.
    const auto& pairs = manager.GetClassNativeTypePairs();
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(pairs[i - 1].klass, pairs[i].klass);
}

// The answers by System.Type are remembered per thread; a rebuild of the class tables that pairs a
// class anew, and one that unpairs it again, show in the next answer on every thread.
TEST(ClassTables, SystemTypeAnswersFollowEveryRebuild)
{
    ScriptingManager& manager = GetScriptingManager();
    ScriptingClassPtr scriptable = CoreModuleClass("ScriptableObject");
    ScriptingClassPtr transform = CoreModuleClass("Transform");
    ASSERT_TRUE(scriptable && transform);
    ScriptingObjectPtr scriptableType = ScriptingClassGetSystemType(scriptable);
    ScriptingObjectPtr transformType = ScriptingClassGetSystemType(transform);
    TypeRecord& renamed = classtables_test::RenamedNative::s_TypeRecord;

    // A second thread keeps its own answers across the rebuilds the main thread makes.
    std::mutex mutex;
    std::condition_variable turn;
    int step = 0; // even: the worker's turn; odd: the main thread's
    std::vector<const TypeRecord*> workerAnswers;
    std::thread worker([&] {
        ScriptingThreadScope scope(ScriptingGetDomain());
        for (int round = 0; round < 3; ++round)
        {
            std::unique_lock<std::mutex> lock(mutex);
            turn.wait(lock, [&] { return step == 2 * round; });
            workerAnswers.push_back(manager.ClassAndNativeTypeOfSystemType(scriptableType).type);
            workerAnswers.push_back(manager.ClassAndNativeTypeOfSystemType(transformType).type);
            ++step;
            turn.notify_all();
        }
    });
    const auto awaitWorker = [&](int round) {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return step == 2 * round + 1; });
    };
    const auto resumeWorker = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++step;
        turn.notify_all();
    };

    const auto expectAnswers = [&](const TypeRecord* scriptableNative) {
        for (int repeat = 0; repeat < 2; ++repeat) // asked, then answered from memory
        {
            const ScriptingManager::ClassNativeTypePair scriptableAnswer = manager.ClassAndNativeTypeOfSystemType(scriptableType);
            EXPECT_EQ(scriptable, scriptableAnswer.klass);
            EXPECT_EQ(scriptableNative, scriptableAnswer.type);
            const ScriptingManager::ClassNativeTypePair transformAnswer = manager.ClassAndNativeTypeOfSystemType(transformType);
            EXPECT_EQ(transform, transformAnswer.klass);
            EXPECT_EQ(TypeOf<Transform>(), transformAnswer.type);
        }
    };

    expectAnswers(nullptr);
    awaitWorker(0);
    renamed.className = "ScriptableObject";
    manager.BuildScriptingClassTables();
    expectAnswers(&renamed);
    resumeWorker();
    awaitWorker(1);
    renamed.className = classtables_test::kRenamedNativeName;
    manager.BuildScriptingClassTables();
    expectAnswers(nullptr);
    resumeWorker();
    worker.join();
    EXPECT_EQ((std::vector<const TypeRecord*>{nullptr, TypeOf<Transform>(), &renamed, TypeOf<Transform>(), nullptr, TypeOf<Transform>()}),
        workerAnswers);

    const ScriptingManager::ClassNativeTypePair none = manager.ClassAndNativeTypeOfSystemType(nullptr);
    EXPECT_EQ(nullptr, none.klass);
    EXPECT_EQ(nullptr, none.type);
}

TEST(ClassTables, LookupsByNameAndTheirMessages)
{
    ScriptingClassPtr outer = ManagerFixtureClass("Outer");
    ASSERT_NE(nullptr, outer);
    ScriptingClassPtr inner = FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests", "Outer/Inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(outer, ScriptingClassGetDeclaringType(inner));
    ScriptingClassPtr deepest = FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests", "Outer/Inner/Deepest");
    ASSERT_NE(nullptr, deepest);
    EXPECT_EQ(inner, ScriptingClassGetDeclaringType(deepest));
    EXPECT_EQ(outer, FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests", "Outer"));

    LogCollector log;
    EXPECT_EQ(nullptr, FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests", "Outer/Missing"));
    EXPECT_EQ(nullptr, FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests", "Outer/Inner/"));
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_EQ(nullptr, RequireScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Outer/Missing"));
    EXPECT_EQ(inner, RequireScriptingClass("KestuTests.Mono.dll", "KestuTests", "Outer/Inner"));
    EXPECT_EQ(nullptr, RequireScriptingMethod("KestuEngine.CoreModule.dll", "KestuEngine", "StackTraceUtility", "NoSuchMethod"));
    EXPECT_NE(nullptr, RequireScriptingMethod("KestuEngine.CoreModule.dll", "KestuEngine", "StackTraceUtility", "SetProjectFolder"));
    EXPECT_EQ(nullptr, RequireCorlibClass("System", "NoSuchClass"));
    EXPECT_EQ(GetCommonScriptingClasses().string, RequireCorlibClass("System", "String"));
    EXPECT_EQ(nullptr, RequireCorlibMethod("System", "String", "NoSuchMethod"));
    EXPECT_NE(nullptr, RequireCorlibMethod("System", "String", "Concat"));
    EXPECT_EQ((std::vector<std::string>{
                  "Unable to find type [KestuEngine.CoreModule.dll]KestuEngine.Outer/Missing",
                  "Unable to find method NoSuchMethod in [KestuEngine.CoreModule.dll]KestuEngine.StackTraceUtility",
                  "Unable to find corlib type System.NoSuchClass",
                  "Unable to find method NoSuchMethod in corlib System.String",
              }),
        log.Messages());
    for (int32_t mode : log.Modes())
        EXPECT_EQ(kLogModeError, mode);
}

TEST(ClassTables, CommonClassesOfTheRunningManager)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(ScriptingClassGetImage(CoreModuleClass("Object")), common.image);
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Object"), common.systemObject);
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCorlib(), "System.Runtime.CompilerServices", "FixedBufferAttribute"), common.fixedBufferAttribute);
    EXPECT_EQ(ScriptingClassGetArrayClass(common.single, 1), common.singleArray);
    EXPECT_STREQ("Double", ScriptingClassGetName(common.doubleClass));
    EXPECT_STREQ("MoveNext", ScriptingMethodGetName(common.iEnumeratorMoveNext));
    EXPECT_STREQ("get_Current", ScriptingMethodGetName(common.iEnumeratorGetCurrent));
    EXPECT_STREQ("Dispose", ScriptingMethodGetName(common.iDisposableDispose));
    // Every slot is filled.
    const ScriptingClassPtr* slots = reinterpret_cast<const ScriptingClassPtr*>(&common);
    for (size_t i = 0; i < sizeof(common) / sizeof(void*); ++i)
        EXPECT_NE(nullptr, slots[i]) << "slot " << i;
}

namespace
{
std::vector<std::string> s_ManagerCalls;
void BuildTableA() { s_ManagerCalls.push_back("build A"); }
void CleanTableA() { s_ManagerCalls.push_back("clean A"); }
void LookupFirst() { s_ManagerCalls.push_back("lookup first"); }
void ReleaseFirst() { s_ManagerCalls.push_back("release first"); }
void LookupLate() { s_ManagerCalls.push_back("lookup late"); }
void LookupAdding()
{
    s_ManagerCalls.push_back("lookup adding");
    // Proxies registered meanwhile are reached in the same pass.
    static bool s_Added = false;
    if (!s_Added)
    {
        s_Added = true;
        RegisterScriptingClassProxy(GetScriptingClassProxyRegistry(), "::Scripting::KestuTests::LateProxy", &LookupLate, nullptr);
    }
}
}

// The registries that rebuild and release the module tables and the proxies with the manager.
TEST(ClassTables, RebuildAndClearRunTheRegisteredTablesAndProxies)
{
    ScriptingClassProxyRegistry* registry = GetScriptingClassProxyRegistry();
    ASSERT_NE(nullptr, registry);
    RegisterScriptingClassTableCallbacks(&BuildTableA, &CleanTableA);
    RegisterScriptingClassTableCallbacks(&BuildTableA, &CleanTableA); // once only
    // Proxies stay registered for the process: a repeated run finds them there.
    static bool s_ProxiesRegistered = false;
    if (!s_ProxiesRegistered)
    {
        s_ProxiesRegistered = true;
        const size_t before = GetScriptingClassProxyCount(registry);
        RegisterScriptingClassProxy(registry, "::Scripting::KestuTests::FirstProxy", &LookupFirst, &ReleaseFirst);
        RegisterScriptingClassProxy(registry, "::Scripting::KestuTests::AddingProxy", &LookupAdding, nullptr);
        EXPECT_EQ(before + 2, GetScriptingClassProxyCount(registry));
        EXPECT_STREQ("::Scripting::KestuTests::FirstProxy", GetScriptingClassProxy(registry, before).name);
    }

    CommonScriptingClasses record = {};
    s_ManagerCalls.clear();
    RebuildCommonScriptingClasses(record);
    EXPECT_EQ((std::vector<std::string>{"build A", "lookup first", "lookup adding", "lookup late"}), s_ManagerCalls);
    EXPECT_EQ(GetCommonScriptingClasses().string, record.string);
    EXPECT_EQ(GetCommonScriptingClasses().image, record.image);

    s_ManagerCalls.clear();
    ClearCommonScriptingClasses(record);
    EXPECT_EQ((std::vector<std::string>{"release first", "clean A"}), s_ManagerCalls);
    const CommonScriptingClasses zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &record, sizeof(record)));

    // The core table was released with the others: the next use builds it again.
    EXPECT_NE(nullptr, GetCoreScriptingClasses().kestuObject);
}

// The serialized form: a set of script references, the assembly names and their type codes.
TEST(ScriptingManager, SerializedForm)
{
    // A second manager takes the slot; the harness's one gets it back below.
    ScriptingManager& running = GetScriptingManager();
    MonoManager* manager = ProduceObject<MonoManager>();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(static_cast<ScriptingManager*>(manager), GetScriptingManagerIfExists());
    manager->GetScripts().push_back(PPtr<MonoScript>(7));
    manager->GetAssemblyNames().push_back(basic_string("ab.dll"));
    manager->GetAssemblyNames().push_back(basic_string(""));
    manager->GetAssemblyTypes().push_back(2);

    const std::vector<uint8_t> bytes = startuptest::WriteLayout(*manager);
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0,                                     // m_Scripts: one reference
        7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             //   file id 7, path id 0 (no file: the instance ID), no alignment
        2, 0, 0, 0,                                     // m_AssemblyNames: two strings
        6, 0, 0, 0, 'a', 'b', '.', 'd', 'l', 'l', 0, 0, //   "ab.dll" and its alignment
        0, 0, 0, 0,                                     //   ""
        1, 0, 0, 0, 2, 0, 0, 0,                         // m_AssemblyTypes: {2}
    };
    EXPECT_EQ(expected, bytes);

    // Read back: the references sorted and without repeats.
    std::vector<uint8_t> unsorted = {3, 0, 0, 0};
    for (int32_t id : {9, 4, 9})
    {
        const uint8_t reference[12] = {uint8_t(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        unsorted.insert(unsorted.end(), reference, reference + 12);
    }
    unsorted.insert(unsorted.end(), {1, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0});
    ASSERT_TRUE(startuptest::ReadLayout(unsorted, *manager));
    ASSERT_EQ(2u, manager->GetScripts().size());
    EXPECT_EQ(4, manager->GetScripts()[0].GetInstanceID());
    EXPECT_EQ(9, manager->GetScripts()[1].GetInstanceID());
    ASSERT_EQ(1u, manager->GetAssemblyNames().size());
    EXPECT_EQ(basic_string("x"), manager->GetAssemblyNames()[0]);
    EXPECT_EQ(6, manager->GetAssemblyTypes()[0]);
    EXPECT_EQ(4, manager->GetAssemblyTypes()[1]);

    // The reference visit maps every script reference and writes the answers back.
    RemapScripts remap;
    VisitObjectReferences(*manager, remap, true);
    EXPECT_EQ((std::vector<int32_t>{4, 9}), remap.visited);
    EXPECT_EQ(104, manager->GetScripts()[0].GetInstanceID());
    EXPECT_EQ(109, manager->GetScripts()[1].GetInstanceID());

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    GenerateTypeTree(*manager, tree, kNoTransferFlags);
    EXPECT_EQ(3, tree.GetNode(0).m_Version);
    EXPECT_EQ((std::vector<std::string>{
                  "0 MonoManager Base",
                  "1 set m_Scripts", "2 Array Array", "3 int size", "3 PPtr<MonoScript> data", "4 int m_FileID", "4 SInt64 m_PathID",
                  "1 vector m_AssemblyNames", "2 Array Array", "3 int size", "3 string data", "4 Array Array", "5 int size", "5 char data",
                  "1 vector m_AssemblyTypes", "2 Array Array", "3 int size", "3 int data",
              }),
        DescribeNodes(tree));

    DestroySingleObject(manager);
    SetManagerPtrInContext(kMonoManager, &running);
    EXPECT_EQ(&running, GetScriptingManagerIfExists());
}
