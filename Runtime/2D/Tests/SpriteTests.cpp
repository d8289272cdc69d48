// The sprite asset and its render data: the closed forms of bounds, padding and texture
// coordinates, IDs and users, copy-on-write of the shared mesh, uploads on the recorder device,
// the stored forms (current, the older vertex and skin forms) and the mesh check after loading.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
using transfertest::Bytes;

const TestModules k2DTestModules = {.modules = {"2D", "Graphics", "Misc"}};

// The recorder as the main-thread device with default capabilities, a 256 x 128 texture, and
// sprites destroyed after the test.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(k2DTestModules);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
        m_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        ASSERT_TRUE(m_Texture->InitTexture(256, 128, kTexFormatRGBA32));
    }
    void TearDown() override
    {
        for (Sprite* sprite : m_Sprites)
            if (sprite != nullptr)
                DestroySingleObject(sprite);
        DestroySingleObject(m_Texture);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    Sprite& NewSprite()
    {
        Sprite* sprite = ProduceObject<Sprite>();
        m_Sprites.push_back(sprite);
        return *sprite;
    }
    void Destroy(Sprite& sprite)
    {
        for (Sprite*& held : m_Sprites)
            if (held == &sprite)
                held = nullptr;
        DestroySingleObject(&sprite);
    }

    // A 32 x 16 sprite at 16 pixels per unit, centred, with the quad (-1, -0.5)..(1, 0.5), indices
    // 0 1 2 2 1 3, cut at (64, 32) out of the texture and mapped by (16, 80, 16, 40).
    Sprite& NewQuadSprite()
    {
        Sprite& sprite = NewSprite();
        sprite.SetRect(Rectf(0, 0, 32, 16));
        sprite.SetPivot(Vector2f(0.5f, 0.5f));
        sprite.SetPixelsToUnits(16);
        SpriteRenderData& data = sprite.GetRenderData();
        data.texture = m_Texture;
        data.textureRect = Rectf(64, 32, 32, 16);
        data.uvTransform = Vector4f(16, 80, 16, 40);
        FillQuad(data);
        return sprite;
    }
    static void FillQuad(SpriteRenderData& data)
    {
        SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
        SetSpriteQuadMesh(*mesh, -1, -0.5f, 1, 0.5f);
        mesh->Release();
    }
    static std::vector<float> UVs(const SpriteMeshData& mesh)
    {
        std::vector<float> values;
        uint32_t stride = 0;
        const uint8_t* uv = mesh.vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, stride);
        for (uint32_t i = 0; i < mesh.vertices.GetVertexCount(); ++i)
        {
            float pair[2];
            std::memcpy(pair, uv + size_t(i) * stride, sizeof(pair));
            values.push_back(pair[0]);
            values.push_back(pair[1]);
        }
        return values;
    }

    GfxDeviceRecorder m_Device;
    Texture2D* m_Texture = nullptr;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<Sprite*> m_Sprites;
};

void ExpectBox(const AABB& box, Vector3f center, Vector3f extent)
{
    EXPECT_FLOAT_EQ(center.x, box.m_Center.x);
    EXPECT_FLOAT_EQ(center.y, box.m_Center.y);
    EXPECT_FLOAT_EQ(center.z, box.m_Center.z);
    EXPECT_FLOAT_EQ(extent.x, box.m_Extent.x);
    EXPECT_FLOAT_EQ(extent.y, box.m_Extent.y);
    EXPECT_FLOAT_EQ(extent.z, box.m_Extent.z);
}

void ExpectVector(const Vector4f& expected, const Vector4f& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
    EXPECT_FLOAT_EQ(expected.w, actual.w);
}

// A user that notes its calls; one may unlink another user from its destroy callback.
class RecordingUser : public SpriteUser
{
public:
    RecordingUser(std::string name, std::vector<std::string>& calls) : link(this), m_Name(std::move(name)), m_Calls(calls) {}
    void OnSpriteDestroyed() override
    {
        m_Calls.push_back(m_Name + " destroyed");
        if (unlinkOnDestroy != nullptr)
            unlinkOnDestroy->Unlink();
    }
    void OnSpriteRenderDataChanged() override { m_Calls.push_back(m_Name + " changed"); }

