#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
// Records of a private registry: the engine's own records must not be renumbered.
struct ClassDef
{
    TypeRecord* record;
    const TypeRecord* base;
    const char* name;
    int32_t classID;
    bool isAbstract;
};

TypeRecord s_Object, s_EditorExtension, s_Component, s_Behaviour, s_Camera, s_GameObject;

const ClassDef kHierarchy[] = {
    {&s_Object, nullptr, "Object", 0, true},
    {&s_EditorExtension, &s_Object, "EditorExtension", 18, true},
    {&s_Component, &s_EditorExtension, "Component", 2, false},
    {&s_Behaviour, &s_Component, "Behaviour", 8, true},
    {&s_Camera, &s_Behaviour, "Camera", 20, false},
    {&s_GameObject, &s_EditorExtension, "GameObject", 1, false},
};

TypeRegistrationDesc Describe(const ClassDef& def)
{
    TypeRegistrationDesc desc;
    desc.init.base = def.base;
    desc.init.className = def.name;
    desc.init.module = "Core";
    desc.init.classID = def.classID;
    desc.init.size = 16;
    desc.init.isAbstract = def.isAbstract;
    desc.type = def.record;
    return desc;
}

void RegisterInOrder(TypeRegistry& registry, const std::vector<int>& order)
{
    for (int i : order)
        registry.RegisterType(Describe(kHierarchy[i]));
}

std::vector<std::string> TypeNames(const dynamic_array<const TypeRecord*>& records)
{
    std::vector<std::string> names;
    for (const TypeRecord* record : records)
        names.push_back(record->className);
    return names;
}
}

// Siblings are numbered by name, so registration order does not matter.
TEST(TypeRegistry, Numbering)
{
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1, 0},
        {4, 0, 5, 2, 1, 3}, // a class before its base
    };
    for (const std::vector<int>& order : orders)
    {
        TypeRegistry registry;
        RegisterInOrder(registry, order);
        registry.InitializeAllTypes();

        EXPECT_EQ(0u, s_Object.typeIndex);
        EXPECT_EQ(1u, s_EditorExtension.typeIndex);
        EXPECT_EQ(2u, s_Component.typeIndex);
        EXPECT_EQ(3u, s_Behaviour.typeIndex);
        EXPECT_EQ(4u, s_Camera.typeIndex);
        EXPECT_EQ(5u, s_GameObject.typeIndex);
        EXPECT_EQ(6u, s_Object.descendantCount);
        EXPECT_EQ(5u, s_EditorExtension.descendantCount);
        EXPECT_EQ(3u, s_Component.descendantCount);
        EXPECT_EQ(1u, s_GameObject.descendantCount);
        ASSERT_EQ(6u, registry.GetTypeCount());
        for (const ClassDef& def : kHierarchy)
            EXPECT_EQ(def.record, registry.GetTypeByIndex(def.record->typeIndex));
    }
}

TEST(TypeRegistry, DerivationIsOneRangeCheck)
{
    TypeRegistry registry;
    RegisterInOrder(registry, {0, 1, 2, 3, 4, 5});
    registry.InitializeAllTypes();

    EXPECT_TRUE(s_Camera.IsDerivedFrom(&s_Component));
    EXPECT_TRUE(s_Camera.IsDerivedFrom(&s_Camera));
    EXPECT_TRUE(s_GameObject.IsDerivedFrom(&s_Object));
    EXPECT_FALSE(s_GameObject.IsDerivedFrom(&s_Component));
    EXPECT_FALSE(s_Component.IsDerivedFrom(&s_Behaviour));

    dynamic_array<const TypeRecord*> all;
    registry.FindAllDerivedClasses(&s_Component, all, false);
    EXPECT_EQ((std::vector<std::string>{"Component", "Behaviour", "Camera"}), TypeNames(all));

    // An abstract class asked for concrete descendants only: itself excluded.
    dynamic_array<const TypeRecord*> concrete;
    registry.FindAllDerivedClasses(&s_Behaviour, concrete, true);
    EXPECT_EQ((std::vector<std::string>{"Camera"}), TypeNames(concrete));
}

TEST(TypeRegistry, FindsByClassIDAndByName)
{
    TypeRegistry registry;
    RegisterInOrder(registry, {0, 1, 2, 3, 4, 5});
    registry.InitializeAllTypes();

    EXPECT_EQ(&s_GameObject, registry.FindTypeByClassID(1));
    EXPECT_EQ(nullptr, registry.FindTypeByClassID(12345));
    EXPECT_EQ(&s_GameObject, registry.FindTypeByName("GameObject"));
    EXPECT_EQ(nullptr, registry.FindTypeByName("gameobject", 0));
    EXPECT_EQ(&s_GameObject, registry.FindTypeByName("gameobject", 1));
    EXPECT_EQ(nullptr, registry.FindTypeByName("gameobjec", 1));
    EXPECT_EQ(nullptr, registry.FindTypeByName(nullptr));
}

