#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ManagedFieldsTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
ManagedTestAssembly s_LayoutFixtures("KestuTests.Mono.dll");

ScriptingClassPtr LayoutFixture(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Layout", name);
}

ScriptingObjectPtr NewFixture(const char* name)
{
    return ScriptingObjectNewConstructed(LayoutFixture(name));
}

std::string CallString(ScriptingObjectPtr object, const char* method)
{
    ScriptingInvocation invocation(object, method);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr text = invocation.InvokeReturningString(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return ScriptingStringToUTF8(text).c_str();
}

void Call(ScriptingObjectPtr object, const char* method, ScriptingObjectPtr argument = nullptr, bool withArgument = false)
{
    ScriptingInvocation invocation(object, method);
    if (withArgument)
        invocation.Arguments().AddObject(argument);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
}

int32_t TakeCallbackCounts()
{
    ScriptingInvocation invocation(LayoutFixture("Callbacks"), "Take");
    ScriptingExceptionPtr exception = nullptr;
    return invocation.InvokeReturningInt(&exception);
}
}

// Small values and arrays are padded to 4 bytes; missing arrays and lists are a count of 0; a
// list writes its count, not its capacity; a fixed buffer its element count.
TEST(ManagedLayout, WriterBytes)
{
    ScriptingObjectPtr object = NewFixture("Padding");
    Call(object, "Fill");
    ManagedFields fields{object};
    startuptest::Bytes expected;
    expected.Byte(1).Align();                            // flag, three zero bytes
    expected.Int(0x01020304);                            // number
    expected.Raw("\xfe\xff", 2).Align();                 // shortValue -2, two zero bytes
    expected.Int(5).Raw("\x01\x00\x01\x01\x00", 5).Align(); // bools
    expected.Int(0);                                     // nullInts
    expected.Int(0);                                     // nullList
    expected.Int(3).Int(7).Int(8).Int(9);                // list of capacity 8
    expected.Int(3).Raw("\x01\x00\x02\x00\x03\x00", 6).Align(); // fixed short[3]
    expected.Raw("Z\x00", 2).Align();                    // letter
    EXPECT_EQ(expected.data, startuptest::WriteLayout(fields));
    // The bytes read back in step.
    ManagedFields copy{NewFixture("Padding")};
    EXPECT_TRUE(startuptest::ReadLayout(expected.data, copy));
    EXPECT_EQ(expected.data, startuptest::WriteLayout(copy));
}

// Equal counts keep the managed array, others replace it; a null array read with count 0 becomes
// empty; a fixed buffer takes what fits and the stream moves past the rest; a string ends at its
// first zero byte; instance ID 0 gives null; a list of classes reads into its existing element.
TEST(ManagedLayout, ReaderIntoExistingValues)
{
    ScriptingObjectPtr object = NewFixture("Reading");
    Call(object, "Prepare");
    startuptest::Bytes bytes;
    bytes.Int(2).Int(5).Int(6);                      // same
    bytes.Int(1).Int(4);                             // other: count 1 instead of 3
    bytes.Int(0);                                    // wasNull
    bytes.Int(6).Int(1).Int(2).Int(3).Int(4).Int(5).Int(6); // ints: fixed int[4]
    bytes.Int(5).Raw("ab\0cd", 5).Align();           // text
    bytes.Int(0).Int64(0);                           // target
    bytes.Int(1).Int(42).String("x");                // items
    EXPECT_EQ(bytes.data.size(), ReadManagedFields(bytes.data, object));
    EXPECT_EQ("same=5,6 kept other=4 new wasNull=0 ints=1,2,3,4 text=ab|2 target=null items=1 kept 42x", CallString(object, "Describe"));

    // A fixed buffer given fewer values keeps the rest.
    startuptest::Bytes shortBuffer;
    shortBuffer.Int(2).Int(5).Int(6).Int(1).Int(4).Int(0).Int(2).Int(9).Int(8);
    shortBuffer.Int(1).Raw("t", 1).Align().Int(0).Int64(0).Int(1).Int(1).String("");
    EXPECT_EQ(shortBuffer.data.size(), ReadManagedFields(shortBuffer.data, object));
    EXPECT_NE(std::string::npos, CallString(object, "Describe").find("ints=9,8,3,4"));
}