    SpriteUserLink link;
    SpriteUserLink* unlinkOnDestroy = nullptr;

private:
    std::string m_Name;
    std::vector<std::string>& m_Calls;
};

// --- the asset ----------------------------------------------------------------------------

using SpriteAsset = SpriteTest;

TEST_F(SpriteAsset, ANewSpriteHasTheDefaultsAndPostLoadGivesItAnIDThatDestructionReturns)
{
    Sprite& first = NewSprite();
    EXPECT_EQ(100.0f, first.GetPixelsToUnits());
    EXPECT_EQ(0u, first.GetExtrude());
    EXPECT_FALSE(first.IsPolygon());
    EXPECT_EQ(0, first.GetSpriteAtlasInstanceID());
    EXPECT_EQ(0u, first.GetSpriteID());
    first.PostLoad(0);
    const uint32_t id = first.GetSpriteID();
    EXPECT_GE(id, 1u);
    Sprite& second = NewSprite();
    second.PostLoad(Sprite::kPostLoadNoAtlasLookup);
    EXPECT_NE(id, second.GetSpriteID());
    Destroy(first);
    Sprite& third = NewSprite();
    third.PostLoad(0);
    EXPECT_EQ(id, third.GetSpriteID());
}

struct BoundsCase
{
    Rectf rect;
    Vector2f pivot;
    Vector2f offset;
    bool flipX;
    bool pivotCentred;
    Vector3f center;
    Vector3f extent;
};

TEST_F(SpriteAsset, BoundsFollowSizePivotOffsetAndFlips)
{
    const BoundsCase cases[] = {
        {Rectf(0, 0, 100, 50), {0.5f, 0.5f}, {0, 0}, false, false, {0, 0, 0}, {0.5f, 0.25f, 0.1f}},
        // x runs from -0.6 to 0.4, and mirrored from -0.4 to 0.6.
        {Rectf(0, 0, 100, 50), {0.5f, 0.5f}, {10, 0}, false, false, {-0.1f, 0, 0}, {0.5f, 0.25f, 0.1f}},
        {Rectf(0, 0, 100, 50), {0.5f, 0.5f}, {10, 0}, true, false, {0.1f, 0, 0}, {0.5f, 0.25f, 0.1f}},
        // Centred on the pivot, large enough for any pivot: factor |pivot - 0.5| + 0.5.
        {Rectf(0, 0, 100, 100), {0, 0}, {0, 0}, false, true, {0, 0, 0}, {1, 1, 0.1f}},
        {Rectf(0, 0, 200, 100), {0.25f, 0.75f}, {0, 0}, false, true, {0, 0, 0}, {1.5f, 0.75f, 0.1f}},
    };
    for (const BoundsCase& c : cases)
    {
        Sprite& sprite = NewSprite();
        sprite.SetRect(c.rect);
        sprite.SetPivot(c.pivot);
        sprite.SetOffset(c.offset);
        ExpectBox(sprite.GetBounds(c.flipX, false, c.pivotCentred), c.center, c.extent);
    }
}

TEST_F(SpriteAsset, PaddingAndTextureCoordinatesComeFromTheTextureRectangle)
{
    Sprite& sprite = NewSprite();
    sprite.SetRect(Rectf(0, 0, 100, 80));
    sprite.GetRenderData().textureRectOffset = Vector2f(3, 4);
    sprite.GetRenderData().textureRect = Rectf(0, 0, 90, 70);
    ExpectVector(Vector4f(3, 4, 7, 6), sprite.GetPadding());
    sprite.GetRenderData().textureRectOffset = Vector2f(0, 0);
    sprite.GetRenderData().textureRect = Rectf(0, 0, 100, 80);
    ExpectVector(Vector4f(0, 0, 0, 0), sprite.GetPadding());
    // Without a texture both rectangles are the whole texture.
    ExpectVector(Vector4f(0, 0, 1, 1), sprite.GetOuterUVs());
    ExpectVector(Vector4f(0, 0, 1, 1), sprite.GetInnerUVs());

    sprite.SetRect(Rectf(0, 0, 32, 16));
    sprite.SetBorder(Vector4f(4, 2, 4, 2));
    sprite.GetRenderData().texture = m_Texture;
    sprite.GetRenderData().textureRect = Rectf(64, 32, 32, 16);
    ExpectVector(Vector4f(0.25f, 0.25f, 0.375f, 0.375f), sprite.GetOuterUVs());
    ExpectVector(Vector4f(0.265625f, 0.265625f, 0.359375f, 0.359375f), sprite.GetInnerUVs());
    sprite.GetRenderData().downscaleMultiplier = 2;
    ExpectVector(Vector4f(0.5f, 0.5f, 0.75f, 0.75f), sprite.GetOuterUVs());
}

