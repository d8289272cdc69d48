// Scripts' JsonUtility calls, through the internal calls into the JSON kinds' handler tables.
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <string>
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/ManagedTransferRows.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ManagedTestAssembly s_JsonFixtures("KestuTests.JSONSerialize.dll");
// As the engine's module load does: the JSON tables are made when the scripting manager starts.
ManagedTestStartupHook s_JsonModule(&LoadJSONSerializeModule);

ScriptingClassPtr JsonFixture(const char* name)
{
    return FindScriptingClass("KestuTests.JSONSerialize.dll", "KestuTests.Json", name);
}

ScriptingObjectPtr NewJsonFixture(const char* name)
{
    return ScriptingObjectNewConstructed(JsonFixture(name));
}

// Calls a static method of JsonCalls with object or string arguments (std::string: a new string).
struct JsonCall
{
    explicit JsonCall(const char* method) : invocation(ScriptingClassGetMethod(JsonFixture("JsonCalls"), method, -1)) {}
    JsonCall& Object(ScriptingObjectPtr object)
    {
        invocation.Arguments().AddObject(object);
        return *this;
    }
    JsonCall& Text(const std::string& text) { return Object(reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(text.data(), text.size()))); }
    JsonCall& Bool(bool value)
    {
        invocation.Arguments().AddBoolean(value);
        return *this;
    }
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        return result;
    }
    std::string String()
    {
        ScriptingObjectPtr result = Invoke();
        if (result == nullptr)
            return "<null>";
        const basic_string utf8 = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result));
        return std::string(utf8.data(), utf8.size());
    }

    ScriptingInvocation invocation;
};

std::string ToJson(ScriptingObjectPtr object, bool pretty = false)
{
    return JsonCall("ToJson").Object(object).Bool(pretty).String();
}

std::string Describe(const char* method, ScriptingObjectPtr object)
{
    return JsonCall(method).Object(object).String();
}
}

TEST(JsonUtility, HandlerTablesMadeAtManagerStart)
{
    for (uint8_t kind : {kManagedTransferJsonReader, kManagedTransferJsonWriter})
    {
        const ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(ManagedTransferKind{kind, 0});
        ASSERT_NE(nullptr, table) << int(kind);
        EXPECT_GE(table->rows.size(), 14u);
        EXPECT_EQ(1, table->objectReference.mayHoldObjectReferences);
    }
}

