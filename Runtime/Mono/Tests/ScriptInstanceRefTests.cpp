// The script instance reference of a behaviour: binding to scripts and classes, the instance's
// creation, and the texts that explain why a script cannot be used.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ManagedTestAssembly s_ScriptRefFixtures("KestuTests.Mono.dll");

ScriptingClassPtr ScriptRefClass(const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuTests.Mono.dll", "KestuTests.ScriptRef", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

MonoScript* ScriptRefScript(const char* name)
{
    ScriptingClassPtr klass = ScriptRefClass(name);
    if (MonoScript* script = FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass))
        return script;
    return CreateMonoScriptForClass(klass);
}

class ScriptInstanceRef : public testing::Test
{
protected:
    void SetUp() override
    {
        go = ProduceObject<GameObject>();
        go->Reset();
        go->SetName("Go");
        AddComponent(*go, TypeOf<Transform>());
        host = ProduceObject<MonoBehaviour>();
        host->Reset();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(host);
        DestroyObjectHighLevel(go);
    }
    ManagedMonoBehaviourRef& Ref() { return host->GetManagedReference(); }

    GameObject* go = nullptr;
    MonoBehaviour* host = nullptr;
};
}

TEST_F(ScriptInstanceRef, BindingAScriptAndRebindingTheSameOne)
{
    MonoScript* script = ScriptRefScript("Plain");
    Ref().SetScript(*host, script->GetInstanceID(), nullptr);
    ScriptingObjectPtr instance = host->GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(host, ScriptingObjectGetCachedPtr(instance)) << "the instance is the host's wrapper";
    EXPECT_EQ(ScriptRefClass("Plain"), Ref().GetClass());
    EXPECT_EQ(kScriptTypeMonoBehaviour, Ref().GetScriptType());
    EXPECT_STREQ("KestuTests.ScriptRef.Plain", Ref().GetScriptFullClassName().c_str());
    EXPECT_STREQ("Plain", Ref().GetScriptClassName().c_str());
    EXPECT_NE(nullptr, Ref().FindMethod(*host, "Ping"));

    // The same script again: nothing is rebuilt and nothing logged (the instance exists).
    MonoScriptCache* cache = Ref().GetScriptCache();
    LogCollector log;
    Ref().SetScript(*host, script->GetInstanceID(), nullptr);
    EXPECT_EQ(instance, host->GetInstance());
    EXPECT_EQ(cache, Ref().GetScriptCache());
    EXPECT_TRUE(log.Entries().empty());

    // Two references to one class share one cache; releasing twice gives it back once.
    MonoBehaviour* second = ProduceObject<MonoBehaviour>();
    second->Reset();
    second->GetManagedReference().SetClass(*second, ScriptRefClass("Plain"), nullptr);
    EXPECT_EQ(cache, second->GetManagedReference().GetScriptCache());
    const int32_t count = cache->count.load();
    second->GetManagedReference().ReleaseManagedObject(*second);
    second->GetManagedReference().ReleaseManagedObject(*second);
    EXPECT_EQ(count - 1, cache->count.load());
    EXPECT_EQ(nullptr, second->GetInstance());
    EXPECT_EQ(script->GetInstanceID(), second->GetManagedReference().GetScriptInstanceID()) << "the script ID stays";
    DestroyObjectHighLevel(second);
}

TEST_F(ScriptInstanceRef, ConstructorExceptionKeepsTheInstanceBound)
{
    LogCollector log;
    Ref().SetClass(*host, ScriptRefClass("ThrowingConstructor"), nullptr);
    ScriptingObjectPtr instance = host->GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(host, ScriptingObjectGetCachedPtr(instance));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(LogTypeException, log.Entries()[0].type);
    EXPECT_EQ(host->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("constructor failed"));
}