TEST_F(SpriteAsset, RenderDataIsPreparedOnlyWithATextureOrThePermission)
{
    Sprite& sprite = NewQuadSprite();
    sprite.GetRenderData().texture = nullptr;
    EXPECT_FALSE(sprite.PrepareRenderData(true));
    EXPECT_EQ(0u, m_Device.CountCalls("CreateBuffer"));
    sprite.GetRenderData().settingsRaw |= kSpriteSettingDrawWithoutTexture;
    EXPECT_TRUE(sprite.PrepareRenderData(true));
    EXPECT_FALSE(sprite.IsRenderDataReady()); // the coordinates stay stale without a texture

    sprite.GetRenderData().texture = m_Texture;
    EXPECT_TRUE(sprite.PrepareRenderData(true));
    EXPECT_TRUE(sprite.IsRenderDataReady());
    sprite.MarkRenderDataDirty();
    EXPECT_FALSE(sprite.IsRenderDataReady());
}

TEST_F(SpriteAsset, UsersAreToldOnceOnDestroyAndMayUnlinkEachOtherMeanwhile)
{
    std::vector<std::string> calls;
    RecordingUser a("a", calls);
    RecordingUser b("b", calls);
    RecordingUser c("c", calls);
    a.unlinkOnDestroy = &b.link;
    Sprite& sprite = NewSprite();
    sprite.AddUser(a.link);
    sprite.AddUser(b.link);
    sprite.AddUser(c.link);
    sprite.SetSpriteAtlas(0);
    EXPECT_EQ((std::vector<std::string>{"a changed", "b changed", "c changed"}), calls);
    calls.clear();
    sprite.PostLoad(0);
    const uint32_t id = sprite.GetSpriteID();
    Destroy(sprite);
    EXPECT_EQ((std::vector<std::string>{"a destroyed", "c destroyed"}), calls);
    EXPECT_FALSE(a.link.IsLinked());
    EXPECT_FALSE(b.link.IsLinked());
    EXPECT_FALSE(c.link.IsLinked());
    Sprite& next = NewSprite();
    next.PostLoad(0);
    EXPECT_EQ(id, next.GetSpriteID());
}

TEST_F(SpriteAsset, ABadPixelsPerUnitIsReplacedOnLoadWithAWarning)
{
    for (float stored : {0.0f, -4.0f, NAN, INFINITY})
    {
        Sprite& source = NewSprite();
        source.SetPixelsToUnits(stored);
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(source, bytes);
        Sprite& loaded = NewSprite();
        LogCollector log;
        transfertest::MemoryData data(Bytes(bytes.begin(), bytes.end()));
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(loaded);
        reader.EndReading();
        EXPECT_EQ(100.0f, loaded.GetPixelsToUnits());
        EXPECT_EQ(1, log.Count("invalid pixels per unit"));
    }
}

// --- the render data ----------------------------------------------------------------------

// The suite carries the class's name: below, the class is ::SpriteRenderData.
using SpriteRenderData = SpriteTest;

TEST_F(SpriteRenderData, AFreshRecordHasItsDefaultsAndIsStale)
{
    ::SpriteRenderData data;
    EXPECT_EQ(-1.0f, data.atlasRectOffset.x);
    EXPECT_EQ(-1.0f, data.atlasRectOffset.y);
    EXPECT_TRUE(data.uvTransform == Vector4f(1, 0, 1, 0));
    EXPECT_EQ(1.0f, data.downscaleMultiplier);
    EXPECT_TRUE(data.AreTextureCoordinatesStale());
    EXPECT_TRUE(data.AreBuffersStale());
    EXPECT_EQ(1, data.GetSharedMeshData()->GetRefCount());
    EXPECT_EQ(1, data.GetBuffers()->GetRefCount());
}

