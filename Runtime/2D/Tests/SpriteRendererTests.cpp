// The sprite renderer: its state and property block, its bounds in the three draw modes with the
// scale kept across a draw-mode change, the render node it becomes, its transform updates, and
// its stored form laid out by hand.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteDrawing.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using spritetest::NodeQueue;
using spritetest::SpriteRendererTest;
using transfertest::ByteLayout;

class SpriteRendererState : public SpriteRendererTest
{
};
class SpriteRendererBounds : public SpriteRendererTest
{
};
class SpriteRendererSerialize : public SpriteRendererTest
{
};

void ExpectRendererBox(const AABB& box, Vector3f center, Vector3f extent, const std::string& what = "")
{
    EXPECT_NEAR(center.x, box.m_Center.x, 1e-6f) << what;
    EXPECT_NEAR(center.y, box.m_Center.y, 1e-6f) << what;
    EXPECT_NEAR(center.z, box.m_Center.z, 1e-6f) << what;
    EXPECT_NEAR(extent.x, box.m_Extent.x, 1e-6f) << what;
    EXPECT_NEAR(extent.y, box.m_Extent.y, 1e-6f) << what;
    EXPECT_NEAR(extent.z, box.m_Extent.z, 1e-6f) << what;
}

Vector4f BlockVector(const ShaderPropertySheet& block, const char* name)
{
    const int index = block.FindVectorProperty(FastPropertyName(name));
    return index >= 0 ? block.GetVector(index) : Vector4f(-1, -1, -1, -1);
}

float BlockFloat(const ShaderPropertySheet& block, const char* name)
{
    const int index = block.FindFloatProperty(FastPropertyName(name));
    return index >= 0 ? block.GetFloat(index) : -1.0f;
}

std::vector<uint8_t> WriteRenderer(SpriteRenderer& renderer)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(renderer, written);
    return std::vector<uint8_t>(written.begin(), written.end());
}

void ReadRendererLayout(const std::vector<uint8_t>& bytes, SpriteRenderer& renderer)
{
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(renderer);
    reader.EndReading();
}

// ---- state ----

TEST_F(SpriteRendererState, ANewRendererHasNoBoundsNoSpriteAndNoNode)
{
    SpriteRenderer& renderer = MakeRenderer();
    ExpectRendererBox(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(0u, renderer.GetRendererData().flags & (BaseRendererData::kCastShadowsMask | BaseRendererData::kReceiveShadowsBit));
    EXPECT_EQ(kRendererSprite, renderer.GetRendererType());
    EXPECT_EQ(Vector2f(1, 1), renderer.GetSize());
    NodeQueue nodes;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(nodes.queue, nodes.state));
}

TEST_F(SpriteRendererState, TheFirstSpriteSetsTheSizeAndLaterOnesKeepIt)
{
    SpriteRenderer& renderer = MakeRenderer();
    Sprite& first = MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f));
    Sprite& second = MakeSprite(96, 96, 32, Vector2f(0.5f, 0.5f));
    renderer.SetSprite(&first);
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
    EXPECT_TRUE(renderer.GetWasSpriteAssigned());
    renderer.SetSprite(&second);
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize()) << "a renderer that had a sprite keeps its size";
    EXPECT_EQ(&second, renderer.GetSprite());
    renderer.SetSize(Vector2f(5, 4));
    renderer.SetSprite(&second);
    EXPECT_EQ(Vector2f(5, 4), renderer.GetSize()) << "the same sprite again does nothing";
    renderer.SetSprite(nullptr);
    EXPECT_EQ(nullptr, renderer.GetSprite());
    EXPECT_FALSE(renderer.GetWasSpriteAssigned());
    ExpectRendererBox(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST_F(SpriteRendererState, TheBlockCarriesTheTextureItsTexelSizeAndTheMaskInteraction)
{
    struct Case
    {
        bool texture;
        int32_t interaction;
        float enabled;
    };
    const Case cases[] = {{true, 0, 0.0f}, {true, 1, 1.0f}, {true, 2, 1.0f}, {false, 0, 0.0f}};
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.texture ? "texture" : "no texture") + ", interaction " + std::to_string(c.interaction);
        SpriteRenderer& renderer = MakeRenderer();
        renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f), c.texture));
        renderer.SetMaskInteraction(c.interaction);
        const ShaderPropertySheet* block = renderer.GetCustomProperties();
        ASSERT_NE(nullptr, block) << what;
        EXPECT_EQ(c.enabled, BlockFloat(*block, "_MaskInteractionEnabled")) << what;
        EXPECT_EQ(c.texture ? m_Texture->GetTextureID() : 0u, block->FindTextureID(FastPropertyName("_MainTex"))) << what;
        const Vector4f texel = BlockVector(*block, "_MainTex_TexelSize");
        const Vector4f expected = c.texture ? Vector4f(1.0f / 64, 1.0f / 32, 64, 32) : Vector4f(0, 0, 0, 0);
        EXPECT_FLOAT_EQ(expected.x, texel.x) << what;
        EXPECT_FLOAT_EQ(expected.y, texel.y) << what;
        EXPECT_FLOAT_EQ(expected.z, texel.z) << what;
        EXPECT_FLOAT_EQ(expected.w, texel.w) << what;
        EXPECT_NE(0u, block->GetHash()) << what;
    }
}

