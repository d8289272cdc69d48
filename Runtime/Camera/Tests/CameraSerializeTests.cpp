// The camera's stored form (version 2): bytes laid out by hand from the field table, the writer's
// layout, round trips through both readers, older and renamed data, the other byte order and the
// type tree.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include <cstring>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"

using namespace cameratest;

namespace
{
class CameraSerialize : public CameraTest
{
protected:
    void TearDown() override
    {
        for (Camera* camera : m_Loose)
            DestroySingleObject(camera);
        m_Loose.clear();
        CameraTest::TearDown();
    }

    // A camera on no game object, destroyed after the test.
    Camera& MakeLooseCamera()
    {
        Camera* camera = ProduceObject<Camera>();
        camera->Reset();
        m_Loose.push_back(camera);
        return *camera;
    }

private:
    std::vector<Camera*> m_Loose;
};

// The behaviour's part: the game-object reference (file 4 bytes, path 8), the enabled byte and
// its padding.
constexpr size_t kBehaviourBytes = 4 + 8 + 1 + 3;

using transfertest::ByteLayout;

struct MemoryBlocks
{
    explicit MemoryBlocks(std::vector<uint8_t>& bytes)
        : block(bytes.data())
        , cacher(&block, bytes.size(), bytes.size())
    {
    }
    uint8_t* block;
    MemoryCacherReadBlocks cacher;
};

void ReadLayout(std::vector<uint8_t> bytes, Camera& camera)
{
    MemoryBlocks data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.cacher, 0, bytes.size());
    reader.TransferObject(camera);
    EXPECT_EQ(bytes.size(), reader.EndReading());
}

void ReadWithTree(const TypeTree& tree, std::vector<uint8_t> bytes, Camera& camera, uint32_t flags = kNoTransferFlags)
{
    MemoryBlocks data(bytes);
    TypeTreeBinaryReader reader(tree.Root(), flags);
    reader.BeginReading(data.cacher, 0, bytes.size());
    reader.TransferObject(camera);
}

std::vector<uint8_t> Write(Camera& camera)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(camera, written);
    return std::vector<uint8_t>(written.begin(), written.end());
}

TypeTreeIterator Child(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// Every stored field set away from its default.
void SetEveryField(Camera& camera)
{
    camera.m_ClearFlags = 2;
    camera.m_BackGroundColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    camera.m_projectionMatrixMode = kProjectionPhysical;
    camera.m_SensorSize = Vector2f(24.0f, 18.0f);
    camera.m_LensShift = Vector2f(0.1f, -0.2f);
    camera.m_GateFitMode = kGateFitOverscan;
    camera.m_FocalLength = 35.0f;
    camera.m_NormalizedViewPortRect = Rectf(0.1f, 0.2f, 0.7f, 0.6f);
    camera.m_NearClip = 0.5f;
    camera.m_FarClip = 250.0f;
    camera.m_FieldOfView = 45.0f;
    camera.m_Orthographic = true;
    camera.m_OrthographicSize = 2.5f;
    camera.m_Depth = -3.0f;
    camera.m_CullingMask = 0x00F0F00Fu;
    camera.m_RenderingPath = 1;
    camera.m_TargetTexture = PPtr<RenderTexture>(1234);
    camera.m_TargetDisplay = 1;
    camera.m_TargetEye = 1;
    camera.m_HDR = false;
    camera.m_AllowMSAA = false;
    camera.m_AllowDynamicResolution = true;
    camera.m_ForceIntoRT = true;
    camera.m_OcclusionCulling = false;
    camera.m_StereoConvergence = 7.0f;
    camera.m_StereoSeparation = 0.05f;
}

void ExpectEveryField(const Camera& camera)
{
    EXPECT_EQ(2u, camera.m_ClearFlags);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), camera.m_BackGroundColor);
    EXPECT_EQ(kProjectionPhysical, camera.m_projectionMatrixMode);
    EXPECT_EQ(Vector2f(24.0f, 18.0f), camera.m_SensorSize);
    EXPECT_EQ(Vector2f(0.1f, -0.2f), camera.m_LensShift);
    EXPECT_EQ(kGateFitOverscan, camera.m_GateFitMode);
    EXPECT_EQ(35.0f, camera.m_FocalLength);
    EXPECT_EQ(Rectf(0.1f, 0.2f, 0.7f, 0.6f), camera.m_NormalizedViewPortRect);
    EXPECT_EQ(0.5f, camera.m_NearClip);
    EXPECT_EQ(250.0f, camera.m_FarClip);
    EXPECT_EQ(45.0f, camera.m_FieldOfView);
    EXPECT_TRUE(camera.m_Orthographic);
    EXPECT_EQ(2.5f, camera.m_OrthographicSize);
    EXPECT_EQ(-3.0f, camera.m_Depth);
    EXPECT_EQ(0x00F0F00Fu, camera.m_CullingMask);
    EXPECT_EQ(1, camera.m_RenderingPath);
    EXPECT_EQ(1234, camera.m_TargetTexture.GetInstanceID());
    EXPECT_EQ(1, camera.m_TargetDisplay);
    EXPECT_EQ(1, camera.m_TargetEye);
    EXPECT_FALSE(camera.m_HDR);
    EXPECT_FALSE(camera.m_AllowMSAA);
    EXPECT_TRUE(camera.m_AllowDynamicResolution);
    EXPECT_TRUE(camera.m_ForceIntoRT);
    EXPECT_FALSE(camera.m_OcclusionCulling);
    EXPECT_EQ(7.0f, camera.m_StereoConvergence);
    EXPECT_EQ(0.05f, camera.m_StereoSeparation);
}
} // namespace