struct RotationCase
{
    uint32_t rotation;
    uint32_t extraSettings;
    std::vector<float> uvs;
};

TEST_F(SpriteRenderData, TextureCoordinatesFollowTheTransformAndThePackingRotation)
{
    // u = (16x + 80) / 256, v = (16y + 40) / 128; mirrored u = (2 * 96 - 32) / 256 - u = 0.625 - u,
    // mirrored v = (2 * 48 - 16) / 128 - v = 0.625 - v.
    const RotationCase cases[] = {
        {0, 0, {0.25f, 0.25f, 0.375f, 0.25f, 0.25f, 0.375f, 0.375f, 0.375f}},
        {1, 0, {0.375f, 0.25f, 0.25f, 0.25f, 0.375f, 0.375f, 0.25f, 0.375f}},
        {2, 0, {0.25f, 0.375f, 0.375f, 0.375f, 0.25f, 0.25f, 0.375f, 0.25f}},
        {3, 0, {0.375f, 0.375f, 0.25f, 0.375f, 0.375f, 0.25f, 0.25f, 0.25f}},
        // A rotation above 3 writes no coordinates: the stored ones stay.
        {5, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, kSpriteSettingKeepUVs, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const RotationCase& c : cases)
    {
        Sprite& sprite = NewQuadSprite();
        ::SpriteRenderData& data = sprite.GetRenderData();
        data.settingsRaw = (c.rotation << kSpriteSettingPackingRotationShift) | c.extraSettings;
        ASSERT_TRUE(sprite.PrepareRenderData(false));
        EXPECT_EQ(c.uvs, UVs(*data.GetSharedMeshData())) << "rotation " << c.rotation;
        const bool kept = c.extraSettings != 0;
        EXPECT_EQ(kept, data.AreTextureCoordinatesStale());
        EXPECT_TRUE(data.AreBuffersStale());
    }
}

TEST_F(SpriteRenderData, ANodeHoldingTheMeshKeepsItsContentWhenTheSpriteRewritesIt)
{
    Sprite& sprite = NewQuadSprite();
    ::SpriteRenderData& data = sprite.GetRenderData();
    ASSERT_TRUE(sprite.PrepareRenderData(false));
    SpriteMeshData* held = data.AcquireSharedMeshData();
    const std::vector<float> before = UVs(*held);
    data.uvTransform = Vector4f(16, 112, 16, 56);
    data.UpdateTextureCoordinates(true, sprite.GetPivot(), sprite.GetRect());
    EXPECT_EQ(before, UVs(*held));
    EXPECT_NE(held, data.GetSharedMeshData());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, data.GetSharedMeshData()->GetRefCount());
    EXPECT_FLOAT_EQ(0.375f, UVs(*data.GetSharedMeshData())[0]); // (-16 + 112) / 256
    held->Release();
}

TEST_F(SpriteRenderData, UploadsCreateNamedBuffersAndReplaceThemAfterInvalidation)
{
    Sprite& sprite = NewQuadSprite();
    ::SpriteRenderData& data = sprite.GetRenderData();
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    const SpriteMeshBuffers& buffers = *data.GetBuffers();
    ASSERT_NE(nullptr, buffers.vertexBuffers[0]);
    const uint32_t stride = data.GetSharedMeshData()->vertices.GetStream(0).stride;
    EXPECT_EQ(20u, stride);
    EXPECT_EQ(uint64_t(4 * stride), buffers.vertexBuffers[0]->GetSize());
    ASSERT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ(12u, buffers.indexBuffer->GetSize());
    EXPECT_EQ(nullptr, buffers.vertexBuffers[1]);
    EXPECT_NE(nullptr, buffers.vertexFormat);
    EXPECT_EQ(2u, m_Device.CountCalls("CreateBuffer"));
    std::vector<std::string> names;
    for (const std::string& line : m_Device.GetLines())
        if (line.rfind("SetBufferName", 0) == 0)
            names.push_back(line.find("Sprite-Mesh-VB") != std::string::npos ? "VB" : line.find("Sprite-Mesh-IB") != std::string::npos ? "IB" : line);
    EXPECT_EQ((std::vector<std::string>{"VB", "IB"}), names);

    data.InvalidateBuffers();
    EXPECT_EQ(2u, m_Device.CountCalls("DeleteBuffer"));
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    EXPECT_EQ(4u, m_Device.CountCalls("CreateBuffer"));

    // No indices: no index buffer; no vertices: no vertex buffer.
    data.GetSharedMeshData()->indexData.clear();
    data.InvalidateBuffers();
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    EXPECT_EQ(nullptr, data.GetBuffers()->indexBuffer);
    EXPECT_NE(nullptr, data.GetBuffers()->vertexBuffers[0]);
    ResizeSpriteVertexData(*data.GetSharedMeshData(), 0);
    ResizeSpriteIndexBuffer(*data.GetSharedMeshData(), 0);
    data.InvalidateBuffers();
    ASSERT_TRUE(sprite.PrepareRenderData(true));
    EXPECT_EQ(nullptr, data.GetBuffers()->vertexBuffers[0]);
    EXPECT_EQ(nullptr, data.GetBuffers()->indexBuffer);
}