// Stored counts that the bytes left cannot hold are refused before anything is sized: the field
// becomes empty and the stream reports the corruption.
TEST(ManagedLayout, ReaderRefusesCountsBeyondTheData)
{
    LogCollector log(LogCollector::kQuietConsole);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    startuptest::Bytes hugeInts;
    hugeInts.Int(0x7fffffff).Int(1);
    startuptest::Bytes negative;
    negative.Int(-5);
    startuptest::Bytes hugeItems; // Reading: same, other, wasNull, ints, text, target, then items
    hugeItems.Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int64(0).Int(0x10000000);
    for (const Case& c : {Case{"huge array", hugeInts.data}, Case{"negative", negative.data}, Case{"huge class list", hugeItems.data}})
    {
        ScriptingObjectPtr object = NewFixture("Reading");
        Call(object, "Prepare");
        log.Clear();
        ReadManagedFields(c.bytes, object);
        EXPECT_FALSE(log.Entries().empty()) << c.what;
        const std::string state = CallString(object, "Describe");
        EXPECT_NE(std::string::npos, state.find("same= new")) << c.what << ": " << state;
    }
    ScriptingObjectPtr object = NewFixture("Reading");
    Call(object, "Prepare");
    ReadManagedFields(hugeItems.data, object);
    EXPECT_NE(std::string::npos, CallString(object, "Describe").find("items=0")) << CallString(object, "Describe");
}

// Every kind of field written and read into a fresh instance gives the same state, and the
// reader consumes exactly what the writer wrote.
TEST(ManagedLayout, RoundTrip)
{
    MonoBehaviour* host = ProduceObject<MonoBehaviour>();
    host->RebuildInstance(LayoutFixture("Padding"), nullptr);
    ScriptingObjectPtr reference = host->GetInstance();
    ASSERT_NE(nullptr, reference);

    ScriptingObjectPtr source = NewFixture("AllKinds");
    Call(source, "Fill", reference, true);
    ManagedFields fields{source};
    const std::vector<uint8_t> bytes = startuptest::WriteLayout(fields);
    // A null element of an array of classes was replaced by a new instance while writing.
    const std::string written = CallString(source, "Text");
    EXPECT_NE(std::string::npos, written.find("1one;0;")) << written;

    ScriptingObjectPtr copy = NewFixture("AllKinds");
    EXPECT_EQ(bytes.size(), ReadManagedFields(bytes, copy));
    EXPECT_EQ(written, CallString(copy, "Text"));
    EXPECT_NE(std::string::npos, written.find("|ref|null;ref;")) << written;
    DestroySingleObject(host);
}

// Before-serialize runs once per instance (nested ones included) while writing, after-deserialize
// while reading; a clone's read (flag 0x80) runs neither.
TEST(ManagedLayout, SerializationCallbacks)
{
    ScriptingObjectPtr object = NewFixture("Callbacks");
    TakeCallbackCounts();
    ManagedFields fields{object};
    const std::vector<uint8_t> bytes = startuptest::WriteLayout(fields);
    // The object and its created "one"; "many" is written empty.
    EXPECT_EQ(101000, TakeCallbackCounts());
    EXPECT_EQ(bytes.size(), ReadManagedFields(bytes, object));
    EXPECT_EQ(101, TakeCallbackCounts());
    ReadManagedFields(bytes, object, kTransferCloneRemapRead);
    EXPECT_EQ(0, TakeCallbackCounts());
}

// The nodes that describe script fields: names, type names, sizes, flags and children.
TEST(ManagedLayout, TypeTreeNodes)
{
    ScriptingObjectPtr object = NewFixture("Declared");
    ManagedFields fields{object};
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(fields, tree);
    std::vector<std::string> lines;
    for (size_t i = 1; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        char line[256];
        std::snprintf(line, sizeof(line), "%d %s %s %d %x", int(node.GetNode().m_Level), node.Type(), node.Name(), int(node.GetNode().m_ByteSize),
            unsigned(node.GetNode().m_MetaFlag));
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "1 UInt8 flag 1 4100",
        "1 UInt16 letter 2 2004000",
        "1 Vector3f position 12 200000",
        "2 float x 4 200000",
        "2 float y 4 200000",
        "2 float z 4 200000",
        "1 vector shorts -1 c000",
        "2 Array Array -1 4000",
        "3 int size 4 0",
        "3 SInt16 data 2 0",
        "1 Ints buffer -1 8000",
        "2 vector values -1 8008000",
        "3 Array Array -1 8004000",
        "4 int size 4 8000000",
        "4 int data 4 8000000",
        "1 PPtr<$Transform> transform 12 0",
        "2 int m_FileID 4 800001",
        "2 SInt64 m_PathID 8 800001",
        "1 vector transforms -1 0",
        "2 Array Array -1 0",
        "3 int size 4 0",
        "3 PPtr<$Transform> data 12 0",
        "4 int m_FileID 4 800001",
        "4 SInt64 m_PathID 8 800001",
        "1 Item items -1 8000",
        "2 Array Array -1 8000",
        "3 int size 4 0",
        "3 Item data -1 8000",
        "4 int id 4 0",
        "4 string label -1 8000",
        "5 Array Array -1 4001",
        "6 int size 4 1",
        "6 char data 1 1",
        "1 Item single -1 8000",
        "2 int id 4 0",
        "2 string label -1 8000",
        "3 Array Array -1 4001",
        "4 int size 4 1",
        "4 char data 1 1",
        "1 string text -1 8000",
        "2 Array Array -1 4001",
        "3 int size 4 1",
        "3 char data 1 1",
    };
    EXPECT_EQ(expected, lines);
}

