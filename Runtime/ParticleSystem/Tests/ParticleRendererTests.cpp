#include <gtest/gtest.h>
#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleBufferPool.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleTrailGeometry.h"
#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/ContentBuild/ParticleRendererStoredForms.h"

namespace
{
using transfertest::ByteLayout;
using transfertest::Bytes;

// The renderer part alone, as every renderer kind stores it first.
struct RendererPart
{
    Renderer* renderer;
    static const char* GetTypeString() { return "Renderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        renderer->Renderer::Transfer(transfer);
    }
};

const TestModules kParticleRendererModules = {.modules = {"ParticleSystem", "Transform", "Graphics", "Misc", "Mesh", "Shaders"},
    .gameObjects = true,
    .messageHandlers = &particletest::InitializeParticleClasses,
    .activeScene = true,
    .registerModules = true};

class ParticleRendererTest : public particletest::ParticleComponentTest
{
protected:
    void SetUp() override { SetUpTestModules(kParticleRendererModules); }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = InstanceIDMapFind(m_Objects[i]))
                DestroySingleObject(object);
        m_Objects.clear();
        ParticleComponentTest::TearDown();
    }

    ParticleSystemRenderer& MakeRenderer(const char* name = "Emitter")
    {
        ParticleSystem& system = MakeSystem(name);
        GameObject& gameObject = system.GetGameObject();
        if (gameObject.QueryComponent<ParticleSystemRenderer>() == nullptr)
            AddComponent(gameObject, TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
        return *gameObject.QueryComponent<ParticleSystemRenderer>();
    }

    // A readable mesh of a quad's four corners around centre with half size extent, one sub-mesh
    // (a list of two triangles, or a strip of the four corners).
    Mesh& MakeMesh(const char* name, Vector3f centre, float extent, bool strip = false, uint32_t subMeshes = 1)
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Objects.push_back(mesh->GetInstanceID());
        mesh->SetName(name);
        const Vector3f v[] = {centre + Vector3f(-extent, -extent, 0), centre + Vector3f(extent, -extent, 0), centre + Vector3f(-extent, extent, 0),
            centre + Vector3f(extent, extent, extent)};
        EXPECT_TRUE(mesh->SetVertices(v, 4));
        mesh->SetSubMeshCount(subMeshes, false);
        const uint32_t list[] = {0, 1, 2, 2, 1, 3};
        const uint32_t stripIndices[] = {0, 1, 2, 3};
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            if (strip)
                EXPECT_TRUE(mesh->SetIndices(stripIndices, 4, s, kPrimitiveTriangleStrip, 0, 0));
            else
                EXPECT_TRUE(mesh->SetIndices(list, 6, s, kPrimitiveTriangles, 0, 0));
        }
        mesh->RecalculateBounds();
        return *mesh;
    }

    static Bytes WriteStored(ParticleSystemRenderer& renderer, const particleforms::StoredRendererForm& form, TypeTree& tree)
    {
        std::string problem;
        EXPECT_TRUE(particleforms::CheckStoredRendererForm(form, problem)) << problem;
        particleforms::BuildStoredParticleSystemRendererTree(renderer, form, tree, kNoTransferFlags);
        dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
        particleforms::WriteStoredParticleSystemRenderer(renderer, form, data, kNoTransferFlags);
        return Bytes(data.begin(), data.end());
    }
    static void ReadStored(const TypeTree& tree, const Bytes& bytes, ParticleSystemRenderer& renderer)
    {
        GameObject* own = renderer.GetGameObjectPtr();
        transfertest::MemoryData data(bytes);
        TypeTreeBinaryReader reader(tree.Root(), kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(renderer);
        reader.EndReading();
        renderer.SetGameObjectInternal(own);
    }
    static Bytes WriteLayout(ParticleSystemRenderer& renderer)
    {
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(renderer, written);
        return Bytes(written.begin(), written.end());
    }
    static Bytes WriteRendererPart(ParticleSystemRenderer& renderer)
    {
        RendererPart part{&renderer};
        return transfertest::Write(part);
    }
    static void ReadLayout(const Bytes& bytes, ParticleSystemRenderer& renderer)
    {
        GameObject* own = renderer.GetGameObjectPtr();
        transfertest::MemoryData data(bytes);
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(renderer);
        reader.EndReading();
        renderer.SetGameObjectInternal(own);
    }
    static std::vector<uint8_t> Streams(const uint8_t* list)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < 46 && list[i] != 45; ++i)
            out.push_back(list[i]);
        return out;
    }

    std::vector<int32_t> m_Objects;
};

class ParticleRendererForms : public ParticleRendererTest
{
};
class ParticleRendererMeshes : public ParticleRendererTest
{
};

TEST_F(ParticleRendererForms, ANewRendererHasTheDefaultsAndResetKeepsTheInheritedSettings)
{
    ParticleSystemRenderer& r = MakeRenderer();
    const auto expectDefaults = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(0, r.GetRenderMode());
        EXPECT_EQ(0, r.GetSortMode());
        EXPECT_EQ(0.0f, r.GetMinParticleSize());
        EXPECT_EQ(0.5f, r.GetMaxParticleSize());
        EXPECT_EQ(0.0f, r.GetCameraVelocityScale());
        EXPECT_EQ(0.0f, r.GetVelocityScale());
        EXPECT_EQ(2.0f, r.GetLengthScale());
        EXPECT_EQ(0.0f, r.GetSortingFudge());
        EXPECT_EQ(1.0f, r.GetNormalDirection());
        EXPECT_EQ(0.0f, r.GetShadowBias());
        EXPECT_EQ(0, r.GetRenderAlignment());
        EXPECT_EQ(0.0f, r.GetPivot().x + r.GetPivot().y + r.GetPivot().z);
        EXPECT_EQ(0.0f, r.GetFlip().x + r.GetFlip().y + r.GetFlip().z);
        EXPECT_FALSE(r.GetUseCustomVertexStreams());
        EXPECT_TRUE(r.GetEnableGPUInstancing());
        EXPECT_TRUE(r.GetApplyActiveColorSpace());
        EXPECT_TRUE(r.GetAllowRoll());
        EXPECT_EQ((std::vector<uint8_t>{0, 1, 3, 4}), Streams(r.GetVertexStreams()));
        EXPECT_EQ(45, r.GetVertexStreams()[4]);
        EXPECT_EQ(0, r.GetMaskInteraction());
        EXPECT_EQ(0u, r.GetVertexStreamsKey());
    };
    expectDefaults("constructed");
    const BaseRendererData& data = r.GetRendererData();
    EXPECT_EQ(0u, data.GetCastShadows());
    EXPECT_EQ(0u, data.flags & BaseRendererData::kReceiveShadowsBit);
    EXPECT_EQ(0u, data.flags & BaseRendererData::kLightProbeUsageMask);
    EXPECT_EQ(0u, data.flags & BaseRendererData::kReflectionProbeUsageMask);
    // The frame data starts empty: nothing is drawn before a preparation.
    const ParticleRendererFrameData& frame = r.GetFrameData();
    EXPECT_EQ(0, frame.particleCount);
    EXPECT_EQ(nullptr, frame.instanceBuffer);
    EXPECT_EQ(kGeometryJobNoFence, frame.geometryFence);
    EXPECT_EQ(kGeometryJobNoFence, frame.trailFence);
    EXPECT_EQ(kGeometryJobNoFence, frame.instancingFence);
    EXPECT_EQ(nullptr, frame.vertexChunk.buffer);
    EXPECT_EQ(1.0f, frame.meshPart.tilesX);
    EXPECT_EQ(1.0f, frame.meshPart.inverseTilesY);

    TypeTree tree(MemLabelIdentifier::TypeTree);
    particleforms::StoredRendererForm form;
    r.SetRenderMode(4);
    r.SetUseCustomVertexStreams(true);
    const uint8_t custom[] = {0, 9};
    r.SetVertexStreams(custom, 2);
    Bytes bytes = WriteStored(r, form, tree);
    ParticleSystemRenderer& other = MakeRenderer("Other");
    ReadStored(tree, bytes, other);
    EXPECT_EQ(4, other.GetRenderMode());
    other.GetRendererData().flags |= 1u << BaseRendererData::kCastShadowsShift;
    other.Reset();
    r.Reset();
    expectDefaults("reset");
    EXPECT_EQ(1u, other.GetRendererData().GetCastShadows()) << "Reset does not repeat the constructor's renderer settings";
    EXPECT_EQ(0, other.GetRenderMode());
    EXPECT_FALSE(other.GetUseCustomVertexStreams());
}

TEST_F(ParticleRendererForms, OldVersionsConvert)
{
    struct Case
    {
        const char* name;
        std::function<void(ParticleSystemRenderer&, particleforms::StoredRendererForm&)> set;
        std::vector<uint8_t> streams;
        bool custom;
        Vector3f pivot;
        int32_t alignment;
        bool instancing, colorSpace;
    };
    const Vector3f stored(1, 2, 0);
    const Case cases[] = {
        {"v2 mask 27", [](auto&, auto& f) { f.version = 2; }, {0, 1, 3, 4}, false, stored, 0, false, false},
        {"v2 no mask", [](auto&, auto& f) { f.version = 2; f.omitMask = true; }, {0, 1, 3, 4}, false, stored, 0, false, false},
        {"v1 mask 1", [](auto&, auto& f) { f.version = 1; f.vertexStreamMask = 1; }, {0}, true, stored, 0, false, false},
        {"v1 mask 27 keeps the flag", [](auto& r, auto& f) { f.version = 1; r.SetUseCustomVertexStreams(true); }, {0, 1, 3, 4}, true, stored, 0, false, false},
        {"v2 mask 48", [](auto&, auto& f) { f.version = 2; f.vertexStreamMask = 48; }, {4, 5, 5, 8, 9}, false, stored, 0, false, false},
        {"v2 bit 14 only", [](auto&, auto& f) { f.version = 2; f.vertexStreamMask = 1 << 14; }, {}, false, stored, 0, false, false},
        {"v3 stretched pivot", [](auto& r, auto& f) { f.version = 3; r.SetRenderMode(1); }, {0, 1, 3, 4}, false, Vector3f(0.5f, 1, 0), 0, false, false},
        {"v3 mesh", [](auto& r, auto& f) { f.version = 3; r.SetRenderMode(4); }, {0, 1, 3, 4}, false, Vector3f(1, 2, 0), 2, false, false},
        {"v4", [](auto&, auto& f) { f.version = 4; }, {0, 1, 3, 4}, false, Vector3f(1, 2, 0), 0, false, false},
        {"v5", [](auto&, auto& f) { f.version = 5; }, {0, 1, 3, 4}, false, Vector3f(1, 2, 0), 0, true, false},
        {"v6", [](auto& r, auto&) { r.SetRenderMode(1); }, {0, 1, 3, 4}, false, Vector3f(1, 2, 0), 0, true, true},
    };
    ParticleSystemRenderer& source = MakeRenderer("Source");
    ParticleSystemRenderer& target = MakeRenderer("Target");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source.Reset();
        target.Reset();
        // What a pivot, stored instancing and colour space become: v3 stretched halves the pivot.
        const Bytes pivot = ByteLayout().Put(1.0f).Put(2.0f).Put(0.0f).Bytes();
        particleforms::StoredRendererForm form;
        c.set(source, form);
        // The pivot goes in through the layout reader (the settings have no setter of their own).
        Bytes layout = WriteLayout(source);
        const size_t pivotAt = WriteRendererPart(source).size() + 4 + 32 + 4;
        std::memcpy(layout.data() + pivotAt, pivot.data(), pivot.size());
        ReadLayout(layout, source);
        ASSERT_EQ(1.0f, source.GetPivot().x);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteStored(source, form, tree);
        ReadStored(tree, bytes, target);
        EXPECT_EQ(c.streams, Streams(target.GetVertexStreams()));
        EXPECT_EQ(c.custom, target.GetUseCustomVertexStreams());
        EXPECT_EQ(c.pivot.x, target.GetPivot().x);
        EXPECT_EQ(c.pivot.y, target.GetPivot().y);
        EXPECT_EQ(c.pivot.z, target.GetPivot().z);
        EXPECT_EQ(c.alignment, target.GetRenderAlignment());
        EXPECT_EQ(c.instancing, target.GetEnableGPUInstancing());
        EXPECT_EQ(c.colorSpace, target.GetApplyActiveColorSpace());
    }
}