TEST_F(SpriteRenderData, AnObjectCopyReadMarksBothFlagsStale)
{
    Sprite& source = NewQuadSprite();
    ASSERT_TRUE(source.PrepareRenderData(true));
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(source, bytes);
    for (uint32_t flags : {uint32_t(kNoTransferFlags), uint32_t(kTransferObjectCopy)})
    {
        Sprite& copy = NewQuadSprite();
        ASSERT_TRUE(copy.PrepareRenderData(true));
        transfertest::MemoryData data(Bytes(bytes.begin(), bytes.end()));
        LayoutBinaryReader reader(flags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(copy);
        reader.EndReading();
        EXPECT_EQ(flags == kTransferObjectCopy, copy.GetRenderData().AreBuffersStale());
        EXPECT_EQ(flags == kTransferObjectCopy, copy.GetRenderData().AreTextureCoordinatesStale());
    }
}
// --- stored forms -------------------------------------------------------------------------

using SpriteTransfer = SpriteTest;

Bytes WriteSprite(Sprite& sprite)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(sprite, bytes);
    return Bytes(bytes.begin(), bytes.end());
}

void ReadSprite(const Bytes& bytes, Sprite& sprite)
{
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(sprite);
    reader.EndReading();
}

// Two atlas tags, one physics path of three points and one bone.
void FillLists(Sprite& sprite)
{
    sprite.GetAtlasTagsForWriting().push_back(basic_string("ui"));
    sprite.GetAtlasTagsForWriting().push_back(basic_string("board"));
    dynamic_array<Vector2f> path(MemLabelIdentifier::DynamicArray);
    path.push_back(Vector2f(0, 0));
    path.push_back(Vector2f(1, 0));
    path.push_back(Vector2f(0, 1));
    sprite.GetPhysicsShapeForWriting().push_back(path);
    SpriteBone bone;
    bone.name = basic_string("root");
    bone.position = Vector3f(1, 2, 3);
    bone.length = 0.5f;
    bone.parentId = -1;
    sprite.GetBonesForWriting().push_back(bone);
}

TEST_F(SpriteTransfer, TheLayoutFormRoundTripsByteForByte)
{
    Sprite& source = NewQuadSprite();
    source.SetName("quad");
    source.SetBorder(Vector4f(1, 2, 3, 4));
    source.SetRenderDataKey({GUID(1, 2, 3, 4), -5});
    FillLists(source);
    const Bytes first = WriteSprite(source);
    Sprite& copy = NewSprite();
    ReadSprite(first, copy);
    EXPECT_EQ(first, WriteSprite(copy));
    ASSERT_EQ(2u, copy.GetAtlasTags().size());
    EXPECT_STREQ("board", copy.GetAtlasTags()[1].c_str());
    ASSERT_EQ(1u, copy.GetPhysicsShape().size());
    EXPECT_EQ(3u, copy.GetPhysicsShape()[0].size());
    ASSERT_EQ(1u, copy.GetBones().size());
    EXPECT_STREQ("root", copy.GetBones()[0].name.c_str());
    EXPECT_EQ(6u, copy.GetRenderData().GetSharedMeshData()->GetIndexCount());
    EXPECT_EQ(4u, copy.GetRenderData().GetSharedMeshData()->vertices.GetVertexCount());
    EXPECT_EQ(-5, copy.GetRenderDataKey().second);
}