// The 26 fields as the table lays them out, written byte by byte.
TEST_F(CameraSerialize, ALayoutLaidOutByHandReadsIntoItsFields)
{
    ByteLayout layout;
    layout.Put<int32_t>(0).Put<int64_t>(0).Put<uint8_t>(1).Pad(3);
    layout.Put<uint32_t>(2).Put(0.25f).Put(0.5f).Put(0.75f).Put(1.0f).Put<int32_t>(2);
    layout.Put(24.0f).Put(18.0f).Put(0.1f).Put(-0.2f).Put<int32_t>(4).Put(35.0f);
    layout.Put(0.1f).Put(0.2f).Put(0.7f).Put(0.6f).Put(0.5f).Put(250.0f).Put(45.0f).Put<uint8_t>(1).Pad(3);
    layout.Put(2.5f).Put(-3.0f).Put<uint32_t>(0x00F0F00Fu).Put<int32_t>(1).Put<int32_t>(1234).Put<int64_t>(0).Put<int32_t>(1).Put<int32_t>(1);
    layout.Put<uint8_t>(0).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(0).Pad(3).Put(7.0f).Put(0.05f);
    ASSERT_EQ(kBehaviourBytes + 132, layout.Bytes().size());
    Camera& camera = MakeLooseCamera();
    ReadLayout(layout.Bytes(), camera);
    ExpectEveryField(camera);

    // The writer lays the same camera out in the same bytes.
    EXPECT_EQ(layout.Bytes(), Write(camera));
}

TEST_F(CameraSerialize, BothReadersKeepEveryField)
{
    Camera& source = MakeLooseCamera();
    SetEveryField(source);
    const std::vector<uint8_t> bytes = Write(source);
    EXPECT_EQ(kBehaviourBytes + 132, bytes.size());
    Camera& layoutCopy = MakeLooseCamera();
    ReadLayout(bytes, layoutCopy);
    ExpectEveryField(layoutCopy);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, kNoTransferFlags);
    Camera& treeCopy = MakeLooseCamera();
    ReadWithTree(tree, bytes, treeCopy);
    ExpectEveryField(treeCopy);
}