TEST_F(SpriteRendererState, TwoMaterialsGiveTheWarningAndNoNode)
{
    SpriteRenderer& renderer = MakeRenderer("Main");
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
    renderer.SetMaterialCount(2);
    NodeQueue nodes;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(-1, renderer.AddAsRenderNode(nodes.queue, nodes.state));
    EXPECT_EQ(std::vector<std::string>{"Main has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's "
                                       "material list."},
        log.Messages());
    renderer.CheckConsistency();
    EXPECT_EQ(1, renderer.GetMaterialCount());
}

TEST_F(SpriteRendererState, ANodeCarriesTheSpriteMeshColourAndFlipsUntilTheQueueIsCleared)
{
    SpriteRenderer& renderer = MakeRenderer();
    Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f));
    renderer.SetSprite(&sprite);
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    renderer.SetFlipY(true);
    renderer.SetMaskInteraction(2);
    SpriteMeshData* mesh = sprite.GetRenderData().GetSharedMeshData();
    const int32_t before = mesh->GetRefCount();
    NodeQueue nodes;
    ASSERT_EQ(0, renderer.AddAsRenderNode(nodes.queue, nodes.state));
    const RenderNode& node = nodes.queue.GetNodes()[0];
    ASSERT_NE(nullptr, node.rendererKindData);
    const SpriteNodeData& data = *static_cast<const SpriteNodeData*>(node.rendererKindData);
    EXPECT_EQ(mesh, data.mesh);
    EXPECT_EQ(sprite.GetRenderData().GetBuffers(), data.buffers);
    EXPECT_NE(nullptr, data.buffers) << "the sprite's buffers were uploaded";
    EXPECT_EQ(0.5f, data.color.g);
    EXPECT_EQ(0, data.flipX);
    EXPECT_EQ(1, data.flipY);
    EXPECT_EQ(2, data.maskInteraction);
    EXPECT_EQ(int32_t(sprite.GetSpriteID()), node.rendererKindValue);
    EXPECT_EQ(renderer.GetInstanceID(), node.instanceID);
    EXPECT_EQ(before + 1, mesh->GetRefCount());
    nodes.queue.Clear(true);
    EXPECT_EQ(before, mesh->GetRefCount()) << "the clean-up gives the reference back";
}

