#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
std::vector<std::string> DescribeTextAssetNodes(const TypeTree& tree)
{
    std::vector<std::string> nodes;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        char flags[16];
        std::snprintf(flags, sizeof(flags), "%#x", node.GetNode().m_MetaFlag);
        nodes.push_back(std::to_string(node.GetNode().m_Level) + " " + node.Type() + " " + node.Name() + " " + flags);
    }
    return nodes;
}
}

// The layout form: name, then the text as a byte count, the bytes and zero bytes up to a
// multiple of 4. Zero bytes inside the text are kept.
TEST(TextAsset, Layout)
{
    TextAsset* asset = ProduceObject<TextAsset>();
    asset->SetName("t");
    asset->SetScriptText(basic_string(std::string("a\0b\0c", 5).c_str(), 5));
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 't', 0, 0, 0,                 // m_Name
        5, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0, // m_Script: 5 bytes and 3 alignment bytes
    };
    EXPECT_EQ(expected, startuptest::WriteLayout(*asset));

    // Eight bytes need no alignment.
    asset->SetScriptText(basic_string("12345678"));
    EXPECT_EQ(20u, startuptest::WriteLayout(*asset).size());

    TextAsset* read = ProduceObject<TextAsset>();
    ASSERT_TRUE(startuptest::ReadLayout(expected, *read));
    EXPECT_STREQ("t", read->GetName());
    ASSERT_EQ(5u, read->GetScriptText().size());
    EXPECT_EQ(std::string("a\0b\0c", 5), std::string(read->GetScriptText().data(), 5));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    GenerateTypeTree(*read, tree, kNoTransferFlags);
    // Children carry their parent's meta flags.
    EXPECT_EQ((std::vector<std::string>{"0 TextAsset Base 0x8000", "1 string m_Name 0x88001", "2 Array Array 0x84001", "3 int size 0x80001",
                  "3 char data 0x80001", "1 string m_Script 0x400c001", "2 Array Array 0x4004001", "3 int size 0x4000001", "3 char data 0x4000001"}),
        DescribeTextAssetNodes(tree));

    // A stored tree without "m_Script" keeps the current text.
    TypeTree stored(MemLabelIdentifier::TempAlloc);
    TypeTreeBuilder builder(stored);
    builder.BeginTransfer("Base", "TextAsset", nullptr, kNoTransferMetaFlags);
    basic_string name("n");
    builder.Transfer(name, "m_Name");
    builder.EndTransfer();
    startuptest::ReadWithTypeTree(stored, std::vector<uint8_t>{1, 0, 0, 0, 'n', 0, 0, 0}, *read);
    EXPECT_STREQ("n", read->GetName());
    EXPECT_EQ(5u, read->GetScriptText().size());

    DestroySingleObject(asset);
    DestroySingleObject(read);
}

TEST(TextAsset, IsTheBaseOfScripts)
{
    EXPECT_TRUE(TypeOf<MonoScript>()->IsDerivedFrom(TypeOf<TextAsset>()));
    EXPECT_EQ(49, TypeOf<TextAsset>()->classID);
    EXPECT_EQ(115, TypeOf<MonoScript>()->classID);
}