TEST_F(ParticleRendererForms, TheLayoutFormIsTheHandLaidOneAndReadsBack)
{
    ParticleSystemRenderer& r = MakeRenderer();
    const Bytes prefix = WriteRendererPart(r);
    const Bytes written = WriteLayout(r);
    ASSERT_EQ(prefix.size() + 128, written.size());
    ByteLayout defaults;
    defaults.Put<uint16_t>(0).Put<uint16_t>(0);
    for (float value : {0.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f})
        defaults.Put(value);
    defaults.Put<int32_t>(0).Pad(24).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(1);
    defaults.Put<int32_t>(4).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(3).Put<uint8_t>(4);
    defaults.Reference(0).Reference(0).Reference(0).Reference(0).Put<int32_t>(0);
    EXPECT_EQ(defaults.Bytes(), Bytes(written.begin() + long(prefix.size()), written.end()));

    // Other values laid out by hand read into every field; three streams need a byte of padding.
    Mesh& mesh = MakeMesh("Quad", Vector3f(0, 0, 0), 1);
    ByteLayout other;
    other.Put<uint16_t>(1).Put<uint16_t>(2);
    for (float value : {0.1f, 0.4f, 0.25f, 3.0f, 4.0f, 5.0f, 0.75f, 0.125f})
        other.Put(value);
    other.Put<int32_t>(3).Put(1.0f).Put(2.0f).Put(3.0f).Put(0.5f).Put(0.25f).Put(1.0f);
    other.Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(0).Put<uint8_t>(0);
    other.Put<int32_t>(3).Put<uint8_t>(0).Put<uint8_t>(3).Put<uint8_t>(9).Pad(1);
    other.Reference(0).Reference(mesh.GetInstanceID()).Reference(0).Reference(0).Put<int32_t>(2);
    Bytes bytes = prefix;
    bytes.insert(bytes.end(), other.Bytes().begin(), other.Bytes().end());
    r.UpdateVertexLayout();
    ASSERT_NE(0u, r.GetVertexStreamsKey());
    ReadLayout(bytes, r);
    EXPECT_EQ(1, r.GetRenderMode());
    EXPECT_EQ(2, r.GetSortMode());
    EXPECT_EQ(0.1f, r.GetMinParticleSize());
    EXPECT_EQ(0.4f, r.GetMaxParticleSize());
    EXPECT_EQ(0.25f, r.GetCameraVelocityScale());
    EXPECT_EQ(3.0f, r.GetVelocityScale());
    EXPECT_EQ(4.0f, r.GetLengthScale());
    EXPECT_EQ(5.0f, r.GetSortingFudge());
    EXPECT_EQ(0.75f, r.GetNormalDirection());
    EXPECT_EQ(0.125f, r.GetShadowBias());
    EXPECT_EQ(3, r.GetRenderAlignment());
    EXPECT_EQ(3.0f, r.GetPivot().z);
    EXPECT_EQ(0.25f, r.GetFlip().y);
    EXPECT_TRUE(r.GetUseCustomVertexStreams());
    EXPECT_FALSE(r.GetEnableGPUInstancing());
    EXPECT_FALSE(r.GetApplyActiveColorSpace());
    EXPECT_FALSE(r.GetAllowRoll());
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 9}), Streams(r.GetVertexStreams()));
    EXPECT_EQ(mesh.GetInstanceID(), r.GetMeshReference(1).GetInstanceID());
    EXPECT_EQ(2, r.GetMaskInteraction());
    EXPECT_EQ(0u, r.GetVertexStreamsKey());
}

TEST_F(ParticleRendererForms, TheStoredTreeNamesEveryFieldAsStored)
{
    ParticleSystemRenderer& r = MakeRenderer();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(r, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(6, root.GetNode().m_Version);
    const std::string names = transfertest::ChildNames(root);
    const std::string own = "m_RenderMode m_SortMode m_MinParticleSize m_MaxParticleSize m_CameraVelocityScale m_VelocityScale m_LengthScale "
                            "m_SortingFudge m_NormalDirection m_ShadowBias m_RenderAlignment m_Pivot m_Flip m_UseCustomVertexStreams "
                            "m_EnableGPUInstancing m_ApplyActiveColorSpace m_AllowRoll m_VertexStreams m_Mesh m_Mesh1 m_Mesh2 m_Mesh3 m_MaskInteraction";
    ASSERT_GE(names.size(), own.size());
    EXPECT_EQ(own, names.substr(names.size() - own.size()));
    const struct
    {
        const char* field;
        const char* type;
        uint32_t meta;
    } fields[] = {{"m_RenderMode", "UInt16", 0}, {"m_RenderAlignment", "int", 0x800000}, {"m_Pivot", "Vector3f", 0x200000}, {"m_Flip", "Vector3f", 0x200000},
        {"m_AllowRoll", "bool", 0x800000}, {"m_VertexStreams", "vector", 0}, {"m_Mesh3", "PPtr<Mesh>", 0}, {"m_MaskInteraction", "int", 0}};
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.field);
        const TypeTreeIterator node = transfertest::FindChild(root, f.field);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(f.type, node.Type());
        EXPECT_EQ(f.meta, node.GetNode().m_MetaFlag & f.meta);
    }
    const TypeTreeIterator array = transfertest::FindChild(transfertest::FindChild(root, "m_VertexStreams"), "Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("UInt8", transfertest::FindChild(array, "data").Type());
}

TEST_F(ParticleRendererForms, TheLayoutKeyIsResetByReadsAndTheFirstMaterial)
{
    ParticleSystemRenderer& r = MakeRenderer();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes stored = WriteStored(r, particleforms::StoredRendererForm(), tree);
    const Bytes layout = WriteLayout(r);
    r.SetMaterialCount(2);
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool keeps;
    } cases[] = {
        {"type-tree read of the same settings", [&] { ReadStored(tree, stored, r); }, false},
        {"layout read of the same settings", [&] { ReadLayout(layout, r); }, false},
        {"material 1", [&] { r.SetMaterial(0, 1); }, true},
        {"material 0", [&] { r.SetMaterial(0, 0); }, false},
        {"render mode", [&] { r.SetRenderMode(4); }, false},
        {"instancing", [&] { r.SetEnableGPUInstancing(!r.GetEnableGPUInstancing()); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        r.UpdateVertexLayout();
        const uint32_t key = r.GetVertexStreamsKey();
        ASSERT_NE(0u, key);
        c.change();
        EXPECT_EQ(c.keeps ? key : 0u, r.GetVertexStreamsKey());
    }
}

TEST_F(ParticleRendererForms, AnOversizedStreamListKeepsItsFirstEntriesAndAnImpossibleCountFails)
{
    ParticleSystemRenderer& r = MakeRenderer();
    particleforms::StoredRendererForm form;
    for (int i = 0; i < 60; ++i)
        form.streams.push_back(uint8_t(i % 45));
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes stored = WriteStored(r, form, tree);
    ParticleSystemRenderer& target = MakeRenderer("Target");
    ReadStored(tree, stored, target);
    const std::vector<uint8_t> first(form.streams.begin(), form.streams.begin() + 45);
    EXPECT_EQ(first, Streams(target.GetVertexStreams()));
    EXPECT_EQ(45, target.GetVertexStreams()[45]);

    // The layout form: 60 entries in, 45 kept; the fields after the list still read.
    ByteLayout head;
    head.Put<uint16_t>(0).Put<uint16_t>(0).Pad(32).Put<int32_t>(0).Pad(24).Pad(4);
    Bytes bytes = WriteRendererPart(r);
    bytes.insert(bytes.end(), head.Bytes().begin(), head.Bytes().end());
    Bytes longList = bytes;
    ByteLayout list;
    list.Put<int32_t>(60);
    for (uint8_t kind : form.streams)
        list.Put(uint8_t(44 - kind));
    list.Reference(0).Reference(0).Reference(0).Reference(0).Put<int32_t>(1);
    longList.insert(longList.end(), list.Bytes().begin(), list.Bytes().end());
    ReadLayout(longList, target);
    EXPECT_EQ(45u, Streams(target.GetVertexStreams()).size());
    EXPECT_EQ(44, target.GetVertexStreams()[0]);
    EXPECT_EQ(1, target.GetMaskInteraction());

    // A count far beyond the bytes left: a logged failure, the list not sized from it.
    Bytes hostile = bytes;
    const Bytes tail = ByteLayout().Put<int32_t>(0x7FFFFFFF).Pad(8).Bytes();
    hostile.insert(hostile.end(), tail.begin(), tail.end());
    LogCollector log(LogCollector::kQuietConsole);
    ReadLayout(hostile, target);
    EXPECT_FALSE(log.MessagesOf({LogTypeError}).empty());
    EXPECT_TRUE(Streams(target.GetVertexStreams()).empty());
    EXPECT_EQ(45, target.GetVertexStreams()[0]);
}

TEST_F(ParticleRendererForms, CheckConsistencyClampsTheSizesAndShares)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float min, max, normal, flipX, flipY, flipZ;
        float wantMin, wantMax, wantNormal, wantX, wantY, wantZ;
    } cases[] = {
        {-1.0f, 0.3f, 1.0f, 0, 0, 0, 0.0f, 0.3f, 1.0f, 0, 0, 0},
        {0.6f, 0.5f, 1.0f, 0, 0, 0, 0.6f, 0.6f, 1.0f, 0, 0, 0},
        {nan, 0.5f, 1.0f, 0, 0, 0, 0.0f, 0.5f, 1.0f, 0, 0, 0},
        {0.0f, 0.5f, 1.5f, 2.0f, -1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.5f},
        {0.0f, 0.5f, nan, nan, nan, 0.25f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.25f},
    };
    ParticleSystemRenderer& r = MakeRenderer();
    const Bytes prefix = WriteRendererPart(r);
    for (const auto& c : cases)
    {
        ByteLayout fields;
        fields.Put<uint16_t>(0).Put<uint16_t>(0).Put(c.min).Put(c.max).Put(0.0f).Put(0.0f).Put(2.0f).Put(0.0f).Put(c.normal).Put(0.0f);
        fields.Put<int32_t>(0).Pad(12).Put(c.flipX).Put(c.flipY).Put(c.flipZ).Put<uint32_t>(0x01010100).Put<int32_t>(0);
        fields.Reference(0).Reference(0).Reference(0).Reference(0).Put<int32_t>(0);
        Bytes bytes = prefix;
        bytes.insert(bytes.end(), fields.Bytes().begin(), fields.Bytes().end());
        ReadLayout(bytes, r);
        r.CheckConsistency();
        EXPECT_EQ(c.wantMin, r.GetMinParticleSize());
        EXPECT_EQ(c.wantMax, r.GetMaxParticleSize());
        EXPECT_EQ(c.wantNormal, r.GetNormalDirection());
        EXPECT_EQ(c.wantX, r.GetFlip().x);
        EXPECT_EQ(c.wantY, r.GetFlip().y);
        EXPECT_EQ(c.wantZ, r.GetFlip().z);
    }
}

TEST_F(ParticleRendererMeshes, UsableMeshesPackToTheFrontWithTheirBounds)
{
    ParticleSystemRenderer& r = MakeRenderer();
    Mesh& a = MakeMesh("A", Vector3f(0, 0, 0), 1);
    Mesh& b = MakeMesh("B", Vector3f(5, 0, 0), 2);
    Mesh& c = MakeMesh("C", Vector3f(0, -7, 1), 0.5f);
    Mesh& d = MakeMesh("D", Vector3f(0, 0, 3), 1);
    const float inf = std::numeric_limits<float>::infinity();
    r.PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(inf, r.GetMeshBounds().m_Min.x);
    EXPECT_EQ(-inf, r.GetMeshBounds().m_Max.z);
    EXPECT_EQ(0, r.GetMeshCount());

    r.SetMeshReference(2, PPtr<Mesh>(b.GetInstanceID()));
    r.PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(&b, r.GetMesh(0));
    EXPECT_EQ(nullptr, r.GetMesh(1));
    EXPECT_EQ(nullptr, r.GetMesh(3));
    EXPECT_EQ(1, r.GetMeshCount());

    Mesh* const all[] = {&a, &b, &c, &d};
    for (int k = 0; k < 4; ++k)
        r.SetMeshReference(k, PPtr<Mesh>(all[k]->GetInstanceID()));
    r.PostLoad(kPostLoadModeDefault);
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(all[k], r.GetMesh(k));
        EXPECT_TRUE(r.IsMeshUserLinked(k));
        const AABB& box = all[k]->GetLocalAABB();
        low = Vector3f(std::min(low.x, box.m_Center.x - box.m_Extent.x), std::min(low.y, box.m_Center.y - box.m_Extent.y), std::min(low.z, box.m_Center.z - box.m_Extent.z));
        high = Vector3f(std::max(high.x, box.m_Center.x + box.m_Extent.x), std::max(high.y, box.m_Center.y + box.m_Extent.y), std::max(high.z, box.m_Center.z + box.m_Extent.z));
    }
    EXPECT_EQ(4, r.GetMeshCount());
    EXPECT_EQ(-1.0f, low.x) << "the fixture";
    EXPECT_EQ(low.x, r.GetMeshBounds().m_Min.x);
    EXPECT_EQ(low.y, r.GetMeshBounds().m_Min.y);
    EXPECT_EQ(low.z, r.GetMeshBounds().m_Min.z);
    EXPECT_EQ(high.x, r.GetMeshBounds().m_Max.x);
    EXPECT_EQ(high.y, r.GetMeshBounds().m_Max.y);
    EXPECT_EQ(high.z, r.GetMeshBounds().m_Max.z);
}

