// The Material object's stored form: fields laid out by hand (little-endian) read through the
// layout reader and the tolerant reader, older forms (saved sets keyed by "FastPropertyName"
// records, materials without a keyword text, texture entries without a tiling), the writer that
// clones (names in byte order), and the checksum against zlib's crc32 over the same values.
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace transfertest;

namespace materialserializedtest
{
// A material for one test.
class OwnedMaterial
{
public:
    OwnedMaterial() : m_Material(ProduceObject<Material>(MemLabelIdentifier::BaseObject)) {}
    ~OwnedMaterial() { DestroySingleObject(m_Material); }
    OwnedMaterial(const OwnedMaterial&) = delete;
    OwnedMaterial& operator=(const OwnedMaterial&) = delete;
    Material* operator->() const { return m_Material; }
    Material& operator*() const { return *m_Material; }

private:
    Material* m_Material;
};

uint64_t ReadLayoutObject(const Bytes& bytes, Object& object)
{
    MemoryData data(bytes);
    LayoutBinaryReader reader;
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(object);
    return reader.EndReading();
}

void ReadTolerantObject(const TypeTree& stored, const Bytes& bytes, Object& object)
{
    MemoryData data(bytes);
    TypeTreeBinaryReader reader(stored.Root());
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(object);
    reader.EndReading();
}

// The saved floats by name (the map's own order follows the ids, which depend on what the process
// interned first).
std::vector<std::pair<std::string, float>> Floats(const Material& material)
{
    std::vector<std::pair<std::string, float>> floats;
    for (const auto& entry : material.GetSavedProperties().m_Floats)
        floats.emplace_back(entry.first.GetName(), entry.second);
    std::sort(floats.begin(), floats.end());
    return floats;
}

// The fields of class version 6 up to the saved set.
ByteLayout& LayHead(ByteLayout& bytes, const char* keywords, const std::vector<std::pair<std::string, std::string>>& tags,
    const std::vector<std::string>& passes)
{
    bytes.PutString("Stored").Reference(0).PutString(keywords);
    bytes.Put<uint32_t>(2).Put<uint8_t>(1).Put<uint8_t>(0).Pad(2).Put<int32_t>(2450);
    bytes.Put<int32_t>(int32_t(tags.size()));
    for (const auto& tag : tags)
        bytes.PutString(tag.first).PutString(tag.second);
    bytes.Put<int32_t>(int32_t(passes.size()));
    for (const std::string& pass : passes)
        bytes.PutString(pass);
    return bytes;
}

// The older forms, as their trees declare them: saved sets keyed by a record holding the name,
// texture entries without a tiling, a material of version 3 (its keyword text not read).
struct StoredName
{
    basic_string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
};

struct TexEnvWithoutScale
{
    PPtr<Object> m_Texture;
    Vector2f m_Offset;
    static const char* GetTypeString() { return "KestuTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

template<class Key, int SheetVersion, int MaterialVersion>
struct OlderMaterial
{
    basic_string m_Name, m_ShaderKeywords;
    PPtr<Object> m_Shader;
    uint32_t m_LightmapFlags = 0;
    int32_t m_CustomRenderQueue = 0;
    dynamic_array<std::pair<Key, TexEnvWithoutScale>> m_TexEnvs{MemLabelIdentifier::TempAlloc};
    dynamic_array<std::pair<Key, float>> m_Floats{MemLabelIdentifier::TempAlloc};

    static const char* GetTypeString() { return "Material"; }
    struct Sheet
    {
        OlderMaterial* owner;
        static const char* GetTypeString() { return "KestuPropertySheet"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(SheetVersion);
            transfer.TransferWithTypeString(owner->m_TexEnvs, "m_TexEnvs", "map");
            transfer.TransferWithTypeString(owner->m_Floats, "m_Floats", "map");
        }
    };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(MaterialVersion);
        transfer.Transfer(m_Name, "m_Name");
        transfer.TransferWithTypeString(m_Shader, "m_Shader", "PPtr<Shader>");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
        Sheet sheet{this};
        transfer.Transfer(sheet, "m_SavedProperties");
    }
};
} // namespace materialserializedtest

using namespace materialserializedtest;

TEST(MaterialSerialized, HandLaidFieldsReadThroughTheLayoutReader)
{
    ByteLayout bytes;
    // Two tag names that differ only in case: the one later in byte order ("rendertype") wins.
    LayHead(bytes, "FOG_EXP _EMISSION", {{"RenderType", "Opaque"}, {"rendertype", "Transparent"}, {"Queue", ""}}, {"SHADOWCASTER", "Always"});
    bytes.Put<int32_t>(1).PutString("_MainTex").Reference(0).Put(2.0f).Put(3.0f).Put(0.5f).Put(0.25f);
    // Repeated keys: the first is kept.
    bytes.Put<int32_t>(3).PutString("_Glossiness").Put(0.5f).PutString("_Cutoff").Put(0.25f).PutString("_Cutoff").Put(9.0f);
    bytes.Put<int32_t>(1).PutString("_Color").Put(1.0f).Put(0.5f).Put(0.25f).Put(0.75f);
    OwnedMaterial material;
    EXPECT_EQ(bytes.Bytes().size(), ReadLayoutObject(bytes.Bytes(), *material));
    EXPECT_STREQ("Stored", material->GetName());
    EXPECT_EQ(std::string("FOG_EXP _EMISSION"), material->GetKeywordText().c_str());
    EXPECT_EQ(2u, material->GetLightmapFlags());
    EXPECT_TRUE(material->GetEnableInstancingVariants());
    EXPECT_FALSE(material->GetDoubleSidedGI());
    EXPECT_EQ(2450, material->GetCustomRenderQueue());
    EXPECT_EQ(GetShaderTagID("Transparent"), material->GetTag(GetShaderTagID("RenderType")));
    // An empty value text is kept as id 0.
    EXPECT_EQ(0, material->GetTag(GetShaderTagID("Queue")).id);
    ASSERT_NE(nullptr, material->GetDisabledShaderPasses());
    EXPECT_EQ((std::vector<int32_t>{GetShaderTagID("SHADOWCASTER").id, GetShaderTagID("Always").id}),
        (std::vector<int32_t>{(*material->GetDisabledShaderPasses())[0].id, (*material->GetDisabledShaderPasses())[1].id}));
    const KestuTexEnv* main = material->GetSavedProperties().FindTexEnv(FastPropertyName("_MainTex"));
    ASSERT_NE(nullptr, main);
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f, 0.5f, 0.25f}), (std::vector<float>{main->m_Scale.x, main->m_Scale.y, main->m_Offset.x, main->m_Offset.y}));
    EXPECT_EQ(0.25f, *material->GetSavedProperties().FindFloat(FastPropertyName("_Cutoff")));
    EXPECT_EQ(2u, material->GetSavedProperties().m_Floats.size());
    EXPECT_EQ(0.75f, material->GetSavedProperties().FindColor(FastPropertyName("_Color"))->a);
    // The keyword set follows the text once loaded.
    material->PostLoad(0);
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_EXP"));
    EXPECT_TRUE(material->IsKeywordEnabled("_EMISSION"));

    // A count beyond the bytes left reads nothing and does not allocate for it.
    ByteLayout damaged;
    LayHead(damaged, "", {}, {}).Put<int32_t>(0x7FFFFFF0);
    OwnedMaterial refused;
    ReadLayoutObject(damaged.Bytes(), *refused);
    EXPECT_TRUE(refused->GetSavedProperties().m_TexEnvs.empty());
}