TEST_F(CameraSerialize, TheTypeTreeDeclaresVersionTwoAndTheFlaggedFields)
{
    Camera& camera = MakeLooseCamera();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(camera, tree, kNoTransferFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Camera", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const TypeTreeIterator mask = Child(root, "m_CullingMask");
    ASSERT_FALSE(mask.IsNull());
    EXPECT_STREQ("BitField", mask.Type());
    EXPECT_EQ(2, mask.GetNode().m_Version);
    const TypeTreeIterator bits = Child(mask, "m_Bits");
    ASSERT_FALSE(bits.IsNull());
    EXPECT_STREQ("unsigned int", bits.Type());
    EXPECT_EQ(0x400001u, bits.GetNode().m_MetaFlag);
    for (const char* name : {"m_FocalLength", "field of view", "m_RenderingPath", "m_TargetDisplay", "m_AllowDynamicResolution"})
        EXPECT_NE(0u, Child(root, name).GetNode().m_MetaFlag & 0x800000u) << name;
    for (const char* name : {"m_BackGroundColor", "m_SensorSize", "m_LensShift"})
        EXPECT_NE(0u, Child(root, name).GetNode().m_MetaFlag & 0x200000u) << name;
    for (const char* name : {"m_projectionMatrixMode", "orthographic", "m_OcclusionCulling"})
        EXPECT_NE(0u, Child(root, name).GetNode().m_MetaFlag & 0x4000u) << name;
    EXPECT_STREQ("PPtr<RenderTexture>", Child(root, "m_TargetTexture").Type());
}

// Older data without the sensor keeps the default one; data that still names the orthographic
// flag "is ortho graphic" is read into it.
TEST_F(CameraSerialize, OlderAndRenamedFieldsRead)
{
    Camera& source = MakeLooseCamera();
    source.m_Orthographic = true;
    source.m_SensorSize = Vector2f(10.0f, 10.0f);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, kNoTransferFlags);
    tree.SetName(Child(tree.Root(), "m_SensorSize"), "m_OldSensor");
    tree.SetName(Child(tree.Root(), "orthographic"), "is ortho graphic");
    Camera& read = MakeLooseCamera();
    ReadWithTree(tree, Write(source), read);
    EXPECT_EQ(Vector2f(36.0f, 24.0f), read.m_SensorSize);
    EXPECT_TRUE(read.m_Orthographic);
}

TEST_F(CameraSerialize, DataOfTheOtherByteOrderReadsTheSame)
{
    Camera& source = MakeLooseCamera();
    SetEveryField(source);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, kNoTransferFlags);
    std::vector<uint8_t> bytes = Write(source);
    ASSERT_TRUE(SwapObjectByteOrder(tree, bytes.data(), bytes.size()));
    Camera& read = MakeLooseCamera();
    ReadWithTree(tree, bytes, read, kTransferSwapEndianess);
    ExpectEveryField(read);
}

// A scene that carries no numbers where floats belong loads with defaults and a warning.
TEST_F(CameraSerialize, NonFiniteStoredValuesAreReplacedAfterLoading)
{
    Camera& source = MakeLooseCamera();
    source.m_NearClip = std::numeric_limits<float>::quiet_NaN();
    source.m_OrthographicSize = std::numeric_limits<float>::infinity();
    Camera& read = MakeLooseCamera();
    ReadLayout(Write(source), read);
    LogCollector log(LogCollector::kQuietConsole);
    read.CheckConsistency();
    EXPECT_EQ(0.3f, read.GetNear());
    EXPECT_EQ(5.0f, read.GetOrthographicSize());
    EXPECT_EQ(1, log.Count("had non-finite settings; defaults used"));
}

// The reference visitor reaches the target texture after the behaviour's game object, and a
// remap writes the new reference back.
TEST_F(CameraSerialize, TheReferenceVisitorRemapsTheTargetTexture)
{
    Camera& camera = MakeLooseCamera();
    camera.m_TargetTexture = PPtr<RenderTexture>(1234);
    std::vector<int32_t> visited;
    const auto remap = [](void* userData, int32_t instanceID, uint32_t) {
        static_cast<std::vector<int32_t>*>(userData)->push_back(instanceID);
        return instanceID != 0 ? instanceID + 1000 : 0;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(camera);
    EXPECT_EQ((std::vector<int32_t>{0, 1234}), visited);
    EXPECT_EQ(2234, camera.m_TargetTexture.GetInstanceID());
}