TEST_F(ParticleRendererMeshes, MeshParticlesWidenTheSystemsBoundsByTheirMeshes)
{
    // One particle at the origin, start size 1, drawn as a quad mesh of half size 1.5 around
    // (-1.5, 0, 0): it reaches x -3, so each particle is 2 x 3 = 6 units across and the margin is
    // 6 x 0.71 on every side (billboards: 0.71).
    ParticleSystemRenderer& r = MakeRenderer();
    ParticleSystem& system = *r.GetGameObject().QueryComponent<ParticleSystem>();
    system.StopAndClear();
    system.GetState().procedural = false;
    ParticleSystemParticle particle = {};
    particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
    particle.startLifetime = particle.remainingLifetime = 100.0f;
    system.GetParticleStorage().SetParticleCount(1);
    system.GetParticleStorage().SetParticles(&particle, 1, 0);
    ASSERT_TRUE(r.SetMesh(0, &MakeMesh("Wide", Vector3f(-1.5f, 0.0f, 0.0f), 1.5f)));
    for (const auto& [mode, m] : {std::pair<uint16_t, float>{kParticleRenderBillboard, 0.71f}, {kParticleRenderMesh, 6.0f * 0.71f}})
    {
        r.SetRenderMode(mode);
        UpdateBounds(system);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(-m, (&system.GetState().boundsMin.x)[axis], 1e-5f) << mode << " " << axis;
            EXPECT_NEAR(m, (&system.GetState().boundsMax.x)[axis], 1e-5f) << mode << " " << axis;
        }
    }
}

TEST_F(ParticleRendererMeshes, AStripGetsATriangleListCopyThatALaterListMeshEmpties)
{
    ParticleSystemRenderer& r = MakeRenderer();
    Mesh& strip = MakeMesh("Strip", Vector3f(0, 0, 0), 1, true);
    Mesh& list = MakeMesh("List", Vector3f(0, 0, 0), 1);
    ASSERT_TRUE(r.SetMesh(0, &strip));
    // Triangle 0 as the strip gives it, triangle 1 with its winding turned.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(r.GetStripIndexCopy(0).begin(), r.GetStripIndexCopy(0).end()));
    ASSERT_TRUE(r.SetMesh(0, &list));
    EXPECT_EQ(&list, r.GetMesh(0));
    EXPECT_TRUE(r.GetStripIndexCopy(0).empty());
    EXPECT_FALSE(r.SetMesh(4, &list));
}

TEST_F(ParticleRendererMeshes, UnusableMeshesAreReportedAndLeftOut)
{
    ParticleSystemRenderer& r = MakeRenderer("Emitter");
    Mesh& unreadable = MakeMesh("Unreadable", Vector3f(0, 0, 0), 1);
    unreadable.SetIsReadable(false);
    Mesh& twoParts = MakeMesh("TwoParts", Vector3f(0, 0, 0), 1, false, 2);
    LogCollector log(LogCollector::kQuietConsole);
    r.SetMeshReference(0, PPtr<Mesh>(unreadable.GetInstanceID()));
    r.SetMeshReference(1, PPtr<Mesh>(twoParts.GetInstanceID()));
    r.PostLoad(kPostLoadModeDefault);
    r.PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(1, log.Count("No mesh data available for mesh Unreadable on particle system Emitter. Make sure Read/Write Enabled is set in the importer to work on the particle system renderer"));
    EXPECT_EQ(2, log.Count("Particle system meshes will only work with exactly one (1) sub mesh"));
    EXPECT_EQ(0, r.GetMeshReference(0).GetInstanceID()) << "the unreadable reference is cleared";
    EXPECT_EQ(twoParts.GetInstanceID(), r.GetMeshReference(1).GetInstanceID());
    EXPECT_EQ(nullptr, r.GetMesh(0));
    EXPECT_EQ(1, r.GetMeshCount()) << "a reference that resolves counts, usable or not";
    for (int32_t id : log.InstanceIDs())
        EXPECT_EQ(r.GetInstanceID(), id);
}

TEST_F(ParticleRendererMeshes, ADestroyedMeshLeavesItsSlotAtOnce)
{
    ParticleSystemRenderer& r = MakeRenderer();
    Mesh& first = MakeMesh("First", Vector3f(0, 0, 0), 1);
    Mesh& second = MakeMesh("Second", Vector3f(0, 0, 0), 1);
    r.SetMeshReference(0, PPtr<Mesh>(first.GetInstanceID()));
    r.SetMeshReference(1, PPtr<Mesh>(second.GetInstanceID()));
    r.PostLoad(kPostLoadModeDefault);
    DestroySingleObject(&first);
    EXPECT_EQ(nullptr, r.GetMesh(0));
    EXPECT_FALSE(r.IsMeshUserLinked(0));
    EXPECT_EQ(&second, r.GetMesh(1));
    EXPECT_EQ(1, r.GetMeshCount());
    r.PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(&second, r.GetMesh(0));
    EXPECT_EQ(nullptr, r.GetMesh(1));
}

TEST_F(ParticleRendererMeshes, TheMaskPropertyFollowsTheInteraction)
{
    ParticleSystemRenderer& r = MakeRenderer();
    const FastPropertyName name("_MaskInteractionEnabled");
    uint32_t hashes[3];
    const struct
    {
        int32_t interaction;
        float value;
    } cases[] = {{2, 1.0f}, {0, 0.0f}, {7, 0.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        r.SetMaskInteraction(cases[i].interaction);
        r.PostLoad(kPostLoadModeDefault);
        ShaderPropertySheet* sheet = r.GetCustomProperties();
        ASSERT_NE(nullptr, sheet);
        ASSERT_GE(sheet->FindFloatProperty(name), 0);
        EXPECT_EQ(cases[i].value, sheet->GetFloat(sheet->FindFloatProperty(name))) << cases[i].interaction;
        hashes[i] = sheet->GetHash();
    }
    EXPECT_NE(hashes[0], hashes[1]);
}

// Graphics capabilities changed for one test.
class CapsScope
{
public:
    CapsScope() : m_Saved(GetGraphicsCaps()) {}
    ~CapsScope() { GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

TEST_F(ParticleRendererMeshes, DestroyingARendererWaitsForTheDeviceBeforeFreeingItsInstanceBuffer)
{
    CapsScope caps;
    GetGraphicsCaps().shaderCaps |= 1u << 14;
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    {
        ParticleSystemRenderer& r = MakeRenderer();
        r.GetFrameData().instanceBuffer = KESTU_NEW(ComputeBuffer, MemLabelIdentifier::Particles, 32, 56);
        device.ClearLines();
        DestroyObjectHighLevel(r.GetGameObjectPtr());
        std::vector<std::string> calls;
        for (const std::string& call : device.GetCallNames())
            if (call == "EndGeometryJobFrame" || call == "InsertCPUFence" || call == "WaitOnCPUFence" || call == "DeleteBuffer")
                calls.push_back(call);
        EXPECT_EQ((std::vector<std::string>{"EndGeometryJobFrame", "InsertCPUFence", "WaitOnCPUFence", "DeleteBuffer"}), calls);
    }
    SetGfxDevice(nullptr);
}

class ParticleVertexLayout : public ParticleRendererTest
{
protected:
    void SetUp() override
    {
        ParticleRendererTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        ParticleRendererTest::TearDown();
        SetGfxDevice(nullptr);
    }
    // A mesh of four vertices with normals and the texture coordinate sets asked for.
    Mesh& MakeChannelMesh(bool normals, std::initializer_list<uint32_t> uvSets, bool colors = false)
    {
        Mesh& mesh = MakeMesh("Channels", Vector3f(0, 0, 0), 1);
        const Vector3f n[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        if (normals)
        {
            EXPECT_TRUE(mesh.SetNormals(n, 4));
        }
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        for (uint32_t set : uvSets)
        {
            EXPECT_TRUE(mesh.SetUv(set, uv, 2, 4));
        }
        const ColorRGBA32 c[4] = {};
        if (colors)
        {
            EXPECT_TRUE(mesh.SetColors32(c, 4));
        }
        return mesh;
    }
    // A material whose shader's one pass has a procedurally instanced variant when asked.
    Material& MakeMaterial(bool procedural, bool subShader = true)
    {
        SerializedShader parsed = batchertest::OnePassShader(std::string(), 0x1);
        if (!subShader)
            parsed.m_SubShaders.clear();
        else
            parsed.m_SubShaders[0].m_Passes[0].m_HasProceduralInstancingVariant = procedural;
        Shader* shader = batchertest::BuildShader(parsed);
        m_Objects.push_back(shader->GetInstanceID());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return *material;
    }
    static uint32_t Dimension(const ParticleSystemRenderer& r, int32_t channel) { return r.GetVertexChannels().channels[channel].dimension; }

    GfxDeviceRecorder m_Device;
};

TEST_F(ParticleVertexLayout, StreamListsBecomeStridesSlotsAndKeys)
{
    struct Case
    {
        const char* name;
        bool custom;
        std::vector<uint8_t> streams;
        uint32_t stride;
        std::vector<uint32_t> texCoordFloats; // TexCoord0 on
        int errors;
        uint8_t noiseSum, noiseImpulse;
    };
    std::vector<uint8_t> nineFour{0};
    nineFour.insert(nineFour.end(), 9, 26);
    const Case cases[] = {
        {"default list", false, {}, 36, {2}, 0, 0, 0},
        {"colour, UV, blend", true, {0, 3, 4, 8}, 28, {3}, 0, 0, 0},
        {"two UVs, centre, size", true, {0, 4, 5, 10, 13}, 48, {4, 4, 1}, 0, 0, 0},
        {"nine four-float streams", true, nineFour, 156, {4, 4, 4, 4, 4, 4, 4, 4}, 0, 0, 0},
        {"an invalid kind", true, {0, 3, 46}, 16, {}, 1, 0, 0},
        {"no position listed", true, {3, 4}, 24, {2}, 0, 0, 0},
        {"noise sums", true, {0, 39, 41}, 28, {4}, 0, 1, 0},
        {"noise impulses", true, {0, 42, 44}, 28, {4}, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemRenderer& r = MakeRenderer();
        r.SetUseCustomVertexStreams(c.custom);
        if (c.custom)
            r.SetVertexStreams(c.streams.data(), c.streams.size());
        LogCollector log(LogCollector::kQuietConsole);
        r.UpdateVertexLayout();
        EXPECT_EQ(c.errors, log.Count("Unexpected Particle System vertex stream (46)"));
        EXPECT_EQ(c.stride, r.vertexStride);
        for (int32_t slot = 0; slot < 8; ++slot)
            EXPECT_EQ(size_t(slot) < c.texCoordFloats.size() ? c.texCoordFloats[size_t(slot)] : 0u, Dimension(r, kShaderChannelTexCoord0 + slot)) << slot;
        EXPECT_EQ(3u, Dimension(r, kShaderChannelVertex));
        EXPECT_EQ(c.noiseSum, r.usesNoiseSum);
        EXPECT_EQ(c.noiseImpulse, r.usesNoiseImpulse);
        EXPECT_EQ(XXH32(r.GetActiveVertexStreams(), 46, 0x8f37154b), r.GetVertexStreamsKey());
        if (!c.custom)
        {
            EXPECT_EQ(0x9dbe552au, r.GetVertexStreamsKey());
        }

        // Built once: a second call with the key set changes nothing.
        const MeshVertexFormat* format = r.GetVertexFormat();
        ASSERT_NE(nullptr, format);
        r.SetTrailLightingKey(-1);
        std::vector<uint8_t> active(r.GetActiveVertexStreams(), r.GetActiveVertexStreams() + 46);
        r.UpdateVertexLayout();
        EXPECT_EQ(format, r.GetVertexFormat());
        EXPECT_EQ(active, std::vector<uint8_t>(r.GetActiveVertexStreams(), r.GetActiveVertexStreams() + 46));
        EXPECT_EQ(0, log.Count("Unexpected Particle System vertex stream (46)") - c.errors);
    }
}

TEST_F(ParticleVertexLayout, MeshModeListsFollowTheFirstMesh)
{
    CapsScope caps;
    GetGraphicsCaps().shaderCaps |= 1u << 11;
    GetGraphicsCaps().hasVertexStorageBuffers = true;
    ParticleSystemRenderer& r = MakeRenderer();
    r.SetRenderMode(kParticleRenderMesh);
    r.UpdateVertexLayout();
    EXPECT_TRUE(Streams(r.GetActiveVertexStreams()).empty()) << "no mesh";
    EXPECT_EQ(0, r.vertexStride);

    ASSERT_TRUE(r.SetMesh(0, &MakeChannelMesh(true, {0, 1})));
    r.SetEnableGPUInstancing(false);
    r.UpdateVertexLayout();
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 3, 4, 5}), Streams(r.GetActiveVertexStreams()));
    EXPECT_EQ(52, r.vertexStride);
    EXPECT_EQ(2u, Dimension(r, kShaderChannelTexCoord0));
    EXPECT_EQ(4u, Dimension(r, kShaderChannelTexCoord0 + 1));

    r.SetMaterialCount(1);
    r.SetMaterial(MakeMaterial(true).GetInstanceID(), 0);
    r.SetEnableGPUInstancing(true);
    ASSERT_TRUE(r.SetMesh(0, &MakeChannelMesh(false, {0, 2})));
    r.UpdateVertexLayout();
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 9}), Streams(r.GetActiveVertexStreams()));
    EXPECT_EQ(0x01c155bfu, r.GetVertexStreamsKey());
    EXPECT_EQ(3, r.uvStreamCount) << "sets up to the highest one present";
}

