#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ManagedFieldsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
ManagedTestAssembly s_PlanFixtures("KestuTests.Mono.dll");

ScriptingClassPtr PlanFixture(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Plans", name);
}

constexpr ManagedTransferKind kReaderKey{kManagedTransferLayoutBinaryReader, 0};

struct BuiltPlan
{
    ManagedTransferPlan plan;
    std::vector<std::string> names; // field steps by name, callbacks as "<before>" / "<after>"
};

void BuildPlan(const char* className, BuiltPlan& built, ManagedTransferKind key = kReaderKey)
{
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(key);
    ASSERT_NE(nullptr, table);
    BuildManagedTransferPlan(PlanFixture(className), 0, key, *table, built.plan, false, nullptr);
    for (const ManagedTransferStep& step : built.plan.steps)
        built.names.push_back(step.descriptor.field != nullptr ? step.descriptor.name : (step.atStart ? "<before>" : "<after>"));
}
}

// The manager's start registered the built-in kinds.
TEST(TransferPlan, HandlerTablesOfTheBuiltInKinds)
{
    for (uint8_t kind : {1, 3, 5, 6, 7})
        EXPECT_NE(nullptr, GetManagedTransferHandlerTable(ManagedTransferKind{kind, 0})) << int(kind);
    EXPECT_EQ(nullptr, GetManagedTransferHandlerTable(ManagedTransferKind{2, 0}));
    EXPECT_EQ(nullptr, GetManagedTransferHandlerTable(ManagedTransferKind{200, 0}));
    const ManagedTransferHandlerTable& table = *GetManagedTransferHandlerTable(kReaderKey);
    ASSERT_GE(table.rows.size(), 14u);
    EXPECT_STREQ("Int32", ScriptingClassGetName(table.rows[0].klass));
    EXPECT_EQ(kManagedMetaBoolean, table.rows[1].metaFlags);
    EXPECT_EQ(1, table.objectReference.mayHoldObjectReferences);
}

