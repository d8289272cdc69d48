#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
ManagedTestAssembly s_ScriptFixtures("KestuTests.Mono.dll");

ScriptingClassPtr CacheFixture(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.ScriptCache", name);
}

int32_t MessageSlot(const char* name)
{
    MessageIdentifierList* messages = GetMessageIdentifierRegistry();
    for (size_t i = 0; messages != nullptr && i < messages->size(); ++i)
    {
        if (std::strcmp((*messages)[i]->name, name) == 0)
            return kScriptMethodSlotCount + int32_t(i);
    }
    return -1;
}

// A script record of a fixture class, resolved through the manager's assemblies.
MonoScript* MakeScript(const char* nameSpace, const char* className)
{
    MonoScript* script = ProduceObject<MonoScript>();
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), 16, 0);
    auto addString = [&bytes](const char* text) {
        const uint32_t length = uint32_t(std::strlen(text));
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(length >> (8 * i)));
        bytes.insert(bytes.end(), text, text + length);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    addString(className);
    addString(nameSpace);
    addString("KestuTests.Mono.dll");
    EXPECT_TRUE(startuptest::ReadLayout(bytes, *script));
    script->PostLoad(kPostLoadModeDefault);
    return script;
}
}

// The method table of small classes: which slots keep what, and the exact script errors.
TEST(ScriptMethodCache, SlotsAndScriptErrors)
{
    struct Case
    {
        const char* className;
        int32_t slot;       // the slot checked (-1: none)
        bool kept;
        const char* error;  // the one error logged, or null
    };
    const int32_t pause = MessageSlot("OnApplicationPause");
    const Case cases[] = {
        {"CoroutineUpdate", kSlotUpdate, false, "Script error (CoroutineUpdate): Update() can not be a coroutine."},
        {"UpdateWithParameter", kSlotUpdate, false, "Script error (UpdateWithParameter): Update() can not take parameters."},
        {"RenderImageOneParameter", kSlotOnRenderImage, false,
            "Script error (RenderImageOneParameter): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."},
        {"RenderImageObjects", kSlotOnRenderImage, true, nullptr},
        {"StaticUpdate", kSlotUpdate, false, nullptr},
        {"TwoParameterMessage", MessageSlot("OnCollisionEnter2D"), false,
            "Script error: OnCollisionEnter2D\nThe message must have 0 or 1 parameters.\nThe message will be ignored."},
        {"ParameterOnPlainMessage", MessageSlot("OnApplicationQuit"), false,
            "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored."},
        {"RefMessage", pause, false, "Script error: OnApplicationPause\nref keyword is not allowed in bool parameter.\nThe message will be ignored."},
        {"OutMessage", pause, false, "Script error: OnApplicationPause\nout keyword is not allowed in bool parameter.\nThe message will be ignored."},
        {"WrongMessageType", pause, false,
            "Script error: OnApplicationPause\nThis message parameter has to be of type: bool\nThe message will be ignored."},
        {"GoodMessages", pause, true, nullptr},
        {"GoodMessages", MessageSlot("OnApplicationFocus"), true, nullptr},
        {"GoodMessages", MessageSlot("OnApplicationQuit"), true, nullptr},
    };
    MonoScript* owner = ProduceObject<MonoScript>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ASSERT_GE(c.slot, 0);
        LogCollector log(LogCollector::kQuietConsole);
        MonoScriptCache* cache = BuildMonoScriptCache(CacheFixture(c.className), owner, 0);
        EXPECT_EQ(kScriptTypeMonoBehaviour, cache->scriptType);
        EXPECT_EQ(c.kept, cache->GetMethod(c.slot) != nullptr);
        const std::vector<LogCollector::Entry> entries = log.Entries();
        if (c.error == nullptr)
            EXPECT_TRUE(entries.empty());
        else
        {
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(c.error, entries[0].message);
            EXPECT_EQ(0x804, entries[0].mode);
            EXPECT_EQ(owner->GetInstanceID(), entries[0].instanceID);
            EXPECT_EQ(GetScriptingManager().GetInstanceID(), entries[0].identifier);
        }
        cache->Release();
    }
    DestroySingleObject(owner);
}