TEST_F(ParticleVertexLayout, ProceduralInstancingNeedsEveryPiece)
{
    CapsScope caps;
    struct Case
    {
        const char* name;
        bool flag, instancingCaps, material, subShader, procedural;
        bool expected;
        bool vertexStorage = true;
    };
    const Case cases[] = {
        {"flag off", false, true, true, true, true, false},
        {"caps without instancing", true, false, true, true, true, false},
        {"no first material", true, true, false, true, true, false},
        {"a shader without a usable sub-shader", true, true, true, false, true, false},
        {"no procedurally instanced pass", true, true, true, true, false, false},
        {"no storage buffers in vertex programs", true, true, true, true, true, false, false},
        {"all present", true, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GraphicsCaps& graphics = GetGraphicsCaps();
        graphics.shaderCaps = c.instancingCaps ? (graphics.shaderCaps | (1u << 11)) : (graphics.shaderCaps & ~(1u << 11));
        graphics.hasVertexStorageBuffers = c.vertexStorage;
        ParticleSystemRenderer& r = MakeRenderer();
        r.SetEnableGPUInstancing(c.flag);
        r.SetMaterialCount(1);
        if (c.material)
        {
            LogCollector quiet(LogCollector::kQuietConsole);
            r.SetMaterial(MakeMaterial(c.procedural, c.subShader).GetInstanceID(), 0);
        }
        EXPECT_EQ(c.expected, r.CanUseProceduralInstancing());
    }
}

class ParticleMeshSizing : public ParticleVertexLayout
{
protected:
    // A list mesh of count vertices (one triangle per three).
    Mesh& MakeBigMesh(uint32_t count)
    {
        Mesh* mesh = Mesh::CreateRuntimeMesh();
        m_Objects.push_back(mesh->GetInstanceID());
        std::vector<Vector3f> vertices(count, Vector3f(0, 0, 0));
        std::vector<uint32_t> indices(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            vertices[i] = Vector3f(float(i), 0, 0);
            indices[i] = i;
        }
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), count));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), count, 0, kPrimitiveTriangles, 0, 0));
        return *mesh;
    }
    static void Fill(ParticleSystemParticles& particles, size_t count)
    {
        particles.SetCapacity(count);
        particles.SetParticleCount(count);
        for (size_t i = 0; i < count; ++i)
            particles.randomSeed[i] = uint32_t(i);
    }
    // The engine's xorshift stream in plain 64-bit integer arithmetic.
    static int32_t ReferenceMesh(uint32_t seed, uint64_t meshCount)
    {
        const uint64_t mask = 0xFFFFFFFFull;
        uint64_t x = (uint64_t(seed) + (1ull << 32) - 1135456673ull) & mask;
        uint64_t y = (x * 1812433253ull + 1) & mask;
        uint64_t z = (y * 1812433253ull + 1) & mask;
        uint64_t w = (z * 1812433253ull + 1) & mask;
        static_cast<void>(y);
        static_cast<void>(z);
        const uint64_t t = (x ^ (x << 11)) & mask;
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & mask;
        return int32_t(w % meshCount);
    }
};

TEST_F(ParticleMeshSizing, MeshParticlesFitUnderTheIndexLimit)
{
    CapsScope caps;
    ParticleSystemRenderer& r = MakeRenderer();
    r.SetRenderMode(kParticleRenderMesh);
    ASSERT_TRUE(r.SetMesh(0, &MakeBigMesh(300)));
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 300);
    uint16_t texCoordBytes = 0;
    {
        GetGraphicsCaps().has32BitIndexBuffers = false;
        LogCollector log(LogCollector::kQuietConsole);
        ParticleMeshPart part;
        EXPECT_TRUE(PrepareMeshParticles(r, part, particles, 0, texCoordBytes));
        EXPECT_EQ(1, part.meshCount);
        EXPECT_EQ(218u * 300u, part.meshVertexCount);
        EXPECT_EQ(218u * 300u, part.meshIndexCount);
        EXPECT_EQ(0, part.meshIndexFormat);
        EXPECT_EQ(1, log.Count("Mesh particle system has too many vertices - some particles will be ignored (90000 exceeds limit of 65535)"));
        ReleaseParticleMeshPart(part);
    }
    {
        GetGraphicsCaps().has32BitIndexBuffers = true;
        LogCollector log(LogCollector::kQuietConsole);
        ParticleMeshPart part;
        EXPECT_TRUE(PrepareMeshParticles(r, part, particles, 0, texCoordBytes));
        EXPECT_EQ(300u * 300u, part.meshVertexCount);
        EXPECT_EQ(1, part.meshIndexFormat);
        EXPECT_TRUE(log.Messages().empty());
        ReleaseParticleMeshPart(part);
    }
    {
        // A strip's list copy is 32-bit.
        ASSERT_TRUE(r.SetMesh(0, &MakeMesh("Strip", Vector3f(0, 0, 0), 1, true)));
        Fill(particles, 2);
        ParticleMeshPart part;
        EXPECT_TRUE(PrepareMeshParticles(r, part, particles, 0, texCoordBytes));
        EXPECT_EQ(1, part.meshIndexFormat);
        EXPECT_EQ(6u, part.meshes[0].indexCount);
        EXPECT_EQ(r.GetStripIndexCopy(0).data(), part.meshes[0].indices);
        ReleaseParticleMeshPart(part);
    }
    {
        GetGraphicsCaps().has32BitIndexBuffers = false;
        Mesh& wide = MakeBigMesh(3);
        wide.SetIndexFormat(Mesh::kIndexFormat32);
        ASSERT_TRUE(r.SetMesh(0, &wide));
        ParticleMeshPart part;
        EXPECT_FALSE(PrepareMeshParticles(r, part, particles, 0, texCoordBytes));
        ReleaseParticleMeshPart(part);
    }
}

TEST_F(ParticleMeshSizing, ParticlesChooseTheirMeshFromTheirSeed)
{
    const int32_t expected[2][5] = {{1, 0, 0, 1, 0}, {2, 0, 2, 0, 1}};
    for (int32_t meshes = 2; meshes <= 3; ++meshes)
    {
        ParticleMeshPart part;
        part.meshCount = meshes;
        for (uint32_t seed = 0; seed < 5; ++seed)
        {
            EXPECT_EQ(expected[meshes - 2][seed], ChooseParticleMesh(part, seed)) << meshes << " " << seed;
            EXPECT_EQ(ReferenceMesh(seed, uint64_t(meshes)), ChooseParticleMesh(part, seed));
        }
        for (uint32_t seed : {0x7FFFFFFFu, 0xFFFFFFFFu, 1135456673u})
            EXPECT_EQ(ReferenceMesh(seed, uint64_t(meshes)), ChooseParticleMesh(part, seed));
    }
}

TEST_F(ParticleMeshSizing, InstanceRecordsAndTheirBuffer)
{
    // The instance buffer is a compute buffer: the device supports compute.
    CapsScope caps;
    GetGraphicsCaps().shaderCaps |= 1u << 14;
    ParticleSystemRenderer& r = MakeRenderer();
    r.SetRenderMode(kParticleRenderMesh);
    r.SetUseCustomVertexStreams(true);
    ASSERT_TRUE(r.SetMesh(0, &MakeChannelMesh(true, {0}, true)));
    ASSERT_TRUE(r.SetMesh(1, &MakeChannelMesh(true, {0})));
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 33);
    const auto prepare = [&](std::vector<uint8_t> streams, uint32_t flags, ParticleMeshPart& part, uint16_t& perParticle) {
        r.SetVertexStreams(streams.data(), streams.size());
        r.UpdateVertexLayout();
        part.instanced = 1;
        EXPECT_TRUE(PrepareMeshParticles(r, part, particles, flags, perParticle));
    };
    const auto bufferCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : m_Device.GetCallNames())
            if (call == "EndGeometryJobFrame" || call == "InsertCPUFence" || call == "WaitOnCPUFence" || call == "DeleteBuffer" || call == "CreateBuffer")
                calls.push_back(call);
        m_Device.ClearLines();
        return calls;
    };

    ParticleMeshPart part;
    uint16_t perParticle = 99;
    prepare({0, 3, 9}, 0, part, perParticle);
    EXPECT_EQ(56, part.instanceStride);
    EXPECT_EQ(4, perParticle);
    ASSERT_NE(nullptr, r.GetFrameData().instanceBuffer);
    EXPECT_EQ(64u, r.GetFrameData().instanceBuffer->GetCount());
    EXPECT_EQ(1, part.meshHasColors);
    // Instances per mesh as each particle chooses.
    int32_t counts[2] = {0, 0};
    for (uint32_t seed = 0; seed < 33; ++seed)
        ++counts[ReferenceMesh(seed, 2)];
    EXPECT_EQ(counts[0], part.meshes[0].instanceCount);
    EXPECT_EQ(counts[1], part.meshes[1].instanceCount);
    EXPECT_EQ(0.0f, part.uvAnimated);
    EXPECT_EQ(1.0f, part.tilesX);
    EXPECT_EQ(1.0f, part.inverseTilesX);
    EXPECT_EQ(1.0f, part.inverseTilesY);
    ReleaseParticleMeshPart(part);
    bufferCalls();

    ParticleMeshPart again;
    prepare({0, 3, 9}, 0, again, perParticle);
    EXPECT_TRUE(bufferCalls().empty()) << "the same count and stride reuse the buffer";
    ReleaseParticleMeshPart(again);

    ParticleMeshPart wider;
    prepare({0, 3, 9, 23}, 0, wider, perParticle);
    EXPECT_EQ(60, wider.instanceStride);
    EXPECT_EQ(8, perParticle);
    EXPECT_EQ((std::vector<std::string>{"EndGeometryJobFrame", "InsertCPUFence", "WaitOnCPUFence", "DeleteBuffer", "CreateBuffer"}), bufferCalls());
    ReleaseParticleMeshPart(wider);

    // A 4 x 2 sheet animating UV channel 0.
    ParticleMeshPart sheet;
    prepare({0, 3, 4, 9, 23}, kParticleRenderTextureSheetActive | kParticleRenderUV0Animated | 4u | (2u << 10), sheet, perParticle);
    EXPECT_EQ(1.0f, sheet.uvAnimated);
    EXPECT_EQ(4.0f, sheet.tilesX);
    EXPECT_EQ(0.25f, sheet.inverseTilesX);
    EXPECT_EQ(0.5f, sheet.inverseTilesY);
    ReleaseParticleMeshPart(sheet);
}
class ParticleGeometryJob : public ParticleRendererTest
{
};

