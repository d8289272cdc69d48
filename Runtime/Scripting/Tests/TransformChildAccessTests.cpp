#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChildAccess.h"

namespace
{
class TransformChildAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFrameTestClasses();
        root = ProduceObject<Transform>();
        middle = ProduceObject<Transform>();
        leaf = ProduceObject<Transform>();
        sibling = ProduceObject<Transform>();
        // Every transform has its storage once post-loaded; re-parenting needs it.
        for (Transform* t : {root, middle, leaf, sibling})
            t->PostLoad(kPostLoadModeCreated);
        ASSERT_TRUE(middle->SetParent(root));
        ASSERT_TRUE(sibling->SetParent(root));
        ASSERT_TRUE(leaf->SetParent(middle));
    }
    void TearDown() override
    {
        DestroySingleObject(leaf);
        DestroySingleObject(sibling);
        DestroySingleObject(middle);
        DestroySingleObject(root);
    }

    Transform* root = nullptr;
    Transform* middle = nullptr;
    Transform* leaf = nullptr;
    Transform* sibling = nullptr;
};

std::string ExceptionMessage(ScriptingExceptionPtr exception)
{
    ScriptingExceptionPtr failure = nullptr;
    ScriptingInvocation invocation(reinterpret_cast<ScriptingObjectPtr>(exception), "get_Message");
    return ToStdString(invocation.InvokeReturningString(&failure));
}
}

#define CHILD_ACCESS_TEST(name) GTEST_TEST_(TransformChildAccess, name, TransformChildAccessTest, ::testing::internal::GetTypeId<TransformChildAccessTest>())

CHILD_ACCESS_TEST(GetChildInSiblingOrderOrAnOutOfBoundsException)
{
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(middle, TransformGetChild(*root, 0, &exception));
    EXPECT_EQ(sibling, TransformGetChild(*root, 1, &exception));
    EXPECT_EQ(nullptr, exception);

    struct Case { Transform* transform; int32_t index; };
    const Case cases[] = {{root, -1}, {root, 2}, {leaf, 0}, {middle, 1}, {root, INT32_MIN}};
    for (const Case& c : cases)
    {
        exception = nullptr;
        EXPECT_EQ(nullptr, TransformGetChild(*c.transform, c.index, &exception)) << c.index;
        ASSERT_NE(nullptr, exception) << c.index;
        ScriptingClassPtr klass = ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception));
        EXPECT_STREQ("KestuException", ScriptingClassGetName(klass));
        EXPECT_STREQ("KestuEngine", ScriptingClassGetNamespace(klass));
        EXPECT_EQ("Transform child out of bounds", ExceptionMessage(exception));
    }
}

CHILD_ACCESS_TEST(IsChildOfWalksTheParentChain)
{
    EXPECT_TRUE(TransformIsChildOf(*leaf, *leaf));
    EXPECT_TRUE(TransformIsChildOf(*leaf, *middle));
    EXPECT_TRUE(TransformIsChildOf(*leaf, *root));
    EXPECT_FALSE(TransformIsChildOf(*root, *leaf));
    EXPECT_FALSE(TransformIsChildOf(*leaf, *sibling));
    EXPECT_FALSE(TransformIsChildOf(*root, *middle));
}

CHILD_ACCESS_TEST(SetParentKeepsLocalValuesAndRefusesItsOwnDescendant)
{
    leaf->SetLocalPosition(Vector3f(1, 2, 3));
    root->SetLocalPosition(Vector3f(10, 0, 0));
    EXPECT_TRUE(TransformSetParent(*leaf, sibling, false));
    EXPECT_EQ(sibling, leaf->GetParent());
    EXPECT_EQ(0, middle->GetChildrenCount());
    EXPECT_EQ(Vector3f(1, 2, 3), leaf->GetLocalPosition());

    EXPECT_FALSE(TransformSetParent(*root, leaf, true)); // below itself
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_TRUE(TransformSetParent(*leaf, nullptr, true));
    EXPECT_EQ(nullptr, leaf->GetParent());
    EXPECT_EQ(0, sibling->GetChildrenCount());
}

// A wrapper made for a native object is bound to it; the constructor runs on the bound
// instance and its exception reaches the caller instead of the log.
using WrapperForNative = TransformChildAccessTest;

TEST_F(WrapperForNative, IsBoundThenConstructed)
{
    ScriptingExceptionPtr exception = nullptr;
    // The managed count of constructions lives as long as the runtime.
    ScriptingInvocation count(FixtureClass("ConstructedWrapper"), "Constructed");
    const int constructedBefore = count.InvokeReturningInt(&exception);
    ScriptingObjectPtr wrapper = ScriptingObjectNewForNativeAndConstruct(FixtureClass("ConstructedWrapper"), root, &exception);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(wrapper, GetOrCreateScriptingWrapper(root));
    EXPECT_EQ(constructedBefore + 1, count.InvokeReturningInt(&exception));

    ScriptingObjectPtr failed = ScriptingObjectNewForNativeAndConstruct(FixtureClass("ThrowingWrapper"), middle, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("constructor failed", ExceptionMessage(exception));
    EXPECT_EQ(failed, GetOrCreateScriptingWrapper(middle));

    // An object that already has a wrapper keeps it.
    EXPECT_EQ(wrapper, ScriptingObjectNewForNative(FixtureClass("ConstructedWrapper"), root));
}
