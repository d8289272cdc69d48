#include <gtest/gtest.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const TestModules kTextureTestModules = {.modules = {"Graphics"}};

class CreateTexture2DFromCode : public testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpTestModules(kTextureTestModules); }
};
}

TEST_F(CreateTexture2DFromCode, TexturesGetRunTimeIDsTwoApartAndAreRegistered)
{
    Texture2D* first = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    Texture2D* second = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_LT(first->GetInstanceID(), 0);
    EXPECT_EQ(first->GetInstanceID() - 2, second->GetInstanceID());
    EXPECT_EQ(first, InstanceIDMapFind(first->GetInstanceID()));
    EXPECT_TRUE(second->Is<Texture2D>());
    EXPECT_TRUE(second->Is<Texture>());
    EXPECT_EQ(MemLabelIdentifier::Texture, second->GetMemoryLabel());
    EXPECT_FALSE(second->IsPersistent());
    EXPECT_STREQ("", second->GetName());
    EXPECT_TRUE(second->SkipsDependencyTracking());
    const int32_t firstID = first->GetInstanceID();
    DestroySingleObject(first);
    DestroySingleObject(second);
    EXPECT_EQ(nullptr, InstanceIDMapFind(firstID));
}

TEST_F(CreateTexture2DFromCode, TheClassesCarryTheirClassIDs)
{
    EXPECT_EQ(27, TypeOf<Texture>()->classID);
    EXPECT_TRUE(TypeOf<Texture>()->isAbstract);
    EXPECT_EQ(28, TypeOf<Texture2D>()->classID);
    EXPECT_STREQ("Texture2D", TypeOf<Texture2D>()->className);
    EXPECT_TRUE(TypeOf<Texture2D>()->IsDerivedFrom<NamedObject>());
}
