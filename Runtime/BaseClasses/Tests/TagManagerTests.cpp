#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/LayoutTransferDoubles.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"

// The tag manager is used as a plain object here: nothing below needs it registered.
namespace
{
struct StoredTagManager
{
    std::vector<std::string> tags;
    std::vector<std::string> layers;
    std::vector<std::pair<std::string, uint32_t>> sortingLayers;
};

dynamic_array<basic_string> Strings(const std::vector<std::string>& texts)
{
    dynamic_array<basic_string> result(MemLabelIdentifier::Test);
    for (const std::string& text : texts)
        result.push_back(basic_string(text.c_str()));
    return result;
}

// The layout of version 2: "tags", "layers", "m_SortingLayers".
std::vector<uint8_t> Write(const StoredTagManager& stored)
{
    TransferTest::LayoutWriter writer;
    dynamic_array<basic_string> tags = Strings(stored.tags);
    dynamic_array<basic_string> layers = Strings(stored.layers);
    dynamic_array<SortingLayerEntry> sortingLayers(MemLabelIdentifier::Test);
    for (const auto& entry : stored.sortingLayers)
    {
        SortingLayerEntry& added = sortingLayers.push_back();
        added.name = entry.first.c_str();
        added.uniqueID = entry.second;
    }
    writer.Transfer(tags, "tags");
    writer.Transfer(layers, "layers");
    writer.Transfer(sortingLayers, "m_SortingLayers");
    return writer.bytes;
}

std::vector<std::string> SortingLayerNames(const TagManager& manager)
{
    std::vector<std::string> names;
    for (const SortingLayerEntry& entry : manager.GetSortingLayers())
        names.push_back(entry.name.c_str());
    return names;
}

class TestTagManager : public TagManager
{
public:
    TestTagManager() : TagManager(MemLabelIdentifier::Test, ObjectCreationMode::Main) { SetInstanceID(-424242); }
};
}

TEST(TagManager, Defaults)
{
    TestTagManager manager;
    const struct
    {
        const char* name;
        int32_t value;
    } tags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6}, {"GameController", 7}};
    for (const auto& tag : tags)
    {
        EXPECT_EQ(tag.value, manager.StringToTag(tag.name)) << tag.name;
        EXPECT_STREQ(tag.name, manager.TagToString(tag.value).c_str());
    }
    EXPECT_EQ(-1, manager.StringToTag("Enemy"));
    EXPECT_STREQ("", manager.TagToString(4).c_str());

    const char* const layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(layers[i], manager.LayerToString(i).c_str()) << i;
    EXPECT_EQ(4, manager.StringToLayer("Water"));
    EXPECT_EQ(-1, manager.StringToLayer("Lava"));

    EXPECT_EQ((std::vector<std::string>{"Default"}), SortingLayerNames(manager));
    EXPECT_EQ(0, manager.GetDefaultSortingLayerIndex());
    EXPECT_TRUE(manager.SkipsDependencyTracking());
}

TEST(TagManager, LayerIndexOutOfBounds)
{
    TestTagManager manager;
    LogCollector log;
    EXPECT_STREQ("", manager.LayerToString(32).c_str());
    EXPECT_EQ((std::vector<std::string>{"Layer index out of bounds"}), log.Messages());
    EXPECT_EQ(LogTypeError, LogTypeFromMode(log.Modes()[0]));
}

// Duplicates are logged as plain messages with the manager's instance ID and change nothing.
TEST(TagManager, DuplicateRegistrations)
{
    TestTagManager manager;
    LogCollector log;
    manager.RegisterTag(8, "Player");
    manager.RegisterTag(6, "Hero");
    manager.RegisterLayer(9, "Water");
    manager.RegisterLayer(4, "Pond");
    EXPECT_EQ((std::vector<std::string>{
                  "Default GameObject Tag: Player already registered",
                  "Default GameObject Tag for name: Hero already registered",
                  "Default GameObject BitMask: Water already registered",
                  "Default GameObject BitMask for name: Pond already registered",
              }),
        log.Messages());
    for (int32_t mode : log.Modes())
        EXPECT_EQ(LogTypeLog, LogTypeFromMode(mode));
    for (int32_t id : log.InstanceIDs())
        EXPECT_EQ(-424242, id);

    // Existing entries stay; the half of a registration that is new is still made.
    EXPECT_EQ(6, manager.StringToTag("Player"));
    EXPECT_STREQ("Player", manager.TagToString(6).c_str());
    EXPECT_STREQ("Player", manager.TagToString(8).c_str());
    EXPECT_EQ(6, manager.StringToTag("Hero"));
    // A layer name keeps its first index but fills the empty slot.
    EXPECT_EQ(4, manager.StringToLayer("Water"));
    EXPECT_STREQ("Water", manager.LayerToString(9).c_str());
    EXPECT_STREQ("Water", manager.LayerToString(4).c_str());
    EXPECT_EQ(4, manager.StringToLayer("Pond"));
}