TEST_F(ParticleGeometryJob, RenderParamsFollowTheCameraAndTheSimulationSpace)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        float viewWidth;
        int32_t simulationSpace;
        int32_t scalingMode;
        bool shadow;
        Vector2f orthographicLimits, perspectiveLimits;
        uint32_t flags; // beyond the tile bits
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        // Orthographic size 2, aspect 1: view width 4; max 0.5 of it.
        {"orthographic, local unscaled", true, 4.0f, 0, 0, false, Vector2f(0, 2), Vector2f(0, 0), (1u << 30) | (1u << 29)},
        {"orthographic, world", true, 4.0f, 1, 0, false, Vector2f(0, 2), Vector2f(0, 0), 1u << 30},
        // Width 50 at the far distance 100: the max grows with the (negative) depth.
        {"perspective", false, 50.0f, 1, 0, false, Vector2f(0, 0), Vector2f(0, -0.25f), 0},
        {"an infinite width means no limit", false, inf, 1, 0, false, Vector2f(0, 0), Vector2f(0, -1), 0},
        {"local, scaling mode 1", true, 4.0f, 0, 1, true, Vector2f(0, 2), Vector2f(0, 0), (1u << 30) | (1u << 28)},
    };
    for (const Case& test : cases)
    {
        ParticleSystemRenderer& renderer = MakeRenderer(test.name);
        ParticleSystem& system = *renderer.GetGameObject().QueryComponent<ParticleSystem>();
        system.GetReadOnlyState().moveWithTransform = test.simulationSpace;
        system.GetReadOnlyState().scalingMode = test.scalingMode;
        RendererCameraData camera;
        camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        camera.orthographic = test.orthographic ? 1 : 0;
        camera.shadowPass = test.shadow ? 1 : 0;
        camera.viewWidth = test.viewWidth;
        camera.viewWidthDistance = 100.0f;
        ParticleRenderParams params;
        FillRenderParams(params, camera, renderer, &system);
        EXPECT_EQ(0.0f, params.depthRow.x) << test.name;
        EXPECT_EQ(0.0f, params.depthRow.y) << test.name;
        EXPECT_EQ(-1.0f, params.depthRow.z) << test.name;
        EXPECT_EQ(-10.0f, params.depthRow.w) << test.name;
        EXPECT_EQ(test.orthographicLimits.x, params.sizeLimitsOrthographic.x) << test.name;
        EXPECT_EQ(test.orthographicLimits.y, params.sizeLimitsOrthographic.y) << test.name;
        EXPECT_EQ(test.perspectiveLimits.x, params.sizeLimitsPerspective.x) << test.name;
        EXPECT_FLOAT_EQ(test.perspectiveLimits.y, params.sizeLimitsPerspective.y) << test.name;
        EXPECT_EQ(test.flags | 1u | (1u << 10), params.renderFlags) << test.name;
        // The camera's own axes back in world space: its depth axis points back at it.
        EXPECT_EQ(-1.0f, params.cameraToWorld.Get(2, 2)) << test.name;
        EXPECT_EQ(-10.0f, params.cameraToWorld.Get(2, 3)) << test.name;
    }
    // Turned, scaled and mirrored views: the camera-to-world matrix is the view's inverse.
    const Matrix4x4f views[] = {Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1),
        Matrix4x4f(0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, -1, 0, 3, -2, 5, 1), Matrix4x4f(2, 0, 0, 0, 0, 0, -0.5f, 0, 0, 1, 0, 0, 1, 2, 3, 1)};
    ParticleSystemRenderer& renderer = MakeRenderer("Inverse");
    for (const Matrix4x4f& view : views)
    {
        RendererCameraData camera;
        camera.viewMatrix = view;
        ParticleRenderParams params;
        FillRenderParams(params, camera, renderer, renderer.GetGameObject().QueryComponent<ParticleSystem>());
        const glm::mat4 expected = glm::inverse(glm::make_mat4(view.GetPtr()));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(expected[c][r], params.cameraToWorld.Get(r, c), 1e-6f) << r << "," << c;
    }
    // The system's modules: the sheet's tiles, channel mask and animation bit, the renderer's flip, the
    // shape's alignment to the direction.
    {
        ParticleSystem& system = *renderer.GetGameObject().QueryComponent<ParticleSystem>();
        UVModule& sheet = system.GetModules().uv;
        sheet.enabled = true;
        sheet.tilesX = 4;
        sheet.tilesY = 2;
        sheet.uvChannelMask = 3;
        system.GetModules().shape.enabled = true;
        system.GetModules().shape.alignToDirection = true;
        renderer.SetFlip(Vector3f(0.0f, 0.5f, 0.0f));
        RendererCameraData camera;
        ParticleRenderParams params;
        FillRenderParams(params, camera, renderer, &system);
        EXPECT_EQ(4u | (2u << 10) | (3u << 19) | (1u << 25) | (1u << 26) | (1u << 31), params.renderFlags);
        EXPECT_EQ(8.0f, params.frameCount);
        sheet.enabled = false;
        system.GetModules().shape.enabled = false;
        renderer.SetFlip(Vector3f(std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f));
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), renderer.GetFlip()) << "held to [0, 1], NaN as 0";
        FillRenderParams(params, camera, renderer, &system);
        EXPECT_EQ(1u | (1u << 10) | (1u << 26), params.renderFlags);
        EXPECT_EQ(1.0f, params.frameCount);
        renderer.SetFlip(Vector3f(0.0f, 0.0f, 0.0f));
    }
    for (const float direction : {1.0f, 0.0f})
        for (const uint16_t mode : {uint16_t(kParticleRenderBillboard), uint16_t(kParticleRenderStretched)})
        {
            const float expected = direction == 1.0f ? 0.0f : (mode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
            EXPECT_NEAR(expected, ComputeNormalBend(direction, mode), 1e-7) << direction << " " << mode;
        }
}
// The job's arrays in one block: colours first, the frames and the sort pairs behind them when
// wanted, each for the count rounded up to four; the sheet asks for frames only when it animates.
TEST_F(ParticleGeometryJob, RenderArraysShareOneBlock)
{
    struct Case
    {
        bool frames, sorting;
        ptrdiff_t framesAt, sortAt; // bytes from the colours, -1 absent
    };
    for (const Case& test : {Case{false, false, -1, -1}, Case{true, false, 32, -1}, Case{false, true, -1, 32}, Case{true, true, 32, 64}})
    {
        ParticleRenderArrays arrays = AllocateParticleRenderArrays(5, test.frames, test.sorting);
        ASSERT_NE(nullptr, arrays.colors);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(arrays.colors) % 16);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(arrays.colors);
        EXPECT_EQ(test.framesAt, arrays.frames != nullptr ? reinterpret_cast<const uint8_t*>(arrays.frames) - base : -1);
        EXPECT_EQ(test.sortAt, arrays.sortIndices != nullptr ? reinterpret_cast<const uint8_t*>(arrays.sortIndices) - base : -1);
        FreeParticleRenderArrays(arrays);
        EXPECT_EQ(nullptr, arrays.colors);
    }
    ParticleSystem& system = MakeSystem("Sheet");
    ParticleSystemModules& modules = system.GetModules();
    modules.uv.enabled = true;
    modules.uv.tilesX = 1;
    modules.uv.tilesY = 1;
    modules.uv.mode = 0;
    EXPECT_FALSE(ParticleSheetWantsFrames(modules)) << "one tile";
    modules.uv.tilesY = 2;
    EXPECT_TRUE(ParticleSheetWantsFrames(modules));
    modules.uv.tilesY = 1;
    modules.uv.mode = 1;
    EXPECT_TRUE(ParticleSheetWantsFrames(modules)) << "sprites";
    modules.uv.enabled = false;
    EXPECT_FALSE(ParticleSheetWantsFrames(modules));
}

class ParticleRendererScene : public ParticleRendererTest
{
};

void ExpectBox(const AABB& box, Vector3f centre, Vector3f extent, const char* what)
{
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(centre[k], box.m_Center[k], 1e-5f) << what << " centre " << k;
        EXPECT_NEAR(extent[k], box.m_Extent[k], 1e-5f) << what << " extent " << k;
    }
}

// The renderer update carries the system's bounds into the renderer and hands a moved transform
// to the system before it reads the system's matrices.
TEST_F(ParticleRendererScene, TheTransformUpdateCarriesTheSystemBoundsAndMovesTheSystem)
{
    RendererUpdateManager* manager = GetRendererUpdateManagerPtr();
    ASSERT_NE(nullptr, manager);
    const RendererUpdateManager::TypeEntry& entry = manager->GetEntry(kRendererParticleSystem);
    ASSERT_TRUE(entry.registered);
    EXPECT_NE(0u, entry.systemMask & GetTRSInterestMask()) << "the system's interest bit";

    ParticleSystemRenderer& renderer = MakeRenderer("Local");
    ParticleSystem& system = *renderer.GetGameObject().QueryComponent<ParticleSystem>();
    Transform& transform = *renderer.GetGameObject().QueryTransform();
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    system.GetReadOnlyState().scalingMode = kScalingModeHierarchy;
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetLocalScale(Vector3f(2, 1, 1));
    UpdateTransformState(system);
    system.GetState().boundsMin = Vector3f(-1, -1, -1);
    system.GetState().boundsMax = Vector3f(1, 1, 1);
    system.SetTransformInterest(true);
    renderer.SetLastUpdateFrame(-1);
    renderer.InvalidateBounds();
    manager->UpdateSingleRenderer(renderer, GetRendererScene());
    // View-facing particles: the axis columns scaled by (1, 2, 2) before carrying the bounds.
    const BaseRendererData& data = renderer.GetRendererData();
    ExpectBox(data.worldAABB, Vector3f(1, 2, 3), Vector3f(2, 2, 2), "local, view");
    ExpectBox(data.localAABB, Vector3f(0, 0, 0), Vector3f(1, 1, 1), "local bounds");
    EXPECT_EQ(0, std::memcmp(&data.worldMatrix, &data.previousWorldMatrix, sizeof(Matrix4x4f))) << "the first update has no motion";
    EXPECT_EQ(2.0f, data.worldMatrix.Get(0, 0));
    if (renderer.IsInScene())
        ExpectBox(GetRendererScene().GetBounds()[size_t(renderer.GetSceneHandle())], Vector3f(1, 2, 3), Vector3f(2, 2, 2), "the scene's copy");

    // A move reaches the system through the renderer's update: its matrices follow, the bounds with them.
    const Matrix4x4f before = data.worldMatrix;
    manager->IncrementFrameNumber();
    transform.SetPosition(Vector3f(-4, 0, 0));
    manager->UpdateAll(GetRendererScene());
    EXPECT_EQ(-4.0f, system.GetState().localToWorld.Get(0, 3)) << "the system took the new transform";
    ExpectBox(data.worldAABB, Vector3f(-4, 0, 0), Vector3f(2, 2, 2), "moved");
    EXPECT_EQ(0, std::memcmp(&before, &data.previousWorldMatrix, sizeof(Matrix4x4f)));
    EXPECT_EQ(-4.0f, data.worldMatrix.Get(0, 3));

    // World simulation: the bounds are world bounds; the local ones come through the kept world-to-local.
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    system.GetState().boundsMin = Vector3f(-4, 1, 0);
    system.GetState().boundsMax = Vector3f(0, 3, 2);
    renderer.InvalidateBounds();
    manager->UpdateSingleRenderer(renderer, GetRendererScene());
    ExpectBox(data.worldAABB, Vector3f(-2, 2, 1), Vector3f(2, 1, 1), "world");
    ExpectBox(data.localAABB, Vector3f(1, 2, 1), Vector3f(1, 1, 1), "world, local bounds");

    // The matrix the local bounds are carried by, per alignment.
    struct Case
    {
        int32_t alignment;
        Vector3f scale, expected;
    };
    const Case cases[] = {
        {kParticleAlignView, Vector3f(2, 1, 1), Vector3f(2, 2, 2)},
        {kParticleAlignView, Vector3f(0, 1, 3), Vector3f(0, 3, 3)},
        {kParticleAlignWorld, Vector3f(2, 1, 1), Vector3f(2, 1, 1)},
        {kParticleAlignLocal, Vector3f(1, 0.5f, 4), Vector3f(1, 0.5f, 4)},
    };
    for (const Case& test : cases)
    {
        Matrix4x4f matrix;
        matrix.SetScale(test.scale);
        const Matrix4x4f carried = ParticleBoundsMatrix(matrix, test.alignment);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(test.expected[k], carried.Get(k, k)) << test.alignment << " axis " << k;
    }
}

