#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"

using namespace jsontest;

namespace
{
// The error of CreateJsonTransferReader for a text, empty on success.
std::string CreateError(const std::string& json, uint32_t* flags = nullptr)
{
    std::string buffer(json);
    basic_string error("untouched");
    JsonTransferReader* reader = CreateJsonTransferReader(buffer.data(), error, kNoTransferFlags, buffer.size());
    if (reader == nullptr)
        return Text(error);
    EXPECT_EQ("untouched", Text(error));
    if (flags != nullptr)
        *flags = reader->GetFlags();
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    return "";
}
} // namespace

TEST(JsonReader, Errors)
{
    const struct
    {
        const char* json;
        const char* error;
    } cases[] = {
        {"", "JSON parse error: The document is empty."},
        {" \t\r\n", "JSON parse error: The document is empty."},
        {"{} x", "JSON parse error: The document root must not follow by other values."},
        {"[1]", "JSON must represent an object type."},
        {"5", "JSON must represent an object type."},
        {"\"text\"", "JSON must represent an object type."},
        {"{\"a\":tru}", "JSON parse error: Invalid value."},
        {"{\"a\":Infin}", "JSON parse error: Invalid value."},
        {"{/* comment */}", "JSON parse error: Missing a name for object member."},
        {"{\"a\":1,}", "JSON parse error: Missing a name for object member."},
        {"{\"a\":[1,]}", "JSON parse error: Invalid value."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u12G4\"}", "JSON parse error: Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800x\"}", "JSON parse error: The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"\x01\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"open", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"a\":1e}", "JSON parse error: Miss exponent in number."},
        {"{}", ""},
        {" {\"a\":NaN,\"b\":Inf,\"c\":Infinity,\"d\":-Infinity,\"e\":-NaN} ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, CreateError(c.json)) << c.json;

    // The whole given length is the text: a NUL and what follows it are bytes after the value.
    EXPECT_EQ("JSON parse error: The document root must not follow by other values.", CreateError(std::string("{\"a\":1}\0garbage", 15)));
    EXPECT_EQ("JSON parse error: The document root must not follow by other values.", CreateError(std::string("{}\0", 3)));
    EXPECT_EQ("JSON parse error: Missing a closing quotation mark in string.", CreateError(std::string("{\"a\0\":1}", 9)));

    basic_string error;
    EXPECT_EQ(nullptr, CreateJsonTransferReader(nullptr, error));
    EXPECT_EQ("JSON parse error: The document is empty.", Text(error));

    EXPECT_STREQ("Unknown error.", GetJsonParseErrorText(18));
    EXPECT_STREQ("Unspecific syntax error.", GetJsonParseErrorText(17));

    uint32_t flags = 0;
    EXPECT_EQ("", CreateError("{}", &flags));
    EXPECT_EQ(uint32_t(kTransferObjectCopy), flags);
}

TEST(JsonReader, SpecialNumbers)
{
    const struct
    {
        const char* json;
        double expected;
    } cases[] = {
        {"{\"v\":NaN}", NAN}, {"{\"v\":-NaN}", NAN}, {"{\"v\":Inf}", INFINITY}, {"{\"v\":Infinity}", INFINITY},
        {"{\"v\":-Inf}", -INFINITY}, {"{\"v\":-Infinity}", -INFINITY},
    };
    for (const auto& c : cases)
    {
        double value = 0.0;
        EXPECT_TRUE(ReadField(c.json, value)) << c.json;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.json;
        else
            EXPECT_EQ(c.expected, value) << c.json;
    }
}

TEST(JsonReader, DeepNesting)
{
    // 100,000 open brackets are refused at the depth limit, without descending further.
    std::string deep(100000, '[');
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", CreateError("{\"v\":" + deep));
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", CreateError(deep));

    // The root object and 127 arrays make 128 levels; one more is too deep.
    const auto nested = [](int arrays) { return "{\"v\":" + std::string(size_t(arrays), '[') + std::string(size_t(arrays), ']') + "}"; };
    EXPECT_EQ("", CreateError(nested(kJsonMaxNestingDepth - 1)));
    EXPECT_EQ("JSON parse error: Terminate parsing due to Handler error.", CreateError(nested(kJsonMaxNestingDepth)));
}

TEST(JsonReader, MemberLookup)
{
    int32_t value = -1;
    EXPECT_TRUE(ReadField("{\"v\":1,\"v\":2}", value));
    EXPECT_EQ(1, value) << "the first of two members is read";

    Vector3f pos(1, 2, 3);
    std::string buffer("{\"Pos\":{\"x\":9}}");
    JsonTransferReader reader(buffer.data());
    reader.Transfer(pos, "pos");
    EXPECT_FALSE(reader.DidReadLastProperty()) << "names are case-sensitive";
    EXPECT_EQ(Vector3f(1, 2, 3), pos);

    value = -1;
    EXPECT_FALSE(ReadField("{\"other\":1}", value));
    EXPECT_EQ(-1, value) << "a missing member leaves the target";

    // A composite given as a number keeps every member, but counts as read.
    pos = Vector3f(1, 2, 3);
    EXPECT_TRUE(ReadField("{\"v\":5}", pos));
    EXPECT_EQ(Vector3f(1, 2, 3), pos);

    // Names are compared in full, embedded NULs included.
    value = -1;
    EXPECT_FALSE(ReadField("{\"v\\u0000x\":1}", value));
    EXPECT_EQ(-1, value);
}

TEST(JsonReader, OmittableFields)
{
    for (uint32_t flags : {uint32_t(kNoTransferFlags), uint32_t(kTransferOmitOptionalFields)})
    {
        std::string buffer("{\"v\":4}");
        JsonTransferReader reader(buffer.data(), flags);
        int32_t value = 0;
        reader.Transfer(value, "v", MetaOmittable);
        EXPECT_EQ(flags == kNoTransferFlags, reader.DidReadLastProperty());
        EXPECT_EQ(flags == kNoTransferFlags ? 4 : 0, value);
    }
}

namespace
{
struct VersionProbe
{
    int32_t version = -100;
    int32_t again = -100;
    void Transfer(JsonTransferReader& reader)
    {
        version = reader.GetSerializedVersion();
        again = reader.GetSerializedVersion();
    }
};
} // namespace

TEST(JsonReader, SerializedVersion)
{
    const struct
    {
        const char* json;
        int32_t version;
    } cases[] = {
        {"{\"v\":{\"serializedVersion\":2}}", 2},
        {"{\"v\":{\"serializedVersion\":2.9}}", 2},
        {"{\"v\":{\"serializedVersion\":\"2\"}}", 2},
        {"{\"v\":{\"serializedVersion\":\" -3x\"}}", -3},
        {"{\"v\":{}}", 1},
        {"{\"v\":{\"serializedVersion\":true}}", 0},
        {"{\"v\":{\"serializedVersion\":-3.5}}", 0},
        {"{\"v\":{\"serializedVersion\":NaN}}", 0},
    };
    for (const auto& c : cases)
    {
        VersionProbe probe;
        EXPECT_TRUE(ReadField(c.json, probe)) << c.json;
        EXPECT_EQ(c.version, probe.version) << c.json;
        EXPECT_EQ(c.version, probe.again) << c.json;
    }
}

namespace
{
struct RenamedRecord
{
    static const char* GetTypeString() { return "JsonTestRecord"; }
    int32_t current = 0;
    int32_t global = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(current);
        TRANSFER(global);
    }
};
} // namespace

