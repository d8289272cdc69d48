#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/ShaderProperties/Tests/SheetTestSupport.h"

using sheettest::KindBegins;
using sheettest::Names;

namespace
{
Vector4f VectorAt(const ShaderPropertySheet& sheet, int32_t offset)
{
    Vector4f value;
    std::memcpy(&value, sheet.GetValueBytes() + offset, sizeof(value));
    return value;
}
} // namespace

TEST(DynamicPropertySheet, PendingEntriesFollowTheCommittedOnesOfTheirKind)
{
    DynamicPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("F1"), 1.0f);
    sheet.SetVector(FastPropertyName("V1"), Vector4f(2, 2, 2, 2));
    sheet.SetMatrix(FastPropertyName("M1"), Matrix4x4f::identity);
    sheet.SetTextureWithID(FastPropertyName("T1"), 4, kTexDim2D);
    sheet.SetBuffer(FastPropertyName("B1"), 5);
    sheet.SetVectorDeferred(FastPropertyName("P1"), Vector4f(3, 3, 3, 3));
    sheet.SetVectorDeferred(FastPropertyName("P2"), Vector4f(4, 4, 4, 4));
    EXPECT_TRUE(sheet.HasDynamicProperties());
    EXPECT_EQ((std::vector<std::string>{"F1", "V1", "M1", "T1", "B1"}), Names(sheet)) << "only committed properties until the commit";
    EXPECT_EQ(-1, sheet.FindVectorProperty(FastPropertyName("P1")));
    EXPECT_EQ(1, sheet.FindPending(FastPropertyName("P2"), kShaderPropertyVector));
    EXPECT_EQ(-1, sheet.FindPending(FastPropertyName("P2"), kShaderPropertyFloat));

    sheet.CommitPending();
    EXPECT_FALSE(sheet.HasDynamicProperties());
    EXPECT_EQ((std::vector<std::string>{"F1", "V1", "P1", "P2", "M1", "T1", "B1"}), Names(sheet));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 4, 5, 6, 7}), KindBegins(sheet));
    EXPECT_EQ(3.0f, sheet.GetVector(2).x);
    EXPECT_EQ(4.0f, sheet.GetVector(3).x);
    EXPECT_EQ(4u, sheet.FindTextureID(FastPropertyName("T1")));
    EXPECT_EQ(5u, *reinterpret_cast<const uint32_t*>(sheet.GetValueBytes() + sheet.FindValueOffset(FastPropertyName("B1"), kShaderPropertyBuffer)));

    // Floats, vectors and matrices only.
    DynamicPropertySheet small;
    small.SetFloat(FastPropertyName("F1"), 1.0f);
    small.SetVector(FastPropertyName("V1"), Vector4f());
    small.SetMatrix(FastPropertyName("M1"), Matrix4x4f::identity);
    small.SetVectorDeferred(FastPropertyName("P1"), Vector4f());
    small.SetVectorDeferred(FastPropertyName("P2"), Vector4f());
    small.CommitPending();
    EXPECT_EQ((std::vector<std::string>{"F1", "V1", "P1", "P2", "M1"}), Names(small));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 4, 5, 5, 5}), KindBegins(small));
}

TEST(DynamicPropertySheet, EveryKindMovesAndFlatCopiesSeeTheCommittedLayout)
{
    DynamicPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("F1"), 1.0f);
    sheet.SetMatrix(FastPropertyName("M1"), Matrix4x4f::identity);
    for (const char* name : {"PF", "PM"})
    {
        const bool matrix = name[1] == 'M';
        const int32_t kind = matrix ? kShaderPropertyMatrix : kShaderPropertyFloat;
        const DynamicPropertySheet::DeferredSlot slot =
            sheet.GetOrAddPropertyDeferred(FastPropertyName(name), kind, GetShaderPropertyElementSize(kind), kShaderPropertyFlagNone);
        ASSERT_GE(slot.valueOffset, 0);
        EXPECT_EQ(-1, slot.index);
        std::memset(const_cast<uint8_t*>(sheet.GetValueBytes()) + slot.valueOffset, 0, GetShaderPropertyElementSize(kind));
    }
    sheet.SetVectorDeferred(FastPropertyName("PV"), Vector4f(1, 2, 3, 4));
    sheet.CommitPending();
    EXPECT_EQ((std::vector<std::string>{"F1", "PF", "PV", "M1", "PM"}), Names(sheet));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 5, 5, 5}), KindBegins(sheet));
    sheet.ComputeHash();
    std::vector<uint32_t> block(sheet.GetFlatSize() / 4);
    sheet.WriteFlat(block.data());
    ShaderPropertySheet attached;
    ASSERT_TRUE(attached.AttachFlat(block.data(), block.size() * 4));
    EXPECT_EQ(Names(sheet), Names(attached));
    EXPECT_EQ(2.0f, attached.GetVector(attached.FindVectorProperty(FastPropertyName("PV"))).y);
}

