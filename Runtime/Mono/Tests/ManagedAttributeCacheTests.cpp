#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
ManagedTestAssembly s_Fixtures("KestuTests.Mono.dll");

ScriptingClassPtr FixtureClass(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests", name);
}

// How often the managed side has read the counted attribute.
int32_t CountedOrderReads()
{
    MonoClass* klass = reinterpret_cast<MonoClass*>(FixtureClass("CountedOrder"));
    int32_t value = -1;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, "made"), &value);
    return value;
}

class ManagedAttributeCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeManagedAttributeManager();
        ManagedAttributeManager::ClearCaches();
    }
    void TearDown() override { CleanupManagedAttributeManager(); }
    ManagedAttributeManager& Manager() { return *GetManagedAttributeManager(); }
};
}

TEST_F(ManagedAttributeCache, OneManagedCallPerClassUntilTheCachesAreCleared)
{
    ScriptingClassPtr ordered = FixtureClass("Ordered");
    const int32_t before = CountedOrderReads();
    EXPECT_EQ(7, Manager().GetDefaultExecutionOrderFor(ordered));
    EXPECT_EQ(7, Manager().GetDefaultExecutionOrderFor(ordered));
    EXPECT_EQ(before + 1, CountedOrderReads());

    // The script-classes-changed callbacks clear them.
    GlobalCallbacks::Get().scriptClassesChanged.Invoke();
    EXPECT_EQ(7, Manager().GetDefaultExecutionOrderFor(ordered));
    EXPECT_EQ(before + 2, CountedOrderReads());
    EXPECT_EQ(0, Manager().GetDefaultExecutionOrderFor(FixtureClass("Player")));
}

TEST_F(ManagedAttributeCache, RequiredComponentsAndTheDisallowingBase)
{
    dynamic_array<ScriptingClassPtr> required(MemLabelIdentifier::TempAlloc);
    // One attribute right below MonoBehaviour: the managed answer holds nulls, which are left out.
    Manager().GetRequiredComponents(FixtureClass("NeedsRigid"), required);
    EXPECT_EQ((std::vector<ScriptingClassPtr>{FixtureClass("Rigid")}), std::vector<ScriptingClassPtr>(required.begin(), required.end()));
    Manager().GetRequiredComponents(FixtureClass("NeedsBoth"), required);
    EXPECT_EQ((std::vector<ScriptingClassPtr>{FixtureClass("Rigid"), FixtureClass("Steering"), FixtureClass("Rigid")}),
        std::vector<ScriptingClassPtr>(required.begin(), required.end()));
    Manager().GetRequiredComponents(FixtureClass("NeedsBoth"), required);
    EXPECT_EQ(3u, required.size());
    Manager().GetRequiredComponents(FixtureClass("Player"), required);
    EXPECT_TRUE(required.empty());

    EXPECT_EQ(FixtureClass("Single"), Manager().GetParentTypeDisallowingMultipleInclusion(FixtureClass("SingleDerived")));
    EXPECT_EQ(FixtureClass("Single"), Manager().GetParentTypeDisallowingMultipleInclusion(FixtureClass("Single")));
    EXPECT_EQ(nullptr, Manager().GetParentTypeDisallowingMultipleInclusion(FixtureClass("Player")));
}

TEST_F(ManagedAttributeCache, AManagedExceptionIsLoggedOnceAndCachedAsTheNeutralAnswer)
{
    ScriptingClassPtr badlyOrdered = FixtureClass("BadlyOrdered");
    LogCollector log;
    EXPECT_EQ(0, Manager().GetDefaultExecutionOrderFor(badlyOrdered));
    EXPECT_EQ(0, Manager().GetDefaultExecutionOrderFor(badlyOrdered));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("order unavailable")) << log.Messages()[0];

    ManagedAttributeManager::ClearCaches();
    EXPECT_EQ(0, Manager().GetDefaultExecutionOrderFor(badlyOrdered));
    EXPECT_EQ(2u, log.Messages().size());
}

TEST(ManagedAttributeManagerLife, CreatedAndFreed)
{
    InitializeManagedAttributeManager();
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    EXPECT_NE(nullptr, manager);
    InitializeManagedAttributeManager();
    EXPECT_EQ(manager, GetManagedAttributeManager());
    EXPECT_TRUE(GlobalCallbacks::Get().scriptClassesChanged.IsRegistered(&ManagedAttributeManager::ClearCaches));
    CleanupManagedAttributeManager();
    EXPECT_EQ(nullptr, GetManagedAttributeManager());
}
