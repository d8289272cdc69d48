// The sky and the projectors on the recorder device: which cube faces or sphere passes a sky
// material draws (vertex ranges and strides as the device saw them), the sphere's and the cube's
// geometry against the hand-written corners, the sky's infinite projection; projector nodes:
// when one is added, the texture coordinates of an orthographic projector worked out by hand, and
// the sub-meshes a projector leaves alone.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Camera/Projector.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
using batchertest::DrawLog;

const TestModules kSkyModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true, .activeScene = true, .registerModules = true};

// A shader with one pass per light-mode name (null: no tag), the sub-shader tagged when asked.
SerializedShader PassesShader(const std::vector<const char*>& lightModes, bool ignoreProjector = false)
{
    SerializedShader shader = batchertest::OnePassShader(std::string(), 0x19);
    const SerializedPass pass = shader.m_SubShaders[0].m_Passes[0];
    shader.m_SubShaders[0].m_Passes.clear();
    for (const char* mode : lightModes)
    {
        SerializedPass copy = pass;
        if (mode != nullptr)
            copy.m_State.m_Tags.tags.push_back({GetShaderTagID("LIGHTMODE"), GetShaderTagID(mode)});
        shader.m_SubShaders[0].m_Passes.push_back(copy);
    }
    if (ignoreProjector)
        shader.m_SubShaders[0].m_Tags.tags.push_back({GetShaderTagID("IgnoreProjector"), GetShaderTagID("True")});
    return shader;
}

class SkyTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kSkyModules; }
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&m_Device);
        CreateGlobalShaderPassContext();
        DrawLog().clear();
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroyGlobalShaderPassContext();
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    Material* MakeMaterial(const std::vector<const char*>& lightModes, bool ignoreProjector = false)
    {
        Shader* shader = batchertest::BuildShader(PassesShader(lightModes, ignoreProjector));
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        m_Objects.push_back(shader);
        return material;
    }
    // The (first vertex, vertex count, stride) of every draw since the last call.
    std::vector<std::vector<uint32_t>> TakeDraws()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const GfxDeviceRecorder::RecordedDraw& draw : m_Device.draws)
            out.push_back({draw.ranges.at(0).firstVertex, draw.ranges.at(0).vertexCount, draw.streams.at(0).stride});
        m_Device.draws.clear();
        return out;
    }

    GfxDeviceRecorder m_Device;
    std::vector<Object*> m_Objects;
};

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.Get(i % 4, i / 4) != b.Get(i % 4, i / 4))
            return false;
    return true;
}

int32_t SphereCount()
{
    return BuildSkyboxSphereVertices(nullptr, 0);
}
} // namespace

using Skybox = SkyTest;

TEST_F(Skybox, SixPassesDrawTheCubeFacesAndOtherCountsTheSphere)
{
    Camera& camera = MakeCamera();
    const uint32_t sphere = uint32_t(SphereCount());
    const struct
    {
        int passes;
        std::vector<std::vector<uint32_t>> draws;
    } cases[] = {
        {6, {{0, 6, 24}, {6, 6, 24}, {12, 6, 24}, {18, 6, 24}, {24, 6, 24}, {30, 6, 24}}},
        {5, std::vector<std::vector<uint32_t>>(5, {0, sphere, 28})},
        {7, std::vector<std::vector<uint32_t>>(7, {0, sphere, 28})},
    };
    for (const auto& c : cases)
    {
        Material* material = MakeMaterial(std::vector<const char*>(size_t(c.passes), nullptr));
        RenderSkybox(material, camera);
        EXPECT_EQ(c.draws, TakeDraws()) << c.passes << " passes";
    }
    RenderSkybox(nullptr, camera);
    EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(Skybox, SpherePassesOfTheLightmappedModesAndDisabledPassesAreSkipped)
{
    Camera& camera = MakeCamera();
    const uint32_t sphere = uint32_t(SphereCount());
    // ALWAYS, VERTEX and FORWARDBASE draw; VERTEXLM and VERTEXLMRGBM do not.
    Material* material = MakeMaterial({"Always", "VertexLM", "Vertex", "VertexLMRGBM", "ForwardBase"});
    RenderSkybox(material, camera);
    EXPECT_EQ(3u, TakeDraws().size());
    material->SetShaderPassDisabled(GetShaderTagID("FORWARDBASE"), true);
    RenderSkybox(material, camera);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, sphere, 28}, {0, sphere, 28}}), TakeDraws());

    // A disabled cube face is left out, the others keep their vertex ranges.
    Material* cube = MakeMaterial({nullptr, nullptr, "ForwardAdd", nullptr, nullptr, nullptr});
    cube->SetShaderPassDisabled(GetShaderTagID("FORWARDADD"), true);
    RenderSkybox(cube, camera);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 6, 24}, {6, 6, 24}, {18, 6, 24}, {24, 6, 24}, {30, 6, 24}}), TakeDraws());
}

