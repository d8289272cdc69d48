// Sprite atlases (the stored form, lookups by render-data key) and the sprite atlas manager's
// native side: lookup by tag, waiting sprites, registration and the per-frame step. With no
// managed runtime in this binary, every request finds no listener.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
using transfertest::Bytes;

const TestModules kAtlasTestModules = {.modules = {"2D", "Graphics", "Misc"}};

SpriteAtlasData Record(float x)
{
    SpriteAtlasData data;
    data.textureRect = Rectf(x, 2, 3, 4);
    data.textureRectOffset = Vector2f(5, 6);
    data.atlasRectOffset = Vector2f(7, 8);
    data.uvTransform = Vector4f(9, 10, 11, 12);
    data.downscaleMultiplier = 0.5f;
    data.settingsRaw = 0x41;
    return data;
}

class SpriteAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUpTestModules(kAtlasTestModules); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            if (object != nullptr)
                DestroySingleObject(object);
    }

    Sprite& NewSprite(const char* name, SpriteRenderDataKey key, std::initializer_list<const char*> tags = {})
    {
        Sprite* sprite = ProduceObject<Sprite>();
        sprite->SetName(name);
        sprite->SetRenderDataKey(key);
        for (const char* tag : tags)
            sprite->GetAtlasTagsForWriting().push_back(basic_string(tag));
        m_Objects.push_back(sprite);
        return *sprite;
    }
    SpriteAtlas& NewAtlas(const char* tag, std::initializer_list<SpriteRenderDataKey> keys = {})
    {
        SpriteAtlas* atlas = ProduceObject<SpriteAtlas>();
        atlas->SetTag(tag);
        float x = 1;
        for (const SpriteRenderDataKey& key : keys)
            atlas->AddRenderData(key, Record(x++));
        m_Objects.push_back(atlas);
        return *atlas;
    }
    void Destroy(Object& object)
    {
        for (Object*& held : m_Objects)
            if (held == &object)
                held = nullptr;
        DestroySingleObject(&object);
    }

    std::vector<Object*> m_Objects;
};

const SpriteRenderDataKey kKeyA = {GUID(1, 2, 3, 4), 5};
const SpriteRenderDataKey kKeyB = {GUID(1, 2, 3, 4), 6};

// --- the asset --------------------------------------------------------------------------------

using SpriteAtlasAsset = SpriteAtlasTest;

TEST_F(SpriteAtlasAsset, CanBindToOnlyTheSpritesStoredUnderTheirOwnKey)
{
    SpriteAtlas& atlas = NewAtlas("ui", {kKeyA});
    SpriteAtlas& other = NewAtlas("ui", {kKeyB});
    Sprite& packed = NewSprite("packed", kKeyA);
    Sprite& elsewhere = NewSprite("elsewhere", kKeyB);
    // The same texture does not matter: only the key does.
    Sprite& sameTexture = NewSprite("same texture", {GUID(1, 2, 3, 4), 7});
    sameTexture.GetRenderData().texture = packed.GetRenderData().texture;
    EXPECT_TRUE(atlas.CanBindTo(&packed));
    EXPECT_FALSE(atlas.CanBindTo(&elsewhere));
    EXPECT_TRUE(other.CanBindTo(&elsewhere));
    EXPECT_FALSE(atlas.CanBindTo(&sameTexture));
    EXPECT_FALSE(atlas.CanBindTo(nullptr));
    ASSERT_NE(nullptr, atlas.GetRenderData(&packed));
    EXPECT_EQ(1.0f, atlas.GetRenderData(&packed)->textureRect.x);
}

TEST_F(SpriteAtlasAsset, KeysDifferingInAnyByteAreDifferent)
{
    const SpriteRenderDataKey keys[] = {
        {GUID(1, 2, 3, 4), 0},
        {GUID(1, 2, 3, 4), int64_t(0x0100000000000000)}, // the last byte of the second half
        {GUID(1, 2, 3, 4), int64_t(1)},
        {GUID(1, 2, 3, 0x01000004), 0},
        {GUID(0, 2, 3, 4), 0},
    };
    SpriteAtlas& atlas = NewAtlas("ui");
    float x = 0;
    for (const SpriteRenderDataKey& key : keys)
        EXPECT_TRUE(atlas.AddRenderData(key, Record(x++)));
    EXPECT_EQ(5u, atlas.GetRenderDataMap().size());
    x = 0;
    for (const SpriteRenderDataKey& key : keys)
    {
        const SpriteAtlasData* found = atlas.GetRenderDataMap().FindValue(key);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(x++, found->textureRect.x);
    }
    EXPECT_EQ(SpriteRenderDataKeyHash()(keys[0]), SpriteRenderDataKeyHash()(SpriteRenderDataKey{GUID(1, 2, 3, 4), 0}));
}