TEST(ScriptMethodCache, CoroutinesOverridesAndKinds)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* start = BuildMonoScriptCache(CacheFixture("CoroutineStart"), nullptr, 0);
    EXPECT_EQ(nullptr, start->GetMethod(kSlotStart));
    ASSERT_NE(nullptr, start->GetMethod(kSlotCoroutineStart));
    EXPECT_TRUE(IsCoroutineMethod(start->GetMethod(kSlotCoroutineStart)));
    EXPECT_NE(nullptr, start->GetMethod(kSlotAwake));
    EXPECT_EQ(size_t(kScriptMethodSlotCount) + GetMessageIdentifierRegistry()->size(), start->methods.size());
    start->Release();

    // The most derived class's method wins; a base class's other methods are found.
    MonoScriptCache* derived = BuildMonoScriptCache(CacheFixture("DerivedUpdate"), nullptr, 0);
    EXPECT_EQ(CacheFixture("DerivedUpdate"), ScriptingMethodGetClass(derived->GetMethod(kSlotUpdate)));
    EXPECT_NE(nullptr, derived->GetMethod(kSlotLateUpdate));
    derived->Release();

    struct KindCase
    {
        ScriptingClassPtr klass;
        int32_t kind;
    };
    const KindCase kinds[] = {
        {FindScriptingClass("KestuTests.Mono.dll", "KestuTests.ScriptCache", "GenericBehaviour`1"), kScriptTypeGeneric},
        {CacheFixture("ClosedGeneric"), kScriptTypeMonoBehaviour},
        {CacheFixture("AbstractBehaviour"), kScriptTypeAbstract},
        {CacheFixture("PlainClass"), kScriptTypeNotDerived},
        {CacheFixture("Asset"), kScriptTypeScriptableObject},
        {nullptr, kScriptTypeNoClass},
    };
    for (const KindCase& c : kinds)
    {
        MonoScriptCache* cache = BuildMonoScriptCache(c.klass, nullptr, 0);
        EXPECT_EQ(c.kind, cache->scriptType) << (c.klass != nullptr ? ScriptingClassGetName(c.klass) : "null");
        EXPECT_EQ(c.kind < 0, cache->methods.empty());
        cache->Release();
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST(ScriptMethodCache, DeprecatedLevelMessageWarns)
{
    LogCollector log(LogCollector::kQuietConsole);
    MonoScriptCache* cache = BuildMonoScriptCache(CacheFixture("LevelLoaded"), nullptr, 0);
    EXPECT_NE(nullptr, cache->GetMethod(MessageSlot("OnLevelWasLoaded")));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("OnLevelWasLoaded was found on LevelLoaded\nThis message has been deprecated and will be removed in a later version of Kestu.\nAdd a "
              "delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed",
        log.Entries()[0].message);
    EXPECT_EQ(0x200, log.Entries()[0].mode);
    cache->Release();
}

TEST(ScriptMethodCache, ModuleSlotsOnly)
{
    EXPECT_FALSE(RegisterScriptMethodSlot(20, nullptr, "X"));
    EXPECT_FALSE(RegisterScriptMethodSlot(kScriptMethodSlotCount, nullptr, "X"));
    EXPECT_STREQ("OnDidApplyAnimationProperties", GetScriptMethodSlotName(20));
}

// The serialized form as laid out by hand: name, order, hash, class name, namespace, assembly.
TEST(MonoScript, LayoutReadAndWrite)
{
    const std::vector<uint8_t> bytes = {
        1, 0, 0, 0, 's', 0, 0, 0,                                  // m_Name
        0xfb, 0xff, 0xff, 0xff,                                    // m_ExecutionOrder -5
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,     // m_PropertiesHash
        5, 0, 0, 0, 'C', 'l', 'a', 's', 's', 0, 0, 0,              // m_ClassName
        2, 0, 0, 0, 'N', 's', 0, 0,                                // m_Namespace
        6, 0, 0, 0, 'A', '.', 'd', 'l', 'l', 'x', 0, 0,            // m_AssemblyName
    };
    MonoScript* script = ProduceObject<MonoScript>();
    ASSERT_TRUE(startuptest::ReadLayout(bytes, *script));
    EXPECT_STREQ("s", script->GetName());
    EXPECT_EQ(-5, script->GetExecutionOrder());
    EXPECT_EQ(16, script->GetPropertiesHash().hashData.u8[15]);
    EXPECT_STREQ("Class", script->GetScriptClassName().c_str());
    EXPECT_STREQ("Ns", script->GetNameSpace().c_str());
    EXPECT_STREQ("A.dllx", script->GetAssemblyName().c_str());
    EXPECT_STREQ("Ns.Class", script->GetScriptFullClassName().c_str());

    // The writer leaves the assembly name out.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end() - 12), startuptest::WriteLayout(*script));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(*script, tree);
    std::vector<std::string> top;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Level == 1)
            top.push_back(std::string(node.Type()) + " " + node.Name() + " " + std::to_string(node.GetNode().m_MetaFlag & 0x10));
    }
    EXPECT_EQ((std::vector<std::string>{"string m_Name 0", "int m_ExecutionOrder 16", "Hash128 m_PropertiesHash 16", "string m_ClassName 16",
                  "string m_Namespace 16"}),
        top);
    DestroySingleObject(script);
}

