// Skinned mesh sampling: the pose record a skinned renderer prepares for emission (bone matrices
// relative to the emitter, the skin at the chosen bones per vertex, the blend-shape weights in
// use), its refusals, and the animator-skeleton path through the animation module's hook. The
// expected matrices are products written out here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/RecordingAnimation.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace skinnedsamplingtests
{
void InitializeSkinnedTestClasses(MessageHandler&)
{
    Renderer::InitializeClass();
}

// No module of the player declares the skinned renderer: the test registers it.
const TestModules kSkinnedModules = {.modules = {"Transform", "Graphics", "Mesh", "Animation", "Misc"},
    .classes = {DeclareClass<SkinnedMeshRenderer>("SkinnedMeshRenderer")},
    .gameObjects = true,
    .messageHandlers = &InitializeSkinnedTestClasses,
    .activeScene = true};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

Vector3f Apply(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

class SkinnedSampling : public testing::Test
{
protected:
    void SetUp() override { SetUpTestModules(kSkinnedModules); }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components, Transform* parent = nullptr)
    {
        std::vector<const char*> names(components);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents(name, names.data());
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent);
        else
            m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    SkinnedMeshRenderer& MakeRenderer(Mesh* mesh)
    {
        SkinnedMeshRenderer& renderer = *Make("Skinned", {"Transform", "SkinnedMeshRenderer"}).QueryComponent<SkinnedMeshRenderer>();
        if (mesh != nullptr)
            renderer.SetMesh(mesh->GetInstanceID());
        return renderer;
    }
    Transform& MakeBone(const char* name, const Matrix4x4f& place)
    {
        Transform& bone = *Make(name, {"Transform"}).QueryTransform();
        bone.SetPosition(Vector3f(place.Get(0, 3), place.Get(1, 3), place.Get(2, 3)));
        return bone;
    }

    // Three vertices at (0, 0, 0), (2, 0, 0), (0, 1, 0), each wholly on the bone it is given.
    Mesh& MakeMesh(std::vector<int32_t> bones, std::vector<Matrix4x4f> bindPoses)
    {
        Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
        m_Objects.push_back(mesh);
        const Vector3f positions[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
        EXPECT_TRUE(mesh->SetVertices(positions, 3));
        if (!bones.empty())
        {
            std::vector<BoneWeight> skin(3);
            for (size_t v = 0; v < 3; ++v)
            {
                skin[v].weight[0] = 1.0f;
                skin[v].boneIndex[0] = bones[v];
            }
            mesh->SetBoneWeights(skin.data(), 3);
        }
        mesh->SetBindPoses(bindPoses.data(), uint32_t(bindPoses.size()));
        return *mesh;
    }

    // Channels of one frame each, full weight 100, and one shape vertex moving vertex 1 by
    // (0, 0.5, 0) in each frame.
    static void AddBlendShapes(Mesh& mesh, std::vector<float> fullWeights)
    {
        BlendShapeData& data = mesh.GetBlendShapeData();
        for (size_t i = 0; i < fullWeights.size(); ++i)
        {
            MeshBlendShapeChannel& channel = data.channels.push_back();
            channel.frameIndex = int32_t(i);
            channel.frameCount = 1;
            MeshBlendShape& shape = data.shapes.push_back();
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.vertexCount = 1;
            BlendShapeVertex& vertex = data.vertices.push_back();
            vertex.index = 1;
            vertex.vertex = Vector3f(0, 0.5f, 0);
            data.fullWeights.push_back(fullWeights[i]);
        }
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

TEST_F(SkinnedSampling, ValidBlendShapeWeightCount)
{
    Mesh& shaped = MakeMesh({}, {});
    AddBlendShapes(shaped, {100, 100, 100});
    Mesh& negative = MakeMesh({}, {});
    AddBlendShapes(negative, {100, -100, 100});
    Mesh& plain = MakeMesh({}, {});
    const struct
    {
        const char* name;
        Mesh* mesh;
        std::vector<float> weights;
        int32_t expected;
    } cases[] = {
        {"the last weight above 0.0001 ends the count", &shaped, {0.5f, 0, 0.00005f}, 1},
        {"a small weight in the middle counts", &shaped, {0, 0.0002f, 0}, 2},
        {"all below", &shaped, {-0.00005f, 0, 0}, 0},
        {"a negative full weight takes every weight up to the channels", &negative, {0, 0, 0, 0, 0}, 3},
        {"fewer weights than channels", &negative, {0, 0}, 2},
        {"no weights", &shaped, {}, 0},
        {"no blend shapes", &plain, {1, 1}, 0},
        {"no mesh", nullptr, {1, 1}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = MakeRenderer(c.mesh);
        renderer.SetBlendShapeWeights(c.weights.data(), uint32_t(c.weights.size()));
        EXPECT_EQ(c.expected, renderer.GetValidBlendShapeWeightCount());
    }
}

TEST_F(SkinnedSampling, BonesPerVertexAreLimitedByTheMesh)
{
    Mesh& four = MakeMesh({0, 0, 0}, {Matrix4x4f::identity});
    Mesh& one = MakeMesh({0, 0, 0}, {Matrix4x4f::identity});
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.Set(kShaderChannelBlendIndices, kVertexFormatUInt32, 1);
    one.ResizeVertices(3, one.GetVertexData().GetChannelMask(), &formats);
    ASSERT_EQ(1, one.GetVertexData().GetChannel(kShaderChannelBlendIndices).dimension & 0xF);
    const struct
    {
        Mesh* mesh;
        int32_t quality;
        int32_t expected;
    } cases[] = {{&four, 2, 2}, {&one, 4, 1}, {&four, 0, 4}, {&four, 3, 3}, {nullptr, 2, 0}};
    for (const auto& c : cases)
    {
        SkinnedMeshRenderer& renderer = MakeRenderer(c.mesh);
        renderer.SetQuality(c.quality);
        EXPECT_EQ(c.expected, renderer.GetBonesPerVertex(false)) << "quality " << c.quality;
    }
}

// The skin caches hold 1, 2 or 4 influences: three bones per vertex take the four-bone records,
// so a vertex weighted 0.5, 0.3 and 0.2 on bones at (1, 0, 0), (0, 1, 0) and (0, 0, 1) skins to
// (0.5, 0.3, 0.2). Two influences would renormalise the first two to (0.625, 0.375, 0).
TEST_F(SkinnedSampling, ThreeBonesPerVertexKeepEveryInfluence)
{
    Mesh& mesh = MakeMesh({}, {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity});
    std::vector<BoneWeight> skin(3);
    for (BoneWeight& record : skin)
    {
        const float weights[4] = {0.5f, 0.3f, 0.2f, 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            record.weight[k] = weights[k];
            record.boneIndex[k] = k < 3 ? k : 0;
        }
    }
    mesh.SetBoneWeights(skin.data(), 3);
    const Vector3f places[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t bones[3];
    for (int k = 0; k < 3; ++k)
        bones[k] = MakeBone("Bone", Translation(places[k].x, places[k].y, places[k].z)).GetInstanceID();
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    renderer.SetBones(bones, 3);
    renderer.SetQuality(3);
    SkinnedPose* pose = renderer.PrepareSkin(Matrix4x4f::identity);
    ASSERT_NE(nullptr, pose);
    ASSERT_EQ(4, pose->bonesPerVertex);
    const BoneWeight& record = static_cast<const BoneWeight*>(pose->boneWeights)[0];
    Vector3f skinned(0, 0, 0);
    for (int k = 0; k < 4; ++k)
        skinned += Apply(pose->boneMatrices[record.boneIndex[k]], Vector3f(0, 0, 0)) * record.weight[k];
    ExpectNear(Vector3f(0.5f, 0.3f, 0.2f), skinned, "vertex 0");
    pose->Release();
}

TEST_F(SkinnedSampling, MoreMatricesThanBonesWritesNothing)
{
    Transform& first = MakeBone("First", Translation(1, 2, 3));
    SkinnedMeshRenderer& renderer = MakeRenderer(nullptr);
    const int32_t bones[2] = {first.GetInstanceID(), 0};
    renderer.SetBones(bones, 2);
    Matrix4x4f out[3];
    for (Matrix4x4f& m : out)
        m = Translation(9, 9, 9);
    EXPECT_FALSE(renderer.CalculateBoneMatrices(out, 3));
    for (const Matrix4x4f& m : out)
        EXPECT_EQ(9.0f, m.Get(0, 3));
    // A bone that does not resolve takes the identity; one resolved bone is enough.
    EXPECT_TRUE(renderer.CalculateBoneMatrices(out, 2));
    ExpectNear(Vector3f(1, 2, 3), Apply(out[0], Vector3f(0, 0, 0)), "the first bone");
    EXPECT_EQ(0.0f, out[1].Get(0, 3));
    const int32_t none[1] = {0};
    renderer.SetBones(none, 1);
    EXPECT_FALSE(renderer.CalculateBoneMatrices(out, 1));
}

TEST_F(SkinnedSampling, BoneWeightsBeyondTheBindPosesGiveNoPose)
{
    Mesh& mesh = MakeMesh({0, 2, 1}, {Matrix4x4f::identity, Matrix4x4f::identity});
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, renderer.PrepareSkin(Matrix4x4f::identity));
    EXPECT_EQ((std::vector<std::string>{"Bone weights do not match bones."}), log.Messages());
    EXPECT_EQ((std::vector<int32_t>{renderer.GetInstanceID()}), log.InstanceIDs());
}

// skin = root x bone x bind pose. A bone bound at (1, 0, 0) now turned a quarter about z there:
// vertex (2, 0, 0) goes to (1, 1, 0); an emitter at (0, 0, 5) sees it at (1, 1, -5).
TEST_F(SkinnedSampling, ThePoseSkinsInTheEmittersSpace)
{
    Mesh& mesh = MakeMesh({0, 0, 1}, {Translation(-1, 0, 0), Matrix4x4f::identity});
    Transform& turned = MakeBone("Turned", Translation(1, 0, 0));
    turned.SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    Transform& moved = MakeBone("Moved", Translation(1, 0, 0));
    SkinnedMeshRenderer& renderer = MakeRenderer(&mesh);
    const int32_t bones[2] = {turned.GetInstanceID(), moved.GetInstanceID()};
    renderer.SetBones(bones, 2);
    renderer.SetQuality(1);
    EXPECT_FALSE(renderer.IsInScene()) << "nothing draws it";
    const int32_t referencesBefore = mesh.GetSharedMeshData().GetRefCount();

    SkinnedPose* pose = SkinnedMeshRenderer::PrepareSkinningForEmission(renderer, Translation(0, 0, 5));
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(referencesBefore + 1, mesh.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(2, pose->boneCount);
    EXPECT_EQ(1, pose->bonesPerVertex);
    EXPECT_EQ(3, pose->vertexCount);
    EXPECT_EQ(0, pose->blendShapeWeightCount);
    EXPECT_FALSE(pose->hasNormals);
    const VertexData& vertices = mesh.GetSharedMeshData().m_VertexData;
    EXPECT_EQ(vertices.GetDataPtr() + vertices.GetStream(0).offset, pose->sourceVertices);
    EXPECT_EQ(12, pose->sourceStride);
    const uint32_t* firstBones = static_cast<const uint32_t*>(pose->boneWeights);
    ASSERT_NE(nullptr, firstBones);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1}), std::vector<uint32_t>(firstBones, firstBones + 3));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose) & 63u);

    ExpectNear(Vector3f(1, 1, -5), Apply(pose->boneMatrices[0], Vector3f(2, 0, 0)), "the turned bone");
    ExpectNear(Vector3f(1, 0, -5), Apply(pose->boneMatrices[0], Vector3f(1, 0, 0)), "its pivot");
    ExpectNear(Vector3f(1, 1, -5), Apply(pose->boneMatrices[1], Vector3f(0, 1, 0)), "the moved bone");
    SkinnedMeshRenderer::ReleaseSkinningData(pose);
    SkinnedMeshRenderer::ReleaseSkinningData(nullptr);
    EXPECT_EQ(referencesBefore, mesh.GetSharedMeshData().GetRefCount());

    // A renderer with fewer bones than bind poses cannot make the matrices.
    renderer.SetBones(bones, 1);
    EXPECT_EQ(nullptr, renderer.PrepareSkin(Matrix4x4f::identity));
}

TEST_F(SkinnedSampling, BlendShapesAloneGiveAPoseOfWeights)
{
    Mesh& shaped = MakeMesh({}, {});
    AddBlendShapes(shaped, {100, 100});
    SkinnedMeshRenderer& renderer = MakeRenderer(&shaped);
    const float weights[3] = {100, 0, 0};
    renderer.SetBlendShapeWeights(weights, 3);
    SkinnedPose* pose = renderer.PrepareSkin(Matrix4x4f::identity);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(0, pose->boneCount);
    EXPECT_EQ(nullptr, pose->boneWeights);
    ASSERT_EQ(1, pose->blendShapeWeightCount);
    EXPECT_EQ(100.0f, pose->blendShapeWeights[0]);
    EXPECT_EQ(&shaped.GetSharedMeshData().m_Shapes, pose->blendShapes);
    // The sampled vertices 0 to 3 at y 0: vertex 1 moves by the frame's (0, 0.5, 0).
    const uint32_t indices[4] = {0, 1, 2, 0};
    float positions[3][4] = {}, normals[3][4] = {};
    ApplyBlendShapesToSampledVertices(*pose, indices, positions, normals);
    EXPECT_EQ((std::vector<float>{0, 0.5f, 0, 0}), std::vector<float>(positions[1], positions[1] + 4));
    pose->Release();

    // Nothing to skin: no mesh, or a mesh without skin and blend shapes.
    EXPECT_EQ(nullptr, MakeRenderer(nullptr).PrepareSkin(Matrix4x4f::identity));
    EXPECT_EQ(nullptr, MakeRenderer(&MakeMesh({}, {})).PrepareSkin(Matrix4x4f::identity));
}

// The animation module as far as the skeleton binding asks it: a bone hash h is node h / 10, the
// root name hash 7 node 0; hashes of 0 are unknown.
class SkeletonAnimation : public RecordingAnimation
{
public:
    bool ResolveAvatarBoneIndices(::Animator*, const uint32_t* boneHashes, int32_t count, uint16_t* indices) override
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (boneHashes[i] == 0)
                return false;
            indices[i] = uint16_t(boneHashes[i] / 10);
        }
        return true;
    }
    int32_t FindSkeletonNode(::Animator*, uint32_t pathHash) override { return pathHash == 7 ? 0 : -1; }
};