// The stored form, laid out field by field: the name, the packed sprites, the names, the map's
// entries (16 key bytes, 8 more, two references, 13 floats, the settings), the tag and the flag.
class AtlasBytes
{
public:
    void Int(int32_t value) { Raw(&value, 4); }
    void Float(float value) { Raw(&value, 4); }
    void Long(int64_t value) { Raw(&value, 8); }
    void String(const char* text)
    {
        Int(int32_t(std::strlen(text)));
        Raw(text, std::strlen(text));
        Align();
    }
    void Reference(int32_t fileID, int64_t pathID)
    {
        Int(fileID);
        Long(pathID);
    }
    void Entry(const SpriteRenderDataKey& key, float x)
    {
        Raw(key.first.data, 16);
        Long(key.second);
        Reference(0, 0);
        Reference(0, 0);
        for (float value : {x, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 0.5f})
            Float(value);
        Int(0x41);
    }
    void Bool(bool value)
    {
        bytes.push_back(value ? 1 : 0);
        Align();
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), at, at + size);
    }
    Bytes bytes;
};

void ReadAtlas(const Bytes& bytes, SpriteAtlas& atlas)
{
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(atlas);
    reader.EndReading();
}

Bytes WriteAtlas(SpriteAtlas& atlas)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(atlas, bytes);
    return Bytes(bytes.begin(), bytes.end());
}

TEST_F(SpriteAtlasAsset, TheStoredFormReadsTheFirstRecordOfAKeyAndWritesBackByteForByte)
{
    AtlasBytes stored;
    stored.String("Atlas");
    stored.Int(1);
    stored.Reference(0, 0);
    stored.Int(2);
    stored.String("first");
    stored.String("second");
    stored.Int(3);
    stored.Entry(kKeyA, 100);
    stored.Entry(kKeyB, 200);
    stored.Entry(kKeyA, 300); // a second record of the first key: ignored
    stored.String("ui");
    stored.Bool(true);

    SpriteAtlas& atlas = NewAtlas("old", {kKeyB, {GUID(9, 9, 9, 9), 9}});
    ReadAtlas(stored.bytes, atlas);
    EXPECT_STREQ("Atlas", atlas.GetName());
    EXPECT_STREQ("ui", atlas.GetTag().c_str());
    EXPECT_TRUE(atlas.IsVariant());
    EXPECT_EQ(1u, atlas.GetPackedSprites().size());
    ASSERT_EQ(2u, atlas.GetPackedSpriteNamesToIndex().size());
    EXPECT_STREQ("second", atlas.GetPackedSpriteNamesToIndex()[1].c_str());
    // Reading empties the map first: the earlier records are gone.
    ASSERT_EQ(2u, atlas.GetRenderDataMap().size());
    const SpriteAtlasData* a = atlas.GetRenderDataMap().FindValue(kKeyA);
    const SpriteAtlasData* b = atlas.GetRenderDataMap().FindValue(kKeyB);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(100.0f, a->textureRect.x);
    EXPECT_EQ(200.0f, b->textureRect.x);
    EXPECT_EQ(Vector4f(9, 10, 11, 12), a->uvTransform);
    EXPECT_EQ(0.5f, a->downscaleMultiplier);
    EXPECT_EQ(0x41u, a->settingsRaw);

    // The map writes in its own order: write, read and write again must agree.
    const Bytes first = WriteAtlas(atlas);
    SpriteAtlas& copy = NewAtlas("");
    ReadAtlas(first, copy);
    EXPECT_EQ(first, WriteAtlas(copy));
    EXPECT_EQ(stored.bytes.size() - 104, first.size()) << "the dropped duplicate is the only difference in size";
}

TEST_F(SpriteAtlasAsset, AnOverCountedMapReadsNoRecordAndReportsIt)
{
    AtlasBytes stored;
    stored.String("Atlas");
    stored.Int(0);
    stored.Int(0);
    stored.Int(0x10000000); // far more entries than bytes
    stored.Entry(kKeyA, 1);
    SpriteAtlas& atlas = NewAtlas("old", {kKeyB});
    LogCollector log(LogCollector::kQuietConsole);
    ReadAtlas(stored.bytes, atlas);
    EXPECT_EQ(0u, atlas.GetRenderDataMap().size());
    EXPECT_TRUE(log.Contains("is corrupted"));
}