// Rows move a native value in place of the field, or through a wrapper's first field: a class of
// another shape (a stand-in) has no row, and its fields are left out rather than overrun.
TEST(JsonUtility, RowsOnlyForClassesOfTheNativeShape)
{
    const ManagedTransferHandlerTable* table = GetManagedTransferHandlerTable(ManagedTransferKind{kManagedTransferJsonWriter, 0});
    ASSERT_NE(nullptr, table);
    const struct
    {
        const char* name;
        int32_t valueSize; // 0: a wrapper of a native value
    } rows[] = {{"AnimationCurve", 0}, {"Gradient", 0}, {"RectOffset", 0}, {"Vector3", 12}, {"Color", 16}, {"Vector2", 8}, {"Matrix4x4", 64}};
    for (const auto& row : rows)
    {
        ScriptingClassPtr klass = FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", row.name);
        ASSERT_NE(nullptr, klass) << row.name;
        bool fits = ScriptingClassIsValueType(klass) && int32_t(ScriptingClassValueSize(klass)) == row.valueSize;
        if (row.valueSize == 0)
        {
            ScriptingFieldPtr pointer = ScriptingClassGetFieldFromName(klass, "m_Ptr");
            fits = pointer != nullptr && ScriptingFieldGetOffset(pointer) == kScriptingObjectHeaderSize;
        }
        bool hasRow = false;
        for (const ManagedTypeHandlers& handlers : table->rows)
            hasRow |= handlers.klass == klass;
        EXPECT_EQ(fits, hasRow) << row.name;
    }
    EXPECT_TRUE(ScriptingClassIsValueType(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", "Vector3")));
    const std::string text = ToJson(NewJsonFixture("Curved"));
    EXPECT_EQ(text.size() - 6, text.find(R"("n":1})")) << text;
}

TEST(JsonUtility, ToJsonWritesFieldsInOrder)
{
    ScriptingObjectPtr basic = NewJsonFixture("Basic");
    EXPECT_EQ(R"({"a":1,"b":true,"s":"","f":[0.5]})", ToJson(basic));
    EXPECT_EQ("{}", ToJson(NewJsonFixture("NoFields")));
    EXPECT_EQ("{}", ToJson(NewJsonFixture("NoFields"), true));
    EXPECT_EQ("{\n    \"a\": 1,\n    \"b\": true,\n    \"s\": \"\",\n    \"f\": [\n        0.5\n    ]\n}", ToJson(basic, true));
    // A null object gives "" from the managed side; the internal call itself rejects it.
    EXPECT_EQ("", ToJson(nullptr));
    EXPECT_EQ("obj", JsonCall("ToJsonInternalOfNull").String());
}

// A class's plans are built once and kept by exact class, a derived class apart from its base;
// dropping them changes no result.
TEST(JsonUtility, ClassPlansKeptPerClassUntilCleared)
{
    ScriptingObjectPtr basic = NewJsonFixture("Basic");
    ScriptingObjectPtr plus = NewJsonFixture("BasicPlus");
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(R"({"a":1,"b":true,"s":"","f":[0.5]})", ToJson(basic)) << pass;
        EXPECT_EQ(R"({"a":1,"b":true,"s":"","f":[0.5],"extra":4})", ToJson(plus)) << pass;
        JsonCall("FromJsonOverwrite").Text(R"({"a":3,"extra":9})").Object(plus).Invoke();
        EXPECT_EQ(R"({"a":3,"b":true,"s":"","f":[0.5],"extra":9})", ToJson(plus)) << pass;
        JsonCall("FromJsonOverwrite").Text(R"({"a":1,"extra":4})").Object(plus).Invoke();
        ClearJsonClassTransferPlans();
    }
}

namespace
{
// A text read into an object, the object's description afterwards, and how many
// "Unexpected node type." errors the read logs.
struct JsonReadCase
{
    const char* json;
    const char* expected;
    size_t errors;
};

void ExpectJsonReadCase(const JsonReadCase& c, const char* describe, ScriptingObjectPtr read, const LogCollector& log)
{
    ASSERT_NE(nullptr, read) << c.json;
    EXPECT_EQ(c.expected, Describe(describe, read)) << c.json;
    ASSERT_EQ(c.errors, log.Entries().size()) << c.json;
    for (const auto& entry : log.Entries())
        EXPECT_EQ("Unexpected node type.", entry.message) << c.json;
}
}

TEST(JsonUtility, FromJsonReadsPresentMembersOnly)
{
    LogCollector log(LogCollector::kQuietConsole);
    const JsonReadCase cases[] = {
        {R"({"a":2})", "2,True,null,1;0.5", 0},
        {R"({"s":null})", "1,True,[],1;0.5", 0},
        {R"({"s":"x","f":null})", "1,True,[x],0", 0},
        {R"({"f":7})", "1,True,null,0", 1}, // "Unexpected node type."
        {R"({"b":1,"zz":[1,2]})", "1,True,null,1;0.5", 0},
        {R"({"b":false,"f":[1,2.5,-3]})", "1,False,null,3;1;2.5;-3", 0},
    };
    for (const JsonReadCase& c : cases)
    {
        log.Clear();
        ExpectJsonReadCase(c, "DescribeBasic", JsonCall("FromJsonBasic").Text(c.json).Invoke(), log);
    }
}

TEST(JsonUtility, MalformedTextRaisesArgumentException)
{
    LogCollector log(LogCollector::kQuietConsole);
    const struct
    {
        const char* json;
        const char* expected;
    } cases[] = {
        {"", "ArgumentException: JSON parse error: The document is empty."},
        {"   ", "ArgumentException: JSON parse error: The document is empty."},
        {"[1]", "ArgumentException: JSON must represent an object type."},
        {"{\"a\":", "ArgumentException: JSON parse error: Invalid value."},
        {"{\"a\":1} x", "ArgumentException: JSON parse error: The document root must not follow by other values."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, JsonCall("FromJsonError").Text(c.json).String()) << c.json;
    // With an embedded NUL the whole given length is parsed.
    EXPECT_EQ("ArgumentException: JSON parse error: The document root must not follow by other values.",
        JsonCall("FromJsonError").Text(std::string("{\"a\":1}\0garbage", 15)).String());
}

TEST(JsonUtility, OverwriteKeepsAbsentMembersAndIgnoresEmptyText)
{
    ScriptingObjectPtr basic = NewJsonFixture("Basic");
    JsonCall("FromJsonOverwrite").Text("{}").Object(basic).Invoke();
    EXPECT_EQ("1,True,null,1;0.5", Describe("DescribeBasic", basic));
    JsonCall("FromJsonOverwrite").Text("").Object(basic).Invoke();
    JsonCall("FromJsonOverwrite").Text("").Object(nullptr).Invoke();
    EXPECT_EQ("1,True,null,1;0.5", Describe("DescribeBasic", basic));
    JsonCall("FromJsonOverwrite").Text(R"({"a":-5,"f":[]})").Object(basic).Invoke();
    EXPECT_EQ("-5,True,null,0", Describe("DescribeBasic", basic));
}

TEST(JsonUtility, BytesBooleansAndFixedBuffers)
{
    ScriptingObjectPtr mixed = NewJsonFixture("Mixed");
    EXPECT_EQ(R"({"small":7,"flag":false,"buffer":{"four":[0,0,0,0]}})", ToJson(mixed));
    const struct
    {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"flag":true,"small":true})", "0,True,0,0,0,0"},
        {R"({"flag":1,"buffer":{"four":[1,2,3,4,5,6]}})", "0,True,1,2,3,4"},
        {R"({"flag":"True","buffer":{"four":[9]}})", "0,True,9,2,3,4"},
        {R"({"buffer":{"four":7}})", "0,True,9,2,3,4"},
    };
    LogCollector log(LogCollector::kQuietConsole);
    for (const auto& c : cases)
    {
        JsonCall("FromJsonOverwrite").Text(c.json).Object(mixed).Invoke();
        EXPECT_EQ(c.expected, Describe("DescribeMixed", mixed)) << c.json;
    }
}