TEST_F(SpriteRendererState, TheDeviceResourceListsDropTheSlicedGpuCopyAndMakeTheStencilStatesAgain)
{
    GfxDeviceResourceCallbacks& lists = GetGfxDeviceResourceCallbacks();
    ASSERT_TRUE(lists.releaseResources.IsRegistered(&SpriteRenderer::ReleaseGraphicsResources));
    ASSERT_TRUE(lists.recreateResources.IsRegistered(&SpriteRenderer::CreateMaskInteractionStates));
    SpriteRenderer& renderer = MakeRenderer();
    MakeRenderer("Empty");
    Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f));
    renderer.SetSprite(&sprite);
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(4, 2));
    ASSERT_TRUE(renderer.PrepareRenderData(false));
    SpriteRenderData& sliced = renderer.GetNineSliceRenderData();
    ASSERT_EQ(&sliced, renderer.GetRenderDataForDrawing());
    const uint32_t vertexCount = sliced.GetSharedMeshData()->vertices.GetVertexCount();
    ASSERT_EQ(4u, vertexCount) << "a sprite without borders slices into one cell";
    ASSERT_NE(nullptr, sliced.GetBuffers()->indexBuffer);
    ASSERT_NE(nullptr, sliced.GetBuffers()->vertexBuffers[0]);
    ASSERT_NE(nullptr, SpriteRenderer::GetMaskInteractionStencilState(1));
    const size_t deleted = m_Device.CountCalls("DeleteBuffer");

    lists.releaseResources.Invoke();
    EXPECT_TRUE(sliced.AreBuffersStale());
    EXPECT_EQ(nullptr, sliced.GetBuffers()->indexBuffer);
    EXPECT_EQ(nullptr, sliced.GetBuffers()->vertexBuffers[0]);
    EXPECT_EQ(deleted + 2, m_Device.CountCalls("DeleteBuffer")) << "the index buffer and the one vertex stream";
    EXPECT_EQ(vertexCount, sliced.GetSharedMeshData()->vertices.GetVertexCount()) << "the generated geometry stays";

    const size_t created = m_Device.CountCalls("CreateStencilState");
    lists.recreateResources.Invoke();
    EXPECT_EQ(created + 3, m_Device.CountCalls("CreateStencilState"));
    EXPECT_NE(nullptr, SpriteRenderer::GetMaskInteractionStencilState(2));
    EXPECT_EQ(created + 3, m_Device.CountCalls("CreateStencilState")) << "the table is the device's again";

    ASSERT_TRUE(renderer.PrepareRenderData(false));
    EXPECT_FALSE(sliced.AreBuffersStale());
    EXPECT_NE(nullptr, sliced.GetBuffers()->indexBuffer) << "the next draw uploads again";
    EXPECT_EQ(&sliced, renderer.GetRenderDataForDrawing());
}

// ---- bounds ----

TEST_F(SpriteRendererBounds, EachDrawModeBoundsTheSpriteAroundItsPivot)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        bool flipX;
        Vector3f center;
        Vector3f extent;
    };
    // 64 x 32 px at 32 ppu, pivot (0.25, 0.5); sliced size (2, 1).
    const Case cases[] = {
        {"simple", kSpriteDrawModeSimple, false, Vector3f(0.5f, 0, 0), Vector3f(1, 0.5f, 0.1f)},
        {"simple flipped", kSpriteDrawModeSimple, true, Vector3f(-0.5f, 0, 0), Vector3f(1, 0.5f, 0.1f)},
        {"sliced", kSpriteDrawModeSliced, false, Vector3f(0.5f, 0, 0), Vector3f(1, 0.5f, 0.1f)},
        {"sliced flipped", kSpriteDrawModeSliced, true, Vector3f(-0.5f, 0, 0), Vector3f(1, 0.5f, 0.1f)},
    };
    for (const Case& c : cases)
    {
        SpriteRenderer& renderer = MakeRenderer();
        Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.25f, 0.5f));
        // The sprite's own bounds follow its offset from the centre: the pivot's.
        sprite.SetOffset(Vector2f(-16, 0));
        renderer.SetSprite(&sprite);
        renderer.SetFlipX(c.flipX);
        renderer.GetRendererData().localAABB = renderer.GetLocalAABB(c.mode != kSpriteDrawModeSimple);
        ExpectRendererBox(renderer.GetLocalAABB(c.mode != kSpriteDrawModeSimple), c.center, c.extent, c.what);
    }
    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.25f, 0.5f)));
    renderer.SetSize(Vector2f(4, 2));
    ExpectRendererBox(renderer.GetLocalAABB(true), Vector3f(1, 0, 0), Vector3f(2, 1, 0.1f), "size (4, 2)");
}