TEST_F(ScriptInstanceRef, ScriptsThatCannotRunExplainWhy)
{
    struct Case
    {
        const char* className;
        bool withScript;
        std::vector<std::string> messages;
    } const cases[] = {
        {"AbstractScript", true,
            {"Can not create instance of abstract class 'AbstractScript'.",
                "The class named 'KestuTests.ScriptRef.AbstractScript' is abstract. The script class can't be abstract!"}},
        {"NotABehaviour", false, {"The class named 'KestuTests.ScriptRef.NotABehaviour' is not derived from MonoBehaviour or ScriptableObject!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        if (c.withScript)
            ScriptRefScript(c.className);
        LogCollector log;
        Ref().SetClass(*host, ScriptRefClass(c.className), nullptr);
        EXPECT_EQ(nullptr, host->GetInstance());
        EXPECT_NE(nullptr, Ref().GetScriptCache()) << "bound without instance";
        std::vector<std::string> messages;
        for (const LogCollector::Entry& entry : log.Entries())
            messages.push_back(entry.message);
        EXPECT_EQ(c.messages, messages);
    }
    {
        SCOPED_TRACE("a null class");
        LogCollector log;
        EXPECT_EQ(nullptr, Ref().FindInstantiableScript(nullptr));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Instance couldn't be created because type was null.", log.Entries()[0].message);
    }
}

TEST_F(ScriptInstanceRef, MissingScriptWhilePlaying)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>(), ScriptRefClass("Plain"), nullptr));
    ASSERT_NE(nullptr, behaviour);
    behaviour->GetManagedReference().ReleaseManagedObject(*behaviour);
    LogCollector log;
    behaviour->GetManagedReference().SetScript(*behaviour, behaviour->GetManagedReference().GetScriptInstanceID(), nullptr);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("The referenced script on this Behaviour (Game Object 'Go') is missing!", log.Entries()[0].message);
    EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
    EXPECT_EQ(behaviour->GetInstanceID(), log.Entries()[0].instanceID);

    // A scriptable-object script is refused on a game object: the ID becomes 0.
    MonoScript* asset = CreateMonoScriptForClass(FindScriptingClass("KestuTests.Mono.dll", "KestuTests.ScriptCache", "Asset"));
    ASSERT_NE(nullptr, asset);
    EXPECT_FALSE(behaviour->GetManagedReference().CanSetScript(*behaviour, asset->GetInstanceID(), nullptr));
    EXPECT_TRUE(behaviour->GetManagedReference().CanSetScript(*behaviour, 0, nullptr));
}

TEST_F(ScriptInstanceRef, AHostBoundByClassAloneTakesItsClassOrder)
{
    // The class's default order comes from its attribute, through the attribute manager.
    InitializeManagedAttributeManager();
    Ref().SetClass(*host, ScriptRefClass("OrderedBehaviour"), nullptr);
    ASSERT_EQ(0, Ref().GetScriptInstanceID());
    ASSERT_NE(nullptr, host->GetInstance());
    EXPECT_EQ(7, host->GetScriptExecutionOrder());
    Ref().ReleaseManagedObject(*host);
    CleanupManagedAttributeManager();
}

TEST_F(ScriptInstanceRef, AnUnreachedScriptableObjectHearsOfItsUnloadBeforeItGoes)
{
    // What earlier tests in this process left unreached goes first, so that the count below is
    // this test's own.
    host->SetHideFlags(Object::kHideFlagDontUnloadUnusedAsset);
    CollectUnusedObjects(false, false);
    host->SetHideFlags(0);
    ScriptingClassPtr klass = ScriptRefClass("UnreachedAsset");
    MonoBehaviour* asset = ProduceObject<MonoBehaviour>();
    asset->Reset();
    asset->GetManagedReference().SetClass(*asset, klass, nullptr);
    ASSERT_NE(nullptr, asset->GetInstance());
    const int32_t assetID = asset->GetInstanceID();
    MonoClass* monoClass = reinterpret_cast<MonoClass*>(klass);
    MonoClassField* disabled = mono_class_get_field_from_name(monoClass, "disabled");
    // The count is static: earlier runs in the same process leave theirs, so only the step is checked.
    int32_t before = -1;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), monoClass), disabled, &before);
    ASSERT_GE(before, 0);
    int32_t calls = -1;

    // Not attached to a game object, it is no root: nothing reaches it, so it goes, told first.
    // (The fixture's bare host is kept.)
    host->SetHideFlags(Object::kHideFlagDontUnloadUnusedAsset);
    EXPECT_EQ(1, CollectUnusedObjects(false, false));
    host->SetHideFlags(0);
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), monoClass), disabled, &calls);
    EXPECT_EQ(before + 1, calls);
    EXPECT_EQ(nullptr, InstanceIDMapFind(assetID));
}