// Node fields: the batch key from the layout, trail lighting and sprite texture; the run flags.
TEST_F(ParticleRendererScene, BatchKeysAndFlags)
{
    struct Key
    {
        uint32_t layout, trail, sprite, expected;
    };
    // Reference values of (((layout x 33) ^ trail) x 33 ^ sprite) x 33 modulo 2^32.
    for (const Key& key : {Key{0x9dbe552au, 0, 0, 0xdbb13ceau}, Key{0x9dbe552au, 0xffffffffu, 0, 0x244ebed5u}, Key{0x9dbe552au, 0, 5, 0xdbb13d8fu}})
        EXPECT_EQ(key.expected, ParticleBatchKey(key.layout, key.trail, key.sprite)) << std::hex << key.trail << " " << key.sprite;
    struct Flags
    {
        uint16_t mode;
        int32_t indexFormat;
        bool instancing;
        uint32_t expected;
    };
    const Flags flags[] = {{kParticleRenderBillboard, 1, true, 1}, {kParticleRenderStretched, 0, false, 1}, {kParticleRenderMesh, 1, false, 0},
        {kParticleRenderMesh, 0, false, 1}, {kParticleRenderMesh, 1, true, 12}, {kParticleRenderMesh, 0, true, 13}};
    for (const Flags& f : flags)
        EXPECT_EQ(f.expected, ParticleBatchingFlags(f.mode, f.indexFormat, f.instancing)) << f.mode << " " << f.indexFormat << " " << f.instancing;
}

// The three mask stencil states follow the device: made after graphics start and at every
// re-initialisation, forgotten at clean-up.
TEST_F(ParticleRendererScene, MaskStencilStatesFollowTheDevice)
{
    GfxDeviceRecorder recorder;
    SetGfxDevice(&recorder);
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    ASSERT_TRUE(GlobalCallbacks::Get().afterEngineGraphicsInitialized.IsRegistered(&CreateMaskInteractionStencilStates));
    ASSERT_TRUE(device.recreateResources.IsRegistered(&CreateMaskInteractionStencilStates));
    ASSERT_TRUE(device.releaseResources.IsRegistered(&ClearMaskInteractionStencilStates));
    // What the graphics start runs (the whole list wants a whole engine).
    CreateMaskInteractionStencilStates();
    EXPECT_EQ(3u, recorder.CountCalls("CreateStencilState"));
    for (int32_t m = 0; m < 3; ++m)
        EXPECT_NE(nullptr, GetParticleMaskInteractionStencilState(m)) << m;
    device.releaseResources.Invoke();
    for (int32_t m = 0; m < 3; ++m)
        EXPECT_EQ(nullptr, GetParticleMaskInteractionStencilState(m)) << m;
    device.recreateResources.Invoke();
    for (int32_t m = 0; m < 3; ++m)
        EXPECT_NE(nullptr, GetParticleMaskInteractionStencilState(m)) << m;
    EXPECT_EQ(nullptr, GetParticleMaskInteractionStencilState(3));
    ParticleSystemRenderer::CleanupClass();
    EXPECT_FALSE(device.recreateResources.IsRegistered(&CreateMaskInteractionStencilStates));
    EXPECT_FALSE(device.releaseResources.IsRegistered(&ClearMaskInteractionStencilStates));
    InitializeParticleRendererScene();
    device.releaseResources.Invoke();
    SetGfxDevice(nullptr);
}
class ParticleRendererDraw : public ParticleRendererTest
{
protected:
    // An orthographic camera at z -10 looking along +z, 4 units wide.
    static RendererCameraData OrthographicCamera()
    {
        RendererCameraData camera;
        camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        camera.orthographic = 1;
        camera.viewWidth = 4.0f;
        camera.viewWidthDistance = 100.0f;
        return camera;
    }
};