TEST_F(SpriteTransfer, TheTypeTreeNamesTheFieldsInOrder)
{
    Sprite& sprite = NewQuadSprite();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(sprite, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ("m_Name m_Rect m_Offset m_Border m_PixelsToUnits m_Pivot m_Extrude m_IsPolygon m_RenderDataKey m_AtlasTags m_SpriteAtlas m_RD "
              "m_PhysicsShape m_Bones",
        transfertest::ChildNames(root));
    const TypeTreeIterator rect = transfertest::FindChild(root, "m_Rect");
    EXPECT_STREQ("Rectf", rect.Type());
    EXPECT_EQ(2, int(rect.GetNode().m_Version));
    const TypeTreeIterator key = transfertest::FindChild(root, "m_RenderDataKey");
    EXPECT_STREQ("pair", key.Type());
    EXPECT_STREQ("GUID", transfertest::FindChild(key, "first").Type());
    EXPECT_STREQ("SInt64", transfertest::FindChild(key, "second").Type());
    EXPECT_STREQ("PPtr<SpriteAtlas>", transfertest::FindChild(root, "m_SpriteAtlas").Type());
    const TypeTreeIterator data = transfertest::FindChild(root, "m_RD");
    EXPECT_STREQ("SpriteRenderData", data.Type());
    EXPECT_EQ(3, int(data.GetNode().m_Version));
    EXPECT_EQ("texture alphaTexture m_SubMeshes m_IndexBuffer m_VertexData m_Bindpose textureRect textureRectOffset atlasRectOffset settingsRaw "
              "uvTransform downscaleMultiplier",
        transfertest::ChildNames(data));
    const std::string tree_text = transfertest::DescribeTree(tree);
    EXPECT_NE(std::string::npos, tree_text.find("data:SpriteBone"));
    EXPECT_NE(std::string::npos, tree_text.find("data:SubMesh"));
    for (const char* name : {"parentId:int", "length:float", "rotation:Quaternionf", "position:Vector3f", "localAABB:AABB", "firstByte:unsigned int"})
        EXPECT_NE(std::string::npos, tree_text.find(name)) << name;
}

// The older stored forms, written by hand with their own trees.
struct StoredSpriteVertex
{
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(pos);
        TRANSFER(uv);
    }
};

struct StoredSubMeshV1
{
    uint32_t firstByte = 0, indexCount = 0, baseVertex = 0, firstVertex = 0, vertexCount = 0, isTriStrip = 0;
    AABB localAABB;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(firstByte);
        TRANSFER(indexCount);
        TRANSFER(baseVertex);
        TRANSFER(firstVertex);
        TRANSFER(vertexCount);
        TRANSFER(localAABB);
        TRANSFER(isTriStrip);
    }
};

// The part after the mesh, common to every version.
template<class TransferFunction>
void TransferTail(TransferFunction& transfer, Rectf& textureRect, uint32_t& settingsRaw)
{
    Vector2f offset, atlasOffset(-1, -1);
    Vector4f uvTransform(1, 0, 1, 0);
    float downscale = 1;
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(offset, "textureRectOffset");
    transfer.Transfer(atlasOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscale, "downscaleMultiplier");
}

struct StoredRenderDataV1
{
    PPtr<Texture2D> texture, alphaTexture;
    dynamic_array<StoredSubMeshV1> subMeshes;
    dynamic_array<StoredSpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<Matrix4x4f> bindPoses;
    Rectf textureRect = Rectf(1, 2, 3, 4);
    uint32_t settingsRaw = 0x40;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(texture);
        TRANSFER(alphaTexture);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        TRANSFER(vertices);
        TRANSFER(indices);
        transfer.Align();
        transfer.Transfer(bindPoses, "m_Bindpose");
        TransferTail(transfer, textureRect, settingsRaw);
    }
};