// Every serialized field arrives with the first object's value (floats exactly), callbacks run
// where the plan places them, a null nested class is written as a default instance that writing
// also stores into the source.
TEST(JsonUtility, RecordRoundTrip)
{
    ScriptingObjectPtr record = JsonCall("NewRecord").Invoke();
    ScriptingGCHandle keepRecord;
    keepRecord.AcquireStrong(record);
    ScriptingObjectPtr into = NewJsonFixture("Record");
    ScriptingGCHandle keepInto;
    keepInto.AcquireStrong(into);
    const std::string text = JsonCall("RoundTrip").Object(record).Object(into).String();
    EXPECT_NE(std::string::npos, text.find(R"("inner":{"x":3,"label":"in"})")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("names":["é","","q\"uote"])")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("hidden":42)")) << text;
    EXPECT_EQ(std::string::npos, text.find("beforeCount")) << text;
    const std::string source = Describe("Describe", record);
    EXPECT_EQ("3in|1:0.1,-2:3.3E-09,|2,9nine,3in|1.5,-0.1,1E+10|-9223372036854775808|0.33333333333333331|1.17549435E-38|[é]null[q\"uote]|42|1/0",
        source);
    // The copy holds the same values, the null string arrives empty; reading ran OnAfterDeserialize.
    std::string expectedCopy = source;
    expectedCopy.replace(expectedCopy.find("null[q"), 4, "[]");
    expectedCopy.replace(expectedCopy.size() - 3, 3, "0/1");
    EXPECT_EQ(expectedCopy, Describe("Describe", into));
}