TEST_F(SpriteRendererBounds, ADrawModeChangeAtRunTimeKeepsTheDrawnSizeButALoadDoesNot)
{
    SpriteRenderer& renderer = MakeRenderer();
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    transform.SetLocalScale(Vector3f(1, 1, 3));
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
    renderer.SetSize(Vector2f(4, 4));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    // Drawn extent (1, 0.5) before, (2, 2) after: scale (0.5, 0.25), z untouched.
    const Vector3f scale = transform.GetLocalScale();
    EXPECT_FLOAT_EQ(0.5f, scale.x);
    EXPECT_FLOAT_EQ(0.25f, scale.y);
    EXPECT_FLOAT_EQ(3.0f, scale.z);
    ExpectRendererBox(renderer.GetRendererData().localAABB, Vector3f(0, 0, 0), Vector3f(2, 2, 0.1f));

    // A renderer loaded in sliced mode over one that was simple: from a file the transform
    // stays; made at run time (not from data) the change rescales it.
    const std::vector<uint8_t> bytes = WriteRenderer(renderer);
    for (const int32_t mode : {int32_t(kPostLoadModeLoadedFromFile), int32_t(kPostLoadModeDefault)})
    {
        SpriteRenderer& loaded = MakeRenderer();
        Transform& loadedTransform = *loaded.GetGameObject().QueryTransform();
        loaded.SetSprite(renderer.GetSprite());
        ASSERT_EQ(kSpriteDrawModeSimple, loaded.GetDrawMode());
        std::vector<uint8_t> own = bytes;
        const int32_t gameObjectID = loaded.GetGameObject().GetInstanceID();
        std::memcpy(own.data(), &gameObjectID, 4);
        ReadRendererLayout(own, loaded);
        loaded.PostLoad(mode);
        const float expected = mode == kPostLoadModeDefault ? 0.5f : 1.0f;
        EXPECT_FLOAT_EQ(expected, loadedTransform.GetLocalScale().x) << "post-load mode " << mode;
        EXPECT_EQ(kSpriteDrawModeSliced, loaded.GetDrawMode());
    }
}

// A size of 0 in one axis would make that scale infinite: the axis keeps its scale.
TEST_F(SpriteRendererBounds, AZeroSizedAxisKeepsItsScaleAcrossADrawModeChange)
{
    SpriteRenderer& renderer = MakeRenderer();
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
    renderer.SetSize(Vector2f(4, 0));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_FLOAT_EQ(0.5f, transform.GetLocalScale().x);
    EXPECT_FLOAT_EQ(1.0f, transform.GetLocalScale().y);
}

TEST_F(SpriteRendererBounds, WorldBoundsFollowTheTransformAndMirroringKeepsTheWinding)
{
    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(3, 4, 0));
    transform.SetLocalScale(Vector3f(-1, 1, 1));
    ASSERT_NE(nullptr, GetRendererUpdateManagerPtr());
    ASSERT_TRUE(renderer.IsInScene());
    GetRendererUpdateManagerPtr()->UpdateAll(Scene());
    const BaseRendererData& data = renderer.GetRendererData();
    ExpectRendererBox(data.worldAABB, Vector3f(3, 4, 0), Vector3f(1, 0.5f, 0.1f));
    ExpectRendererBox(Scene().GetBounds()[size_t(renderer.GetSceneHandle())], Vector3f(3, 4, 0), Vector3f(1, 0.5f, 0.1f));
    EXPECT_EQ(0, data.transformType & kOddNegativeScaleTransform);
    EXPECT_EQ(-1.0f, data.worldMatrix.Get(0, 0));
    transform.SetPosition(Vector3f(-2, 0, 1));
    GetRendererUpdateManagerPtr()->UpdateAll(Scene());
    ExpectRendererBox(renderer.GetRendererData().worldAABB, Vector3f(-2, 0, 1), Vector3f(1, 0.5f, 0.1f));
}