// One preparation over a list: the billboard renderers reserve their quads one after the other in
// the frame's buffers, the others nothing; each job drops its reference on the particles. Their
// nodes then draw in one device call, a node without particles adding no range.
TEST_F(ParticleRendererDraw, PreparedRenderersDrawTheirQuadsInOneCall)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    ParticleSystemRenderer& five = MakeRenderer("Five");
    ParticleSystemRenderer& empty = MakeRenderer("Empty");
    ParticleSystemRenderer& hidden = MakeRenderer("Hidden");
    ParticleSystemRenderer& meshless = MakeRenderer("Meshless");
    ParticleSystemRenderer& three = MakeRenderer("Three");
    auto systemOf = [](ParticleSystemRenderer& renderer) -> ParticleSystem& { return *renderer.GetGameObject().QueryComponent<ParticleSystem>(); };
    systemOf(five).Emit(5);
    systemOf(hidden).Emit(3);
    systemOf(meshless).Emit(2);
    systemOf(three).Emit(3);
    hidden.SetRenderMode(kParticleRenderNone);
    meshless.SetRenderMode(kParticleRenderMesh);
    meshless.GetFrameData().meshPart.meshIndexCount = 7;
    meshless.GetFrameData().meshPart.instanced = 1;
    meshless.GetFrameData().trailVertexCount = 9;
    ASSERT_EQ(5u, size_t(systemOf(five).GetParticleCount()));

    RendererCameraData camera;
    camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
    camera.orthographic = 1;
    camera.viewWidth = 4.0f;
    camera.viewWidthDistance = 100.0f;
    BaseRenderer* const list[] = {&five, &empty, &hidden, &meshless, &three};
    PrepareParticleRenderers(list, 5, camera);
    device.EndGeometryJobFrame();

    const ParticleRendererFrameData& first = five.GetFrameData();
    EXPECT_EQ(5, first.particleCount);
    EXPECT_EQ(36u, first.vertexStride);
    EXPECT_EQ(0u, first.vertexByteOffset);
    EXPECT_EQ(0u, first.indexByteOffset);
    ASSERT_NE(nullptr, first.vertexChunk.buffer);
    // 5 particles reserve 8 quads: 32 vertices of 36 bytes.
    EXPECT_EQ(1152u, three.GetFrameData().vertexByteOffset);
    EXPECT_EQ(3, three.GetFrameData().particleCount);
    EXPECT_EQ(first.vertexChunk.buffer, three.GetFrameData().vertexChunk.buffer);
    EXPECT_EQ(first.indexChunk.buffer, three.GetFrameData().indexChunk.buffer);
    EXPECT_EQ(0, empty.GetFrameData().particleCount);
    // Trails only: the particles are counted (its trails draw through them), no quads reserved.
    EXPECT_EQ(3, hidden.GetFrameData().particleCount);
    EXPECT_EQ(nullptr, hidden.GetFrameData().vertexChunk.buffer);
    EXPECT_EQ(0u, hidden.GetFrameData().trailVertexCount);
    EXPECT_EQ(0u, meshless.GetFrameData().meshPart.meshIndexCount);
    EXPECT_EQ(0, meshless.GetFrameData().meshPart.instanced);
    EXPECT_EQ(0u, meshless.GetFrameData().trailVertexCount);
    EXPECT_EQ(0, meshless.GetFrameData().particleCount);
    for (ParticleSystemRenderer* renderer : {&five, &empty, &hidden, &meshless, &three})
        EXPECT_EQ(1, systemOf(*renderer).GetParticleStorage().GetRefCount()) << renderer->GetName() << ": the job gave its reference back";

    ParticleRenderNodeData data[3];
    const ParticleSystemRenderer* sources[3] = {&five, &empty, &three};
    RenderNode nodes[3] = {};
    RenderNodeRunItem items[3];
    for (int i = 0; i < 3; ++i)
    {
        data[i].frame = sources[i]->GetFrameData();
        data[i].renderMode = kParticleRenderBillboard;
        nodes[i].rendererKindData = &data[i];
        items[i] = RenderNodeRunItem{i, 0};
    }
    auto drawLines = [&device] {
        std::vector<std::string> lines;
        for (const std::string& line : device.GetLines())
            if (line.rfind("DrawBuffersFromGeometryJob", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    device.ClearLines();
    DrawParticleNodesBatched(nodes, items, 3, first.vertexFormat->GetAvailableChannels(), false);
    const std::vector<std::string> batch = drawLines();
    ASSERT_EQ(1u, batch.size());
    // (vertices, stride, indices, index stride, fence, ranges, range count, declaration)
    const std::string suffix = ", 2, null)";
    EXPECT_EQ(0, batch[0].compare(batch[0].size() - suffix.size(), suffix.size(), suffix)) << batch[0] << ": two ranges";

    // The single-node entry draws what a batch of one does.
    device.ClearLines();
    DrawParticleNodesBatched(nodes, items, 1, first.vertexFormat->GetAvailableChannels(), false);
    const std::vector<std::string> one = drawLines();
    device.ClearLines();
    DrawParticleNode(nodes[0], 0);
    EXPECT_EQ(one, drawLines());
    ASSERT_EQ(1u, one.size());

    // A system destroyed while its job may still run: the job's reference keeps the particles
    // until it is done, and the job frees them.
    ParticleSystemRenderer& doomed = MakeRenderer("Doomed");
    systemOf(doomed).Emit(4);
    BaseRenderer* const alone[] = {&doomed};
    PrepareParticleRenderers(alone, 1, camera);
    DestroyObjectHighLevel(&doomed.GetGameObject());
    device.EndGeometryJobFrame();
    SetGfxDevice(nullptr);
}
class ParticleTrailDraw : public ParticleRendererTest
{
};

// Ribbon trails of three particles (one ribbon: 2 + 6 = 8 vertices) are reserved in the frame's
// trail buffer, each renderer's range at its running total rounded up to its stride; a batch
// draws the trail entry (material 1) first, as one strip, then the particles.
TEST_F(ParticleTrailDraw, TrailStripsDrawBeforeTheParticles)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    // The trail formats, as the engine's start resolves them.
    StaticVertexFormat::ResolveAll();
    ParticleSystemRenderer& plain = MakeRenderer("Plain");
    ParticleSystemRenderer& lit = MakeRenderer("Lit");
    auto systemOf = [](ParticleSystemRenderer& renderer) -> ParticleSystem& { return *renderer.GetGameObject().QueryComponent<ParticleSystem>(); };
    for (ParticleSystemRenderer* renderer : {&plain, &lit})
    {
        TrailModule& trail = systemOf(*renderer).GetModules().trail;
        trail.enabled = true;
        trail.mode = kTrailModeRibbon;
        systemOf(*renderer).Emit(3);
    }
    systemOf(lit).GetModules().trail.generateLightingData = true;
    RendererCameraData camera;
    camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
    camera.orthographic = 1;
    camera.viewWidth = 4.0f;
    BaseRenderer* const list[] = {&plain, &lit};
    PrepareParticleRenderers(list, 2, camera);
    device.EndGeometryJobFrame();
    const ParticleRendererFrameData& a = plain.GetFrameData();
    const ParticleRendererFrameData& b = lit.GetFrameData();
    EXPECT_EQ(8u, a.trailVertexCount);
    EXPECT_EQ(0u, a.trailVertexByteOffset);
    EXPECT_EQ(0, a.trailHasLightingData);
    // 8 x 24 = 192 bytes, rounded up to 52: 208.
    EXPECT_EQ(208u, b.trailVertexByteOffset);
    EXPECT_EQ(1, b.trailHasLightingData);
    ASSERT_NE(nullptr, a.trailVertexChunk.buffer);
    EXPECT_EQ(a.trailVertexChunk.buffer, b.trailVertexChunk.buffer);
    EXPECT_EQ(-1, lit.GetTrailLightingKey());
    EXPECT_EQ(0, plain.GetTrailLightingKey());
    for (ParticleSystemRenderer* renderer : {&plain, &lit})
        EXPECT_EQ(1, systemOf(*renderer).GetParticleStorage().GetRefCount()) << renderer->GetName() << ": both jobs gave their references back";
    EXPECT_EQ(25u, GetLineVertexFormat(false).GetChannelMask());
    EXPECT_EQ(31u, GetLineVertexFormat(true).GetChannelMask());

    struct Case
    {
        const char* what;
        const ParticleSystemRenderer* renderer;
        int32_t particleCount; // < 0: as prepared
        uint32_t stride, firstVertex;
        size_t draws; // trail and particles, or particles alone
    };
    const Case cases[] = {
        {"unlit: 24-byte vertices from vertex 0", &plain, -1, 24, 0, 2},
        {"lit: 52-byte vertices from vertex 208 / 52", &lit, -1, 52, 4, 2},
        {"no particles: no trail", &plain, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ParticleRenderNodeData data;
        data.frame = c.renderer->GetFrameData();
        if (c.particleCount >= 0)
            data.frame.particleCount = c.particleCount;
        data.renderMode = kParticleRenderBillboard;
        RenderNode node = {};
        node.rendererKindData = &data;
        const RenderNodeRunItem items[2] = {{0, kParticleTrailMaterialIndex}, {0, 0}};
        device.draws.clear();
        DrawParticleNodesBatched(&node, items, 2, a.vertexFormat->GetAvailableChannels(), false);
        ASSERT_EQ(c.draws, device.draws.size()) << c.what;
        if (c.draws == 0)
            continue;
        const GfxDeviceRecorder::RecordedDraw& trail = device.draws[0];
        EXPECT_EQ(nullptr, trail.indexBuffer) << c.what;
        ASSERT_EQ(1u, trail.ranges.size()) << c.what;
        EXPECT_EQ(kPrimitiveTriangleStrip, trail.ranges[0].topology) << c.what;
        EXPECT_EQ(c.firstVertex, trail.ranges[0].firstVertex) << c.what;
        EXPECT_EQ(8u, trail.ranges[0].vertexCount) << c.what;
        EXPECT_EQ(c.stride, trail.streams[0].stride) << c.what;
        EXPECT_EQ(GetLineVertexFormat(c.stride == 52).GetVertexFormat()->GetVertexDeclaration(device, a.vertexFormat->GetAvailableChannels()), trail.declaration)
            << c.what;
        // Then the three quads.
        EXPECT_EQ(36u, device.draws[1].streams[0].stride) << c.what;
        EXPECT_EQ(kPrimitiveTriangles, device.draws[1].ranges[0].topology) << c.what;
    }
    // A run holding both formats draws each with its own stride.
    ParticleRenderNodeData both[2];
    RenderNode pair[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        both[i].frame = (i == 0 ? plain : lit).GetFrameData();
        both[i].renderMode = kParticleRenderNone;
        pair[i].rendererKindData = &both[i];
    }
    const RenderNodeRunItem trails[2] = {{0, kParticleTrailMaterialIndex}, {1, kParticleTrailMaterialIndex}};
    device.draws.clear();
    DrawParticleNodesBatched(pair, trails, 2, a.vertexFormat->GetAvailableChannels(), false);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(24u, device.draws[0].streams[0].stride);
    EXPECT_EQ(52u, device.draws[1].streams[0].stride);
    EXPECT_EQ(4u, device.draws[1].ranges[0].firstVertex);
    SetGfxDevice(nullptr);
}

// The mask members bind their stencil state before anything else, even when no node of the batch
// draws; a node whose sheet gives a sprite texture hands "_MainTex" to the device.
// A direct device (the player's OpenGL ES one is direct) is never served by the pool: the render
// writes into the frame's transient buffers, and the pool neither grows nor hears frame events.
TEST_F(ParticleRendererDraw, OnADirectDeviceTheFramesBuffersServeAndThePoolStaysOut)
{
    GfxDeviceRecorder device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    ParticleSystemRenderer& renderer = MakeRenderer("Direct");
    renderer.GetGameObject().QueryComponent<ParticleSystem>()->Emit(6);
    const RendererCameraData camera = OrthographicCamera();
    BaseRenderer* const list[] = {&renderer};
    for (int frame = 0; frame < 3; ++frame)
    {
        PrepareParticleRenderers(list, 1, camera);
        EXPECT_NE(nullptr, renderer.GetFrameData().vertexChunk.buffer) << frame;
        device.EndGeometryJobFrame();
        device.InvokeDeviceEventCallbacks();
        ReleaseFrameGeometryBuffers(device);
    }
    EXPECT_FALSE(ParticleBufferPool::IsEventRegistered());
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(0));
    EXPECT_EQ(0u, ParticleBufferPool::GetEntryCount(1));
    SetGfxDevice(nullptr);
}

// A device that takes the jobs for later, as a threaded one does when a chunk has no mapping yet.
struct DeferringRecorder : GfxDeviceRecorder
{
    bool ScheduleDynamicVBOGeometryJobs(GeometryJobFence fence, GeometryJobForEachFunc jobFunction, GeometryJobFunc combineFunction,
        GeometryJobPrepareFunc prepareFunction, void* jobData, uint32_t jobCount, const GeometryBufferReference& vertexChunk,
        const GeometryBufferReference& indexChunk) override
    {
        GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(fence, jobFunction, combineFunction, prepareFunction, jobData, jobCount, vertexChunk, indexChunk);
        return true;
    }
    // Fences counted from 1, as a device's are.
    uint32_t InsertCPUFence() override
    {
        GfxDeviceRecorder::InsertCPUFence();
        return ++fences;
    }
    uint32_t fences = 0;
};

// Jobs the device deferred read the particles later: the preparation hands the particle service
// a CPU fence, which the next update waits on before it changes them.
TEST_F(ParticleRendererDraw, JobsADeviceDefersAreFencedBeforeTheParticlesChange)
{
    DeferringRecorder device;
    SetGfxDevice(&device);
    ParticleSystemRenderer& renderer = MakeRenderer("Deferred");
    renderer.GetGameObject().QueryComponent<ParticleSystem>()->Emit(3);
    const RendererCameraData camera = OrthographicCamera();
    BaseRenderer* const list[] = {&renderer};
    device.ClearLines();
    PrepareParticleRenderers(list, 1, camera);
    EXPECT_EQ(1u, device.CountCalls("InsertCPUFence"));
    EXPECT_NE(0u, GetParticleSystemManager().GetRenderFence());
    WaitForRenderJobs();
    EXPECT_EQ(1u, device.CountCalls("WaitOnCPUFence"));
    EXPECT_EQ(0u, GetParticleSystemManager().GetRenderFence());
    device.EndGeometryJobFrame();
    SetGfxDevice(nullptr);
}

TEST_F(ParticleRendererDraw, MaskMembersBindTheirStencilStateAndTheSpriteTexture)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    CreateMaskInteractionStencilStates();
    ParticleRenderNodeData data;
    data.renderMode = kParticleRenderBillboard;
    RenderNode node = {};
    node.rendererKindData = &data;
    const RenderNodeRunItem item{0, 0};
    for (const int32_t mask : {0, 1, 2, 7})
    {
        SelectParticleDrawCallbacks(node, mask);
        device.ClearLines();
        node.runCallback(&node, &item, 1, 0, false);
        const bool binds = mask == 1 || mask == 2;
        EXPECT_EQ(binds ? 1u : 0u, device.CountCalls("SetStencilState")) << mask;
        device.ClearLines();
        node.drawCallback(node, 0);
        EXPECT_EQ(0u, device.CountCalls("DrawBuffersFromGeometryJob")) << "nothing to draw";
    }
    // Buffers the recorder only names.
    data.frame.particleCount = 1;
    data.frame.vertexChunk.buffer = reinterpret_cast<decltype(data.frame.vertexChunk.buffer)>(uintptr_t(64));
    data.frame.indexChunk.buffer = reinterpret_cast<decltype(data.frame.indexChunk.buffer)>(uintptr_t(128));
    SelectParticleDrawCallbacks(node, 0);
    device.ClearLines();
    node.runCallback(&node, &item, 1, 0, false);
    const size_t without = device.CountCalls("SetShaderPropertiesCopied");
    EXPECT_EQ(1u, device.CountCalls("DrawBuffersFromGeometryJob"));
    data.frame.spriteTexture = TextureID(5);
    device.ClearLines();
    node.runCallback(&node, &item, 1, 0, false);
    EXPECT_EQ(without + 1, device.CountCalls("SetShaderPropertiesCopied"));
    ClearMaskInteractionStencilStates();
    SetGfxDevice(nullptr);
}
class ParticleMeshDraw : public ParticleMeshSizing
{
protected:
    static ParticleSystem& SystemOf(ParticleSystemRenderer& renderer) { return *renderer.GetGameObject().QueryComponent<ParticleSystem>(); }
    static RendererCameraData Camera()
    {
        RendererCameraData camera;
        camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        camera.orthographic = 1;
        camera.viewWidth = 4.0f;
        return camera;
    }
    ParticleSystemRenderer& MakeMeshRenderer(const char* name, Mesh& mesh, size_t particles)
    {
        ParticleSystemRenderer& r = MakeRenderer(name);
        r.SetRenderMode(kParticleRenderMesh);
        EXPECT_TRUE(r.SetMesh(0, &mesh));
        SystemOf(r).Emit(int32_t(particles));
        return r;
    }
};