// References write the instance ID; they read back as the same wrapper, and as null when the ID
// names no object or one the field's class cannot hold.
TEST(JsonUtility, EngineObjectReferences)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    Transform* transform = gameObject->QueryComponent<Transform>();
    ScriptingObjectPtr transformWrapper = GetOrCreateScriptingWrapper(transform);
    ScriptingObjectPtr gameObjectWrapper = GetOrCreateScriptingWrapper(gameObject);
    const int32_t transformID = transform->GetInstanceID();
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // The lookup of transfers, in both modes: 0 is null, a live object gives its wrapper.
    for (uint32_t flags : {0u, kTransferLoadingThread})
    {
        EXPECT_EQ(nullptr, GetScriptingObjectForInstanceID(0, flags)) << flags;
        EXPECT_EQ(transformWrapper, GetScriptingObjectForInstanceID(transformID, flags)) << flags;
    }

    ScriptingObjectPtr references = NewJsonFixture("References");
    ScriptingGCHandle keep;
    keep.AcquireStrong(references);
    const std::string ids = "{\"transform\":{\"m_FileID\":" + std::to_string(transformID) + ",\"m_PathID\":0},\"any\":{\"m_FileID\":" +
        std::to_string(gameObjectID) + ",\"m_PathID\":0},\"many\":[{\"m_FileID\":" + std::to_string(transformID) +
        ",\"m_PathID\":0},{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":" + std::to_string(gameObjectID) + ",\"m_PathID\":0}]}";
    JsonCall("FromJsonOverwrite").Text(ids).Object(references).Invoke();
    ScriptingClassPtr klass = JsonFixture("References");
    auto field = [&](const char* name) {
        return *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(references) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(klass, name)));
    };
    EXPECT_EQ(transformWrapper, field("transform"));
    EXPECT_EQ(gameObjectWrapper, field("any"));
    ScriptingArrayPtr many = reinterpret_cast<ScriptingArrayPtr>(field("many"));
    ASSERT_EQ(3, ScriptingArrayLength(many));
    EXPECT_EQ(transformWrapper, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(many, 0)));
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(many, 1)));
    // The game object's ID in a Transform array element reads as null.
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(many, 2)));
    EXPECT_EQ(ids.substr(0, ids.find(",\"many\"")) + R"(,"many":[{"m_FileID":)" + std::to_string(transformID) +
            R"(,"m_PathID":0},{"m_FileID":0,"m_PathID":0},{"m_FileID":0,"m_PathID":0}]})",
        ToJson(references));

    // An ID of the wrong class, a number and a vanished object all clear the field.
    JsonCall("FromJsonOverwrite").Text("{\"transform\":{\"m_FileID\":" + std::to_string(gameObjectID) + "}}").Object(references).Invoke();
    EXPECT_EQ(nullptr, field("transform"));
    JsonCall("FromJsonOverwrite").Text("{\"any\":5}").Object(references).Invoke();
    EXPECT_EQ(nullptr, field("any"));
    JsonCall("FromJsonOverwrite").Text("{\"any\":{\"m_FileID\":" + std::to_string(gameObjectID) + "}}").Object(references).Invoke();
    DestroyObjectHighLevel(gameObject);
    EXPECT_EQ(R"({"transform":{"m_FileID":0,"m_PathID":0},"any":{"m_FileID":0,"m_PathID":0},"many":[{"m_FileID":0,"m_PathID":0},{"m_FileID":0,"m_PathID":0},{"m_FileID":0,"m_PathID":0}]})",
        ToJson(references));
    JsonCall("FromJsonOverwrite").Text("{\"any\":{\"m_FileID\":" + std::to_string(gameObjectID) + "}}").Object(references).Invoke();
    EXPECT_EQ(nullptr, field("any"));
}

namespace
{
struct ScopedGUIModule
{
    ScopedGUIModule()
    {
        static char stand;
        SetIIMGUI(reinterpret_cast<IIMGUIModule*>(&stand));
        CreateJsonHandlerTables();
    }
    ~ScopedGUIModule()
    {
        SetIIMGUI(nullptr);
        CreateJsonHandlerTables();
    }
};

ScriptingObjectPtr& StyledField(ScriptingObjectPtr styled, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(JsonFixture("Styled"), name);
    return *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(styled) + ScriptingFieldGetOffset(field));
}

GUIStyle& NativeStyle(ScriptingObjectPtr style)
{
    return **reinterpret_cast<GUIStyle**>(reinterpret_cast<uint8_t*>(style) + kScriptingObjectHeaderSize);
}

bool HasStyleState(ScriptingObjectPtr style)
{
    ScriptingInvocation call(ScriptingClassGetMethod(JsonFixture("JsonCalls"), "HasStyleState", -1));
    call.Arguments().AddObject(style);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    return result != nullptr && *reinterpret_cast<uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

const char kDefaultStateJson[] = R"({"m_Background":{"instanceID":0},"m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}})";
const char kZeroOffsetJson[] = R"({"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0})";
}

