#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
template<class Stored>
struct StoredField
{
    Stored value;
    static const char* GetTypeString() { return "Field"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

// Reads a stored field as requestedType through the conversion the reader hands out, as a
// per-class transfer does; initial is left when there is no conversion.
template<class Requested, class Stored>
Requested Convert(Stored stored, const char* requestedType, bool bigEndian = false, Requested initial = Requested())
{
    StoredField<Stored> field{stored};
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(field, tree, bigEndian);
    MemoryData data(bytes);
    TypeTreeBinaryReader reader(tree.Root(), bigEndian ? kTransferSwapEndianess : kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    Requested result = initial;
    EXPECT_EQ(1, reader.BeginTransfer("Base", "Field", nullptr, true));
    ConversionFunction converter = nullptr;
    EXPECT_EQ(TypeTreeBinaryReader::kConvertField, reader.BeginTransfer("value", requestedType, &converter, false));
    const uint64_t position = reader.GetCurrentPosition();
    if (converter != nullptr)
    {
        EXPECT_TRUE(converter(&result, reader));
    }
    // A conversion reads at the field's position and leaves the reader's walk where it was.
    EXPECT_EQ(position, reader.GetCurrentPosition());
    reader.EndTransfer();
    reader.EndTransfer();
    reader.EndReading();
    return result;
}
} // namespace

TEST(ValueConversions, Table)
{
    // Registered once per process (at start-up): a second call adds nothing.
    RegisterDefaultConversions();
    EXPECT_EQ(79u, GetConversionCount());
    const char* const integers[] = {"UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    const char* const requested[] = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    for (const char* from : integers)
        for (const char* to : requested)
            EXPECT_NE(nullptr, FindConversion(from, to)) << from << " to " << to;
    for (const char* from : {"SInt16", "UInt16", "int", "unsigned int"})
        EXPECT_NE(nullptr, FindConversion(from, "Type*")) << from;
    EXPECT_NE(nullptr, FindConversion("float", "double"));
    EXPECT_NE(nullptr, FindConversion("double", "float"));
    EXPECT_NE(nullptr, FindConversion("int", "float"));
    EXPECT_EQ(nullptr, FindConversion("SInt64", "int"));
    EXPECT_EQ(nullptr, FindConversion("float", "int"));

    // Integers: sign- or zero-extended by the stored type, the low bits of the requested width.
    EXPECT_EQ(uint16_t(4464), (Convert<uint16_t, int32_t>(70000, "UInt16")));
    EXPECT_EQ(4294967294u, (Convert<uint32_t, int16_t>(-2, "unsigned int")));
    EXPECT_EQ(uint16_t(65535), (Convert<uint16_t, int8_t>(-1, "UInt16")));
    EXPECT_EQ(~uint64_t(0), (Convert<uint64_t, int8_t>(-1, "UInt64")));
    EXPECT_EQ(int64_t(4294967295), (Convert<int64_t, uint32_t>(4294967295u, "SInt64")));
    EXPECT_EQ(int8_t(-56), (Convert<int8_t, uint16_t>(200, "SInt8")));
    EXPECT_EQ(int32_t(1), (Convert<int32_t, bool>(true, "int")));
    EXPECT_TRUE((Convert<bool, uint64_t>(uint64_t(1) << 40, "bool")));
    EXPECT_FALSE((Convert<bool, int16_t>(0, "bool", false, true)));
    EXPECT_EQ(int16_t(-300), (Convert<int16_t, int32_t>(-300, "SInt16", true)));

    // Floating point.
    EXPECT_EQ(1.5f, (Convert<float, double>(1.5, "float", true)));
    EXPECT_EQ(double(0.1f), (Convert<double, float>(0.1f, "double")));
    EXPECT_EQ(16777216.0f, (Convert<float, int32_t>(16777217, "float")));
    EXPECT_EQ(-3.0f, (Convert<float, int32_t>(-3, "float", true)));

    // Stored class IDs.
    EXPECT_EQ(nullptr, (Convert<const TypeRecord*, uint16_t>(65535, "Type*", false, TypeOf<Object>())));
    EXPECT_EQ(nullptr, (Convert<const TypeRecord*, int32_t>(-1, "Type*", true, TypeOf<Object>())));
    EXPECT_EQ(TypeOf<Object>(), (Convert<const TypeRecord*, int16_t>(0, "Type*")));
    // The registry's record for the ID: this binary does not register the build's class list, so
    // MonoBehaviour's is its placeholder.
    const TypeRecord* monoBehaviour = Convert<const TypeRecord*, int16_t>(114, "Type*");
    ASSERT_NE(nullptr, monoBehaviour);
    EXPECT_EQ(114, monoBehaviour->classID);
    EXPECT_EQ(FindTypeOrPlaceholder(114), monoBehaviour);
    const TypeRecord* unknown = Convert<const TypeRecord*, uint32_t>(987654321u, "Type*", true);
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(987654321, unknown->classID);

    // Without a conversion the field keeps its value.
    EXPECT_EQ(int32_t(77), (Convert<int32_t, int64_t>(5, "int", false, 77)));
}