TEST(MaterialSerialized, TheWriterLaysOutEveryFieldWithNamesInByteOrder)
{
    // Interned in the reverse of their byte order: ids do not decide the written order.
    const FastPropertyName later("_WriterOrderZ"), earlier("_WriterOrderA");
    ByteLayout stored;
    LayHead(stored, "", {{"RenderType", "Opaque"}}, {"SHADOWCASTER"});
    stored.Put<int32_t>(0).Put<int32_t>(2).PutString("_WriterOrderZ").Put(1.0f).PutString("_WriterOrderA").Put(2.0f).Put<int32_t>(0);
    OwnedMaterial material;
    ReadLayoutObject(stored.Bytes(), *material);
    ASSERT_LT(later.index, earlier.index);

    ByteLayout expected;
    LayHead(expected, "", {{"RenderType", "Opaque"}}, {"SHADOWCASTER"});
    expected.Put<int32_t>(0).Put<int32_t>(2).PutString("_WriterOrderA").Put(2.0f).PutString("_WriterOrderZ").Put(1.0f).Put<int32_t>(0);
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*material, written);
    EXPECT_EQ(expected.Bytes(), Bytes(written.begin(), written.end()));

    OwnedMaterial back;
    ReadLayoutObject(Bytes(written.begin(), written.end()), *back);
    EXPECT_EQ(Floats(*material), Floats(*back));
}

