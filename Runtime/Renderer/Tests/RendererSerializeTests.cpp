// The renderer base's stored form: bytes laid out by hand from the field table (flag bytes masked
// into the flags word, three align points, the layer value before the order), the type tree's
// sizes and meta flags, a tree missing a flag field, the reference visitor's order and a stored
// material count the bytes cannot hold.
#include "Runtime/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace renderertest;

namespace
{
using StoredRenderer = TestMeshRenderer;

class RendererSerialize : public RendererTest
{
protected:
    void TearDown() override
    {
        for (StoredRenderer* renderer : m_Loose)
            DestroySingleObject(renderer);
        m_Loose.clear();
        RendererTest::TearDown();
    }
    StoredRenderer& MakeLoose()
    {
        StoredRenderer* renderer = ProduceObject<StoredRenderer>();
        renderer->Reset();
        m_Loose.push_back(renderer);
        return *renderer;
    }

private:
    std::vector<StoredRenderer*> m_Loose;
};

using transfertest::ByteLayout;

// Object reads through memory blocks small enough that values straddle them.
void ReadLayout(const std::vector<uint8_t>& bytes, Renderer& renderer)
{
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(renderer);
    reader.EndReading();
}

void ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, Renderer& renderer)
{
    transfertest::MemoryData data(bytes);
    TypeTreeBinaryReader reader(tree.Root(), kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(renderer);
}

std::vector<uint8_t> Write(Renderer& renderer)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(renderer, written);
    return std::vector<uint8_t>(written.begin(), written.end());
}

using transfertest::FindChild;

// The table's fields with the given flag bytes and three materials (instance IDs 11, 12, 13).
ByteLayout StoredFields(uint8_t castShadows, uint8_t lightProbes)
{
    ByteLayout layout;
    layout.Reference(0);
    // m_Enabled, shadows cast and received, dynamic occludee, motion vectors, light and
    // reflection probes; one byte of padding.
    layout.Put<uint8_t>(1).Put<uint8_t>(castShadows).Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(2).Put<uint8_t>(lightProbes).Put<uint8_t>(2).Pad(1);
    layout.Put<uint32_t>(0x00000005u).Put<int32_t>(-7).Put<uint16_t>(3).Put<uint16_t>(4);
    layout.Put(0.5f).Put(0.25f).Put(0.125f).Put(1.0f).Put(2.0f).Put(3.0f).Put(4.0f).Put(5.0f);
    layout.Put<int32_t>(3).Reference(11).Reference(12).Reference(13);
    layout.Put<uint16_t>(1).Put<uint16_t>(2).Reference(21).Reference(22).Reference(23);
    layout.Put<int32_t>(0x1111).Put<int16_t>(-2).Put<int16_t>(9);
    return layout;
}

constexpr size_t kStoredSize = 12 + 8 + 8 + 4 + 32 + 4 + 36 + 4 + 36 + 8;
} // namespace

// Stored cast-shadow byte 6 is mode 2 (6 AND 3), light-probe byte 9 is usage 1 (9 AND 7).
TEST_F(RendererSerialize, ALayoutLaidOutByHandReadsIntoTheFieldsAndTheFlagWord)
{
    ByteLayout layout = StoredFields(6, 9);
    ASSERT_EQ(kStoredSize, layout.Bytes().size());
    StoredRenderer& renderer = MakeLoose();
    ReadLayout(layout.Bytes(), renderer);

    const BaseRendererData& data = renderer.GetRendererData();
    // Type 1, cast 2 (bits 6-7), received (8), motion 2 (10-11), reflection 2 (13-14), light
    // probes 1 (15-17), no dynamic occludee (18).
    EXPECT_EQ(0x0000C981u, data.flags);
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_EQ(5u, data.renderingLayerMask);
    EXPECT_EQ(-7, data.rendererPriority);
    EXPECT_EQ(3, data.lightmapIndex);
    EXPECT_EQ(4, data.dynamicLightmapIndex);
    EXPECT_EQ(0.125f, data.lightmapST.z);
    EXPECT_EQ(5.0f, data.dynamicLightmapST.w);
    ASSERT_EQ(3, renderer.GetMaterialCount());
    EXPECT_EQ(12, renderer.GetMaterialID(1));
    EXPECT_EQ(1, data.staticBatchFirstSubMesh);
    EXPECT_EQ(2, data.staticBatchSubMeshCount);
    EXPECT_EQ(21, renderer.StaticBatchRoot().GetInstanceID());
    EXPECT_EQ(22, renderer.ProbeAnchor().GetInstanceID());
    EXPECT_EQ(23, renderer.LightProbeVolumeOverride().GetInstanceID());
    EXPECT_EQ(0x1111, renderer.StoredLayerID());
    EXPECT_EQ(-2, renderer.GetSortingLayer()) << "the layer value comes first in the file";
    EXPECT_EQ(9, renderer.GetSortingOrder());

    // Written back from the flags word: the masked bytes, the rest as laid out.
    EXPECT_EQ(StoredFields(2, 1).Bytes(), Write(renderer));
}

