#include <gtest/gtest.h>
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

TEST(ManagedFakes, OnlyNamesTheEngineLacksAreFaked)
{
    EXPECT_FALSE(IsManagedFake("KestuEngine.GameObject::get_layer"));
    EXPECT_NE(nullptr, FindScriptingInternalCall("KestuEngine.GameObject::get_layer"));
    EXPECT_TRUE(IsManagedFake("KestuTest.Binding::Negate"));
    EXPECT_NE(nullptr, FindScriptingInternalCall("KestuTest.Binding::Negate"));
}
