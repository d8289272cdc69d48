// The game-object rules for script components against the embedded runtime.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
constexpr const char* kRulesAssembly = "KestuTests.GameObjectRules.dll";
ManagedTestAssembly s_RulesAssembly(kRulesAssembly);

ScriptingClassPtr RulesClass(const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(kRulesAssembly, "KestuTests.Rules", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

class ScriptComponentRules : public testing::Test
{
protected:
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();
        for (const char* name : {"Plain", "Helper", "NeedsHelper", "NeedsTransform", "NeedsUnlisted", "Single", "SingleDerived"})
            Script(name);
        static const char* const kTransform[] = {"Transform", nullptr};
        go = CreateGameObjectWithComponents("Go", kTransform);
    }
    void TearDown() override { DestroyObjectHighLevelInternal(go); }

    // The script asset of the class, made once per process and named like its class.
    MonoScript* Script(const char* name)
    {
        ScriptingClassPtr klass = RulesClass(name);
        MonoScript* script = FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass);
        if (script == nullptr)
        {
            script = CreateMonoScriptForClass(klass);
            script->SetName(name);
        }
        return script;
    }
    Kestu::Component* Add(const char* name, basic_string* error = nullptr)
    {
        return AddComponent(*go, TypeOf<MonoBehaviour>(), RulesClass(name), error);
    }
    std::vector<std::string> ScriptClasses() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            ScriptingClassPtr klass = go->GetComponentAtIndex(i).GetHostedScriptClass();
            names.push_back(klass != nullptr ? ScriptingClassGetName(klass) : go->GetComponentAtIndex(i).GetType()->className);
        }
        return names;
    }

    GameObject* go = nullptr;
};
}

TEST_F(ScriptComponentRules, ScriptKindsThatCannotBeAddedGiveTheirMessages)
{
    MonoScript* script = Script("Plain");
    ASSERT_NE(nullptr, script->GetScriptCache());
    const int32_t kind = script->GetScriptCache()->scriptType;
    struct Case
    {
        int32_t kind;
        const char* expected;
    };
    const Case cases[] = {
        {-1, "Script Plain has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {-3, "Can't add script behaviour Plain. The scripts file name does not match the name of the class defined in the script!"},
        {-4, "Can't add script behaviour Plain. The script class can't be abstract!"},
        {-5, "Can't add script behaviour Plain. The script can't be an interface!"},
        {-6, "Can't add script behaviour Plain. Generic MonoBehaviours are not supported!"},
        {-2, "Can't add script behaviour Plain. The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        script->GetScriptCache()->scriptType = c.kind;
        basic_string error;
        EXPECT_EQ(nullptr, Add("Plain", &error));
        EXPECT_STREQ(c.expected, error.c_str());
    }
    script->GetScriptCache()->scriptType = kind;
    EXPECT_EQ(std::vector<std::string>({"Transform"}), ScriptClasses());

    // Addable: two of one class are allowed.
    EXPECT_NE(nullptr, Add("Plain"));
    EXPECT_NE(nullptr, Add("Plain"));
    EXPECT_EQ(std::vector<std::string>({"Transform", "Plain", "Plain"}), ScriptClasses());
    EXPECT_STREQ("Go (KestuTests.Rules.Plain)", ObjectToString(&go->GetComponentAtIndex(1)).c_str());
}

TEST_F(ScriptComponentRules, ScriptRequirementsArePlannedFirst)
{
    Kestu::Component* added = Add("NeedsHelper");
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(RulesClass("NeedsHelper"), added->GetHostedScriptClass());
    // An engine class already present satisfies its requirement; a class without a script
    // asset is skipped.
    EXPECT_NE(nullptr, Add("NeedsTransform"));
    EXPECT_NE(nullptr, Add("NeedsUnlisted"));
    EXPECT_EQ(std::vector<std::string>({"Transform", "Helper", "NeedsHelper", "NeedsTransform", "NeedsUnlisted"}), ScriptClasses());

    // Only native requirements block a removal; a script's is named with " (Script)" elsewhere.
    basic_string error;
    EXPECT_TRUE(CanRemoveComponent(go->GetComponentAtIndex(1), &error));
    EXPECT_NE(nullptr, AddComponentByName(*go, "Helper", &error));
}

TEST_F(ScriptComponentRules, SingleInstanceClassesRefuseASecond)
{
    ASSERT_NE(nullptr, Add("SingleDerived"));
    basic_string error;
    EXPECT_EQ(nullptr, Add("Single", &error));
    EXPECT_STREQ("Can't add 'Single' to Go because a 'SingleDerived' is already added to the game object!\nA GameObject can only contain one 'Single' component.",
        error.c_str());
    EXPECT_EQ(nullptr, Add("SingleDerived", &error));
    EXPECT_STREQ("Can't add 'SingleDerived' to Go because a 'SingleDerived' is already added to the game object!\nA GameObject can only contain one 'Single' component.",
        error.c_str());

    DestroyObjectHighLevel(&go->GetComponentAtIndex(1));
    ASSERT_NE(nullptr, Add("Single"));
    EXPECT_EQ(nullptr, Add("SingleDerived", &error));
    EXPECT_STREQ("Can't add 'SingleDerived' to Go because a 'Single' is already added to the game object!", error.c_str());
}