struct StoredRenderDataV2
{
    PPtr<Texture2D> texture, alphaTexture;
    dynamic_array<SharedMeshDataBase::SubMesh> subMeshes;
    dynamic_array<uint8_t> indexBuffer;
    SpriteMeshData mesh = SpriteMeshData(MemLabelIdentifier::Sprites);
    dynamic_array<Matrix4x4f> bindPoses;
    dynamic_array<BoneWeights4> skin;
    Rectf textureRect;
    uint32_t settingsRaw = 0;
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(texture);
        TRANSFER(alphaTexture);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(mesh.vertices, "m_VertexData");
        transfer.Transfer(bindPoses, "m_Bindpose");
        transfer.Transfer(skin, "m_SourceSkin");
        transfer.Align();
        TransferTail(transfer, textureRect, settingsRaw);
    }
};

TEST_F(SpriteTransfer, TheOldestFormsVerticesAndIndicesBecomeAPositionAndUVMesh)
{
    StoredRenderDataV1 stored;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        stored.vertices.push_back(StoredSpriteVertex{Vector3f(corners[i][0], corners[i][1], 0), Vector2f(i * 0.25f, 0.5f)});
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        stored.indices.push_back(index);
    StoredSubMeshV1 strip;
    strip.isTriStrip = 1;
    stored.subMeshes.push_back(strip);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);

    ::SpriteRenderData data;
    transfertest::ReadTolerant(tree, bytes, data);
    const SpriteMeshData& mesh = *data.GetSharedMeshData();
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), mesh.vertices.GetChannelMask());
    EXPECT_EQ(4u, mesh.vertices.GetVertexCount());
    EXPECT_EQ(12u, mesh.indexData.size());
    ASSERT_EQ(1u, mesh.subMeshes.size());
    const SharedMeshDataBase::SubMesh& range = mesh.subMeshes[0];
    EXPECT_EQ((std::vector<uint32_t>{0, 6, 0, 0, 0, 4}),
        (std::vector<uint32_t>{range.firstIndexByte, range.indexCount, uint32_t(range.topology), range.baseVertex, range.firstVertex, range.vertexCount}));
    EXPECT_EQ((std::vector<float>{0, 0.5f, 0.25f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f}), UVs(mesh));
    EXPECT_EQ(0x40u, data.settingsRaw);
    EXPECT_TRUE(data.textureRect == Rectf(1, 2, 3, 4));
}

TEST_F(SpriteTransfer, ASubMeshOfTheFirstVersionTakesItsTopologyFromTheStripFlag)
{
    for (uint32_t isTriStrip : {0u, 1u})
    {
        StoredSubMeshV1 stored;
        stored.indexCount = 6;
        stored.isTriStrip = isTriStrip;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = transfertest::WriteWithTree(stored, tree);
        SharedMeshDataBase::SubMesh range;
        range.topology = 7;
        transfertest::ReadTolerant(tree, bytes, range);
        EXPECT_EQ(int32_t(isTriStrip), range.topology);
        EXPECT_EQ(6u, range.indexCount);
    }
}

TEST_F(SpriteTransfer, StoredSkinWeightsAddOrRemoveTheBlendChannels)
{
    for (uint32_t entries : {0u, 3u})
    {
        StoredRenderDataV2 stored;
        ResizeSpriteVertexData(stored.mesh, 4);
        ResizeSpriteIndexBuffer(stored.mesh, 4);
        for (uint32_t i = 0; i < entries; ++i)
        {
            BoneWeights4 weights;
            weights.weight[0] = 1;
            weights.boneIndex[0] = int32_t(i);
            stored.skin.push_back(weights);
        }
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = transfertest::WriteWithTree(stored, tree);
        ::SpriteRenderData data;
        // A mesh that had blend channels before.
        data.SetBoneWeights(stored.skin.data(), 0);
        transfertest::ReadTolerant(tree, bytes, data);
        const VertexData& vertices = data.GetSharedMeshData()->vertices;
        EXPECT_EQ(4u, vertices.GetVertexCount());
        EXPECT_EQ(entries != 0, vertices.HasChannel(kShaderChannelBlendWeights));
        EXPECT_EQ(entries != 0, vertices.HasChannel(kShaderChannelBlendIndices));
        EXPECT_TRUE(vertices.HasChannel(kShaderChannelTexCoord0));
        if (entries != 0)
        {
            EXPECT_EQ(1, int(vertices.GetChannel(kShaderChannelBlendWeights).stream));
            EXPECT_EQ(32u, vertices.GetStream(1).stride);
            uint32_t stride = 0;
            const uint8_t* indices = vertices.GetChannelDataPointer(kShaderChannelBlendIndices, 2, stride);
            int32_t index = 0;
            std::memcpy(&index, indices, sizeof(index));
            EXPECT_EQ(2, index);
            EXPECT_TRUE(data.AreBuffersStale());
        }
    }
}

