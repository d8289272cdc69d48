#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/ShaderProperties/Tests/SheetTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// Little helper for blocks laid out by hand.
struct FlatBytes
{
    alignas(8) uint8_t bytes[256] = {};
    size_t size = 0;
    void Word(uint32_t value)
    {
        std::memcpy(bytes + size, &value, 4);
        size += 4;
    }
    void Float(float value)
    {
        std::memcpy(bytes + size, &value, 4);
        size += 4;
    }
};

uint32_t Descriptor(uint32_t offset, uint32_t count)
{
    return offset | (count << kShaderPropertyCountShift);
}
}

TEST(ShaderPropertySheetFlat, TheFlatFormIsKindBoundariesNamesDescriptorsValuesAndTwoHashes)
{
    ShaderPropertySheet sheet;
    const FastPropertyName vector("_FlatVector");
    const FastPropertyName first("_FlatFirst");
    const FastPropertyName buffer("_FlatBuffer");
    // Added out of kind order: names follow the kinds, values the order of addition.
    sheet.SetVector(vector, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), kShaderPropertyFlagColor);
    sheet.SetFloat(first, 0.5f);
    sheet.SetBuffer(buffer, 77);
    sheet.ComputeHash();

    FlatBytes expected;
    for (uint32_t begin : {0u, 1u, 2u, 2u, 2u, 3u})
        expected.Word(begin);
    expected.Word(uint32_t(first.index));
    expected.Word(uint32_t(vector.index));
    expected.Word(uint32_t(buffer.index));
    expected.Word(Descriptor(16, 1));
    expected.Word(Descriptor(0, 1) | 0x40000000u);
    expected.Word(Descriptor(20, 1));
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 0.5f})
        expected.Float(value);
    expected.Word(77);
    expected.Word(sheet.GetHash());
    expected.Word(sheet.GetLayoutHash());

    ASSERT_EQ(expected.size, sheet.GetFlatSize());
    EXPECT_EQ(24u + 8u * 3u + 24u + 8u, sheet.GetFlatSize());
    std::vector<uint8_t> written(sheet.GetFlatSize(), 0xCD);
    sheet.WriteFlat(written.data());
    EXPECT_EQ(0, std::memcmp(expected.bytes, written.data(), expected.size));
}

TEST(ShaderPropertySheetFlat, AnAttachedSheetReadsTheBlockInPlace)
{
    FlatBytes block;
    for (uint32_t begin : {0u, 0u, 2u, 2u, 2u, 2u})
        block.Word(begin);
    const FastPropertyName a("_FlatA");
    const FastPropertyName b("_FlatB");
    block.Word(uint32_t(a.index));
    block.Word(uint32_t(b.index));
    block.Word(Descriptor(16, 1));
    block.Word(Descriptor(0, 1));
    for (float value : {5.0f, 6.0f, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f, 4.0f})
        block.Float(value);
    block.Word(0x1234);
    block.Word(0x5678);

    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_FlatOld"), 1.0f);
    ASSERT_TRUE(sheet.AttachFlat(block.bytes, block.size));
    EXPECT_EQ(2, sheet.GetPropertyCount());
    EXPECT_EQ(0, sheet.GetPropertyCount(kShaderPropertyFloat));
    EXPECT_EQ(2, sheet.GetPropertyCount(kShaderPropertyVector));
    EXPECT_EQ(a, sheet.GetName(0));
    EXPECT_EQ(1.0f, sheet.GetVector(0).x);
    EXPECT_EQ(5.0f, sheet.GetVector(1).x);
    EXPECT_EQ(block.bytes + 40, sheet.GetValueBytes());
    EXPECT_EQ(32u, sheet.GetValueByteCount());
    EXPECT_EQ(0x1234u, sheet.GetHash());
    EXPECT_EQ(0x5678u, sheet.GetLayoutHash());

    // Written again, the same bytes come out.
    std::vector<uint8_t> again(sheet.GetFlatSize());
    sheet.WriteFlat(again.data());
    EXPECT_EQ(0, std::memcmp(block.bytes, again.data(), block.size));
}