TEST(JsonReader, FormerNames)
{
    FieldRenameRegistry renames(true);
    renames.Register("JsonTestRecord", "older", "current");
    renames.Register("JsonTestRecord", "old", "current");
    RegisterFieldRename("JsonTestRecord", "legacy", "global");

    const struct
    {
        const char* json;
        int32_t current;
        int32_t global;
    } cases[] = {
        {"{\"v\":{\"old\":5,\"legacy\":6}}", 5, 6},
        {"{\"v\":{\"older\":4}}", 4, 0},
        {"{\"v\":{\"older\":4,\"old\":5}}", 5, 0}, // former names are tried in byte order
        {"{\"v\":{\"old\":5,\"current\":1,\"legacy\":6,\"global\":2}}", 1, 2},
    };
    for (const auto& c : cases)
    {
        RenamedRecord record;
        EXPECT_TRUE(ReadField(c.json, record, 0, &renames)) << c.json;
        EXPECT_EQ(c.current, record.current) << c.json;
        EXPECT_EQ(c.global, record.global) << c.json;
    }

    // Without the reader's own registry only the engine's names apply.
    RenamedRecord record;
    EXPECT_TRUE(ReadField("{\"v\":{\"old\":5,\"legacy\":6}}", record));
    EXPECT_EQ(0, record.current);
    EXPECT_EQ(6, record.global);

    // The root has no type name: its members are found under their current names only.
    std::string buffer("{\"old\":5,\"legacy\":6}");
    JsonTransferReader reader(buffer.data());
    reader.SetRenameRegistry(&renames);
    RenamedRecord root;
    root.Transfer(reader);
    EXPECT_EQ(0, root.current);
    EXPECT_EQ(0, root.global);
}

TEST(JsonReader, Arrays)
{
    LogCollector log;
    dynamic_array<int32_t> values(MemLabelIdentifier::TempAlloc);
    values.push_back(7);

    EXPECT_TRUE(ReadField("{\"v\":\"text\"}", values));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(7, values[0]);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unexpected node type.", log.Entries()[0].message);
    EXPECT_EQ("", log.Entries()[0].file);
    EXPECT_EQ(322, log.Entries()[0].line);
    EXPECT_EQ(LogTypeError, LogTypeFromMode(log.Entries()[0].mode));

    EXPECT_TRUE(ReadField("{\"v\":[1,\"2\",true,null]}", values));
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(0, values[2]);
    EXPECT_EQ(0, values[3]);

    dynamic_array<float> floats(MemLabelIdentifier::TempAlloc);
    EXPECT_TRUE(ReadField("{\"v\":[1,\"2\",true,null]}", floats));
    ASSERT_EQ(4u, floats.size());
    EXPECT_EQ(1.0f, floats[0]);
    EXPECT_EQ(2.0f, floats[1]);
    EXPECT_EQ(0.0f, floats[2]);
    EXPECT_EQ(0.0f, floats[3]);

    EXPECT_TRUE(ReadField("{\"v\":null}", values));
    EXPECT_TRUE(values.empty());

    // Booleans in a byte array follow the array's flags.
    dynamic_array<uint8_t> flags(MemLabelIdentifier::TempAlloc);
    EXPECT_TRUE(ReadField("{\"v\":[true,false,\"TRUE\",3]}", flags, MetaBooleanByte));
    ASSERT_EQ(4u, flags.size());
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(1, flags[2]);
    EXPECT_EQ(3, flags[3]);
    EXPECT_EQ(1u, log.Entries().size());
}