TEST_F(Skybox, SphereVerticesLieOnTheUnitSphere)
{
    const int32_t count = SphereCount();
    EXPECT_EQ(0, count % 3);
    // The subdivided octahedron has 8 x 64 triangles; the horizon rounds split some into three.
    EXPECT_GT(count, 8 * 64 * 3);
    std::vector<Vector3f> vertices(static_cast<size_t>(count));
    ASSERT_EQ(count, BuildSkyboxSphereVertices(vertices.data(), count));
    int32_t nearHorizon = 0;
    for (const Vector3f& v : vertices)
    {
        ASSERT_NEAR(1.0, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 1e-6);
        nearHorizon += std::fabs(v.y) <= 0.25f;
    }
    EXPECT_GT(nearHorizon, 0);
    // The buffer holds them with the texture coordinate equal to the position.
    int32_t uploaded = 0;
    ASSERT_NE(nullptr, GetSkyboxSphereVertexBuffer(&uploaded));
    EXPECT_EQ(count, uploaded);
}

TEST_F(Skybox, CubeTableHoldsTheFacesCorners)
{
    // Corners top-left, top-right, bottom-right, bottom-left of each face.
    const float corners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const SkyboxCubeVertex* vertices = GetSkyboxCubeVertices();
    for (int face = 0; face < 6; ++face)
        for (int v = 0; v < 6; ++v)
        {
            const SkyboxCubeVertex& vertex = vertices[face * 6 + v];
            const float* corner = corners[face][order[v]];
            EXPECT_EQ(Vector3f(corner[0], corner[1], corner[2]), vertex.position) << face << " " << v;
            EXPECT_EQ(uvs[order[v]][0], vertex.uv.x);
            EXPECT_EQ(uvs[order[v]][1], vertex.uv.y);
            for (uint8_t byte : vertex.color)
                EXPECT_EQ(255, byte);
        }
}

TEST_F(Skybox, InfiniteProjectionMovesTheFarPlaneAway)
{
    Camera& camera = MakeCamera();
    camera.SetNear(0.5f);
    const float epsilon = 2.5e-6f;
    Matrix4x4f projection;
    GetSkyboxProjection(camera, epsilon, projection);
    const float nearPlane = 0.005f;
    EXPECT_FLOAT_EQ(epsilon - 1.0f, projection.Get(2, 2));
    EXPECT_FLOAT_EQ(nearPlane * (epsilon - 2.0f), projection.Get(2, 3));
    EXPECT_FLOAT_EQ(-1.0f, projection.Get(3, 2));
    EXPECT_FLOAT_EQ(0.0f, projection.Get(3, 3));
    // x and y as the camera's own.
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().Get(0, 0), projection.Get(0, 0));
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().Get(1, 1), projection.Get(1, 1));

    // The device's matrices come back as they were.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(Matrix4x4f::identity);
    RenderSkybox(MakeMaterial({nullptr}), camera);
    EXPECT_TRUE(SameMatrix(view, m_Device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, m_Device.GetProjectionMatrix()));

    camera.SetOrthographic(true);
    GetSkyboxProjection(camera, epsilon, projection);
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, projection));
}