TEST(MaterialSerialized, TheTreeDeclaresTheVersionsAndTheTolerantReaderReadsIt)
{
    OwnedMaterial material;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    {
        TypeTreeBuilder builder(tree);
        builder.TransferObject(*material);
    }
    EXPECT_EQ("m_Name m_Shader m_ShaderKeywords m_LightmapFlags m_EnableInstancingVariants m_DoubleSidedGI m_CustomRenderQueue stringTagMap "
              "disabledShaderPasses m_SavedProperties",
        ChildNames(tree.Root()));
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    const TypeTreeIterator saved = FindChild(tree.Root(), "m_SavedProperties");
    EXPECT_EQ(3, saved.GetNode().m_Version);
    EXPECT_STREQ("KestuPropertySheet", saved.Type());
    EXPECT_EQ("m_TexEnvs m_Floats m_Colors", ChildNames(saved));

    ByteLayout bytes;
    LayHead(bytes, "FOG_EXP", {{"RenderType", "Opaque"}}, {});
    bytes.Put<int32_t>(0).Put<int32_t>(1).PutString("_Cutoff").Put(0.5f).Put<int32_t>(0);
    OwnedMaterial read;
    ReadTolerantObject(tree, bytes.Bytes(), *read);
    EXPECT_EQ((std::vector<std::pair<std::string, float>>{{"_Cutoff", 0.5f}}), Floats(*read));
    EXPECT_EQ(std::string("FOG_EXP"), read->GetKeywordText().c_str());
    EXPECT_EQ(2450, read->GetCustomRenderQueue());
    EXPECT_EQ(GetShaderTagID("Opaque"), read->GetTag(GetShaderTagID("RenderType")));
}

TEST(MaterialSerialized, OlderFormsReadIntoTheSameValues)
{
    // Saved set version 2 (keys in records) under material version 3 (no keyword text read),
    // and version 3 (plain string keys) under material version 4; the texture entries have no
    // tiling.
    // A record of one string is laid out as the string: one layout serves both.
    auto lay = []() {
        ByteLayout bytes;
        bytes.PutString("Old").Reference(0).PutString("FOG_EXP").Put<uint32_t>(1).Put<int32_t>(3000);
        bytes.Put<int32_t>(1).PutString("_MainTex").Reference(0).Put(0.5f).Put(0.25f);
        bytes.Put<int32_t>(2).PutString("_Cutoff").Put(0.25f).PutString("_Glossiness").Put(0.75f);
        return bytes;
    };
    TypeTree version2(MemLabelIdentifier::TypeTree), version3(MemLabelIdentifier::TypeTree);
    OlderMaterial<StoredName, 2, 3> older;
    OlderMaterial<basic_string, 3, 4> newer;
    BuildTree(older, version2);
    BuildTree(newer, version3);
    EXPECT_STREQ("FastPropertyName", FindChild(FindChild(FindChild(FindChild(FindChild(version2.Root(), "m_SavedProperties"), "m_Floats"), "Array"), "data"), "first").Type());

    OwnedMaterial fromVersion2, fromVersion3;
    ReadTolerantObject(version2, lay().Bytes(), *fromVersion2);
    ReadTolerantObject(version3, lay().Bytes(), *fromVersion3);
    const std::vector<std::pair<std::string, float>> floats = {{"_Cutoff", 0.25f}, {"_Glossiness", 0.75f}};
    EXPECT_EQ(floats, Floats(*fromVersion2));
    EXPECT_EQ(floats, Floats(*fromVersion3));
    for (Material* material : {&*fromVersion2, &*fromVersion3})
    {
        const KestuTexEnv* main = material->GetSavedProperties().FindTexEnv(FastPropertyName("_MainTex"));
        ASSERT_NE(nullptr, main);
        EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 0.5f, 0.25f}), (std::vector<float>{main->m_Scale.x, main->m_Scale.y, main->m_Offset.x, main->m_Offset.y}));
        EXPECT_EQ(3000, material->GetCustomRenderQueue());
    }
    // A material of version 3 keeps its own (empty) keyword text.
    EXPECT_STREQ("", fromVersion2->GetKeywordText().c_str());
    EXPECT_STREQ("FOG_EXP", fromVersion3->GetKeywordText().c_str());
    fromVersion2->PostLoad(0);
    EXPECT_FALSE(fromVersion2->IsKeywordEnabled("FOG_EXP"));
}