// Each pass of the sprite type works on a record of its own from the type's begin callbacks,
// 8-byte aligned under the record's label: the manager's header, the scene's bounds array, -1 and
// 0. The pass writes the scene bounds through the record, and the end callback frees it.
TEST_F(SpriteRendererBounds, EachUpdatePassMakesReadsAndFreesItsRecord)
{
    SpriteRenderer& renderer = MakeRenderer();
    renderer.SetSprite(&MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f)));
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    RendererUpdateManager& manager = *GetRendererUpdateManagerPtr();
    const RendererUpdateManager::TypeEntry& entry = manager.GetEntry(kRendererSprite);
    ASSERT_TRUE(entry.registered);
    ASSERT_TRUE(renderer.IsInScene());
    const BaseAllocator& allocator = *GetMemoryManager().GetAllocator(SpriteRenderer::kUpdateJobDataLabel);
    const uint32_t allocations = allocator.GetNumberOfAllocations();

    struct Prepared
    {
        const char* what;
        RendererScene* scene;
        bool single;
    };
    for (const Prepared& prepared : {Prepared{"all", &Scene(), false}, Prepared{"one", &Scene(), true}, Prepared{"one outside", nullptr, true}})
    {
        RendererUpdateJobHeader* job = prepared.single ? entry.beginSingle(prepared.scene, renderer, true) : entry.begin(prepared.scene, true);
        ASSERT_NE(nullptr, job) << prepared.what;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(job) % 8) << prepared.what;
        EXPECT_EQ(allocations + 1, allocator.GetNumberOfAllocations()) << prepared.what;
        const SpriteUpdateJobData& data = *reinterpret_cast<const SpriteUpdateJobData*>(job);
        EXPECT_EQ(prepared.scene, data.header.scene) << prepared.what;
        EXPECT_EQ(prepared.scene != nullptr ? Scene().GetBoundsData() : nullptr, data.sceneBounds) << prepared.what;
        EXPECT_EQ(-1, data.reservedIndex) << prepared.what;
        EXPECT_EQ(0u, data.reservedBits) << prepared.what;
        entry.end(job, true);
        EXPECT_EQ(allocations, allocator.GetNumberOfAllocations()) << prepared.what;
    }

    // The pass writes the bounds array the record names, not the scene's own.
    const size_t handle = size_t(renderer.GetSceneHandle());
    const AABB before = Scene().GetBounds()[handle];
    std::vector<AABB> elsewhere(handle + 1, AABB(Vector3f(9, 9, 9), Vector3f(0, 0, 0)));
    transform.SetPosition(Vector3f(3, 4, 0));
    SpriteUpdateJobData record{RendererUpdateJobHeader{&Scene(), manager.GetFrameNumber(), uint64_t(1) << entry.changeSystem}, elsewhere.data(), -1, 0};
    const TransformAccess access = transform.GetTransformAccess();
    const uint64_t changed = uint64_t(1) << entry.changeSystem;
    SpriteRenderer::UpdateTransformInfos(&record.header, nullptr, &access, &changed, 1);
    ExpectRendererBox(elsewhere[handle], Vector3f(3, 4, 0), Vector3f(1, 0.5f, 0.1f), "the record's array");
    ExpectRendererBox(Scene().GetBounds()[handle], before.m_Center, before.m_Extent, "the scene's own array");

    // A whole pass and a single update leave no record behind.
    transform.SetPosition(Vector3f(-2, 0, 1));
    manager.UpdateAll(Scene());
    ExpectRendererBox(Scene().GetBounds()[handle], Vector3f(-2, 0, 1), Vector3f(1, 0.5f, 0.1f), "after the pass");
    transform.SetPosition(Vector3f(1, 1, 1));
    ExpectRendererBox(renderer.GetWorldAABB(), Vector3f(1, 1, 1), Vector3f(1, 0.5f, 0.1f), "updated alone");
    EXPECT_EQ(allocations, allocator.GetNumberOfAllocations());
}

// ---- stored form ----

// After the renderer fields: the sprite reference, colour, flips, then the mode, size, tiling,
// mask interaction and sort point, 64 bytes.
ByteLayout SpriteFields(int32_t spriteID)
{
    ByteLayout layout;
    layout.Reference(spriteID).Put(0.25f).Put(0.5f).Put(0.75f).Put(1.0f);
    layout.Put<uint8_t>(1).Put<uint8_t>(0).Pad(2);
    layout.Put<int32_t>(2).Put(3.0f).Put(1.5f).Put(0.25f).Put<int32_t>(1);
    layout.Put<uint8_t>(1).Pad(3);
    layout.Put<int32_t>(1).Put<int32_t>(1);
    return layout;
}