TEST_F(SpriteAtlasAsset, TheStoredFieldsAreNamedAndTypedInOrder)
{
    SpriteAtlas& atlas = NewAtlas("ui", {kKeyA});
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(atlas, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ("m_Name m_PackedSprites m_PackedSpriteNamesToIndex m_RenderDataMap m_Tag m_IsVariant", transfertest::ChildNames(root));
    const TypeTreeIterator map = transfertest::FindChild(root, "m_RenderDataMap");
    EXPECT_STREQ("map", map.Type());
    const std::string text = transfertest::DescribeTree(tree);
    for (const char* part : {"PPtr<Sprite>", "SpriteAtlasData", "GUID", "SInt64", "PPtr<Texture2D>", "Rectf", "downscaleMultiplier", "settingsRaw"})
        EXPECT_NE(std::string::npos, text.find(part)) << part;
}

TEST_F(SpriteAtlasAsset, TheReferenceVisitorRemapsThePackedSpritesAndBothTexturesOfEveryRecord)
{
    SpriteAtlas& atlas = NewAtlas("ui");
    SpriteAtlasData data;
    data.texture.SetInstanceID(11);
    data.alphaTexture.SetInstanceID(13);
    atlas.AddRenderData(kKeyA, data);
    atlas.GetPackedSpritesForWriting().push_back(PPtr<Sprite>());
    atlas.GetPackedSpritesForWriting()[0].SetInstanceID(15);
    std::vector<int32_t> visited;
    auto remap = [](void* user, int32_t id, uint32_t) -> int32_t {
        static_cast<std::vector<int32_t>*>(user)->push_back(id);
        return id + 1000;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(atlas);
    EXPECT_EQ((std::vector<int32_t>{15, 11, 13}), visited);
    EXPECT_EQ(1015, atlas.GetPackedSprites()[0].GetInstanceID());
    EXPECT_EQ(1011, atlas.GetRenderDataMap().FindValue(kKeyA)->texture.GetInstanceID());
    EXPECT_EQ(1013, atlas.GetRenderDataMap().FindValue(kKeyA)->alphaTexture.GetInstanceID());
}

// --- the manager --------------------------------------------------------------------------------

// A user of a sprite that counts what it is told.
class CountingUser : public SpriteUser
{
public:
    CountingUser() : link(this) {}
    void OnSpriteDestroyed() override { ++destroyed; }
    void OnSpriteRenderDataChanged() override { ++changed; }
    SpriteUserLink link;
    int destroyed = 0;
    int changed = 0;
};

// Each test works on a manager of its own; the process-wide one stays untouched.
using SpriteAtlasManagerNative = SpriteAtlasTest;

std::vector<std::string> Tags(const dynamic_array<basic_string>& list)
{
    std::vector<std::string> tags;
    for (const basic_string& tag : list)
        tags.push_back(tag.c_str());
    return tags;
}

std::vector<int32_t> IDsUnder(const SpriteAtlasManager::TagTable& table, const char* tag)
{
    const dynamic_array<int32_t>* ids = table.FindValue(basic_string(tag));
    return ids != nullptr ? std::vector<int32_t>(ids->begin(), ids->end()) : std::vector<int32_t>{};
}

// The sprites waiting for the tag; the atlases filed under it.
std::vector<int32_t> Waiting(const SpriteAtlasManager& manager, const char* tag)
{
    return IDsUnder(manager.GetPendingSprites(), tag);
}

std::vector<int32_t> Filed(const SpriteAtlasManager& manager, const char* tag)
{
    return IDsUnder(manager.GetRegisteredAtlases(), tag);
}

TEST_F(SpriteAtlasManagerNative, ASpriteMatchingTwoAtlasesTakesTheLowerInstanceIDAndWarnsOnEveryLookup)
{
    SpriteAtlasManager manager;
    SpriteAtlas& first = NewAtlas("ui", {kKeyA});
    SpriteAtlas& second = NewAtlas("ui", {kKeyA});
    Sprite& sprite = NewSprite("100% button", kKeyA, {"ui"});
    manager.Register(second.GetInstanceID());
    manager.Register(first.GetInstanceID());
    SpriteAtlas& lower = first.GetInstanceID() < second.GetInstanceID() ? first : second;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(&lower, manager.FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_EQ(&lower, manager.FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_EQ(2, log.Count("Sprite 100% button matches more than one atlases (ui,ui,). Default to first atlas."));
    EXPECT_EQ(2u, log.Messages().size());
}

TEST_F(SpriteAtlasManagerNative, AWaitingSpriteBindsToTheFirstAtlasRegisteredForOneOfItsTagsAndRebindsToTheOther)
{
    SpriteAtlasManager manager;
    Sprite& sprite = NewSprite("button", kKeyA, {"a", "b"});
    CountingUser user;
    sprite.AddUser(user.link);
    EXPECT_EQ(nullptr, manager.FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting(manager, "a"));
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting(manager, "b"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Tags(manager.GetRequestList()));

    SpriteAtlas& b = NewAtlas("b", {kKeyA});
    manager.Register(b.GetInstanceID());
    EXPECT_EQ(b.GetInstanceID(), sprite.GetSpriteAtlasInstanceID());
    EXPECT_EQ(1, user.changed);
    EXPECT_EQ(1.0f, sprite.GetRenderData().textureRect.x);
    EXPECT_EQ(Vector2f(7, 8), sprite.GetRenderData().atlasRectOffset);
    EXPECT_EQ(0x41u, sprite.GetRenderData().settingsRaw);
    EXPECT_TRUE(sprite.GetRenderData().AreTextureCoordinatesStale());
    EXPECT_EQ(nullptr, manager.GetPendingSprites().FindValue(basic_string("b")));

    SpriteAtlasData other = Record(50);
    SpriteAtlas& a = NewAtlas("a");
    a.AddRenderData(kKeyA, other);
    manager.Register(a.GetInstanceID());
    EXPECT_EQ(a.GetInstanceID(), sprite.GetSpriteAtlasInstanceID());
    EXPECT_EQ(2, user.changed);
    EXPECT_EQ(50.0f, sprite.GetRenderData().textureRect.x);
    EXPECT_TRUE(manager.GetPendingSprites().empty());
}

TEST_F(SpriteAtlasManagerNative, AnUnansweredRequestKeepsTheListUntilASpriteQueuesATagNotPendingYet)
{
    SpriteAtlasManager manager;
    Sprite& first = NewSprite("first", kKeyA, {"b"});
    Sprite& second = NewSprite("second", kKeyA, {"a"});
    manager.QueueAtlasRequest(first.GetInstanceID());
    manager.QueueAtlasRequest(second.GetInstanceID());
    LogCollector log(LogCollector::kQuietConsole);
    manager.Update();
    // Sent in byte order; nobody listens here, so the first tag ends the pass.
    EXPECT_EQ((std::vector<std::string>{"SpriteAtlasManager.atlasRequested wasn't listened to while a requested."}), log.Messages());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Tags(manager.GetRequestList()));
    EXPECT_FALSE(manager.IsRequestPending());

    // A sprite with a pending tag only joins its array: nothing is sent again.
    Sprite& third = NewSprite("third", kKeyA, {"a"});
    manager.QueueAtlasRequest(third.GetInstanceID());
    manager.Update();
    EXPECT_EQ(1u, log.Messages().size());
    EXPECT_EQ((std::vector<int32_t>{second.GetInstanceID(), third.GetInstanceID()}), Waiting(manager, "a"));

    // A new tag sends the whole list again.
    Sprite& fourth = NewSprite("fourth", kKeyA, {"Z"});
    manager.QueueAtlasRequest(fourth.GetInstanceID());
    EXPECT_TRUE(manager.IsRequestPending());
    manager.Update();
    EXPECT_EQ(2u, log.Messages().size());
    EXPECT_EQ("SpriteAtlasManager.atlasRequested wasn't listened to while Z requested.", log.Messages().back());
    EXPECT_EQ((std::vector<std::string>{"Z", "a", "b"}), Tags(manager.GetRequestList()));
}

TEST_F(SpriteAtlasManagerNative, RegisteringFilesEachLiveAtlasOnceUnderItsTagTheEmptyTagToo)
{
    SpriteAtlasManager manager;
    SpriteAtlas& untagged = NewAtlas("");
    SpriteAtlas& ui = NewAtlas("ui");
    SpriteAtlas& gone = NewAtlas("ui");
    const int32_t goneID = gone.GetInstanceID();
    Destroy(gone);
    manager.Register(ui.GetInstanceID());
    manager.Register(ui.GetInstanceID());
    manager.Register(untagged.GetInstanceID());
    manager.Register(goneID);
    manager.Register(0);
    manager.Register(NewSprite("not an atlas", kKeyA).GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>{ui.GetInstanceID()}, Filed(manager, "ui"));
    EXPECT_EQ(std::vector<int32_t>{untagged.GetInstanceID()}, Filed(manager, ""));
    EXPECT_EQ(2u, manager.GetRegisteredAtlases().size());
}

TEST_F(SpriteAtlasManagerNative, ADestroyedAtlasFoundByALookupIsPurgedAtTheNextUpdate)
{
    SpriteAtlasManager manager;
    SpriteAtlas& kept = NewAtlas("ui", {kKeyA});
    SpriteAtlas& gone = NewAtlas("ui", {kKeyA});
    SpriteAtlas& alone = NewAtlas("other");
    manager.Register(kept.GetInstanceID());
    manager.Register(gone.GetInstanceID());
    manager.Register(alone.GetInstanceID());
    Destroy(gone);
    Destroy(alone);
    Sprite& sprite = NewSprite("button", kKeyA, {"ui", "other"});
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(&kept, manager.FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_TRUE(log.Messages().empty()) << "one live candidate: no warning";
    EXPECT_EQ(2u, Filed(manager, "ui").size());
    manager.Update();
    EXPECT_EQ(std::vector<int32_t>{kept.GetInstanceID()}, Filed(manager, "ui"));
    EXPECT_TRUE(Filed(manager, "other").empty());
    EXPECT_EQ(1u, manager.GetRegisteredAtlases().size());
}

TEST_F(SpriteAtlasManagerNative, DestroyedWaitingSpritesAreSkippedAtRegistration)
{
    SpriteAtlasManager manager;
    Sprite& gone = NewSprite("gone", kKeyA, {"ui"});
    Sprite& kept = NewSprite("kept", kKeyA, {"ui"});
    manager.QueueAtlasRequest(gone.GetInstanceID());
    manager.QueueAtlasRequest(kept.GetInstanceID());
    Destroy(gone);
    SpriteAtlas& atlas = NewAtlas("ui", {kKeyA});
    manager.Register(atlas.GetInstanceID());
    EXPECT_EQ(atlas.GetInstanceID(), kept.GetSpriteAtlasInstanceID());
    EXPECT_TRUE(manager.GetPendingSprites().empty());
}

// Loading binds through the process-wide manager (tags of this test's own).
TEST_F(SpriteAtlasManagerNative, PostLoadBindsToARegisteredAtlasUnlessTheLoadModeForbidsTheLookup)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(nullptr, manager);
    SpriteAtlas& atlas = NewAtlas("post load", {kKeyA});
    manager->Register(atlas.GetInstanceID());
    Sprite& bound = NewSprite("bound", kKeyA, {"post load"});
    bound.PostLoad(0);
    EXPECT_EQ(atlas.GetInstanceID(), bound.GetSpriteAtlasInstanceID());
    EXPECT_EQ(1.0f, bound.GetRenderData().textureRect.x);
    Sprite& unbound = NewSprite("unbound", kKeyA, {"post load"});
    unbound.PostLoad(Sprite::kPostLoadNoAtlasLookup);
    EXPECT_EQ(0, unbound.GetSpriteAtlasInstanceID());
    EXPECT_EQ(0.0f, unbound.GetRenderData().textureRect.x);
    // A sprite the atlas does not hold keeps its own render data.
    Sprite& foreign = NewSprite("foreign", kKeyB, {"post load"});
    foreign.GetRenderData().textureRect = Rectf(3, 3, 3, 3);
    foreign.PostLoad(0);
    EXPECT_EQ(atlas.GetInstanceID(), foreign.GetSpriteAtlasInstanceID());
    EXPECT_EQ(3.0f, foreign.GetRenderData().textureRect.x);
}
// Engine start made the manager and put its update in the early-update step of the player loop.
TEST_F(SpriteAtlasManagerNative, TheEarlyUpdateStepRunsTheProcessWideManager)
{
    ASSERT_NE(nullptr, GetSpriteAtlasManager());
    const PlayerLoopCallback step = g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_SpriteAtlasManagerUpdate];
    ASSERT_NE(nullptr, step);
    Sprite& sprite = NewSprite("early", kKeyA, {"early update"});
    sprite.PostLoad(0);
    EXPECT_TRUE(GetSpriteAtlasManager()->IsRequestPending());
    LogCollector log(LogCollector::kQuietConsole);
    step();
    EXPECT_FALSE(GetSpriteAtlasManager()->IsRequestPending());
    EXPECT_EQ(1, log.Count("SpriteAtlasManager.atlasRequested wasn't listened to while "));
}
} // namespace