namespace
{
int32_t CountVisits(void* userData, int32_t instanceID, uint32_t)
{
    ++*static_cast<int32_t*>(userData);
    return instanceID;
}
}

// The reference visitor runs before-serialize unless flag 0x80 is set, and after-deserialize
// whenever it writes results back (the remap of a clone too). A missing array becomes an empty
// one only when the visit writes back.
TEST(ManagedLayout, ReferenceVisitCallbacks)
{
    struct Case
    {
        bool remap;
        uint32_t flags;
        int32_t counts;
    };
    for (const Case& c : {Case{false, 0, 101000}, Case{true, 0, 101101}, Case{true, kTransferCloneRemapRead, 101}})
    {
        ScriptingObjectPtr object = NewFixture("Callbacks");
        TakeCallbackCounts();
        int32_t visits = 0;
        PPtrVisitTransfer visit(&CountVisits, &visits, c.remap, c.flags);
        TransferManagedObjectFields(visit, object, ScriptingObjectGetClass(object), nullptr);
        EXPECT_EQ(c.counts, TakeCallbackCounts()) << c.remap << " " << c.flags;
        EXPECT_EQ(0, visits);
        ScriptingInvocation hasMany(object, "HasMany");
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(c.remap, hasMany.InvokeReturningBool(&exception));
    }
}

// A script host writes its own fields, then its script instance's; reading the bytes into another
// host binds the script, creates the instance and fills it; the host's type tree describes both.
TEST(ManagedLayout, ScriptHostTransfersItsFields)
{
    MonoScript* script = CreateMonoScriptForClass(LayoutFixture("Padding"));
    MonoBehaviour* host = ProduceObject<MonoBehaviour>();
    host->SetHostedScript(script);
    host->RebuildInstance(script->GetClass(), nullptr);
    Call(host->GetInstance(), "Fill");
    const std::vector<uint8_t> bytes = startuptest::WriteLayout(*host);
    const std::vector<uint8_t> fields = WriteManagedFields(host->GetInstance());
    ASSERT_GT(bytes.size(), fields.size());
    EXPECT_EQ(fields, std::vector<uint8_t>(bytes.end() - fields.size(), bytes.end()));

    MonoBehaviour* copy = ProduceObject<MonoBehaviour>();
    EXPECT_TRUE(startuptest::ReadLayout(bytes, *copy));
    EXPECT_EQ(script->GetInstanceID(), copy->GetScript().GetInstanceID());
    ASSERT_NE(nullptr, copy->GetInstance());
    EXPECT_EQ(fields, WriteManagedFields(copy->GetInstance()));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    GenerateTypeTree(*copy, tree, kNoTransferFlags);
    std::vector<std::string> top;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Level == 1)
            top.push_back(node.Name());
    }
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name", "flag", "number", "shortValue", "bools", "nullInts", "nullList",
                  "list", "shorts", "letter"}),
        top);
    DestroySingleObject(copy);
    DestroySingleObject(host);
    DestroySingleObject(script);
}

namespace
{
// Reads the fields of object from bytes described by storedTree, renames looked up for typeName.
void ReadManagedFieldsByTree(const TypeTree& storedTree, const std::vector<uint8_t>& bytes, ScriptingObjectPtr object, const char* typeName)
{
    ManagedFields fields{object};
    startuptest::ReadWithTypeTree(storedTree, bytes, fields, typeName);
}

struct StoredFields
{
    TypeTree tree{MemLabelIdentifier::TempAlloc};
    std::vector<uint8_t> bytes;

    explicit StoredFields(ScriptingObjectPtr object)
    {
        ManagedFields fields{object};
        startuptest::BuildTypeTree(fields, tree);
        bytes = WriteManagedFields(object);
    }
};
}