TEST(TransferPlan, FieldSelection)
{
    LogCollector log(LogCollector::kQuietConsole);
    BuiltPlan selection;
    BuildPlan("Selection", selection);
    // Base fields first; SerializePrivateVariables of the derived class leaves the base's private
    // field out; static, read-only, const, not-serialized, delegate, dictionary, interface,
    // list of lists and array of arrays give no step; a field of the class's own type stays
    // because the class is an engine object.
    EXPECT_EQ((std::vector<std::string>{"baseValue", "a", "hidden", "b", "e", "list", "floats", "self"}), selection.names);
    EXPECT_TRUE(log.Entries().empty());
    // The byte enum is served by the Byte row.
    EXPECT_STREQ("ByteEnum", selection.plan.steps[4].descriptor.typeName);

    BuiltPlan privateOnly;
    BuildPlan("PrivateOnly", privateOnly);
    EXPECT_EQ((std::vector<std::string>{"shown"}), privateOnly.names);

    BuiltPlan longEnum;
    BuildPlan("WithLongEnum", longEnum);
    EXPECT_TRUE(longEnum.names.empty());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unsupported enum type 'System.Int64' used for field 'e' in class 'WithLongEnum'", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST(TransferPlan, DepthWarning)
{
    LogCollector log(LogCollector::kQuietConsole);
    BuiltPlan cycle;
    BuildPlan("Cycle", cycle);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(1, cycle.plan.depthWarningLogged);
    const std::string expected =
        "Serialization depth limit 7 exceeded at 'KestuTests.Plans::Pong.ping'. There may be an object composition cycle in one or more of your "
        "serialized classes.\n\nSerialization hierarchy:\n"
        "8: KestuTests.Plans::Pong.ping\n7: KestuTests.Plans::Ping.pong\n6: KestuTests.Plans::Pong.ping\n5: KestuTests.Plans::Ping.pong\n"
        "4: KestuTests.Plans::Pong.ping\n3: KestuTests.Plans::Ping.pong\n2: KestuTests.Plans::Pong.ping\n1: KestuTests.Plans::Ping.pong\n"
        "0: KestuTests.Plans::Cycle.start\n";
    EXPECT_EQ(expected, log.Entries()[0].message);
    EXPECT_EQ(kLogModeScriptingWarning, log.Entries()[0].mode);

    log.Clear();
    BuiltPlan deep;
    BuildPlan("StructAtDepth8", deep);
    ASSERT_EQ(1u, log.Entries().size());
    const std::string message = log.Entries()[0].message;
    EXPECT_NE(std::string::npos, message.find("exceeded at 'KestuTests.Plans::DeepStruct.leaf'"));
    EXPECT_NE(std::string::npos, message.find("8: KestuTests.Plans::DeepStruct.leaf\n7: KestuTests.Plans::L7.s\n"));
    EXPECT_NE(std::string::npos, message.find("-1: KestuTests.Plans::StructAtDepth8.next\n"));
    // The struct itself and its value field stay.
    EXPECT_EQ("value", deep.names.back());
}

TEST(TransferPlan, FixedBufferAndCallbacks)
{
    BuiltPlan holder;
    BuildPlan("HoldsBuffer", holder);
    ASSERT_EQ((std::vector<std::string>{"buffer", "buf", "after"}), holder.names);
    EXPECT_EQ(2u, holder.plan.steps[0].descriptor.subStepCount);
    EXPECT_EQ(kManagedMetaFixedBuffer, holder.plan.steps[1].descriptor.metaFlags & kManagedMetaFixedBuffer);

    // As the object being transferred the buffer has no parent field: no step.
    BuiltPlan top;
    ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(kReaderKey);
    BuildManagedTransferPlan(PlanFixture("Buffer"), 0, kReaderKey, *table, top.plan, false, nullptr);
    ASSERT_EQ(1u, top.plan.steps.size());
    EXPECT_STREQ("after", top.plan.steps[0].descriptor.name);

    BuiltPlan receivers;
    BuildPlan("HoldsReceivers", receivers);
    EXPECT_EQ((std::vector<std::string>{"<before>", "one", "<before>", "value", "<after>", "many", "<before>", "value", "<after>", "<after>"}),
        receivers.names);

    // Reading runs OnAfterDeserialize once per nested instance and the object's own; flag 0x80 skips them.
    ScriptingObjectPtr object = ScriptingObjectNewConstructed(PlanFixture("HoldsReceivers"));
    auto takeCount = []() {
        ScriptingInvocation invocation(PlanFixture("Receiver"), "TakeAfter");
        ScriptingExceptionPtr exception = nullptr;
        return invocation.InvokeReturningInt(&exception);
    };
    takeCount();
    // The writer runs only OnBeforeSerialize; "one" is created, "many" written empty.
    const std::vector<uint8_t> bytes = WriteManagedFields(object);
    EXPECT_EQ(0, takeCount());
    // Reading: "one" and the object itself.
    ReadManagedFields(bytes, object);
    EXPECT_EQ(101, takeCount());
    ReadManagedFields(bytes, object, 0x80);
    EXPECT_EQ(0, takeCount());
}

TEST(TransferPlan, CachedRecordAndExtensions)
{
    MonoScriptCache* cache = BuildMonoScriptCache(PlanFixture("ThirtyFields"), nullptr, 0);
    const ManagedTransferPlan* reader = GetScriptTransferPlan(cache, kReaderKey);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(30u, reader->steps.size());
    EXPECT_EQ(reader, GetScriptTransferPlan(cache, kReaderKey));
    EXPECT_EQ(nullptr, GetScriptTransferPlan(cache, ManagedTransferKind{kManagedTransferPPtrVisit, 0}));
    const ManagedTransferPlan* visit = GetScriptTransferPlan(cache, ManagedTransferKind{kManagedTransferPPtrVisit, 1});
    ASSERT_NE(nullptr, visit);
    EXPECT_TRUE(visit->steps.empty());
    EXPECT_EQ(nullptr, GetScriptTransferPlan(nullptr, kReaderKey));
    cache->Release();
}

TEST(TransferPlan, TenthPlanRefused)
{
    LogCollector log(LogCollector::kQuietConsole);
    ScriptTransferPlans* plans = new ScriptTransferPlans();
    plans->count = 0;
    uint8_t warning = 0;
    for (int i = 0; i < kScriptTransferPlanSlots; ++i)
        EXPECT_TRUE(AddScriptTransferPlan(PlanFixture("PrivateOnly"), kReaderKey, *plans, warning));
    EXPECT_FALSE(AddScriptTransferPlan(PlanFixture("PrivateOnly"), kReaderKey, *plans, warning));
    EXPECT_EQ(kScriptTransferPlanSlots, plans->count);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("The serialization plans of class 'PrivateOnly' are full (9 kinds); the plan of kind 1 is not cached.", log.Entries()[0].message);
    delete plans;
}

// Two threads build the same class's record; one is published, the other freed.
TEST(TransferPlan, ConcurrentPublish)
{
    for (int round = 0; round < 20; ++round)
    {
        MonoScriptCache* cache = BuildMonoScriptCache(PlanFixture("ThirtyFields"), nullptr, 0);
        const ManagedTransferPlan* fromThread = nullptr;
        std::thread other([&]() {
            ScriptingThreadScope scope(ScriptingGetDomain());
            fromThread = GetScriptTransferPlan(cache, kReaderKey);
        });
        const ManagedTransferPlan* fromMain = GetScriptTransferPlan(cache, kReaderKey);
        other.join();
        EXPECT_EQ(fromMain, fromThread);
        cache->Release();
    }
}