TEST_F(SpriteTransfer, TheReferenceVisitorVisitsTheAtlasThenBothTexturesAndWritesRemappedIDsBack)
{
    Sprite& sprite = NewQuadSprite();
    FillLists(sprite);
    sprite.SetSpriteAtlas(501);
    sprite.GetRenderData().alphaTexture.SetInstanceID(502);
    std::vector<int32_t> visited;
    auto remap = [](void* user, int32_t id, uint32_t) -> int32_t {
        static_cast<std::vector<int32_t>*>(user)->push_back(id);
        return id + 1000;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(sprite);
    EXPECT_EQ((std::vector<int32_t>{501, m_Texture->GetInstanceID(), 502}), visited);
    EXPECT_EQ(1501, sprite.GetSpriteAtlasInstanceID());
    EXPECT_EQ(1502, sprite.GetRenderData().alphaTexture.GetInstanceID());
    sprite.GetRenderData().texture = m_Texture;
}

// --- the mesh check after loading ---------------------------------------------------------

using SpriteMeshValidation = SpriteTest;

struct DamageCase
{
    const char* what;
    void (*damage)(SpriteMeshData& mesh);
};

TEST_F(SpriteMeshValidation, ADamagedMeshLoadsWithOneErrorAndNoDrawRanges)
{
    const DamageCase cases[] = {
        {"an index past the vertices", [](SpriteMeshData& mesh) { reinterpret_cast<uint16_t*>(mesh.indexData.data())[5] = 4; }},
        {"a range past the indices", [](SpriteMeshData& mesh) { mesh.subMeshes[0].indexCount = 7; }},
        {"an odd index byte count", [](SpriteMeshData& mesh) { mesh.indexData.push_back(0); }},
        {"a range past the vertices", [](SpriteMeshData& mesh) { mesh.subMeshes[0].vertexCount = 5; }},
        {"too many vertices", [](SpriteMeshData& mesh) { ResizeSpriteVertexData(mesh, 65536); ResizeSpriteIndexBuffer(mesh, 65536); }},
    };
    for (const DamageCase& c : cases)
    {
        Sprite& source = NewQuadSprite();
        source.SetName("damaged");
        c.damage(*source.GetRenderData().GetSharedMeshData());
        const Bytes bytes = WriteSprite(source);
        Sprite& loaded = NewSprite();
        LogCollector log(LogCollector::kQuietConsole);
        ReadSprite(bytes, loaded);
        EXPECT_EQ(1u, log.Messages().size()) << c.what;
        EXPECT_EQ(1, log.Count("Sprite 'damaged' has a damaged mesh")) << c.what;
        EXPECT_TRUE(loaded.GetRenderData().GetSharedMeshData()->subMeshes.empty()) << c.what;
    }
    // A sound mesh loads without a word.
    Sprite& sound = NewQuadSprite();
    const Bytes bytes = WriteSprite(sound);
    Sprite& loaded = NewSprite();
    LogCollector log(LogCollector::kQuietConsole);
    ReadSprite(bytes, loaded);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(1u, loaded.GetRenderData().GetSharedMeshData()->subMeshes.size());
}

TEST_F(SpriteMeshValidation, ATruncatedSpriteLoadsWithoutReadingPastItsBytes)
{
    Sprite& source = NewQuadSprite();
    FillLists(source);
    const Bytes bytes = WriteSprite(source);
    for (size_t cut : {size_t(8), bytes.size() / 3, bytes.size() / 2, bytes.size() - 4})
    {
        Sprite& loaded = NewSprite();
        LogCollector log(LogCollector::kQuietConsole);
        ReadSprite(Bytes(bytes.begin(), bytes.begin() + cut), loaded);
        const SpriteMeshData& mesh = *loaded.GetRenderData().GetSharedMeshData();
        EXPECT_LE(mesh.indexData.size(), bytes.size()) << cut;
    }
}
} // namespace