// The renderers of one preparation take their copies one after the other in the shared buffers:
// each vertex range at the running total rounded up to its stride, each index range to its index
// size, the quads' shared index range after the meshes'. A node then draws its reserved range.
// On a device without 32-bit indices a 32-bit mesh is refused with a warning naming the renderer,
// and its trails still draw.
TEST_F(ParticleMeshDraw, PreparationPlacesEveryRendererAndRefusesWideIndicesWhereTheDeviceHasNone)
{
    CapsScope caps;
    GetGraphicsCaps().has32BitIndexBuffers = true;
    Mesh& wideMesh = *Mesh::CreateRuntimeMesh();
    m_Objects.push_back(wideMesh.GetInstanceID());
    wideMesh.SetIndexFormat(Mesh::kIndexFormat32);
    const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(wideMesh.SetVertices(corners, 3));
    ASSERT_TRUE(wideMesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0));
    ASSERT_EQ(12u, wideMesh.GetIndexBuffer().size());
    ParticleSystemRenderer& narrow = MakeMeshRenderer("Narrow", MakeBigMesh(3), 1);
    ParticleSystemRenderer& wide = MakeMeshRenderer("Wide", wideMesh, 2);
    ParticleSystemRenderer& quads = MakeRenderer("Quads");
    SystemOf(quads).Emit(5);
    BaseRenderer* const list[] = {&narrow, &wide, &quads};
    PrepareParticleRenderers(list, 3, Camera());
    m_Device.EndGeometryJobFrame();
    struct Expected
    {
        const ParticleSystemRenderer* renderer;
        uint32_t stride, vertexOffset, indexOffset, vertices, indices;
        int32_t indexFormat;
    };
    // Position and colour: 16 bytes. 3 x 16 = 48; 6 index bytes rounded up to 8 for 32-bit; the
    // wide copies end at 48 + 96 = 144, rounded up to 36 for the quads: 144; their indices follow
    // 8 + 6 x 4 = 32.
    const Expected expected[] = {
        {&narrow, 16, 0, 0, 3, 3, 0},
        {&wide, 16, 48, 8, 6, 6, 1},
        {&quads, 36, 144, 32, 0, 0, 0},
    };
    for (const Expected& e : expected)
    {
        const ParticleRendererFrameData& frame = e.renderer->GetFrameData();
        EXPECT_EQ(e.stride, frame.vertexStride) << e.renderer->GetName();
        EXPECT_EQ(e.vertexOffset, frame.vertexByteOffset) << e.renderer->GetName();
        EXPECT_EQ(e.indexOffset, frame.indexByteOffset) << e.renderer->GetName();
        EXPECT_EQ(e.vertices, frame.meshPart.meshVertexCount) << e.renderer->GetName();
        EXPECT_EQ(e.indices, frame.meshPart.meshIndexCount) << e.renderer->GetName();
        EXPECT_EQ(e.indexFormat, frame.meshPart.meshIndexFormat) << e.renderer->GetName();
        EXPECT_NE(nullptr, frame.vertexChunk.buffer) << e.renderer->GetName();
        EXPECT_EQ(nullptr, frame.meshPart.meshes[0].renderingData) << e.renderer->GetName() << ": the snapshots are the job's";
        EXPECT_EQ(1, SystemOf(*const_cast<ParticleSystemRenderer*>(e.renderer)).GetParticleStorage().GetRefCount()) << e.renderer->GetName();
    }
    EXPECT_TRUE(SystemOf(narrow).GetParticleStorage().UsesAxisOfRotation());

    // Each node's range, the index size by its format; a node without copies draws nothing.
    struct DrawCase
    {
        const char* what;
        const ParticleSystemRenderer* renderer;
        uint32_t stride;      // 0: as prepared
        uint32_t meshIndices; // 0: none
        size_t draws;
        uint32_t indexStride, baseVertex;
    };
    const DrawCase draws[] = {
        {"16-bit copies from vertex 0", &narrow, 0, 3, 1, 2, 0},
        {"32-bit copies from vertex 48 / 16", &wide, 0, 6, 1, 4, 3},
        {"a stride of 20: ceil(48 / 20)", &wide, 20, 6, 1, 4, 3},
        {"a stride of 0 divides by 1", &wide, 0xFFFFFFFF, 6, 1, 4, 48},
        {"no copies", &wide, 0, 0, 0, 0, 0},
    };
    for (const DrawCase& c : draws)
    {
        ParticleRenderNodeData data;
        data.frame = c.renderer->GetFrameData();
        data.renderMode = kParticleRenderMesh;
        if (c.stride != 0)
            data.frame.vertexStride = c.stride == 0xFFFFFFFF ? 0 : c.stride;
        data.frame.meshPart.meshIndexCount = c.meshIndices;
        RenderNode node = {};
        node.rendererKindData = &data;
        SelectParticleDrawCallbacks(node, 0, true);
        const RenderNodeRunItem item{0, 0};
        m_Device.draws.clear();
        node.runCallback(&node, &item, 1, 0, false);
        ASSERT_EQ(c.draws, m_Device.draws.size()) << c.what;
        if (c.draws == 0)
            continue;
        const GfxDeviceRecorder::RecordedDraw& draw = m_Device.draws[0];
        EXPECT_EQ(c.indexStride, draw.indexStride) << c.what;
        ASSERT_EQ(1u, draw.ranges.size()) << c.what;
        const DrawBuffersRange& r = draw.ranges[0];
        EXPECT_EQ(kPrimitiveTriangles, r.topology) << c.what;
        EXPECT_EQ(data.frame.indexByteOffset, r.firstIndexByte) << c.what;
        EXPECT_EQ(c.meshIndices, r.indexCount) << c.what;
        EXPECT_EQ(c.baseVertex, r.baseVertex) << c.what;
        EXPECT_EQ(0u, r.firstVertex) << c.what;
        EXPECT_EQ(data.frame.meshPart.meshVertexCount, r.vertexCount) << c.what;
        EXPECT_EQ(0u, r.instanceCount) << c.what;
        EXPECT_EQ(0u, r.baseInstance) << c.what;
    }

    GetGraphicsCaps().has32BitIndexBuffers = false;
    TrailModule& trail = SystemOf(wide).GetModules().trail;
    trail.enabled = true;
    trail.mode = kTrailModeRibbon;
    StaticVertexFormat::ResolveAll();
    LogCollector log(LogCollector::kQuietConsole);
    BaseRenderer* const alone[] = {&wide};
    PrepareParticleRenderers(alone, 1, Camera());
    m_Device.EndGeometryJobFrame();
    ASSERT_EQ(1, log.Count("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform."));
    EXPECT_EQ(std::vector<int32_t>{wide.GetInstanceID()}, log.InstanceIDs());
    const ParticleRendererFrameData& refused = wide.GetFrameData();
    EXPECT_EQ(0u, refused.meshPart.meshIndexCount);
    EXPECT_EQ(nullptr, refused.vertexChunk.buffer) << "no mesh instruction";
    EXPECT_EQ(6u, refused.trailVertexCount);
    EXPECT_NE(nullptr, refused.trailVertexChunk.buffer);
    EXPECT_EQ(1, SystemOf(wide).GetParticleStorage().GetRefCount());
    ParticleRenderNodeData data;
    data.frame = refused;
    data.renderMode = kParticleRenderMesh;
    RenderNode node = {};
    node.rendererKindData = &data;
    SelectParticleDrawCallbacks(node, 0, true);
    const RenderNodeRunItem items[2] = {{0, kParticleTrailMaterialIndex}, {0, 0}};
    m_Device.draws.clear();
    node.runCallback(&node, items, 2, 0, false);
    ASSERT_EQ(1u, m_Device.draws.size()) << "the trail strip alone";
    EXPECT_EQ(kPrimitiveTriangleStrip, m_Device.draws[0].ranges[0].topology);
}

// The recorder keeping what the instanced draws hand over with each sheet.
class InstanceSheetRecorder : public GfxDeviceRecorder
{
public:
    struct Sheet
    {
        Vector4f uvShift;
        float useMeshColors;
        float baseInstance;
        ComputeBufferID buffer;
    };
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int base = sheet.FindFloatProperty(GetBaseInstanceIDPropertyName());
        const int uv = sheet.FindVectorProperty(FastPropertyName("kestu_ParticleUVShiftData"));
        const int colors = sheet.FindFloatProperty(FastPropertyName("kestu_ParticleUseMeshColors"));
        const int32_t buffer = sheet.FindValueOffset(FastPropertyName("kestu_ParticleInstanceData"), kShaderPropertyBuffer);
        if (base >= 0 && uv >= 0 && colors >= 0 && buffer >= 0)
        {
            Sheet kept{sheet.GetVector(uv), sheet.GetFloat(colors), sheet.GetFloat(base), 0};
            std::memcpy(&kept.buffer, sheet.GetValueBytes() + buffer, sizeof(kept.buffer));
            sheets.push_back(kept);
        }
        GfxDeviceRecorder::SetShaderPropertiesCopied(sheet);
    }
    std::vector<Sheet> sheets;
};

// A renderer that can use procedural instancing gets one job of its own that fills its instance
// buffer; its node waits for that job, then draws each mesh with instances from the mesh's first
// slot, the sheet naming the slot plus 0.5, the texture-sheet values as they are and the buffer.
TEST_F(ParticleMeshDraw, InstancedNodesDrawEachMeshFromItsSlots)
{
    CapsScope caps;
    InstanceSheetRecorder device;
    SetGfxDevice(&device);
    // Made before the device reports compute: no device buffer.
    ComputeBuffer bare(4, 56);
    GetGraphicsCaps().shaderCaps |= (1u << 11) | (1u << 14);
    GetGraphicsCaps().hasVertexStorageBuffers = true;
    ParticleSystemRenderer& r = MakeRenderer("Instanced");
    r.SetRenderMode(kParticleRenderMesh);
    r.SetEnableGPUInstancing(true);
    {
        LogCollector quiet(LogCollector::kQuietConsole);
        r.SetMaterial(MakeMaterial(true).GetInstanceID(), 0);
    }
    ASSERT_TRUE(r.SetMesh(0, &MakeChannelMesh(true, {0}, true)));
    ASSERT_TRUE(r.SetMesh(1, &MakeChannelMesh(false, {0})));
    SystemOf(r).Emit(16);
    ASSERT_TRUE(r.CanUseProceduralInstancing());
    BaseRenderer* const list[] = {&r};
    device.ClearLines();
    PrepareParticleRenderers(list, 1, Camera());
    const ParticleRendererFrameData& frame = r.GetFrameData();
    ASSERT_EQ(1, frame.meshPart.instanced);
    ASSERT_NE(nullptr, frame.instanceBuffer);
    EXPECT_EQ(0u, device.CountCalls("ScheduleDynamicVBOGeometryJobs")) << "no shared-buffer job";
    EXPECT_FALSE(IsGeometryJobFenceConsumed(frame.instancingFence));
    int32_t counts[2] = {0, 0};
    for (size_t i = 0; i < 16; ++i)
        ++counts[ReferenceMesh(SystemOf(r).GetParticleStorage().randomSeed[i], 2)];
    ASSERT_EQ(counts[0], frame.meshPart.meshes[0].instanceCount);
    ASSERT_EQ(counts[1], frame.meshPart.meshes[1].instanceCount);
    ASSERT_GT(counts[0] * counts[1], 0);

    struct Case
    {
        const char* what;
        int32_t instances[2];
        bool buffer, deviceBuffer, firstMeshSetUp;
        std::vector<uint32_t> firsts; // of the draws
    };
    const Case cases[] = {
        {"as prepared", {counts[0], counts[1]}, true, true, true, {0, uint32_t(counts[0])}},
        {"10 and 0: one draw", {10, 0}, true, true, true, {0}},
        {"10 and 6: the second from 10", {10, 6}, true, true, true, {0, 10}},
        {"a buffer without a device buffer names 0", {10, 6}, true, false, true, {0, 10}},
        {"no instance buffer: nothing", {10, 6}, false, true, true, {}},
        {"a mesh that cannot be set up keeps its slots", {10, 6}, true, true, false, {10}},
    };
    for (const Case& c : cases)
    {
        ParticleRenderNodeData data;
        data.frame = frame;
        data.renderMode = kParticleRenderMesh;
        data.frame.meshPart.meshes[0].instanceCount = c.instances[0];
        data.frame.meshPart.meshes[1].instanceCount = c.instances[1];
        data.frame.meshPart.uvAnimated = 1.0f;
        data.frame.meshPart.tilesX = 4.0f;
        data.frame.meshPart.inverseTilesX = 0.25f;
        data.frame.meshPart.inverseTilesY = 0.5f;
        data.frame.instanceBuffer = !c.buffer ? nullptr : c.deviceBuffer ? frame.instanceBuffer : &bare;
        if (!c.firstMeshSetUp)
            data.frame.meshPart.meshes[0].renderingData = nullptr;
        RenderNode node = {};
        node.rendererKindData = &data;
        SelectParticleDrawCallbacks(node, 0, true);
        device.ClearLines();
        device.draws.clear();
        device.sheets.clear();
        node.drawCallback(node, 0);
        // The job's records go into the instance buffer when the first draw consumes its fence.
        EXPECT_EQ(&c == &cases[0] ? 1u : 0u, device.CountCalls("SetComputeBufferData")) << c.what;
        ASSERT_EQ(c.firsts.size(), device.draws.size()) << c.what;
        ASSERT_EQ(c.firsts.size(), device.sheets.size()) << c.what;
        const std::vector<std::string> calls = device.GetCallNames();
        const auto put = std::find(calls.begin(), calls.end(), "PutGeometryJobGroupHandle");
        EXPECT_EQ(c.buffer, put != calls.end()) << c.what;
        if (!c.firsts.empty())
            EXPECT_LT(put - calls.begin(), std::find(calls.begin(), calls.end(), "DrawBuffers") - calls.begin()) << c.what << ": the records are in first";
        for (size_t k = 0; k < c.firsts.size(); ++k)
        {
            const uint32_t mesh = c.firstMeshSetUp ? uint32_t(k) : 1;
            ASSERT_EQ(1u, device.draws[k].ranges.size()) << c.what;
            EXPECT_EQ(uint32_t(c.instances[mesh]), device.draws[k].ranges[0].instanceCount) << c.what << " " << k;
            EXPECT_EQ(c.firsts[k], device.draws[k].ranges[0].baseInstance) << c.what << " " << k;
            EXPECT_EQ(6u, device.draws[k].ranges[0].indexCount) << c.what << ": the mesh's own triangles";
            EXPECT_EQ(float(c.firsts[k]) + 0.5f, device.sheets[k].baseInstance) << c.what << " " << k;
            EXPECT_EQ(Vector4f(1.0f, 4.0f, 0.25f, 0.5f), device.sheets[k].uvShift) << c.what;
            EXPECT_EQ(1.0f, device.sheets[k].useMeshColors) << c.what << ": the first mesh has colours";
            EXPECT_EQ(c.deviceBuffer ? frame.instanceBuffer->GetComputeBufferID() : ComputeBufferID(0), device.sheets[k].buffer) << c.what;
        }
    }
    device.EndGeometryJobFrame();
    EXPECT_EQ(1, SystemOf(r).GetParticleStorage().GetRefCount()) << "the job gave its reference back";
    // The instance buffer and the meshes' buffers go on the device that made them.
    DestroyObjectHighLevel(r.GetGameObjectPtr());
    for (size_t i = m_Objects.size(); i-- > 0;)
        if (Object* object = InstanceIDMapFind(m_Objects[i]))
            DestroySingleObject(object);
    m_Objects.clear();
    SetGfxDevice(&m_Device);
}

} // namespace
