#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

using namespace GameObjectTest;

TEST(Component, SetEnabledIsRefusedByClassesWithoutEnabledState)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    Transform& transform = TransformOf(*gameObject);
    LogCollector log;
    transform.SetEnabled(false);
    EXPECT_TRUE(transform.GetEnabled());
    EXPECT_FALSE(transform.SupportsEnabledState());
    EXPECT_EQ((std::vector<std::string>{"Component of class 'Transform' does not support SetEnabled calls. Do not call SetEnabled on this class."}), log.Messages());
    EXPECT_EQ(LogTypeWarning, LogTypeFromMode(log.Modes()[0]));
}

TEST(Component, NameIsTheGameObjectsOrTheClassName)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("Hero"));
    JournalComponent* detached = ProduceObject<JournalComponent>();
    EXPECT_STREQ("JournalComponent", detached->GetName());
    detached->SetName("Ignored");
    EXPECT_STREQ("JournalComponent", detached->GetName());
    DestroySingleObject(detached);

    Transform& transform = TransformOf(*gameObject);
    EXPECT_STREQ("Hero", transform.GetName());
    transform.SetName("Villain");
    EXPECT_STREQ("Villain", gameObject->GetName());
    EXPECT_EQ(gameObject->GetInstanceID(), transform.GetGameObjectInstanceID());
}

TEST(Component, CheckConsistencyJoinsItsGameObjectsList)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    JournalComponent* component = ProduceObject<JournalComponent>();
    component->SetGameObjectInternal(gameObject);
    LogCollector log;
    component->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency: GameObject does not reference component JournalComponent. Fixing."}), log.Messages());
    EXPECT_EQ((std::vector<int32_t>{gameObject->GetInstanceID()}), log.InstanceIDs());
    EXPECT_EQ(1, gameObject->GetComponentIndex(component));

    // Listed or detached: nothing to repair.
    component->CheckConsistency();
    JournalComponent* detached = ProduceObject<JournalComponent>();
    detached->CheckConsistency();
    EXPECT_EQ(1u, log.Messages().size());
    DestroySingleObject(detached);
}

TEST(Component, Serialization)
{
    TestScope scope;
    GameObject* gameObject = scope.Track(MakeGameObject("G"));
    Transform& transform = TransformOf(*gameObject);

    TransferTest::LayoutWriter writer;
    transform.Kestu::Component::Transfer(writer);
    ASSERT_EQ(1u, writer.fields.size());
    EXPECT_EQ("m_GameObject", writer.fields[0].name);
    EXPECT_EQ(0x41u, writer.fields[0].metaFlags);

    JournalComponent* copy = ProduceObject<JournalComponent>();
    TransferTest::LayoutReader reader(writer.bytes);
    copy->Transfer(reader);
    EXPECT_EQ(gameObject, copy->GetGameObjectPtr());

    // Cloning leaves the owner alone.
    TransferTest::LayoutWriter cloning(0x4000);
    transform.Kestu::Component::Transfer(cloning);
    EXPECT_TRUE(cloning.fields.empty());
    copy->SetGameObjectInternal(nullptr);
    DestroySingleObject(copy);
}