// --- projectors ---

namespace
{
class ProjectorTest : public SkyTest
{
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        m_Projector.gameObject = MakeCamera("Projector", Vector3f(3.0f, 0.0f, 0.0f)).GetGameObjectPtr();
        m_Projector.orthographic = true;
        m_Projector.orthographicSize = 2.0f;
        m_Projector.aspectRatio = 1.0f;
        m_Projector.nearClip = 0.1f;
        m_Projector.farClip = 10.0f;
    }
    void TearDown() override
    {
        m_Queue.Clear(false);
        SkyTest::TearDown();
    }
    // A node with bounds of half size 0.5 around the centre, on the layer, drawn by the logger.
    void AddNode(const Vector3f& centre, int32_t layer, int32_t id)
    {
        RenderNode& node = m_Queue.GetNodes().push_back();
        batchertest::MakeLoggingNode(node, id);
        node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.layer = layer;
        m_Queue.SetRendererNodeCount(int32_t(m_Queue.GetNodes().size()));
    }
    int32_t Add()
    {
        LinearPageBuffer buffer(&m_Queue.GetBlockMemory());
        return AddProjectorRenderNode(2500, m_Projector, m_Queue, buffer);
    }

    ProjectorSettings m_Projector;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
};

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    PerspectiveMultiplyPoint3(m, p, out);
    return out;
}
} // namespace

using Projectors = ProjectorTest;

TEST_F(Projectors, NodesAreAddedOnlyWithAMaterialAndALitNode)
{
    AddNode(Vector3f(3.0f, 0.0f, 5.0f), 4, 1);
    EXPECT_EQ(0, Add()) << "no material";
    m_Projector.material = MakeMaterial({nullptr});
    const struct
    {
        Vector3f centre;
        uint32_t ignoreLayers;
        int32_t added;
    } cases[] = {
        {Vector3f(3.0f, 0.0f, 5.0f), 0, 1},
        {Vector3f(3.0f, 0.0f, 5.0f), 1u << 4, 0},
        {Vector3f(3.0f, 0.0f, -5.0f), 0, 0}, // behind
        {Vector3f(5.5f, 0.0f, 5.0f), 0, 1},  // touches the side plane x = 5
        {Vector3f(5.6f, 0.0f, 5.0f), 0, 0},
    };
    for (const auto& c : cases)
    {
        m_Queue.Clear(false);
        AddNode(c.centre, 4, 1);
        m_Projector.ignoreLayers = c.ignoreLayers;
        EXPECT_EQ(c.added, Add()) << c.centre.x << " " << c.centre.z;
        EXPECT_EQ(size_t(1 + c.added), m_Queue.GetNodeCount());
        EXPECT_EQ(uint32_t(c.added), m_Queue.GetCallbackNodeCount());
    }
}