// Without the GUI module a style field is not serialized; with it a null field is written as the
// default style and stays null.
TEST(JsonUtility, StylesWrittenInTheirForm)
{
    ScriptingObjectPtr styled = NewJsonFixture("Styled");
    ScriptingGCHandle keep;
    keep.AcquireStrong(styled);
    EXPECT_EQ(R"({"after":2})", ToJson(styled));
    ScopedGUIModule gui;
    std::string style = R"({"m_Name":"")";
    for (const char* state : {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
        style += std::string(",\"") + state + "\":" + kDefaultStateJson;
    for (const char* offset : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        style += std::string(",\"") + offset + "\":" + kZeroOffsetJson;
    style += R"(,"m_Font":{"instanceID":0},"m_FontSize":0,"m_FontStyle":0,"m_Alignment":0,"m_WordWrap":false,"m_RichText":true,)"
             R"("m_TextClipping":0,"m_ImagePosition":0,"m_ContentOffset":{"x":0.0,"y":0.0},"m_FixedWidth":0.0,"m_FixedHeight":0.0,)"
             R"("m_StretchWidth":true,"m_StretchHeight":false})";
    EXPECT_EQ(R"({"style":)" + style + R"(,"styles":[],"after":2})", ToJson(styled));
    EXPECT_EQ(nullptr, StyledField(styled, "style"));
}

// A read style starts from the default style, not from its previous values, stays the same
// managed object and drops its borrowed wrappers; an absent member changes nothing.
TEST(JsonUtility, StylesReadOverTheDefaultStyle)
{
    ScopedGUIModule gui;
    ScriptingObjectPtr styled = NewJsonFixture("Styled");
    ScriptingGCHandle keep;
    keep.AcquireStrong(styled);
    JsonCall("FromJsonOverwrite").Text(R"({"style":{"m_Name":"x","m_FontSize":3,"m_WordWrap":true,"m_Font":{"instanceID":77},)"
                                      R"("m_Hover":{"m_TextColor":{"r":0.5}},"m_Padding":{"m_Top":4}}})")
        .Object(styled)
        .Invoke();
    ScriptingObjectPtr style = StyledField(styled, "style");
    ASSERT_NE(nullptr, style);
    {
        const GUIStyle& native = NativeStyle(style);
        EXPECT_STREQ("x", native.m_Name.c_str());
        EXPECT_EQ(3, native.m_FontSize);
        EXPECT_TRUE(native.m_WordWrap);
        EXPECT_EQ(77, native.m_Font.GetInstanceID());
        EXPECT_EQ(ColorRGBAf(0.5f, 0, 0, 1), native.m_Hover.m_TextColor);
        EXPECT_EQ(4, native.m_Padding.m_Top);
    }
    JsonCall("GiveStyleState").Object(style).Invoke();
    NativeStyle(style).m_ClipOffset = Vector2f(3, 3);
    JsonCall("FromJsonOverwrite").Text(R"({"style":{"m_FontSize":12,"m_Font":{}}})").Object(styled).Invoke();
    EXPECT_EQ(style, StyledField(styled, "style"));
    const GUIStyle& native = NativeStyle(style);
    EXPECT_EQ(12, native.m_FontSize);
    EXPECT_STREQ("", native.m_Name.c_str());
    EXPECT_FALSE(native.m_WordWrap);
    EXPECT_EQ(0, native.m_Font.GetInstanceID());
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), native.m_Hover.m_TextColor);
    EXPECT_EQ(0, native.m_Padding.m_Top);
    EXPECT_EQ(Vector2f(0, 0), native.m_ClipOffset);
    EXPECT_FALSE(HasStyleState(style));
    JsonCall("GiveStyleState").Object(style).Invoke();
    JsonCall("FromJsonOverwrite").Text(R"({"after":5})").Object(styled).Invoke();
    EXPECT_TRUE(HasStyleState(style));

    // Flags: true, the text "true" in any case, any number but zero; nothing else.
    const struct
    {
        const char* value;
        bool expected;
    } flags[] = {{"true", true}, {"\"TRUE\"", true}, {"0.5", true}, {"-1", true}, {"0", false}, {"\"yes\"", false}, {"\"1\"", false}, {"null", false}};
    for (const auto& flag : flags)
    {
        JsonCall("FromJsonOverwrite").Text(std::string(R"({"style":{"m_StretchHeight":)") + flag.value + "}}").Object(styled).Invoke();
        EXPECT_EQ(flag.expected, NativeStyle(StyledField(styled, "style")).m_StretchHeight) << flag.value;
    }
}

// An array of another length is replaced, every element a new style over the default.
TEST(JsonUtility, StyleArrays)
{
    ScopedGUIModule gui;
    ScriptingObjectPtr styled = NewJsonFixture("Styled");
    ScriptingGCHandle keep;
    keep.AcquireStrong(styled);
    JsonCall("FromJsonOverwrite").Text(R"({"styles":[{"m_FontSize":1}]})").Object(styled).Invoke();
    ScriptingArrayPtr one = reinterpret_cast<ScriptingArrayPtr>(StyledField(styled, "styles"));
    ASSERT_EQ(1, ScriptingArrayLength(one));
    ScriptingObjectPtr first = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(one, 0));
    JsonCall("GiveStyleState").Object(first).Invoke();
    JsonCall("FromJsonOverwrite").Text(R"({"styles":[{"m_FontSize":2},{"m_Name":"b"}]})").Object(styled).Invoke();
    ScriptingArrayPtr two = reinterpret_cast<ScriptingArrayPtr>(StyledField(styled, "styles"));
    ASSERT_EQ(2, ScriptingArrayLength(two));
    EXPECT_NE(one, two);
    ScriptingObjectPtr a = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(two, 0));
    ScriptingObjectPtr b = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(two, 1));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(first, a);
    EXPECT_EQ(2, NativeStyle(a).m_FontSize);
    EXPECT_STREQ("b", NativeStyle(b).m_Name.c_str());
    EXPECT_EQ(0, NativeStyle(b).m_FontSize);
    // Same length: the styles stay and are read over the default; each drops its wrappers.
    JsonCall("GiveStyleState").Object(a).Invoke();
    JsonCall("FromJsonOverwrite").Text(R"({"styles":[{},{"m_FontSize":9}]})").Object(styled).Invoke();
    EXPECT_EQ(two, reinterpret_cast<ScriptingArrayPtr>(StyledField(styled, "styles")));
    EXPECT_EQ(0, NativeStyle(a).m_FontSize);
    EXPECT_FALSE(HasStyleState(a));
    EXPECT_EQ(9, NativeStyle(b).m_FontSize);
    EXPECT_STREQ("", NativeStyle(b).m_Name.c_str());
    // A null element is written as the default style.
    ScriptingArraySetObject(two, 1, nullptr);
    const std::string text = ToJson(styled);
    EXPECT_NE(std::string::npos, text.find(R"("m_FontSize":0,"m_FontStyle":0,"m_Alignment":0,"m_WordWrap":false,"m_RichText":true)")) << text;
    LogCollector log(LogCollector::kQuietConsole);
    JsonCall("FromJsonOverwrite").Text(R"({"styles":5})").Object(styled).Invoke();
    EXPECT_EQ(0, ScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(StyledField(styled, "styles"))));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
}