// Writes node n of the request as a translation by (n, 0, 0).
void TranslateByNode(SkinMatrixRequest* request)
{
    for (int32_t i = 0; i < request->count; ++i)
    {
        const Matrix4x4f m = Translation(float(request->boneIndices[i]), 0, 0);
        std::memcpy(request->output + 16 * i, m.GetPtr(), sizeof(float) * 16);
    }
}

// Without bones of its own, a renderer whose mesh has bind poses takes the matrices of the
// nearest animator's skeleton: the nodes of the mesh's bone-name hashes, from the hook, then
// root and bind poses as for bones.
TEST_F(SkinnedSampling, AnAnimatorSkeletonGivesTheMatricesWithoutBones)
{
    SkeletonAnimation animation;
    const SkinMatrixHook previousHook = GetSkinMatrixHook();
    SetSkinMatrixHook(&TranslateByNode);

    GameObject& rig = Make("Rig", {"Transform", "Animator"});
    Mesh& mesh = MakeMesh({0, 1, 1}, {Matrix4x4f::identity, Translation(0, 0, 1)});
    const uint32_t hashes[2] = {20, 30};
    mesh.SetBoneNameHashes(hashes, 2);
    mesh.SetRootBoneNameHash(7);
    SkinnedMeshRenderer& renderer = *Make("Body", {"Transform", "SkinnedMeshRenderer"}, rig.QueryTransform()).QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh.GetInstanceID());

    SkinnedPose* pose = renderer.PrepareSkin(Translation(0, 10, 0));
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ((std::vector<uint16_t>{2, 3}), std::vector<uint16_t>(renderer.GetSkeletonIndices().begin(), renderer.GetSkeletonIndices().end()));
    EXPECT_EQ(0, renderer.GetSkeletonRootIndex());
    ExpectNear(Vector3f(2, 10, 0), Apply(pose->boneMatrices[0], Vector3f(0, 0, 0)), "node 2");
    ExpectNear(Vector3f(3, 10, 1), Apply(pose->boneMatrices[1], Vector3f(0, 0, 0)), "node 3 over its bind pose");
    pose->Release();

    // The skin info takes a misaligned output with an error.
    LogCollector log(LogCollector::kQuietConsole);
    alignas(16) float out[20];
    SkinMatrixRequest* request = renderer.CreateSkinInfo(out + 1, 1, true);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(out + 1, request->output);
    KESTU_DELETE(request, MemLabelIdentifier::TempJobAlloc);
    EXPECT_EQ((std::vector<std::string>{"Skin matrices must be 16-byte aligned"}), log.Messages());

    // The animator clearing its state releases the binding.
    rig.QueryComponent<Animator>()->InvokeEvent(Animator::kAnimatorClearingEvent);
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());

    // Bone names and bind poses must pair up.
    log.Clear();
    mesh.SetBoneNameHashes(hashes, 1);
    renderer.BindSkeleton();
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
    EXPECT_EQ((std::vector<std::string>{"Bones do not match bindpose."}), log.Messages());
    EXPECT_EQ((std::vector<int32_t>{mesh.GetInstanceID()}), log.InstanceIDs());
    EXPECT_EQ(nullptr, renderer.PrepareSkin(Matrix4x4f::identity)) << "no skeleton, no matrices";

    SetSkinMatrixHook(previousHook);
}
} // namespace skinnedsamplingtests