TEST(TypeRegistry, SecondClassWithSameClassIDIsReportedAndWins)
{
    ScopedBreakCatcher breaks; // the report carries the fatal mode
    LogCollector log;
    TypeRegistry registry;
    RegisterInOrder(registry, {0, 1, 5});
    static TypeRecord s_Impostor;
    registry.RegisterType(Describe({&s_Impostor, &s_EditorExtension, "Impostor", 1, false}));

    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("ClassID 1 (Impostor) conflicts with that of another class (GameObject). Please resolve the conflict.", log.Messages()[0]);
    EXPECT_EQ(0x8011, log.Modes()[0]);
    EXPECT_EQ(&s_Impostor, registry.FindTypeByClassID(1));
    EXPECT_EQ(&s_Impostor, registry.FindTypeByName("Impostor"));

    // The same record registering again is not a conflict.
    registry.RegisterType(Describe({&s_Impostor, &s_EditorExtension, "Impostor", 1, false}));
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(TypeRegistry, UnregisteredClassIDGetsOnePlaceholder)
{
    TypeRegistry registry;
    RegisterInOrder(registry, {0, 1, 2, 3, 4, 5});
    registry.InitializeAllTypes();

    const TypeRecord* placeholder = registry.FindOrCreateUnregisteredType(12345);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(placeholder, registry.FindOrCreateUnregisteredType(12345));
    EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
    EXPECT_STREQ("", placeholder->classNamespace);
    EXPECT_STREQ("undefined", placeholder->module);
    EXPECT_EQ(12345, placeholder->classID);
    EXPECT_EQ(-1, placeholder->size);
    EXPECT_FALSE(placeholder->HasTypeIndex());
    EXPECT_FALSE(placeholder->IsDerivedFrom(&s_Object));
    EXPECT_EQ(nullptr, registry.FindTypeByClassID(12345)); // still unregistered

    dynamic_array<const TypeRecord*> derived;
    registry.FindAllDerivedClasses(placeholder, derived, false);
    EXPECT_TRUE(derived.empty());
}

TEST(TypeRegistry, ThreadsRacingForAPlaceholderGetTheSameRecord)
{
    TypeRegistry registry;
    constexpr int kClassIDs = 200;
    const TypeRecord* seen[2][kClassIDs] = {};
    std::atomic<int> ready(0);
    auto race = [&](int thread) {
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
        for (int i = 0; i < kClassIDs; ++i)
            seen[thread][i] = registry.FindOrCreateUnregisteredType(12345 + i);
    };
    std::thread a(race, 0);
    std::thread b(race, 1);
    a.join();
    b.join();
    for (int i = 0; i < kClassIDs; ++i)
    {
        ASSERT_NE(nullptr, seen[0][i]);
        EXPECT_EQ(seen[0][i], seen[1][i]) << "ClassID " << 12345 + i;
        EXPECT_STREQ("[UNREGISTERED]", seen[0][i]->className);
    }
}

namespace
{
std::vector<std::string> s_OrderCalls;
void InitA() { s_OrderCalls.push_back("init 5"); }
void InitB() { s_OrderCalls.push_back("init 12"); }
void PostB() { s_OrderCalls.push_back("post 12"); }
void PostC() { s_OrderCalls.push_back("post 30"); }
void CleanA() { s_OrderCalls.push_back("clean 5"); }
void CleanC() { s_OrderCalls.push_back("clean 30"); }
}

TEST(TypeRegistry, ClassCallbacksRunByClassID)
{
    TypeRegistry registry;
    static TypeRecord s_A, s_B, s_C, s_D;
    const struct
    {
        TypeRecord* record;
        const char* name;
        int32_t classID;
        TypeCallback init, post, clean;
    } classes[] = {
        {&s_C, "C", 30, nullptr, &PostC, &CleanC},
        {&s_A, "A", 5, &InitA, nullptr, &CleanA},
        {&s_D, "D", 7, nullptr, nullptr, nullptr}, // no callbacks: no entry
        {&s_B, "B", 12, &InitB, &PostB, nullptr},
    };
    for (const auto& c : classes)
    {
        TypeRegistrationDesc desc = Describe({c.record, nullptr, c.name, c.classID, false});
        desc.initializeCallback = c.init;
        desc.postInitializeCallback = c.post;
        desc.cleanupCallback = c.clean;
        registry.RegisterType(desc);
    }
    s_OrderCalls.clear();
    registry.CallInitializeClassCallbacks();
    registry.CallPostInitializeClassCallbacks();
    registry.CallCleanupClassCallbacks();
    EXPECT_EQ((std::vector<std::string>{"init 5", "init 12", "post 12", "post 30", "clean 30", "clean 5"}), s_OrderCalls);
}

TEST(TypeRegistry, NonObjectAndExcludedTypes)
{
    TypeRegistry registry;
    RegisterInOrder(registry, {0, 1, 2, 3, 4, 5});
    static TypeRecord s_Int, s_Hidden;
    registry.RegisterNonObjectType(100000, &s_Int, "int", "");
    TypeRegistrationDesc hidden = Describe({&s_Hidden, &s_EditorExtension, "Hidden", 77, false});
    hidden.init.isExcluded = true;
    registry.RegisterType(hidden);
    registry.InitializeAllTypes();

    // A root of its own after Object's tree; the excluded class takes no index.
    EXPECT_EQ(6u, s_Object.descendantCount);
    EXPECT_EQ(6u, s_Int.typeIndex);
    EXPECT_EQ(7u, registry.GetTypeCount());
    EXPECT_FALSE(s_Int.IsDerivedFrom(&s_Object));
    EXPECT_STREQ("undefined", s_Int.module);
    EXPECT_EQ(0, s_Int.size);
    EXPECT_EQ(nullptr, s_Int.base);
    EXPECT_EQ(&s_Int, registry.FindTypeByName("int"));

    EXPECT_FALSE(s_Hidden.HasTypeIndex());
    EXPECT_EQ(nullptr, registry.FindTypeByName("Hidden"));
    EXPECT_EQ(&s_Hidden, registry.FindTypeByClassID(77));
}

TEST(TypeRegistry, AttributeKindMarksTheClassesThatListIt)
{
    TypeAttributeKind* kinds = nullptr;
    static TypeAttributeKind s_Kind = {};
    static int s_KindKey, s_Value;
    s_Kind.key = &s_KindKey;
    s_Kind.next = kinds;
    kinds = &s_Kind;

    TypeRegistry registry(&kinds);
    const TypeAttribute attribute = {&s_KindKey, &s_Value};
    for (int i = 0; i < 6; ++i)
    {
        TypeRegistrationDesc desc = Describe(kHierarchy[i]);
        if (kHierarchy[i].record == &s_Camera)
        {
            desc.init.attributes = &attribute;
            desc.init.attributeCount = 1;
        }
        registry.RegisterType(desc);
    }
    registry.InitializeAllTypes();

    EXPECT_TRUE(HasTypeAttribute(s_Kind, &s_Camera));
    EXPECT_FALSE(HasTypeAttribute(s_Kind, &s_Behaviour));
    EXPECT_FALSE(HasTypeAttribute(s_Kind, &s_GameObject));
    EXPECT_EQ(&s_Value, s_Camera.FindAttribute(&s_KindKey));
    EXPECT_EQ(nullptr, s_Behaviour.FindAttribute(&s_KindKey));
}

TEST(TypeRegistry, EngineClassesRegisterThroughTheirMacros)
{
    InitializeObjectTestTypes();
    const TypeRecord* component = FindTypeByName("Component");
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(TypeOf<ObjectTestClasses::Component>(), component);
    EXPECT_EQ(TypeOf<EditorExtension>(), component->base);
    EXPECT_STREQ("Core", component->module);
    EXPECT_NE(nullptr, component->factory);

    const TypeRecord* editorExtension = FindTypeByClassID(18);
    ASSERT_EQ(TypeOf<EditorExtension>(), editorExtension);
    EXPECT_TRUE(editorExtension->isAbstract);
    EXPECT_EQ(nullptr, editorExtension->factory);
    EXPECT_EQ(TypeOf<Object>(), FindTypeByClassID(0));
    EXPECT_EQ(0u, TypeOf<Object>()->typeIndex);
    EXPECT_TRUE(TypeOf<ObjectTestClasses::Camera>()->classFlag);
    EXPECT_EQ(static_cast<int32_t>(sizeof(ObjectTestClasses::Mesh)), TypeOf<ObjectTestClasses::Mesh>()->size);
    EXPECT_TRUE(TypeOf<ObjectTestClasses::Texture2D>()->IsDerivedFrom<ObjectTestClasses::NamedObject>());
}