TEST_F(RendererSerialize, ATreeWithoutAFlagFieldKeepsItsBitAndTheTreeReaderKeepsTheRest)
{
    StoredRenderer& source = MakeLoose();
    ReadLayout(StoredFields(2, 1).Bytes(), source);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, kNoTransferFlags);
    const std::vector<uint8_t> bytes = Write(source);

    StoredRenderer& same = MakeLoose();
    ReadWithTree(tree, bytes, same);
    EXPECT_EQ(source.GetRendererData().flags, same.GetRendererData().flags);
    EXPECT_EQ(13, same.GetMaterialID(2));
    EXPECT_EQ(9, same.GetSortingOrder());

    tree.SetName(FindChild(tree.Root(), "m_DynamicOccludee"), "m_OldOccludee");
    StoredRenderer& older = MakeLoose();
    ReadWithTree(tree, bytes, older);
    EXPECT_EQ(source.GetRendererData().flags | (1u << 18), older.GetRendererData().flags) << "bit 18 keeps its default";
}

TEST_F(RendererSerialize, TheTypeTreeHasTheTablesSizesAndMetaFlags)
{
    StoredRenderer& renderer = MakeLoose();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(renderer, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
    };
    const Field fields[] = {
        {"m_Enabled", "bool", 1, 1},
        {"m_CastShadows", "UInt8", 1, 0},
        {"m_ReceiveShadows", "UInt8", 1, 256},
        {"m_DynamicOccludee", "UInt8", 1, 256},
        {"m_MotionVectors", "UInt8", 1, 0},
        {"m_LightProbeUsage", "UInt8", 1, 0},
        {"m_ReflectionProbeUsage", "UInt8", 1, 0},
        {"m_RenderingLayerMask", "unsigned int", 4, 0},
        {"m_RendererPriority", "int", 4, 0},
        {"m_LightmapIndex", "UInt16", 2, 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 2, 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 16, 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 16, 0x800001},
        {"m_Materials", "vector", -1, 0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 4, 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 12, 1},
        {"m_ProbeAnchor", "PPtr<Transform>", 12, 0},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 12, 0},
        {"m_SortingLayerID", "int", 4, 0x800001},
        {"m_SortingLayer", "SInt16", 2, 1},
        {"m_SortingOrder", "SInt16", 2, 1},
    };
    TypeTreeIterator node = FindChild(root, "m_Enabled");
    for (const Field& field : fields)
    {
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(field.name, node.Name()) << "stored in the table's order";
        EXPECT_STREQ(field.type, node.Type()) << field.name;
        EXPECT_EQ(field.size, node.GetNode().m_ByteSize) << field.name;
        // Align points set the align bit on the field before them; Vector4f adds its own compact flag.
        EXPECT_EQ(field.metaFlags, node.GetNode().m_MetaFlag & ~(kTypeTreeMetaAlign | MetaCompactValue)) << field.name;
        node = node.Next();
    }
    EXPECT_TRUE(node.IsNull());
    for (const char* aligned : {"m_ReflectionProbeUsage", "m_Materials", "m_LightProbeVolumeOverride", "m_SortingOrder"})
        EXPECT_NE(0u, FindChild(root, aligned).GetNode().m_MetaFlag & kTypeTreeMetaAlign) << aligned;
    const TypeTreeIterator element = FindChild(FindChild(FindChild(root, "m_Materials"), "Array"), "data");
    EXPECT_STREQ("PPtr<Material>", element.Type());
    const TypeTreeIterator batch = FindChild(root, "m_StaticBatchInfo");
    EXPECT_EQ(2, FindChild(batch, "firstSubMesh").GetNode().m_ByteSize);
    EXPECT_EQ(2, FindChild(batch, "subMeshCount").GetNode().m_ByteSize);
}

// Materials with meta 0, the static batch root under meta 1, then the probe references.
TEST_F(RendererSerialize, TheReferenceVisitorVisitsMaterialsThenTheBatchRootThenTheProbes)
{
    StoredRenderer& renderer = MakeLoose();
    ReadLayout(StoredFields(1, 1).Bytes(), renderer);
    std::vector<std::pair<int32_t, uint32_t>> visited;
    const auto remap = [](void* userData, int32_t instanceID, uint32_t metaFlags) {
        static_cast<std::vector<std::pair<int32_t, uint32_t>>*>(userData)->emplace_back(instanceID, metaFlags);
        return instanceID != 0 ? instanceID + 100 : 0;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(renderer);
    // After the component's game object.
    ASSERT_FALSE(visited.empty());
    visited.erase(visited.begin());
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{11, 0}, {12, 0}, {13, 0}, {21, 1}, {22, 0}, {23, 0}};
    EXPECT_EQ(expected, visited);
    EXPECT_EQ(111, renderer.GetMaterialID(0));
    EXPECT_EQ(121, renderer.StaticBatchRoot().GetInstanceID());
    EXPECT_EQ(123, renderer.LightProbeVolumeOverride().GetInstanceID());
}

// A count of a billion materials in a few bytes sizes nothing, through either reader: the read
// fails and is reported.
TEST_F(RendererSerialize, AMaterialCountTheBytesCannotHoldIsRefused)
{
    ByteLayout layout;
    layout.Reference(0).Put<uint8_t>(1).Pad(7).Pad(44).Put<int32_t>(1000000000).Reference(5);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(MakeLoose(), tree, kNoTransferFlags);
    for (const bool withTree : {false, true})
    {
        StoredRenderer& renderer = MakeLoose();
        LogCollector log(LogCollector::kQuietConsole);
        if (withTree)
            ReadWithTree(tree, layout.Bytes(), renderer);
        else
            ReadLayout(layout.Bytes(), renderer);
        EXPECT_EQ(0, renderer.GetMaterialCount()) << (withTree ? "type-tree reader" : "layout reader");
        EXPECT_FALSE(log.Entries().empty()) << "the damaged data is reported";
    }
}