TEST(DynamicPropertySheet, TheSameNameTwiceMakesOneEntryUnlessAlwaysAdded)
{
    DynamicPropertySheet sheet;
    const FastPropertyName name("_Twice");
    const DynamicPropertySheet::DeferredSlot first = sheet.GetOrAddPropertyDeferred(name, kShaderPropertyVector, 16, kShaderPropertyFlagNone);
    const DynamicPropertySheet::DeferredSlot second = sheet.GetOrAddPropertyDeferred(name, kShaderPropertyVector, 16, kShaderPropertyFlagNone);
    EXPECT_EQ(first.valueOffset, second.valueOffset);
    EXPECT_EQ(-1, second.index);
    EXPECT_EQ(1u, sheet.GetPending().size());
    const DynamicPropertySheet::DeferredSlot third = sheet.GetOrAddPropertyDeferred(name, kShaderPropertyVector, 16, kShaderPropertyFlagAlwaysAdd);
    EXPECT_NE(first.valueOffset, third.valueOffset);
    EXPECT_EQ(2u, sheet.GetPending().size());
    std::memset(const_cast<uint8_t*>(sheet.GetValueBytes()), 0, sheet.GetValueByteCount());
    sheet.CommitPending();
    EXPECT_EQ(2, sheet.GetPropertyCount(kShaderPropertyVector));

    // A committed property answers with its offset and index.
    const DynamicPropertySheet::DeferredSlot committed = sheet.GetOrAddPropertyDeferred(name, kShaderPropertyVector, 16, kShaderPropertyFlagNone);
    EXPECT_EQ(0, committed.index);
    EXPECT_EQ(first.valueOffset, committed.valueOffset);
    EXPECT_TRUE(sheet.GetPending().empty());
}

TEST(DynamicPropertySheet, AnEmptyCommitChangesNothing)
{
    DynamicPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("F1"), 1.0f);
    sheet.SetVector(FastPropertyName("V1"), Vector4f(1, 1, 1, 1));
    sheet.ComputeHash();
    const uint32_t hash = sheet.GetHash();
    const std::vector<std::string> names = Names(sheet);
    sheet.CommitPending();
    EXPECT_EQ(names, Names(sheet));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 2, 2}), KindBegins(sheet));
    sheet.ComputeHash();
    EXPECT_EQ(hash, sheet.GetHash());
}

TEST(DynamicPropertySheet, ColoursConvertXYZOnlyInALinearProject)
{
    sheettest::SetUpSheetTestModules();
    const float half = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    for (int32_t space : {kLinearColorSpace, kGammaColorSpace})
    {
        sheettest::ColorSpaceScope scope(space);
        DynamicPropertySheet sheet;
        sheet.SetVectorDeferred(FastPropertyName("_DynColor"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
        const Vector4f stored = VectorAt(sheet, 0);
        const float expected = space == kLinearColorSpace ? half : 0.5f;
        EXPECT_FLOAT_EQ(expected, stored.x) << space;
        EXPECT_FLOAT_EQ(expected, stored.z) << space;
        EXPECT_EQ(0.5f, stored.w) << space;
        // Pending or committed, a colour stays a colour without the flag.
        sheet.SetVectorDeferred(FastPropertyName("_DynColor"), Vector4f(0.5f, 0.5f, 0.5f, 0.25f));
        EXPECT_FLOAT_EQ(expected, VectorAt(sheet, 0).y) << space;
        sheet.CommitPending();
        sheet.SetVectorDeferred(FastPropertyName("_DynColor"), Vector4f(0.5f, 0.5f, 0.5f, 0.25f));
        EXPECT_FLOAT_EQ(expected, VectorAt(sheet, 0).y) << space;
        EXPECT_NEAR(0.5f, sheet.GetVector(0).x, 1e-6f) << space;
        EXPECT_EQ(0.25f, sheet.GetVector(0).w) << space;
    }
}

TEST(DynamicPropertySheet, OnlyANameOutsideTheLayoutMakesDynamicProperties)
{
    // A fresh sheet has none; a vector of its layout is set in place and adds none.
    DynamicPropertySheet sheet;
    EXPECT_FALSE(sheet.HasDynamicProperties());
    sheet.SetVector(FastPropertyName("_InLayout"), Vector4f(1, 1, 1, 1));
    sheet.SetVectorDeferred(FastPropertyName("_InLayout"), Vector4f(2, 2, 2, 2));
    EXPECT_FALSE(sheet.HasDynamicProperties());
    EXPECT_EQ(2.0f, sheet.GetVector(sheet.FindVectorProperty(FastPropertyName("_InLayout"))).x);
    sheet.SetVectorDeferred(FastPropertyName("_OutsideLayout"), Vector4f(3, 3, 3, 3));
    EXPECT_TRUE(sheet.HasDynamicProperties());
    // A plain sheet never has any.
    const ShaderPropertySheet& plain = ShaderPropertySheet();
    EXPECT_FALSE(plain.HasDynamicProperties());
}

TEST(DynamicPropertySheet, TheColourFlagOnALayoutVectorMarksItForLaterSets)
{
    sheettest::SetUpSheetTestModules();
    sheettest::ColorSpaceScope scope(kLinearColorSpace);
    const float linearHalf = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    DynamicPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    const int index = sheet.FindVectorProperty(FastPropertyName("_Tint"));
    EXPECT_EQ(0.5f, sheet.GetVector(index).x) << "not a colour yet";
    sheet.SetVectorDeferred(FastPropertyName("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
    sheet.SetVectorDeferred(FastPropertyName("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(linearHalf, VectorAt(sheet, int32_t(sheet.FindValueOffset(FastPropertyName("_Tint"), kShaderPropertyVector))).x);
    EXPECT_EQ(0.25f, VectorAt(sheet, int32_t(sheet.FindValueOffset(FastPropertyName("_Tint"), kShaderPropertyVector))).w);
    EXPECT_FALSE(sheet.HasDynamicProperties());
}