TEST_F(SpriteRendererSerialize, TheFieldsFollowTheRendererPartInTheTablesOrder)
{
    const ByteLayout expected = SpriteFields(0);
    ASSERT_EQ(64u, expected.Bytes().size());
    SpriteRenderer& renderer = MakeRenderer();
    const std::vector<uint8_t> plain = WriteRenderer(renderer);
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    renderer.SetFlipX(true);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(3.0f, 1.5f));
    renderer.SetAdaptiveModeThreshold(0.25f);
    renderer.SetSpriteTileMode(1);
    renderer.SetMaskInteraction(1);
    renderer.SetSpriteSortPoint(1);
    std::vector<uint8_t> written = WriteRenderer(renderer);
    ASSERT_EQ(plain.size(), written.size());
    ASSERT_GE(written.size(), 64u);
    // m_WasSpriteAssigned is set by hand: there is no sprite.
    written[written.size() - 12] = 1;
    EXPECT_EQ(expected.Bytes(), std::vector<uint8_t>(written.end() - 64, written.end()));

    SpriteRenderer& copy = MakeRenderer();
    const int32_t gameObjectID = copy.GetGameObject().GetInstanceID();
    std::memcpy(written.data(), &gameObjectID, 4);
    ReadRendererLayout(written, copy);
    EXPECT_EQ(0.75f, copy.GetColor().b);
    EXPECT_TRUE(copy.GetFlipX());
    EXPECT_FALSE(copy.GetFlipY());
    EXPECT_EQ(kSpriteDrawModeTiled, copy.GetDrawMode());
    EXPECT_EQ(Vector2f(3.0f, 1.5f), copy.GetSize());
    EXPECT_EQ(0.25f, copy.GetAdaptiveModeThreshold());
    EXPECT_EQ(1, copy.GetSpriteTileMode());
    EXPECT_TRUE(copy.GetWasSpriteAssigned());
    EXPECT_EQ(1, copy.GetMaskInteraction());
    EXPECT_EQ(1, copy.GetSpriteSortPoint());
}

TEST_F(SpriteRendererSerialize, TheTypeTreeCarriesSizesAlignmentAndMetaFlags)
{
    SpriteRenderer& renderer = MakeRenderer();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(renderer, tree, kNoTransferFlags);
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
        bool aligned;
    };
    const Field fields[] = {
        {"m_Sprite", "PPtr<Sprite>", 12, 0, false},
        {"m_Color", "ColorRGBA", 16, MetaCompactValue, true},
        {"m_FlipX", "bool", 1, 0, false},
        {"m_FlipY", "bool", 1, 0, true},
        {"m_DrawMode", "int", 4, 0, false},
        {"m_Size", "Vector2f", 8, 0x200000, false},
        {"m_AdaptiveModeThreshold", "float", 4, 0, false},
        {"m_SpriteTileMode", "int", 4, 0, false},
        {"m_WasSpriteAssigned", "bool", 1, 0x800001, true},
        {"m_MaskInteraction", "int", 4, 0, false},
        {"m_SpriteSortPoint", "int", 4, 0x800000, false},
    };
    TypeTreeIterator node = transfertest::FindChild(tree.Root(), "m_Sprite");
    for (const Field& field : fields)
    {
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(field.name, node.Name());
        EXPECT_STREQ(field.type, node.Type()) << field.name;
        EXPECT_EQ(field.size, node.GetNode().m_ByteSize) << field.name;
        EXPECT_EQ(field.metaFlags, node.GetNode().m_MetaFlag & ~kTypeTreeMetaAlign) << field.name;
        EXPECT_EQ(field.aligned, (node.GetNode().m_MetaFlag & kTypeTreeMetaAlign) != 0) << field.name;
        node = node.Next();
    }
    EXPECT_TRUE(node.IsNull());
}

TEST_F(SpriteRendererSerialize, TheReferenceVisitorRemapsTheSpriteAfterTheRendererReferences)
{
    SpriteRenderer& renderer = MakeRenderer();
    Sprite& sprite = MakeSprite(64, 32, 32, Vector2f(0.5f, 0.5f));
    renderer.SetSprite(&sprite);
    std::vector<int32_t> visited;
    const auto remap = [](void* userData, int32_t instanceID, uint32_t) {
        static_cast<std::vector<int32_t>*>(userData)->push_back(instanceID);
        return instanceID;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(renderer);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(sprite.GetInstanceID(), visited.back()) << "the sprite is the last reference visited";
    EXPECT_EQ(1, std::count(visited.begin(), visited.end(), sprite.GetInstanceID()));
}
} // namespace
