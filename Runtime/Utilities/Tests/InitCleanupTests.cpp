#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Nodes in a private list record "i<name>" and "c<name>" as their functions run.
std::vector<std::string>* g_Events;

struct Named
{
    const char* name;
};

void RecordInit(void* userData) { g_Events->push_back(std::string("i") + static_cast<Named*>(userData)->name); }
void RecordCleanup(void* userData) { g_Events->push_back(std::string("c") + static_cast<Named*>(userData)->name); }

class InitCleanup : public testing::Test
{
protected:
    void SetUp() override { g_Events = &events; }
    void TearDown() override { g_Events = nullptr; }

    InitCleanupList list;
    std::vector<std::string> events;
};
}

TEST_F(InitCleanup, OrdersInitialiseAscendingAndCleanUpDescending)
{
    Named one{"1"}, zero{"0"}, minus{"-1"};
    InitCleanupCallback a(list, &RecordInit, &RecordCleanup, 1, &one);
    InitCleanupCallback b(list, &RecordInit, &RecordCleanup, 0, &zero);
    InitCleanupCallback c(list, &RecordInit, &RecordCleanup, -1, &minus);

    ExecuteInitializations(list);
    ExecuteCleanups(list);
    EXPECT_EQ((std::vector<std::string>{"i-1", "i0", "i1", "c1", "c0", "c-1"}), events);
}

TEST_F(InitCleanup, EqualOrdersRunInAddressOrder)
{
    // Linked highest address first, so list order and address order differ.
    Named names[3] = {{"a"}, {"b"}, {"c"}};
    alignas(InitCleanupCallback) unsigned char storage[3][sizeof(InitCleanupCallback)];
    InitCleanupCallback* nodes[3];
    for (int i = 2; i >= 0; --i)
        nodes[i] = new (storage[i]) InitCleanupCallback(list, &RecordInit, &RecordCleanup, 5, &names[i]);

    ExecuteInitializations(list);
    ExecuteCleanups(list);
    EXPECT_EQ((std::vector<std::string>{"ia", "ib", "ic", "cc", "cb", "ca"}), events);
    for (InitCleanupCallback* node : nodes)
        node->~InitCleanupCallback();
}

TEST_F(InitCleanup, RepeatedInitialisationRunsOnlyNewNodes)
{
    Named first{"first"}, late{"late"}, bare{"bare"};
    InitCleanupCallback a(list, &RecordInit, &RecordCleanup, 0, &first);
    InitCleanupCallback noInit(list, nullptr, &RecordCleanup, -1000000, &bare);
    ExecuteInitializations(list);
    ExecuteInitializations(list);
    EXPECT_EQ((std::vector<std::string>{"ifirst"}), events);

    InitCleanupCallback b(list, &RecordInit, &RecordCleanup, -5, &late);
    ExecuteInitializations(list);
    EXPECT_TRUE(b.IsInitialized());
    // A node without an initialise function still counts as initialised and gets its
    // clean-up, last of all.
    ExecuteCleanups(list);
    ExecuteCleanups(list);
    EXPECT_EQ((std::vector<std::string>{"ifirst", "ilate", "cfirst", "clate", "cbare"}), events);
    EXPECT_FALSE(a.IsInitialized());
}

TEST_F(InitCleanup, CleanupSkipsNodesNeverInitialisedAndUnlinkedNodes)
{
    Named kept{"kept"}, gone{"gone"}, fresh{"fresh"};
    InitCleanupCallback a(list, &RecordInit, &RecordCleanup, 0, &kept);
    {
        InitCleanupCallback b(list, &RecordInit, &RecordCleanup, 1, &gone);
        ExecuteInitializations(list);
    }
    InitCleanupCallback c(list, &RecordInit, &RecordCleanup, 2, &fresh);
    ExecuteCleanups(list);
    EXPECT_EQ((std::vector<std::string>{"ikept", "igone", "ckept"}), events);
}

namespace
{
int g_Constructed;
int g_Destroyed;

struct Counted
{
    Counted() { ++g_Constructed; value = 42; }
    ~Counted() { ++g_Destroyed; }
    int value;
};
}

TEST(LazyStaticObject, CreatesOnceAndDestroysWithItsLabel)
{
    g_Constructed = g_Destroyed = 0;
    LazyStaticObject record(MemLabelIdentifier::Utility, 64);
    EXPECT_EQ(nullptr, record.Get());

    Counted* object = record.Create<Counted>();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % 64);
    EXPECT_EQ(object, record.Create<Counted>());
    EXPECT_EQ(1, g_Constructed);
    EXPECT_EQ(42, record.Get<Counted>()->value);

    record.Destroy<Counted>();
    EXPECT_EQ(1, g_Destroyed);
    EXPECT_EQ(nullptr, record.Get());
    record.Destroy<Counted>();
    EXPECT_EQ(1, g_Destroyed);
}

TEST(LazyStaticObject, RootNamesAreCutAndNullIsEmpty)
{
    LazyStaticObject record(MemLabelIdentifier::Utility);
    record.SetRootNames("Log System", nullptr);
    EXPECT_STREQ("Log System", record.rootName);
    EXPECT_STREQ("", record.rootName2);

    const std::string longName(40, 'x');
    record.SetRootNames(longName.c_str(), "LogMessages");
    EXPECT_EQ(std::string(31, 'x'), record.rootName);
    EXPECT_STREQ("LogMessages", record.rootName2);
}
