// The execution state of a command buffer: built-in types without a rendering camera, listed
// textures, temporaries taken twice under one name, and the buffer's entries turned into render
// nodes (renderer over mesh, an instanced entry whose material does not instance).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandStreamTestWriter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Testing/LogCollector.h"

namespace commandbufferstatetest
{
using commandstreamtest::CommandStreamWriter;

// A renderer of the mesh type with the base's node fill.
class CommandBufferTestRenderer : public Renderer
{
    REGISTER_CLASS(CommandBufferTestRenderer, Renderer);

public:
    CommandBufferTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}
};
IMPLEMENT_REGISTER_CLASS(CommandBufferTestRenderer, 990991);

// A description of its own: the renderer tests' one keeps its message handlers for its suites.
const TestModules kCommandBufferStateModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders"},
    .classes = {DeclareClass<CommandBufferTestRenderer>("CommandBufferTestRenderer")},
    .gameObjects = true,
    .activeScene = true,
    .registerModules = true};

class CommandBufferState : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kCommandBufferStateModules);
        RenderSurfaceTextureMap::Create();
        CreateRenderBufferManager();
        ClearLogMessageOnceSet();
        // No camera renders here: the layer above answers nothing.
        m_SavedServices = GetCommandBufferCameraServices();
        SetCommandBufferCameraServices(nullptr);
        m_Buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Test");
    }
    void TearDown() override
    {
        m_Buffer->Release();
        m_Queue.Clear(false);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        SetCommandBufferCameraServices(m_SavedServices);
        DestroyRenderBufferManager();
        RenderSurfaceTextureMap::Destroy();
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    ::CommandBufferState* Create() { return ::CommandBufferState::Create(*m_Buffer, m_Queue, nullptr, nullptr); }
    Material* NewMaterial(const char* name)
    {
        Material* material = Keep(Material::ProduceNamed(0, name));
        m_Buffer->GetMaterialIDs().push_back(material->GetInstanceID());
        return material;
    }
    Mesh* NewMesh()
    {
        Mesh* mesh = Keep(ProduceObject<Mesh>(MemLabelIdentifier::BaseObject));
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        EXPECT_TRUE(mesh->SetVertices(positions, 3));
        return mesh;
    }

    CommandBufferTestRenderer& MakeRenderer()
    {
        const char* const components[] = {"Transform", "CommandBufferTestRenderer", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents("Renderer", components);
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<CommandBufferTestRenderer>();
    }

    texturetest::TextureDeviceScope m_Device;
    std::vector<GameObject*> m_GameObjects;
    ShaderPassContext m_Context;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
    RenderingCommandBuffer* m_Buffer = nullptr;
    const CommandBufferCameraServices* m_SavedServices = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(CommandBufferState, WithoutACameraEveryBuiltinTypeIsNullAndOnlyTheTargetCountsAsFound)
{
    LogCollector log(LogCollector::kQuietConsole);
    ::CommandBufferState* state = Create();
    for (int32_t type = kBuiltinRTCameraTarget; type <= kBuiltinRTLastBuiltin; ++type)
    {
        RenderTexture* texture = reinterpret_cast<RenderTexture*>(uintptr_t(1));
        EXPECT_EQ(type == kBuiltinRTCameraTarget, state->GetAndCheckRT(type, FastPropertyName(), "Blit source", texture)) << type;
        EXPECT_EQ(nullptr, texture) << type;
    }
    const std::vector<std::string> warnings = log.MessagesOf({LogTypeWarning});
    ASSERT_EQ(17u, warnings.size());
    EXPECT_EQ("CommandBuffer: built-in render texture type 3 not found while executing Test (Blit source)", warnings[0]);
    EXPECT_EQ("CommandBuffer: built-in render texture type 19 not found while executing Test (Blit source)", warnings[16]);
    ::CommandBufferState::Destroy(state);
}

// Any other type with name -1 is the listed texture itself; a name with no temporary is missing.
TEST_F(CommandBufferState, TypeZeroWithNameMinusOneIsTheListedTexture)
{
    RenderTextureDesc desc;
    desc.width = desc.height = 4;
    RenderTexture* listed = Keep(ProduceObject<RenderTexture>(MemLabelIdentifier::Texture));
    listed->Reset();
    listed->SetRenderTextureDesc(desc);
    m_Buffer->GetRenderTextureIDs().push_back(listed->GetInstanceID());
    ::CommandBufferState* state = Create();
    RenderTexture* texture = state->GetRenderTexture(0);
    EXPECT_TRUE(state->GetAndCheckRT(0, FastPropertyName(), "SetRenderTarget", texture));
    EXPECT_EQ(listed, texture);
    EXPECT_EQ(nullptr, state->GetRenderTexture(1)) << "an index outside the list names nothing";
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(state->GetAndCheckRT(0, FastPropertyName("_Nowhere"), "SetRenderTarget", texture));
    EXPECT_EQ(nullptr, texture);
    EXPECT_EQ(std::vector<std::string>{"CommandBuffer: temporary render texture _Nowhere not found while executing Test (SetRenderTarget)"}, log.Messages());
    ::CommandBufferState::Destroy(state);
}

// The release takes the first pair of the name; the second stays in the outside list.
TEST_F(CommandBufferState, ReleasingANameTakenTwiceRemovesTheFirst)
{
    const int32_t name = FastPropertyName("_Twice").index;
    CommandStreamWriter writer(*m_Buffer);
    for (int32_t side : {4, 8})
    {
        RenderTextureDesc desc;
        desc.width = desc.height = side;
        desc.depthFormat = 0;
        writer.Kind(23).I32(name).Bytes(&desc, sizeof(desc)).I32(0).U8(0).Pad(3);
    }
    writer.Kind(24).I32(name);
    dynamic_array<TempRTPair> outside(MemLabelIdentifier::DynamicArray);
    m_Buffer->Execute(m_Context, m_Queue, 0, &outside, kCommandQueueGraphics, nullptr);
    ASSERT_EQ(1u, outside.size());
    EXPECT_EQ(8, outside[0].texture->GetWidth());
    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseTextureCount()) << "the outside list's owner releases its pairs";
    ::CommandBufferState::ReleaseTempRTs(outside);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    EXPECT_TRUE(outside.empty());
}

TEST_F(CommandBufferState, ABufferWithoutEntriesAddsNoNodesAndNoLightProbeContext)
{
    NewMaterial("M");
    ::CommandBufferState* state = Create();
    EXPECT_FALSE(state->lightProbesFilled);
    EXPECT_EQ(0u, m_Queue.GetNodeCount());
    EXPECT_EQ(-1, state->GetNodeIndex(0));
    ::CommandBufferState::Destroy(state);
}

// Entry 0 names renderer and mesh, entry 1 only the mesh, entry 2 a material outside the list.
TEST_F(CommandBufferState, EntriesBecomeRenderNodesAndARendererWinsOverAMesh)
{
    NewMaterial("M");
    Mesh* mesh = NewMesh();
    CommandBufferTestRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(1);
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{renderer.GetInstanceID(), mesh->GetInstanceID(), 0, 0});
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{0, mesh->GetInstanceID(), 0, 0});
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{0, mesh->GetInstanceID(), 5, 0});
    m_Queue.GetNodes().push_back(RenderNode{});
    ::CommandBufferState* state = Create();
    EXPECT_TRUE(state->lightProbesFilled);
    ASSERT_EQ(4u, m_Queue.GetNodeCount());
    EXPECT_EQ(1, state->GetNodeIndex(0));
    EXPECT_EQ(2, state->GetNodeIndex(1));
    EXPECT_EQ(-1, state->GetNodeIndex(2));
    const RenderNode& asRenderer = m_Queue.GetNodes()[1];
    EXPECT_EQ(renderer.GetInstanceID(), asRenderer.instanceID);
    EXPECT_EQ(nullptr, asRenderer.rendererKindData);
    const RenderNode& asMesh = m_Queue.GetNodes()[2];
    EXPECT_NE(nullptr, asMesh.rendererKindData);
    EXPECT_NE(nullptr, asMesh.cleanupCallback);
    EXPECT_EQ(nullptr, m_Queue.GetNodes()[3].cleanupCallback);
    ::CommandBufferState::Destroy(state);
}

TEST_F(CommandBufferState, AnInstancedEntryWithoutInstancingLogsOnceAndDrawsNothing)
{
    NewMaterial("M");
    Mesh* mesh = NewMesh();
    m_Buffer->GetNodeEntries().push_back(CommandBufferNodeEntry{0, mesh->GetInstanceID(), 0, 1});
    LogCollector log(LogCollector::kQuietConsole);
    for (int run = 0; run < 2; ++run)
    {
        ::CommandBufferState* state = Create();
        EXPECT_EQ(-1, state->GetNodeIndex(0));
        ::CommandBufferState::Destroy(state);
    }
    EXPECT_EQ(std::vector<std::string>{"CommandBuffer: material 'M' cannot be used with DrawMeshInstanced because it doesn't enable instancing."}, log.Messages());
}
} // namespace commandbufferstatetest