// Nested script objects: missing instances are made in both directions, a member of the wrong
// kind reads nothing, arrays keep their elements when the length holds and start from
// constructor values when it changes.
TEST(JsonUtility, NestedObjects)
{
    ScriptingObjectPtr nest = NewJsonFixture("Nest");
    ScriptingGCHandle keep;
    keep.AcquireStrong(nest);
    EXPECT_EQ("null|0:0|null|null", Describe("DescribeNest", nest));
    EXPECT_EQ(R"({"inner":{"x":3,"label":"in"},"point":{"x":0,"y":0.0},"inners":[],"list":[]})", ToJson(nest));
    // Writing stored the new default instance; the missing arrays stay missing.
    EXPECT_EQ("3in|0:0|null|null", Describe("DescribeNest", nest));

    LogCollector log(LogCollector::kQuietConsole);
    const JsonReadCase cases[] = {
        {"{}", "5five|1:2.5|2,6six,null|1,8eight", 0},
        {R"({"inner":null,"point":7})", "5five|1:2.5|2,6six,null|1,8eight", 0},
        {R"({"inner":{"x":9},"point":{"x":4}})", "9five|4:2.5|2,6six,null|1,8eight", 0},
        {R"({"inners":[{"x":1},{}]})", "5five|1:2.5|2,1six,3in|1,8eight", 0},
        {R"({"inners":[{"label":"z"}],"list":[{},{"x":2}]})", "5five|1:2.5|1,3z|2,3in,2in", 0},
        {R"({"inners":null,"list":null})", "5five|1:2.5|0|0", 0},
        {R"({"inners":5})", "5five|1:2.5|2,6six,null|1,8eight", 1},
    };
    for (const JsonReadCase& c : cases)
    {
        JsonCall("FillNest").Object(nest).Invoke();
        log.Clear();
        ExpectJsonReadCase(c, "DescribeNest", JsonCall("FromJsonOverwrite").Text(c.json).Object(nest).Invoke(), log);
    }
    // Reading an array of the same length keeps the element objects.
    JsonCall("FillNest").Object(nest).Invoke();
    ScriptingFieldPtr innersField = ScriptingClassGetFieldFromName(JsonFixture("Nest"), "inners");
    auto inners = [&] { return *reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<uint8_t*>(nest) + ScriptingFieldGetOffset(innersField)); };
    ScriptingArrayPtr before = inners();
    ScriptingObjectPtr first = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(before, 0));
    JsonCall("FromJsonOverwrite").Text(R"({"inners":[{"x":4},{"x":5}]})").Object(nest).Invoke();
    EXPECT_EQ(before, inners());
    EXPECT_EQ(first, *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(inners(), 0)));
    EXPECT_EQ("5five|1:2.5|2,4six,5in|1,8eight", Describe("DescribeNest", nest));
    // Writing an array with a null class element leaves a new default instance in the array.
    JsonCall("FillNest").Object(nest).Invoke();
    ToJson(nest);
    EXPECT_EQ("5five|1:2.5|2,6six,3in|1,8eight", Describe("DescribeNest", nest));
    // A new object read from "{}" holds a default nested instance.
    EXPECT_EQ(0u, Describe("DescribeNest", JsonCall("FromJsonNest").Text("{}").Invoke()).find("3in|0:0|null|"));
}

