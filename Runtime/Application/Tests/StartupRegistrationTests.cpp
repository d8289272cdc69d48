// The build's class, module and internal-call lists. They live in this binary rather than the
// object-model one, whose tests register stand-in classes under some of the same ClassIDs.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/KnownClasses.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
void RegisterAndNumberAllClasses()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
}

struct ModuleRegistryCounts
{
    size_t modules;
    uint32_t load;
    uint32_t middle;
    uint32_t unload;

    static ModuleRegistryCounts Now()
    {
        ModuleRegistry& registry = GetModuleRegistry();
        return ModuleRegistryCounts{registry.modules.size(), registry.moduleLoad.GetNumRegistered(), registry.moduleMiddle.GetNumRegistered(),
            registry.moduleUnload.GetNumRegistered()};
    }
};
}

TEST(ClassList, EveryClassOfTheBuildIsRegistered)
{
    RegisterAndNumberAllClasses();
    // Every known class has its record under its ClassID, and a declared class registers the
    // ClassID the table gives it.
    for (size_t i = 0; i < GetKnownClassCount(); ++i)
    {
        const KnownClass& known = GetKnownClasses()[i];
        SCOPED_TRACE(known.name);
        const TypeRecord* type = FindTypeByName(known.name);
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(known.classID, type->classID);
        EXPECT_STREQ(known.module, type->module);
        EXPECT_EQ(type, GetBuildClassRecord(known.name));
        // A second row for one class would register a second record under its ClassID.
        for (size_t j = 0; j < i; ++j)
        {
            EXPECT_NE(known.classID, GetKnownClasses()[j].classID) << "ClassID given twice";
            EXPECT_STRNE(known.name, GetKnownClasses()[j].name) << "class listed twice";
        }
    }
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
        for (const DeclaredClass& declared : declaration->classes)
        {
            SCOPED_TRACE(declared.name);
            ASSERT_NE(nullptr, FindKnownClass(declared.name));
            EXPECT_EQ(declared.record, FindTypeByName(declared.name));
            EXPECT_TRUE(declared.record->factory != nullptr || declared.record->isAbstract) << "a built class has a factory";
        }

    const TypeRecord* atlas = FindTypeByName("SpriteAtlas");
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(687078895, atlas->classID);
    EXPECT_STREQ("Core", atlas->module);
    const TypeRecord* blit = FindTypeByClassID(1480428607);
    ASSERT_NE(nullptr, blit);
    EXPECT_STREQ("LowerResBlitTexture", blit->className);

    struct Row
    {
        const char* name;
        const char* classNamespace;
        const char* module;
        int32_t classID;
        const char* base;
        bool isAbstract;
    };
    const Row rows[] = {
        {"Canvas", "UI", "UI", 223, "Behaviour", false},
        {"RectTransform", "UI", "Core", 224, "Transform", false},
        {"Component", "Kestu", "Core", 2, "EditorExtension", false},
        {"TextMesh", "TextRenderingPrivate", "TextRendering", 102, "Component", false},
        {"Font", "TextRendering", "TextRendering", 128, "NamedObject", false},
        {"Behaviour", "", "Core", 8, "Component", true},
        {"AudioClip", "", "Audio", 83, "SampleClip", false},
        {"Collider2D", "", "Physics2D", 53, "Behaviour", true},
        {"LightmapSettings", "", "Core", 157, "LevelGameManager", false},
        {"GameObject", "", "Core", 1, "EditorExtension", false},
        {"TagManager", "", "Core", 78, "GlobalGameManager", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TypeRecord* type = FindTypeByName(row.name);
        ASSERT_NE(nullptr, type);
        EXPECT_STREQ(row.classNamespace, type->classNamespace);
        EXPECT_STREQ(row.module, type->module);
        EXPECT_EQ(row.classID, type->classID);
        ASSERT_NE(nullptr, type->base);
        EXPECT_STREQ(row.base, type->base->className);
        EXPECT_EQ(row.isAbstract, type->isAbstract);
        EXPECT_TRUE(type->HasTypeIndex());
        EXPECT_TRUE(type->IsDerivedFrom(TypeOf<Object>()));
        EXPECT_EQ(type, GetBuildClassRecord(row.classID));
    }

    // Built classes register themselves, with their factories.
    EXPECT_EQ(TypeOf<GameObject>(), FindTypeByClassID(1));
    EXPECT_EQ(TypeOf<UI::RectTransform>(), FindTypeByName("RectTransform"));
    EXPECT_NE(nullptr, TypeOf<GameObject>()->factory);
    EXPECT_TRUE(FindTypeByName("Cubemap")->IsDerivedFrom(FindTypeByName("Texture")));
    EXPECT_TRUE(FindTypeByName("Camera")->IsDerivedFrom(TypeOf<Kestu::Component>()));
    // The message-parameter types come first.
    EXPECT_NE(nullptr, FindTypeByClassID(100000));
    EXPECT_EQ(nullptr, GetBuildClassRecord(12345));
}

namespace
{
// What the declarations' internal-call registrations register while the test records them.
// Observers stay for the process, so this one only records while asked to.
struct RegisteredInternalCall
{
    std::string name;
    std::string function; // "<module> #<index of its registration function>"
};
std::vector<RegisteredInternalCall> s_RegisteredInternalCalls;
const char* s_RecordingFunction = nullptr;

void RecordInternalCall(const char* name, const void*)
{
    if (s_RecordingFunction != nullptr)
        s_RegisteredInternalCalls.push_back(RegisteredInternalCall{name, s_RecordingFunction});
}
}

TEST(InternalCallList, EveryNameIsAClassAndMethodRegisteredOnce)
{
    static bool s_Observing = false;
    if (!s_Observing)
        ScriptingAddInternalCallObserver(&RecordInternalCall);
    s_Observing = true;
    s_RegisteredInternalCalls.clear();
    std::vector<std::string> functions;
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
        for (void (*registerCalls)() : declaration->internalCalls)
        {
            functions.push_back(std::string(declaration->name) + " #" + std::to_string(functions.size()));
            s_RecordingFunction = functions.back().c_str();
            registerCalls();
            s_RecordingFunction = nullptr;
        }
    ASSERT_FALSE(s_RegisteredInternalCalls.empty());

    // The runtime looks a call up by "Namespace.Class::Method" (or with its parameters, which
    // a registered name never carries); a second registration of a name would silently replace
    // the first function.
    std::map<std::string, std::string> registeredBy;
    for (const RegisteredInternalCall& call : s_RegisteredInternalCalls)
    {
        EXPECT_NE(std::string::npos, call.name.find("::")) << call.name;
        EXPECT_EQ(std::string::npos, call.name.find_first_of("()")) << call.name;
        const auto [first, inserted] = registeredBy.emplace(call.name, call.function);
        EXPECT_TRUE(inserted) << call.name << " is registered by " << first->second << " and again by " << call.function;
    }
}

TEST(ModuleRegistry, GeneratedListAddsFourteenModules)
{
    RegisterAndNumberAllClasses();
    const ModuleRegistryCounts before = ModuleRegistryCounts::Now();
    RegisterGeneratedModules();
    const ModuleRegistryCounts after = ModuleRegistryCounts::Now();
    EXPECT_EQ(before.modules + 14, after.modules);
    EXPECT_EQ(before.load + 14, after.load);
    EXPECT_EQ(before.middle + 14, after.middle);
    EXPECT_EQ(before.unload + 14, after.unload);

    // Core first: 18 pairs, Camera needing Transform first; the UI module's Canvas needs a
    // RectTransform.
    ModuleRegistry& registry = GetModuleRegistry();
    const ModuleDescriptor& core = *registry.modules[before.modules];
    ASSERT_EQ(18u, core.requirementCount);
    EXPECT_STREQ("Camera", core.requirements[0].component->className);
    EXPECT_EQ(TypeOf<Transform>(), core.requirements[0].required);
    EXPECT_STREQ("[UNREGISTERED]", core.requirements[17].component->className);
    const ModuleDescriptor& ui = *registry.modules[before.modules + 6];
    ASSERT_EQ(1u, ui.requirementCount);
    EXPECT_STREQ("Canvas", ui.requirements[0].component->className);
    EXPECT_EQ(TypeOf<UI::RectTransform>(), ui.requirements[0].required);

    // Loading twice loads once; unloading needs a load.
    registry.moduleLoad.Invoke();
    registry.moduleLoad.Invoke();
    registry.moduleUnload.Invoke();
    registry.moduleUnload.Invoke();
}

namespace
{
int s_RegistrationDoneCalls = 0;
void CountRegistrationDone(ModuleRegistry& registry)
{
    EXPECT_FALSE(registry.registered);
    ++s_RegistrationDoneCalls;
}
}

TEST(ModuleRegistry, RegisterAllModulesRegistersOnce)
{
    RegisterAndNumberAllClasses();
    ModuleRegistry& registry = GetModuleRegistry();
    // Registration happens once per process: only a process where no earlier test (or an earlier
    // repetition) registered sees it happen; every later call changes nothing.
    const bool firstRegistration = !registry.registered;
    if (firstRegistration)
    {
        registry.registrationDone.Register(&CountRegistrationDone);
        const ModuleRegistryCounts before = ModuleRegistryCounts::Now();
        RegisterAllModules(registry);
        const ModuleRegistryCounts after = ModuleRegistryCounts::Now();
        // The TLS module first, the global-callbacks unit, then the list (whose last entry is TLS).
        EXPECT_EQ(before.modules + 16, after.modules);
        EXPECT_EQ(before.load + 16, after.load);
        ASSERT_LE(before.modules + 16, after.modules);
        EXPECT_EQ(registry.modules[before.modules], registry.modules[after.modules - 1]);
        EXPECT_EQ(18u, registry.modules[before.modules + 1]->requirementCount);
    }
    const ModuleRegistryCounts before = ModuleRegistryCounts::Now();
    RegisterAllModules(registry);
    EXPECT_TRUE(registry.registered);
    if (firstRegistration)
    {
        EXPECT_EQ(1, s_RegistrationDoneCalls);
    }
    EXPECT_EQ(before.modules, ModuleRegistryCounts::Now().modules);
    EXPECT_EQ(before.load, ModuleRegistryCounts::Now().load);

    // The load list loads the unit and the unload list unloads it. Another suite's set-up may
    // have loaded the modules already (once per process, as start-up does): then they are
    // unloaded first and loaded again last, as the test found them.
    const bool loaded = IsGlobalCallbacksModuleLoaded();
    if (loaded)
    {
        registry.moduleUnload.Invoke();
        EXPECT_FALSE(IsGlobalCallbacksModuleLoaded());
    }
    registry.moduleLoad.Invoke();
    EXPECT_TRUE(IsGlobalCallbacksModuleLoaded());
    if (loaded)
        return;
    registry.moduleUnload.Invoke();
    EXPECT_FALSE(IsGlobalCallbacksModuleLoaded());
}

namespace
{
int s_SelfRemovingCalls = 0;
int s_LaterCalls = 0;
void RemovesItself()
{
    ++s_SelfRemovingCalls;
    GetModuleRegistry().moduleLoad.Unregister(&RemovesItself);
}
void CountLater() { ++s_LaterCalls; }
void DoNothing() {}
}

TEST(ModuleRegistry, ListsToleratePassingRemovalAndRefuseThe129thEntry)
{
    ModuleRegistry& registry = GetModuleRegistry();
    s_SelfRemovingCalls = 0;
    s_LaterCalls = 0;
    const uint32_t before = registry.moduleLoad.GetNumRegistered();
    registry.moduleLoad.Register(&RemovesItself);
    registry.moduleLoad.Register(&CountLater);
    registry.moduleLoad.Invoke();
    EXPECT_EQ(1, s_SelfRemovingCalls);
    EXPECT_EQ(1, s_LaterCalls) << "entries after the removed one still run";
    EXPECT_EQ(before + 1, registry.moduleLoad.GetNumRegistered()) << "compacted after the pass";
    registry.moduleLoad.Invoke();
    EXPECT_EQ(1, s_SelfRemovingCalls);
    EXPECT_EQ(2, s_LaterCalls);
    registry.moduleLoad.Unregister(&CountLater);

    ModuleRegistry fresh;
    EXPECT_FALSE(fresh.registered);
    EXPECT_TRUE(fresh.modules.empty());
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(fresh.moduleUnload.Register(&DoNothing));
    LogCollector log;
    EXPECT_FALSE(fresh.moduleUnload.Register(&DoNothing));
    EXPECT_EQ(std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}, log.Messages());
    EXPECT_EQ(128u, fresh.moduleUnload.GetNumRegistered());
}