TEST(MaterialSerialized, TheChecksumCoversShaderKeywordsAndSavedValuesInIdOrder)
{
    const FastPropertyName first("_CrcFirst"), second("_CrcSecond");
    auto lay = [](const std::vector<std::pair<std::string, float>>& floats) {
        ByteLayout bytes;
        LayHead(bytes, "FOG_EXP", {}, {});
        bytes.Put<int32_t>(1).PutString("_CrcTex").Reference(77).Put(2.0f).Put(3.0f).Put(0.5f).Put(0.25f);
        bytes.Put<int32_t>(int32_t(floats.size()));
        for (const auto& entry : floats)
            bytes.PutString(entry.first).Put(entry.second);
        bytes.Put<int32_t>(1).PutString("_CrcColor").Put(1.0f).Put(0.5f).Put(0.25f).Put(0.75f);
        return bytes;
    };
    OwnedMaterial a, b;
    ReadLayoutObject(lay({{"_CrcFirst", 1.0f}, {"_CrcSecond", 2.0f}}).Bytes(), *a);
    ReadLayoutObject(lay({{"_CrcSecond", 2.0f}, {"_CrcFirst", 1.0f}}).Bytes(), *b);
    a->PostLoad(0);
    b->PostLoad(0);

    // The same values laid out by hand: shader ID, the 256 keyword bits, then per map id and values.
    ByteLayout crcBytes;
    crcBytes.Put<int32_t>(0);
    uint64_t words[4] = {};
    const int fog = GetOrCreateShaderKeyword("FOG_EXP", kShaderKeywordTypeKeep);
    words[fog / 64] |= uint64_t(1) << (fog % 64);
    for (uint64_t word : words)
        crcBytes.Put(word);
    crcBytes.Put(FastPropertyName("_CrcTex").index).Put(2.0f).Put(3.0f).Put(0.5f).Put(0.25f).Put<int32_t>(77);
    crcBytes.Put(first.index).Put(1.0f).Put(second.index).Put(2.0f);
    crcBytes.Put(FastPropertyName("_CrcColor").index).Put(1.0f).Put(0.5f).Put(0.25f).Put(0.75f);
    const uint32_t expected = uint32_t(crc32(0, crcBytes.Bytes().data(), uInt(crcBytes.Bytes().size())));
    EXPECT_EQ(expected, a->ComputeCRC());
    EXPECT_EQ(expected, b->ComputeCRC());
    b->DisableKeyword("FOG_EXP");
    EXPECT_NE(expected, b->ComputeCRC());
}

TEST(MaterialSerialized, AShaderChangeKeepsKeywordsFlagsTagsAndPassesButTheRenderTypeAndQueue)
{
    ByteLayout bytes;
    LayHead(bytes, "FOG_EXP", {{"RenderType", "Opaque"}, {"IgnoreProjector", "True"}}, {"SHADOWCASTER"});
    bytes.Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0);
    OwnedMaterial material;
    ReadLayoutObject(bytes.Bytes(), *material);
    material->PostLoad(0);
    material->SetShader(nullptr);
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(0, material->GetTag(GetShaderTagID("RenderType")).id);
    EXPECT_EQ(GetShaderTagID("True"), material->GetTag(GetShaderTagID("IgnoreProjector")));
    ASSERT_NE(nullptr, material->GetDisabledShaderPasses());
    EXPECT_EQ(1u, material->GetDisabledShaderPasses()->size());
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_EXP"));
    EXPECT_EQ(2u, material->GetLightmapFlags());
}