TEST(TagManager, SortingLayers)
{
    struct Case
    {
        std::vector<std::pair<std::string, uint32_t>> stored;
        std::vector<std::string> names;
        int32_t defaultIndex;
    };
    const Case cases[] = {
        {{{"A", 7}, {"Default", 0}, {"B", 9}}, {"A", "Default", "B"}, 1},
        {{{"A", 7}, {"B", 9}}, {"Default", "A", "B"}, 0}, // "Default" goes first when missing
    };
    for (const Case& c : cases)
    {
        TestTagManager manager;
        TransferTest::LayoutReader reader(Write(StoredTagManager{{}, {}, c.stored}));
        manager.Transfer(reader);
        EXPECT_EQ(c.names, SortingLayerNames(manager));
        EXPECT_EQ(c.defaultIndex, manager.GetDefaultSortingLayerIndex());
    }

    TestTagManager manager;
    TransferTest::LayoutReader reader(Write(StoredTagManager{{}, {}, {{"A", 7}, {"Default", 0}, {"B", 9}}}));
    manager.Transfer(reader);
    EXPECT_EQ(7u, manager.GetSortingLayerUniqueIDFromValue(-1));
    EXPECT_EQ(0u, manager.GetSortingLayerUniqueIDFromValue(0));
    EXPECT_EQ(9u, manager.GetSortingLayerUniqueIDFromValue(1));
    EXPECT_EQ(0u, manager.GetSortingLayerUniqueIDFromValue(2));
    EXPECT_EQ(0u, manager.GetSortingLayerUniqueIDFromValue(-2147483647 - 1));
    EXPECT_EQ(1, manager.GetSortingLayerValueFromUniqueID(9));
    EXPECT_EQ(-1, manager.GetSortingLayerValueFromUniqueID(7));
    EXPECT_EQ(0, manager.GetSortingLayerValueFromUniqueID(8));
    EXPECT_EQ(9u, manager.GetSortingLayerUniqueIDFromName("B"));
    EXPECT_EQ(0u, manager.GetSortingLayerUniqueIDFromName(""));
    EXPECT_EQ(0u, manager.GetSortingLayerUniqueIDFromName("b"));
    EXPECT_TRUE(manager.IsValidSortingLayerUniqueID(0));
    EXPECT_TRUE(manager.IsValidSortingLayerUniqueID(7));
    EXPECT_FALSE(manager.IsValidSortingLayerUniqueID(8));
}

TEST(TagManager, ReadAndWrite)
{
    std::vector<std::string> layers(32);
    layers[2] = "Renamed";  // built-in names stay
    layers[8] = "Ground";
    layers[31] = "Last";
    TestTagManager manager;
    TransferTest::LayoutReader reader(Write(StoredTagManager{{"Enemy", "Coin"}, layers, {{"Default", 0}, {"Front", 3}}}));
    manager.Transfer(reader);
    EXPECT_FALSE(reader.overrun);
    EXPECT_EQ(20000, manager.StringToTag("Enemy"));
    EXPECT_EQ(20001, manager.StringToTag("Coin"));
    EXPECT_STREQ("Ignore Raycast", manager.LayerToString(2).c_str());
    EXPECT_STREQ("Ground", manager.LayerToString(8).c_str());
    EXPECT_EQ(31, manager.StringToLayer("Last"));

    // Written back: the same bytes, built-in layer names included.
    layers[2] = "Ignore Raycast";
    layers[0] = "Default";
    layers[1] = "TransparentFX";
    layers[4] = "Water";
    layers[5] = "UI";
    TransferTest::LayoutWriter writer;
    manager.Transfer(writer);
    EXPECT_EQ((std::vector<int>{2}), writer.versions);
    EXPECT_EQ(Write(StoredTagManager{{"Enemy", "Coin"}, layers, {{"Default", 0}, {"Front", 3}}}), writer.bytes);

    // Writer flag 1 leaves unnamed user tags out.
    manager.RegisterTag(20002, "");
    TransferTest::LayoutWriter all;
    manager.Transfer(all);
    TransferTest::LayoutWriter named(1);
    manager.Transfer(named);
    EXPECT_EQ(writer.bytes.size() + 4, all.bytes.size());
    EXPECT_EQ(writer.bytes, named.bytes);
}

// Version 1 stored the layers as 32 fields; the tolerant reader registers only those present.
TEST(TagManager, ReadVersion1Layers)
{
    TransferTest::LayoutWriter writer;
    dynamic_array<basic_string> tags(MemLabelIdentifier::Test);
    writer.Transfer(tags, "tags");
    for (uint32_t i = 0; i < 32; ++i)
    {
        if (i == 9)
            continue; // missing from the stored data
        basic_string name(i == 8 ? "Eight" : i == 10 ? "Ten" : i == 3 ? "Three" : "");
        writer.Transfer(name, i < 8 ? "Builtin Layer" : "User Layer");
    }
    dynamic_array<SortingLayerEntry> sortingLayers(MemLabelIdentifier::Test);
    writer.Transfer(sortingLayers, "m_SortingLayers");

    TestTagManager manager;
    TransferTest::LayoutReader reader(writer.bytes, 1, {"User Layer 9"});
    manager.Transfer(reader);
    EXPECT_FALSE(reader.overrun);
    EXPECT_STREQ("Eight", manager.LayerToString(8).c_str());
    EXPECT_STREQ("", manager.LayerToString(9).c_str());
    EXPECT_STREQ("Ten", manager.LayerToString(10).c_str());
    EXPECT_STREQ("", manager.LayerToString(3).c_str()) << "built-in slots are not read";
    EXPECT_EQ((std::vector<std::string>{"Default"}), SortingLayerNames(manager));
}

// Stored tags beyond the user-tag range are refused, not wrapped into 16-bit tag values.
TEST(TagManager, TooManyStoredTags)
{
    std::vector<std::string> tags(10003);
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = std::string("t").append(std::to_string(i));
    TestTagManager manager;
    TransferTest::LayoutReader reader(Write(StoredTagManager{tags, {}, {}}));
    LogCollector log;
    manager.Transfer(reader);
    EXPECT_EQ(30000, manager.StringToTag("t10000"));
    EXPECT_EQ(-1, manager.StringToTag("t10001"));
    EXPECT_EQ((std::vector<std::string>{"10003 tags were stored; only the first 10001 (values 20000 to 30000) are used."}), log.Messages());
}