namespace
{
// The texts of Data/ToJsonTexts.txt: "@@ label" lines, each followed by its text.
std::map<std::string, std::string> ReadJsonTexts()
{
    std::map<std::string, std::string> texts;
    std::ifstream file(KESTU_JSON_TEST_DATA_DIR "/ToJsonTexts.txt", std::ios::binary);
    std::string line;
    std::string* current = nullptr;
    while (std::getline(file, line))
    {
        if (line.compare(0, 3, "@@ ") == 0)
        {
            current = &texts[line.substr(3)];
            continue;
        }
        if (current == nullptr)
            continue;
        if (!current->empty() || line.empty())
            *current += current->empty() && line.empty() ? "" : "\n";
        *current += line;
    }
    return texts;
}
}

// Scripts' objects of every field kind, compact and indented, against the texts the engine has
// always written for them (kept in a file): numbers' forms, escapes, nesting, empty and missing
// containers, engine value types, references, styles and event listeners.
TEST(JsonUtility, ToJsonTextsOfEveryFieldKind)
{
    ScopedGUIModule gui;
    const struct
    {
        const char* label;
        const char* fixture; // a new instance of this class, or
        const char* factory; // the result of this JsonCalls method
    } cases[] = {
        {"EveryKind", "EveryKind", nullptr},
        {"Basic", "Basic", nullptr},
        {"BasicPlus", "BasicPlus", nullptr},
        {"NoFields", "NoFields", nullptr},
        {"Mixed", "Mixed", nullptr},
        {"Curved", "Curved", nullptr},
        {"Styled", "Styled", nullptr},
        {"References", "References", nullptr},
        {"Nest", "Nest", nullptr},
        {"FilledNest", nullptr, "FilledNest"},
        {"Record", nullptr, "NewRecord"},
        {"EventHolder", "EventHolder", nullptr},
        {"EventWithListeners", nullptr, "EventWithListeners"},
    };
    const std::map<std::string, std::string> texts = ReadJsonTexts();
    ASSERT_EQ(2 * std::size(cases), texts.size());
    for (const auto& c : cases)
    {
        for (bool pretty : {false, true})
        {
            ScriptingObjectPtr object = c.fixture != nullptr ? NewJsonFixture(c.fixture) : JsonCall(c.factory).Invoke();
            ASSERT_NE(nullptr, object) << c.label;
            ScriptingGCHandle keep;
            keep.AcquireStrong(object);
            const std::string label = std::string(c.label) + (pretty ? " indented" : " compact");
            const auto expected = texts.find(label);
            ASSERT_NE(texts.end(), expected) << label;
            EXPECT_EQ(expected->second, ToJson(object, pretty)) << label;
        }
    }
}