// Big-endian data read through its stored tree: the execution order is swapped; names, strings
// and the hash bytes are taken as stored.
TEST(MonoScript, SwappedTypeTreeRead)
{
    MonoScript* model = ProduceObject<MonoScript>();
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(*model, tree);
    DestroySingleObject(model);
    std::vector<uint8_t> bytes = {
        0, 0, 0, 1, 's', 0, 0, 0,                              // m_Name
        0xff, 0xff, 0xff, 0xfb,                                // m_ExecutionOrder -5, big-endian
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, // m_PropertiesHash
        0, 0, 0, 5, 'C', 'l', 'a', 's', 's', 0, 0, 0,          // m_ClassName
        0, 0, 0, 2, 'N', 's', 0, 0,                            // m_Namespace
    };
    const size_t size = bytes.size();
    bytes.push_back(0);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, size, bytes.size());
    MonoScript* script = ProduceObject<MonoScript>();
    TypeTreeBinaryReader reader(tree.Root(), kTransferSwapEndianess);
    reader.BeginReading(cacher, 0, size);
    ASSERT_NE(TypeTreeBinaryReader::kFieldNotStored, reader.BeginTransfer("Base", "Base", nullptr, true));
    script->Transfer(reader);
    reader.EndTransfer();
    EXPECT_LE(reader.EndReading(), size);
    EXPECT_EQ(-5, script->GetExecutionOrder());
    EXPECT_STREQ("s", script->GetName());
    EXPECT_EQ(1, script->GetPropertiesHash().hashData.u8[0]);
    EXPECT_EQ(16, script->GetPropertiesHash().hashData.u8[15]);
    EXPECT_STREQ("Ns.Class", script->GetScriptFullClassName().c_str());
    DestroySingleObject(script);
}

// A copy made by the layout writer reads back in step with the copy flag.
TEST(MonoScript, CopyReadsWithoutAssemblyName)
{
    MonoScript* script = MakeScript("KestuTests.ScriptCache", "GoodMessages");
    const std::vector<uint8_t> written = startuptest::WriteLayout(*script);
    MonoScript* copy = ProduceObject<MonoScript>();
    std::vector<uint8_t> buffer(written);
    buffer.push_back(0);
    uint8_t* block = buffer.data();
    MemoryCacherReadBlocks cacher(&block, written.size(), buffer.size());
    LayoutBinaryReader reader(kTransferObjectCopy);
    reader.BeginReading(cacher, 0, written.size());
    copy->Transfer(reader);
    EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds());
    EXPECT_EQ(written.size(), reader.EndReading());
    EXPECT_STREQ("GoodMessages", copy->GetScriptClassName().c_str());
    DestroySingleObject(copy);
    DestroySingleObject(script);
}