TEST_F(Projectors, OrthographicMatricesMapTheFrustumByHand)
{
    ProjectorMatrices matrices;
    ASSERT_TRUE(ComputeProjectorMatrices(m_Projector, nullptr, matrices));
    // Half width 2 around the projector's axis x = 3: u = 0.5 + (x - 3) / 4, v = 0.5 + y / 4.
    const struct
    {
        Vector3f world;
        float u, v, distance, clip;
    } cases[] = {
        {Vector3f(3.0f, 0.0f, 5.0f), 0.5f, 0.5f, 0.5f, 4.9f / 9.9f},
        {Vector3f(4.0f, 0.0f, 5.0f), 0.75f, 0.5f, 0.5f, 4.9f / 9.9f},
        {Vector3f(3.0f, -2.0f, 0.1f), 0.5f, 0.0f, 0.01f, 0.0f},
        {Vector3f(1.0f, 1.0f, 10.0f), 0.0f, 0.75f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        const Vector3f uv = Project(matrices.textureProjection, c.world);
        EXPECT_NEAR(c.u, uv.x, 1e-6f);
        EXPECT_NEAR(c.v, uv.y, 1e-6f);
        EXPECT_NEAR(c.distance, Project(matrices.distance, c.world).x, 1e-6f);
        EXPECT_NEAR(c.clip, Project(matrices.clip, c.world).x, 1e-6f);
    }
}

TEST_F(Projectors, SubMeshesOfIgnoringShadersAreNeverDrawn)
{
    m_Projector.material = MakeMaterial({nullptr, nullptr});
    Material* plain = MakeMaterial({nullptr});
    Material* ignoring = MakeMaterial({nullptr}, true);
    AddNode(Vector3f(3.0f, 0.0f, 5.0f), 0, 7);
    RenderNodeMaterial slots[3] = {
        {plain->AcquireSharedMaterialData(), -1}, {ignoring->AcquireSharedMaterialData(), -1}, {plain->AcquireSharedMaterialData(), -1}};
    RenderNode& node = m_Queue.GetNodes()[0];
    node.materials = slots;
    node.materialCount = 3;
    ASSERT_EQ(1, Add());
    const uint32_t callback = m_Queue.GetCallbackNodeStart();
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    m_Queue.GetNodes()[callback].queueCallback(m_Queue, callback, context);
    // Both passes draw slots 0 and 2.
    EXPECT_EQ((std::vector<std::string>{"draw 7 0", "draw 7 2", "draw 7 0", "draw 7 2"}), DrawLog());

    // A statically batched node draws from its first sub-mesh, at most its batched count.
    DrawLog().clear();
    m_Queue.GetNodes()[0].rendererData.staticBatchFirstSubMesh = 4;
    m_Queue.GetNodes()[0].rendererData.staticBatchSubMeshCount = 1;
    m_Queue.GetNodes()[callback].queueCallback(m_Queue, callback, context);
    EXPECT_EQ((std::vector<std::string>{"draw 7 4", "draw 7 4"}), DrawLog());

    m_Queue.GetNodes()[0].materials = nullptr;
    for (RenderNodeMaterial& slot : slots)
        slot.sharedData->Release();
}

// The queue build adds the render manager's projectors after the renderers' nodes.
TEST_F(Projectors, TheQueueBuildAddsRegisteredProjectors)
{
    m_Projector.material = MakeMaterial({nullptr});
    class OneNode : public ExtraRenderNodeProvider
    {
    public:
        int32_t GetRenderNodeCount() const override { return 1; }
        int32_t AddRenderNodes(RenderNodeQueue& queue, int32_t first, const LightProbeContext*) override
        {
            RenderNode& node = queue.GetNodes()[size_t(first)];
            batchertest::MakeLoggingNode(node, 9);
            node.rendererData.worldAABB = AABB(Vector3f(3.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f));
            return 1;
        }
        void Release() override {}
    } provider;
    ExtraRenderNodeProvider* providers[1] = {&provider};
    IndexList visible[5];
    SceneNodeList lists[5] = {};
    GetRenderManager().AddProjector(2500, &m_Projector);
    for (uint32_t flags : {0u, uint32_t(kRenderNodesAddProjectors)})
    {
        FinishRenderNodes(PrepareRenderNodes(m_Queue, visible, lists, nullptr, nullptr, 0, 1, flags), providers, 1);
        const int32_t expected = flags != 0 ? 1 : 0;
        EXPECT_EQ(1, m_Queue.GetRendererNodeCount());
        EXPECT_EQ(expected, m_Queue.GetProjectorNodeCount());
        EXPECT_EQ(size_t(1 + expected), m_Queue.GetNodeCount());
    }
    GetRenderManager().RemoveProjector(&m_Projector);
    EXPECT_EQ(0, GetRenderManager().GetProjectorCount());
}