// Type tree and bytes of our own builder and writer read by stored tree give the positional
// reader's state.
TEST(ManagedLayout, TypeTreeReadRoundTrip)
{
    MonoBehaviour* host = ProduceObject<MonoBehaviour>();
    host->RebuildInstance(LayoutFixture("Padding"), nullptr);
    ScriptingObjectPtr source = NewFixture("AllKinds");
    Call(source, "Fill", host->GetInstance(), true);
    const StoredFields stored(source);
    ScriptingObjectPtr copy = NewFixture("AllKinds");
    ReadManagedFieldsByTree(stored.tree, stored.bytes, copy, "AllKinds");
    EXPECT_EQ(CallString(source, "Text"), CallString(copy, "Text"));
    DestroySingleObject(host);
}

// Data of an earlier form: a renamed field is found, a scalar of another type converted, absent
// fields keep their values (an absent list becomes empty, an absent nested class is made), a
// stored empty array replaces null, a field the class lost is never asked for.
TEST(ManagedLayout, TypeTreeReadCompatibility)
{
    RegisterFieldRename("Shape", "formerName", "renamed");
    const StoredFields stored(NewFixture("OldShape"));
    ScriptingObjectPtr shape = NewFixture("Shape");
    ReadManagedFieldsByTree(stored.tree, stored.bytes, shape, "Shape");
    EXPECT_EQ("11 12 123 5 old 0 null 0 1:5five made", CallString(shape, "Text"));
}

// A reference visit hands the referenced instance ID to the function; a remapping visit stores
// the answer's object; after any visit a destroyed object's reference is null.
TEST(ManagedLayout, ReferenceVisit)
{
    MonoBehaviour* first = ProduceObject<MonoBehaviour>();
    first->RebuildInstance(LayoutFixture("Padding"), nullptr);
    MonoBehaviour* second = ProduceObject<MonoBehaviour>();
    second->RebuildInstance(LayoutFixture("Padding"), nullptr);
    ScriptingObjectPtr object = NewFixture("AllKinds");
    Call(object, "Fill", first->GetInstance(), true);

    struct Visits
    {
        std::vector<int32_t> seen;
        int32_t answer;
    } visits{{}, second->GetInstanceID()};
    auto remember = [](void* userData, int32_t instanceID, uint32_t) -> int32_t {
        Visits& v = *static_cast<Visits*>(userData);
        v.seen.push_back(instanceID);
        return v.answer;
    };
    PPtrVisitTransfer collect(remember, &visits, false);
    TransferManagedObjectFields(collect, object, ScriptingObjectGetClass(object), nullptr);
    // "target", then "targets" {null, first}.
    EXPECT_EQ((std::vector<int32_t>{first->GetInstanceID(), 0, first->GetInstanceID()}), visits.seen);
    EXPECT_NE(std::string::npos, CallString(object, "Text").find("|ref|null;ref;"));

    visits.seen.clear();
    PPtrVisitTransfer remap(remember, &visits, true);
    TransferManagedObjectFields(remap, object, ScriptingObjectGetClass(object), nullptr);
    visits.seen.clear();
    visits.answer = 0;
    // Every reference now names the second host (the null element too: the answer replaced it).
    TransferManagedObjectFields(collect, object, ScriptingObjectGetClass(object), nullptr);
    EXPECT_EQ((std::vector<int32_t>{second->GetInstanceID(), second->GetInstanceID(), second->GetInstanceID()}), visits.seen);

    DestroySingleObject(second);
    TransferManagedObjectFields(collect, object, ScriptingObjectGetClass(object), nullptr);
    EXPECT_NE(std::string::npos, CallString(object, "Text").find("|null|null;null;")) << CallString(object, "Text");
    DestroySingleObject(first);
}

// The references-only plan of a class without references, callbacks or fixed buffers is empty.
TEST(ManagedLayout, ReferencePlanOfPlainClassIsEmpty)
{
    const ManagedTransferKind key{kManagedTransferPPtrVisit, 1};
    ManagedTransferPlan plan;
    BuildManagedTransferPlan(LayoutFixture("Item"), 0, key, *GetManagedTransferHandlerTable(key), plan, false, nullptr);
    EXPECT_TRUE(plan.steps.empty());
    ManagedTransferPlan withReferences;
    BuildManagedTransferPlan(LayoutFixture("AllKinds"), 0, key, *GetManagedTransferHandlerTable(key), withReferences, false, nullptr);
    std::vector<std::string> names;
    for (const ManagedTransferStep& step : withReferences.steps)
        names.push_back(step.descriptor.name);
    EXPECT_EQ((std::vector<std::string>{"target", "targets"}), names);
}