TEST(MonoScript, ResolvesAndSharesOneCache)
{
    ScriptingManager& manager = GetScriptingManager();
    const size_t cachesBefore = manager.GetScriptCacheCount();
    MonoScript* first = MakeScript("KestuTests.ScriptCache", "GoodMessages");
    MonoScript* second = MakeScript("KestuTests.ScriptCache", "GoodMessages");
    ASSERT_NE(nullptr, first->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(CacheFixture("GoodMessages"), first->GetClass());
    EXPECT_EQ(kScriptTypeMonoBehaviour, first->GetScriptType());
    EXPECT_EQ(first->GetScriptCache(), manager.FindScriptCache(first->GetClass()));
    EXPECT_EQ(3, first->GetScriptCache()->count.load());
    EXPECT_EQ(cachesBefore + 1, manager.GetScriptCacheCount());

    DestroySingleObject(first);
    EXPECT_EQ(2, second->GetScriptCache()->count.load());
    EXPECT_EQ(cachesBefore + 1, manager.GetScriptCacheCount());
    DestroySingleObject(second);
    EXPECT_EQ(nullptr, manager.FindScriptCache(CacheFixture("GoodMessages")));
    EXPECT_EQ(cachesBefore, manager.GetScriptCacheCount());
}

TEST(MonoScript, MissingClassAndKindTexts)
{
    MonoScript* missing = MakeScript("KestuTests.ScriptCache", "NoSuchClass");
    EXPECT_EQ(kScriptTypeNoClass, missing->GetScriptType());
    EXPECT_STREQ("The referenced script (KestuTests.ScriptCache.NoSuchClass) on this Behaviour is missing!",
        GetScriptTypeErrorMessage(missing->GetScriptType(), missing->GetScriptFullClassName().c_str()).c_str());
    DestroySingleObject(missing);

    struct TextCase
    {
        int32_t kind;
        const char* text;
    };
    const TextCase texts[] = {
        {0, ""},
        {1, ""},
        {2, ""},
        {-1, "The class named 'A.B' is not yet initialized!"},
        {-2, "The class named 'A.B' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "The class named 'A.B' does not exist!"},
        {-4, "The class named 'A.B' is abstract. The script class can't be abstract!"},
        {-5, "The class named 'A.B' is an interface. The script can't be an interface!"},
        {-6, "The class named 'A.B' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "The referenced script (A.B) on this Behaviour is missing!"},
    };
    for (const TextCase& c : texts)
        EXPECT_STREQ(c.text, GetScriptTypeErrorMessage(c.kind, "A.B").c_str()) << c.kind;
    EXPECT_STREQ("The class named 'Unknown' does not exist!", GetScriptTypeErrorMessage(-3, "").c_str());
}

TEST(MonoScript, ExecutionOrderOfExistingCache)
{
    MonoScript* script = MakeScript("KestuTests.ScriptCache", "Asset");
    MonoScriptCache* cache = script->GetScriptCache();
    const int32_t order = cache->executionOrder;
    EXPECT_EQ(cache, GetOrCreateScriptCache(script->GetClass(), nullptr, 0));
    EXPECT_EQ(order, cache->executionOrder);
    EXPECT_EQ(cache, GetOrCreateScriptCache(script->GetClass(), nullptr, 42));
    EXPECT_EQ(42, cache->executionOrder);
    DestroySingleObject(script);
}

TEST(MonoScript, CreatedForClassAndFoundByName)
{
    ScriptingManager& manager = GetScriptingManager();
    MonoScript* nested = CreateMonoScriptForClass(FindScriptingClassWithNesting("KestuTests.Mono.dll", "KestuTests.ScriptCache", "Outer/Inner"));
    EXPECT_STREQ("Outer/Inner", nested->GetScriptClassName().c_str());
    EXPECT_STREQ("KestuTests.ScriptCache", nested->GetNameSpace().c_str());
    EXPECT_STREQ("KestuTests.Mono.dll", nested->GetAssemblyName().c_str());
    EXPECT_EQ(kScriptTypeMonoBehaviour, nested->GetScriptType());
    MonoScript* deep = CreateMonoScriptForClass(FindScriptingClass("KestuTests.Mono.dll", "KestuTests.ScriptCache.Deep", "Named"));
    MonoScript* global = CreateMonoScriptForClass(FindScriptingClass("KestuTests.Mono.dll", "", "GlobalNamed"));
    const dynamic_array<PPtr<MonoScript>>& scripts = manager.GetScripts();
    EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end()));

    EXPECT_EQ(deep, FindMonoScriptByFullName(scripts, "KestuTests.ScriptCache.Deep.Named"));
    EXPECT_EQ(deep, FindMonoScriptByFullName(scripts, "Named"));
    EXPECT_EQ(nullptr, FindMonoScriptByFullName(scripts, "KestuTests.Named"));
    EXPECT_EQ(global, FindMonoScriptByFullName(scripts, "GlobalNamed"));
    EXPECT_EQ(global, FindMonoScriptForClass(scripts, global->GetClass()));
    EXPECT_EQ(nested, FindMonoScriptForClass(scripts, nested->GetClass()));
    for (MonoScript* script : {nested, deep, global})
    {
        const PPtr<MonoScript> entry(script);
        DestroySingleObject(script);
        manager.GetScripts().erase(std::find(manager.GetScripts().begin(), manager.GetScripts().end(), entry));
    }
}

// Calls by name: found on the class or a base, misses cached, emptied by the class-cache reset.
TEST(ScriptMethodCache, FindByNameCachesHitsAndMisses)
{
    ScriptingClassPtr derived = CacheFixture("DerivedUpdate");
    ScriptingMethodPtr update = FindScriptMethodCached(derived, "Update");
    ASSERT_NE(nullptr, update);
    EXPECT_EQ(derived, ScriptingMethodGetClass(update));
    ScriptingMethodPtr late = FindScriptMethodCached(derived, "LateUpdate");
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(CacheFixture("BaseUpdate"), ScriptingMethodGetClass(late));
    EXPECT_EQ(update, FindScriptMethodCached(derived, "Update"));
    EXPECT_EQ(nullptr, FindScriptMethodCached(derived, "NoSuchMethod"));
    EXPECT_EQ(nullptr, FindScriptMethodCached(derived, "NoSuchMethod"));
    // Another class asking the same name has its own entry.
    EXPECT_EQ(CacheFixture("BaseUpdate"), ScriptingMethodGetClass(FindScriptMethodCached(CacheFixture("BaseUpdate"), "Update")));
    GlobalCallbacks::Get().scriptClassesChanged.Invoke();
    EXPECT_EQ(update, FindScriptMethodCached(derived, "Update"));
}

// A loaded host keeps only a script it names, orders by the script's cache and names it in the
// layout-mismatch report.
TEST(MonoScript, HostedByBehaviour)
{
    MonoBehaviour* host = ProduceObject<MonoBehaviour>();
    TextAsset* notAScript = ProduceObject<TextAsset>();
    host->SetHostedScript(notAScript);
    EXPECT_EQ(0, host->GetScript().GetInstanceID());
    EXPECT_EQ(0, host->GetScriptExecutionOrder());
    char name[64];
    EXPECT_FALSE(host->GetLoadedScriptFullClassName(name, sizeof(name)));

    MonoScript* script = MakeScript("KestuTests.ScriptCache", "GoodMessages");
    script->GetScriptCache()->executionOrder = -30;
    host->SetHostedScript(script);
    EXPECT_EQ(script->GetInstanceID(), host->GetScript().GetInstanceID());
    EXPECT_EQ(CacheFixture("GoodMessages"), host->GetScriptClass());
    EXPECT_EQ(-30, host->GetScriptExecutionOrder());
    // The post-load order of a host follows its script, not its native class.
    EXPECT_EQ(-30, GetObjectExecutionOrder(host->GetInstanceID()));
    EXPECT_EQ(-30, GetObjectExecutionOrder(host->GetInstanceID(), TypeOf<TextAsset>()));
    ASSERT_TRUE(host->GetLoadedScriptFullClassName(name, sizeof(name)));
    EXPECT_STREQ("KestuTests.ScriptCache.GoodMessages", name);

    DestroySingleObject(script);
    EXPECT_EQ(0, host->GetScriptExecutionOrder());
    EXPECT_FALSE(host->GetLoadedScriptFullClassName(name, sizeof(name)));
    DestroySingleObject(notAScript);
    DestroySingleObject(host);
}