TEST(ShaderPropertySheetFlat, AWrittenSheetAttachesWithEqualLookupsValuesAndHashesAndOwnsNothing)
{
    sheettest::SetUpSheetTestModules();
    ShaderPropertySheet source;
    source.SetTextureWithTexelSize(TexturePropertyName(FastPropertyName("_FlatTex")), 44, 16, 8, 1.0f / 16, 1.0f / 8);
    source.SetFloat(FastPropertyName("_FlatF"), 2.5f);
    const Matrix4x4f identity = Matrix4x4f::identity;
    source.SetMatrix(FastPropertyName("_FlatM"), identity);
    source.SetBuffer(FastPropertyName("_FlatB"), 9);
    source.ComputeHash();
    std::vector<uint32_t> block(source.GetFlatSize() / 4);
    source.WriteFlat(block.data());
    const std::vector<uint32_t> untouched = block;

    sheettest::FillingLabelScope filling;
    {
        ShaderPropertySheet attached(filling.label);
        ASSERT_TRUE(attached.AttachFlat(block.data(), block.size() * 4));
        EXPECT_EQ(source.GetHash(), attached.GetHash());
        EXPECT_EQ(source.GetLayoutHash(), attached.GetLayoutHash());
        for (int32_t kind = 0; kind <= kShaderPropertyKindCount; ++kind)
            EXPECT_EQ(source.GetKindBegin(kind), attached.GetKindBegin(kind));
        EXPECT_EQ(source.FindFloatValueOffset(FastPropertyName("_FlatF")), attached.FindFloatValueOffset(FastPropertyName("_FlatF")));
        EXPECT_EQ(2.5f, attached.GetFloat(attached.FindFloatProperty(FastPropertyName("_FlatF"))));
        EXPECT_EQ(44u, attached.FindTextureID(FastPropertyName("_FlatTex")));
        EXPECT_EQ(source.FindValueOffset(FastPropertyName("_FlatB"), kShaderPropertyBuffer),
                  attached.FindValueOffset(FastPropertyName("_FlatB"), kShaderPropertyBuffer));
        attached.ComputeHash();
        EXPECT_EQ(source.GetHash(), attached.GetHash());
        EXPECT_EQ(0, filling.allocator.allocations) << "nothing is copied";
    }
    EXPECT_EQ(0, filling.allocator.frees) << "nothing is freed";

    // A change after attaching copies the arrays out; the block stays as it was.
    {
        ShaderPropertySheet attached(filling.label);
        ASSERT_TRUE(attached.AttachFlat(block.data(), block.size() * 4));
        attached.SetFloat(FastPropertyName("_FlatF"), 7.0f);
        attached.RemoveTextureID(44);
        attached.Clear(true);
        attached.SetFloat(FastPropertyName("_FlatRefill"), 1.0f);
        EXPECT_GT(filling.allocator.allocations, 0);
    }
    EXPECT_EQ(untouched, block);
    EXPECT_EQ(filling.allocator.allocations, filling.allocator.frees);
}

TEST(ShaderPropertySheetFlat, DamagedBlocksAreRefusedAndLeaveTheSheetEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        size_t skew; // bytes the block starts past an aligned address
    };
    const uint32_t one = Descriptor(0, 1);
    const Case cases[] = {
        {"shorter than the header and hashes", {0, 0, 0, 0, 0, 0, 0}, 0},
        {"first boundary not 0", {1, 1, 1, 1, 1, 1, 0, 0}, 0},
        {"boundaries going back", {0, 2, 1, 2, 2, 2, 7, 7, one, one, 0, 0, 0, 0}, 0},
        {"more properties than bytes", {0, 1, 1, 1, 1, 1000, 0, 0}, 0},
        {"a negative count", {0, 0, 0, 0, 0, 0x80000000u, 0, 0}, 0},
        {"values beyond the block", {0, 1, 1, 1, 1, 1, 7, Descriptor(4, 1), 0, 0, 0}, 0},
        {"an array beyond the block", {0, 0, 1, 1, 1, 1, 7, Descriptor(0, 2), 0, 0, 0, 0, 0, 0}, 0},
        {"a property without elements", {0, 1, 1, 1, 1, 1, 7, Descriptor(0, 0), 0, 0, 0}, 0},
        {"a value off its 4-byte grid", {0, 1, 1, 1, 1, 1, 7, Descriptor(2, 1), 0, 0, 0, 0}, 0},
        {"a texture value cut short", {0, 0, 0, 0, 1, 1, 7, Descriptor(0, 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"a block off its 4-byte grid", {0, 0, 0, 0, 0, 0, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        alignas(8) uint8_t bytes[128] = {};
        std::memcpy(bytes + c.skew, c.words.data(), 4 * c.words.size());
        ShaderPropertySheet sheet;
        sheet.SetFloat(FastPropertyName("_FlatOld"), 1.0f);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(sheet.AttachFlat(bytes + c.skew, 4 * c.words.size())) << c.what;
        EXPECT_EQ(0, sheet.GetPropertyCount()) << c.what;
        EXPECT_EQ(0u, sheet.GetValueByteCount()) << c.what;
        EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size()) << c.what;
    }
}
