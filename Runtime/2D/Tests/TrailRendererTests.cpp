// The trail renderer: recording, expiry and the ring of points, the width and position calls, the
// stored form (laid out by hand for its tail, and the older forms with their own trees), the strip
// builder on hand-worked strips, and the per-pass preparation on the recorder device.
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/LineParameters.h"
#include "Runtime/2D/TrailGeometry.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/2D/Tests/TrailStoredForms.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using transfertest::ByteLayout;
using transfertest::Bytes;
using trailtest::StoredLineParametersV1;
using trailtest::StoredLineParametersV2;
using trailtest::StoredTrailV1;

void InitializeTrailClasses(MessageHandler&)
{
    Renderer::InitializeClass();
    TrailRenderer::InitializeClass();
}

const TestModules kTrailTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Graphics", "Misc", "Physics2D"},
    .gameObjects = true,
    .messageHandlers = &InitializeTrailClasses,
    .activeScene = true,
    .registerModules = true,
    .loadModules = true};

class TrailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kTrailTestModules);
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        GetGeometryJobTasks().EndGeometryJobFrame(m_Device);
        SetGfxDevice(nullptr);
    }
    TrailRenderer& MakeTrail(const char* name = "Trail")
    {
        const char* const components[] = {"Transform", "TrailRenderer", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<TrailRenderer>();
    }
    static void Update() { GetRendererUpdateManagerPtr()->UpdateAll(GetRendererScene()); }

    GfxDeviceRecorder m_Device;
    std::vector<GameObject*> m_GameObjects;
};

class TrailPoints : public TrailTest
{
};
class TrailTransfer : public TrailTest
{
};
class TrailGeometry : public TrailTest
{
};

void ExpectPoint(const Vector3f& expected, const Vector3f& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// ---- points ----

TEST_F(TrailPoints, APointNeedsMoreThanTheMinimumDistanceFromTheNewest)
{
    struct Case
    {
        float move;
        int32_t count;
    };
    // 0.1² is not above 0.01; 0.11² is.
    for (const Case c : {Case{0.1f, 1}, Case{0.11f, 2}, Case{0.0f, 1}})
    {
        TrailRenderer& trail = MakeTrail();
        trail.AddPointIfFarEnough(Vector3f(0, 0, 0), 0.0f);
        trail.AddPointIfFarEnough(Vector3f(c.move, 0, 0), 0.5f);
        EXPECT_EQ(c.count, trail.GetPositionCount()) << "move " << c.move;
    }
}

TEST_F(TrailPoints, TheFirstMoveAfterAnUpdateRecordsWhereItStartedThenWhereItWent)
{
    TrailRenderer& trail = MakeTrail();
    ASSERT_NE(-1, TrailRenderer::GetAddPointSystem());
    ASSERT_TRUE(trail.IsInScene());
    Transform& transform = *trail.GetGameObject().QueryTransform();
    transform.SetPosition(Vector3f(2, 0, 0));
    Update();
    trail.Clear();
    Update();
    EXPECT_EQ(0, trail.GetPositionCount()) << "no move: nothing recorded";
    transform.SetPosition(Vector3f(3, 0, 0));
    Update();
    ASSERT_EQ(2, trail.GetPositionCount());
    ExpectPoint(Vector3f(2, 0, 0), trail.GetPosition(0), "where the move started");
    ExpectPoint(Vector3f(3, 0, 0), trail.GetPosition(1), "where it went");
    const AABB& box = trail.GetRendererData().worldAABB;
    ExpectPoint(Vector3f(2.5f, 0, 0), box.m_Center, "bounds centre");
    ExpectPoint(Vector3f(1.0f, 0.5f, 0.5f), box.m_Extent, "bounds grow by half the multiplier");
}

TEST_F(TrailPoints, TheOldestGoesOnlyOnceTheOneAfterItHasExpired)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.5f);
    trail.AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail.AddPoint(Vector3f(1, 0, 0), 1.0f);
    trail.AddPoint(Vector3f(2, 0, 0), 2.0f);
    trail.RemoveExpiredPoints(2.4f, false);
    EXPECT_EQ(3, trail.GetPositionCount()) << "1 + 1.5 is not below 2.4";
    trail.RemoveExpiredPoints(2.6f, false);
    EXPECT_EQ(2, trail.GetPositionCount()) << "1 + 1.5 < 2.6, 2 + 1.5 >= 2.6";
    EXPECT_EQ(1, trail.GetOldestSlot());
    EXPECT_TRUE(trail.AreBoundsDirty());
    EXPECT_TRUE(trail.IsAutodestructArmed());
    ExpectPoint(Vector3f(1, 0, 0), trail.GetPosition(0), "oldest living");
    trail.RemoveExpiredPoints(10.0f, false);
    EXPECT_EQ(0, trail.GetPositionCount());
}

TEST_F(TrailPoints, AFullRingGrowsByOneSlotKeepingItsPointsOldestFirst)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.0f);
    for (int i = 0; i < 4; ++i)
        trail.AddPoint(Vector3f(float(i), 0, 0), float(i));
    trail.RemoveExpiredPoints(2.5f, false); // drops the point of time 0: slot 0 is free again
    trail.AddPoint(Vector3f(4, 0, 0), 2.5f);
    EXPECT_EQ(4u, trail.GetPointBuffer().points.size()) << "the free slot is reused";
    EXPECT_EQ(0, trail.GetHeadSlot());
    trail.AddPoint(Vector3f(5, 0, 0), 2.6f);
    EXPECT_EQ(5u, trail.GetPointBuffer().points.size());
    EXPECT_EQ(0, trail.GetOldestSlot());
    EXPECT_EQ(4, trail.GetHeadSlot());
    for (int32_t i = 0; i < 5; ++i)
        ExpectPoint(Vector3f(float(i + 1), 0, 0), trail.GetPointBuffer().points[size_t(i)].position, "slot " + std::to_string(i));
    ExpectPoint(Vector3f(1, 0, 0), trail.GetPosition(0), "index 0 is the oldest");
}

TEST_F(TrailPoints, PositionsOutsideThePointsAreLoggedAndChangeNothing)
{
    TrailRenderer& trail = MakeTrail();
    Update();
    trail.GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    Update();
    ASSERT_EQ(2, trail.GetPositionCount());
    float nudge = 0.0f;
    for (int32_t index : {-1, 2, 5, 0x7FFFFFFF})
    {
        // A move within the minimum distance records nothing but brings the bounds up to date.
        nudge += 0.001f;
        trail.GetGameObject().QueryTransform()->SetPosition(Vector3f(1 + nudge, 2, 3));
        Update();
        ASSERT_FALSE(trail.AreBoundsDirty());
        LogCollector log;
        ExpectPoint(Vector3f(0, 0, 0), trail.GetPosition(index), "get " + std::to_string(index));
        EXPECT_TRUE(log.Contains(TrailRenderer::kGetPositionOutOfBounds)) << index;
        trail.SetPosition(index, Vector3f(9, 9, 9));
        EXPECT_TRUE(log.Contains(TrailRenderer::kSetPositionOutOfBounds)) << index;
        EXPECT_TRUE(trail.AreBoundsDirty()) << "marked dirty all the same";
    }
    ExpectPoint(Vector3f(1, 2, 3), trail.GetPosition(1), "unchanged");
    trail.SetPosition(1, Vector3f(4, 5, 6));
    ExpectPoint(Vector3f(4, 5, 6), trail.GetPosition(1), "replaced");
}

TEST_F(TrailPoints, ATrailThatDoesNotEmitKeepsRecordingUnemittedPoints)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetEmitting(false);
    trail.AddPointIfFarEnough(Vector3f(0, 0, 0), 0.0f);
    trail.AddPointIfFarEnough(Vector3f(1, 0, 0), 0.1f);
    ASSERT_EQ(2, trail.GetPositionCount());
    for (const TrailPoint& point : trail.GetPointBuffer().points)
        EXPECT_EQ(0, point.emitting);
}

TEST_F(TrailPoints, TheRingKeepsAtMostItsCapDroppingTheOldest)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1e9f);
    for (int32_t i = 0; i < TrailRenderer::kMaxPoints + 3; ++i)
        trail.AddPoint(Vector3f(float(i), 0, 0), float(i));
    EXPECT_EQ(TrailRenderer::kMaxPoints, trail.GetPositionCount());
    EXPECT_EQ(size_t(TrailRenderer::kMaxPoints), trail.GetPointBuffer().points.size());
    ExpectPoint(Vector3f(3, 0, 0), trail.GetPosition(0), "the three oldest went");
}

TEST_F(TrailPoints, WidthsReadTheEndKeysAndTheEndWidthSetterFollowsTheKeyCount)
{
    TrailRenderer& trail = MakeTrail();
    LineParameters& parameters = trail.GetParametersForWriting();
    parameters.widthCurve.m_Curve.clear();
    parameters.widthCurve.AddKey(AnimationCurveTpl<float>::Keyframe(0.3f, 2.0f));
    parameters.widthMultiplier = 1.5f;
    EXPECT_FLOAT_EQ(3.0f, trail.GetStartWidth()) << "the first key, not the curve at 0";
    trail.SetEndWidth(2.0f);
    ASSERT_EQ(2, trail.GetParameters().widthCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, trail.GetParameters().widthCurve.GetKey(1).time);
    EXPECT_FLOAT_EQ(2.0f / 1.5f, trail.GetParameters().widthCurve.GetKey(1).value);
    trail.SetEndWidth(3.0f);
    ASSERT_EQ(2, trail.GetParameters().widthCurve.GetKeyCount()) << "two keys: the last is replaced";
    EXPECT_FLOAT_EQ(3.0f, trail.GetEndWidth());
    EXPECT_FLOAT_EQ(2.0f, trail.GetParametersForWriting().widthCurve.Evaluate(1.0f)) << "the cache was reset";
    trail.SetWidthMultiplier(0.0f);
    trail.SetEndWidth(5.0f);
    EXPECT_EQ(0.0f, trail.GetParameters().widthCurve.GetKey(1).value) << "a multiplier of 0 stores no infinity";
    trail.GetParametersForWriting().widthCurve.m_Curve.clear();
    EXPECT_EQ(0.0f, trail.GetStartWidth());
    EXPECT_EQ(0.0f, trail.GetEndWidth());
}

TEST_F(TrailPoints, ChangesToASharedBlockLeaveTheHolderTheOldState)
{
    TrailRenderer& trail = MakeTrail();
    LineParameters* held = const_cast<LineParameters*>(&trail.GetParameters());
    held->AddRef();
    trail.SetWidthMultiplier(4.0f);
    EXPECT_EQ(1.0f, held->widthMultiplier);
    EXPECT_EQ(4.0f, trail.GetWidthMultiplier());
    EXPECT_EQ(1, held->refCount.load());
    held->Release();
}

TEST(LineParametersConsistency, OutOfRangeValuesAreClamped)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    parameters.numCornerVertices = 91;
    parameters.numCapVertices = -1;
    parameters.widthMultiplier = -2.0f;
    parameters.shadowBias = -1.0f;
    parameters.CheckConsistency();
    EXPECT_EQ(90, parameters.numCornerVertices);
    EXPECT_EQ(0, parameters.numCapVertices);
    EXPECT_EQ(0.0f, parameters.widthMultiplier);
    EXPECT_EQ(0.0f, parameters.shadowBias);
    parameters.widthMultiplier = std::nanf("");
    parameters.CheckConsistency();
    EXPECT_EQ(1.0f, parameters.widthMultiplier);
}

// ---- animation binding ----

void InitializeTrailClassesWithAnimation(MessageHandler& handler)
{
    // The module first, as at start-up: the class registers its binding with it.
    LoadAnimationModule();
    TrailRenderer::CleanupClass();
    InitializeTrailClasses(handler);
}

const TestModules kTrailAnimationTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Graphics", "Misc", "Physics2D", "Animation"},
    .gameObjects = true,
    .messageHandlers = &InitializeTrailClassesWithAnimation,
    .activeScene = true,
    .registerModules = true,
    .loadModules = true};

TEST(TrailAnimationBinding, TheWidthMultiplierIsAnimatableUnderItsPathsCrc)
{
    SetUpTestModules(kTrailAnimationTestModules);
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    ASSERT_NE(nullptr, registry);
    IAnimationBinding* binding = registry->customBindings[30];
    ASSERT_NE(nullptr, binding);
    bool registeredForTrails = false;
    for (const AnimationBindingRegistry::Registration& registration : registry->registrations)
        registeredForTrails |= registration.bindingType == 30 && registration.type == TypeOf<TrailRenderer>();
    EXPECT_TRUE(registeredForTrails);

    const char* path = "m_Parameters.widthMultiplier";
    GenericBinding generic{};
    ASSERT_TRUE(binding->MatchAttribute(path, false, generic));
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path), uInt(std::strlen(path)))), generic.attribute);
    EXPECT_FALSE(binding->MatchAttribute("m_Parameters.widthCurve", false, generic));

    const char* const components[] = {"Transform", "TrailRenderer", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents("Animated", components);
    TrailRenderer& trail = *gameObject->QueryComponent<TrailRenderer>();
    ASSERT_TRUE(binding->MatchAttribute(path, false, generic));
    CurveTarget target;
    target.targetObject = &trail;
    ASSERT_NE(nullptr, binding->BindTarget(trail, generic, target));
    LineParameters* held = const_cast<LineParameters*>(&trail.GetParameters());
    held->AddRef();
    binding->WriteFloat(target, 2.5f);
    EXPECT_EQ(2.5f, trail.GetWidthMultiplier());
    EXPECT_EQ(2.5f, binding->ReadFloat(target));
    EXPECT_EQ(1.0f, held->widthMultiplier) << "the write unshared the block";
    held->Release();
    DestroyObjectHighLevel(gameObject);
}

// ---- stored form ----

Bytes WriteTrail(TrailRenderer& trail)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(trail, written);
    return Bytes(written.begin(), written.end());
}

// The bytes may come from another trail: their game object reference is that trail's, so the
// reader's trail keeps its own game object.
void ReadTrail(const Bytes& bytes, TrailRenderer& trail)
{
    GameObject* own = trail.GetGameObjectPtr();
    transfertest::MemoryData data(bytes);
    LayoutBinaryReader reader(kNoTransferFlags);
    reader.BeginReading(data.Cacher(), 0, bytes.size());
    reader.TransferObject(trail);
    reader.EndReading();
    trail.SetGameObjectInternal(own);
}

TEST_F(TrailTransfer, TheTailIsLaidOutWithTheTwoLastBoolsUnpadded)
{
    TrailRenderer& trail = MakeTrail();
    LineParameters& parameters = trail.GetParametersForWriting();
    parameters.numCornerVertices = 3;
    parameters.numCapVertices = 4;
    parameters.alignment = 1;
    parameters.textureMode = 2;
    parameters.shadowBias = 0.25f;
    parameters.generateLightingData = true;
    trail.SetMinVertexDistance(0.5f);
    trail.SetAutodestruct(true);
    trail.SetEmitting(false);
    const Bytes written = WriteTrail(trail);
    const Bytes tail = ByteLayout().Put<int32_t>(3).Put<int32_t>(4).Put<int32_t>(1).Put<int32_t>(2).Put(0.25f).Put<uint8_t>(1).Pad(3).Put(0.5f).Put<uint8_t>(1).Put<uint8_t>(0).Bytes();
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(tail, Bytes(written.end() - std::ptrdiff_t(tail.size()), written.end()));

    TrailRenderer& copy = MakeTrail("Copy");
    ReadTrail(written, copy);
    // Past the game object reference (file ID and path ID, 12 bytes), which is each trail's own.
    const Bytes again = WriteTrail(copy);
    ASSERT_EQ(written.size(), again.size());
    EXPECT_EQ(Bytes(written.begin() + 12, written.end()), Bytes(again.begin() + 12, again.end())) << "write, read, write gives the same bytes";
    EXPECT_TRUE(copy.GetAutodestruct());
    EXPECT_EQ(0.25f, copy.GetParameters().shadowBias);
}

TEST_F(TrailTransfer, ReadingWithoutAutodestructDisarmsTheTrail)
{
    TrailRenderer& trail = MakeTrail();
    const Bytes written = WriteTrail(trail);
    TrailRenderer& armed = MakeTrail("Armed");
    armed.AddPoint(Vector3f(0, 0, 0), 0.0f);
    armed.RemoveExpiredPoints(0.0f, false);
    ASSERT_TRUE(armed.IsAutodestructArmed());
    ReadTrail(written, armed);
    EXPECT_FALSE(armed.IsAutodestructArmed());
}

TEST_F(TrailTransfer, OldWidthsBecomeAMultiplierAndTwoKeys)
{
    struct Case
    {
        float start, end, multiplier, first, last;
    };
    const Case cases[] = {{0.5f, 0.2f, 1.0f, 0.5f, 0.2f}, {2.0f, 3.0f, 3.0f, 2.0f / 3.0f, 1.0f}, {3.0f, 3.0f, 3.0f, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        StoredTrailV1 stored;
        stored.startWidth = c.start;
        stored.endWidth = c.end;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = transfertest::WriteWithTree(stored, tree);
        TrailRenderer& trail = MakeTrail();
        transfertest::ReadTolerant(tree, bytes, trail);
        const LineParameters& parameters = trail.GetParameters();
        const std::string what = std::to_string(c.start) + " / " + std::to_string(c.end);
        EXPECT_FLOAT_EQ(c.multiplier, parameters.widthMultiplier) << what;
        ASSERT_EQ(2, parameters.widthCurve.GetKeyCount()) << what;
        EXPECT_EQ(0.0f, parameters.widthCurve.GetKey(0).time) << what;
        EXPECT_NEAR(c.first, parameters.widthCurve.GetKey(0).value, 1e-6f) << what;
        EXPECT_EQ(1.0f, parameters.widthCurve.GetKey(1).time) << what;
        EXPECT_NEAR(c.last, parameters.widthCurve.GetKey(1).value, 1e-6f) << what;
        EXPECT_FLOAT_EQ(2.0f, trail.GetTime()) << what;
        EXPECT_EQ(5, parameters.numCornerVertices) << what;
    }
}

TEST_F(TrailTransfer, OldColoursBecomeFiveKeysSpreadOverTheStrip)
{
    StoredTrailV1 stored;
    const ColorRGBA32 colors[5] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 51}, {128, 128, 128, 0}, {10, 20, 30, 40}};
    std::memcpy(stored.colors.colors, colors, sizeof(colors));
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    TrailRenderer& trail = MakeTrail();
    transfertest::ReadTolerant(tree, bytes, trail);
    const Gradient& gradient = trail.GetParameters().colorGradient;
    ASSERT_EQ(5, gradient.m_NumColorKeys);
    ASSERT_EQ(5, gradient.m_NumAlphaKeys);
    for (int i = 0; i < 5; ++i)
    {
        const uint16_t time = GradientTimeToStored(float(i) * 0.25f);
        EXPECT_EQ(time, gradient.m_ColorTimes[i]) << i;
        EXPECT_EQ(time, gradient.m_AlphaTimes[i]) << i;
        EXPECT_FLOAT_EQ(colors[i].r / 255.0f, gradient.m_Keys[i].r) << i;
        EXPECT_FLOAT_EQ(colors[i].g / 255.0f, gradient.m_Keys[i].g) << i;
        EXPECT_FLOAT_EQ(colors[i].b / 255.0f, gradient.m_Keys[i].b) << i;
        EXPECT_FLOAT_EQ(colors[i].a / 255.0f, gradient.m_Keys[i].a) << i;
    }
}

TEST_F(TrailTransfer, OlderLineParametersConvertTheirWidthsColoursAndBias)
{
    {
        StoredLineParametersV1 stored;
        stored.startWidth = 4;
        stored.endWidth = 2;
        stored.endColor = ColorRGBA32(0, 0, 0, 0);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = transfertest::WriteWithTree(stored, tree);
        LineParameters parameters(MemLabelIdentifier::Sprites);
        transfertest::ReadTolerant(tree, bytes, parameters);
        EXPECT_EQ(4.0f, parameters.widthMultiplier);
        ASSERT_EQ(2, parameters.widthCurve.GetKeyCount());
        EXPECT_EQ(0.5f, parameters.widthCurve.GetKey(1).value);
        EXPECT_EQ(0.0f, parameters.colorGradient.m_Keys[1].a);
        EXPECT_EQ(0.0f, parameters.shadowBias) << "below version 3 there is no bias";
    }
    {
        StoredLineParametersV2 stored;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = transfertest::WriteWithTree(stored, tree);
        LineParameters parameters(MemLabelIdentifier::Sprites);
        transfertest::ReadTolerant(tree, bytes, parameters);
        EXPECT_EQ(2.0f, parameters.widthMultiplier);
        EXPECT_EQ(0.0f, parameters.shadowBias);
        EXPECT_EQ(5, parameters.numCornerVertices);
    }
}

// ---- strip geometry ----

// A workspace with its own arrays.
struct LineWorkspaceForTest
{
    explicit LineWorkspaceForTest(int32_t count)
        : positions(size_t(count) * 4), lengths(size_t(count)), ratios(size_t(count)), sides(size_t(count)), joins(size_t(count))
    {
        view.positionCount = count;
        view.stripPositions = positions.data();
        view.segmentLengths = lengths.data();
        view.widthRatios = ratios.data();
        view.sides = sides.data();
        view.joinOffsets = joins.data();
    }
    LineGeometryWorkspace view;
    std::vector<float> positions, lengths, ratios;
    std::vector<Vector2f> sides, joins;
};

struct Vertex24
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(Vertex24) == 24, "the 24-byte layout");

// Builds the strip with transform alignment (M = M' = identity) into a guarded buffer.
std::vector<Vertex24> BuildStrip(LineParameters& parameters, const std::vector<Vector3f>& positions, const std::vector<float>* weights = nullptr)
{
    parameters.alignment = 1;
    const uint64_t count = GetLineVertexCount(int64_t(positions.size()), parameters.numCornerVertices, parameters.numCapVertices);
    std::vector<uint8_t> bytes((count + 2) * 24, 0xAB);
    BuildLineGeometry(bytes.data(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), weights != nullptr ? weights->data() : nullptr,
        int32_t(positions.size()), 0.0f);
    for (size_t i = count * 24; i < bytes.size(); ++i)
        EXPECT_EQ(0xAB, bytes[i]) << "guard byte " << i << " written";
    std::vector<Vertex24> vertices(count);
    std::memcpy(vertices.data(), bytes.data(), count * 24);
    return vertices;
}

void ExpectVertex(const Vertex24& vertex, float x, float y, float v, const std::string& what)
{
    EXPECT_NEAR(x, vertex.x, 1e-5f) << what;
    EXPECT_NEAR(y, vertex.y, 1e-5f) << what;
    EXPECT_NEAR(0.0f, vertex.z, 1e-6f) << what;
    EXPECT_EQ(v, vertex.v) << what;
}

TEST(LineGeometry, ATwoPointStripSpansItsSegmentAtHalfTheWidthEachSide)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    const std::vector<Vertex24> strip = BuildStrip(parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    ASSERT_EQ(4u, strip.size());
    // D = (-1, 0, 0), S = (D.y, -D.x) = (0, 1): first P - S h (v 1), then P + S h (v 0).
    ExpectVertex(strip[0], 0, -0.5f, 1, "head, first");
    ExpectVertex(strip[1], 0, 0.5f, 0, "head, second");
    ExpectVertex(strip[2], 1, -0.5f, 1, "tail, first");
    ExpectVertex(strip[3], 1, 0.5f, 0, "tail, second");
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), (std::vector<float>{strip[0].u, strip[1].u, strip[2].u, strip[3].u}));
    for (const Vertex24& vertex : strip)
        EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{vertex.r, vertex.g, vertex.b, vertex.a}));
}

TEST(LineGeometry, JoinsOfStraightAndDegenerateStrips)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    const std::vector<Vertex24> straight = BuildStrip(parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    ASSERT_EQ(6u, straight.size());
    ExpectVertex(straight[2], 1, -0.5f, 1, "inner vertex at -h along S");
    ExpectVertex(straight[3], 1, 0.5f, 0, "inner vertex at +h along S");

    // A zero-length middle segment takes the next segment's direction (along -y: S = (-1, 0)).
    const std::vector<Vertex24> repeated = BuildStrip(parameters, {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, -1, 0)});
    ASSERT_EQ(6u, repeated.size());
    // D = (0, 1, 0) from the next segment, S = (1, 0): the head's first vertex is P - S h.
    ExpectVertex(repeated[0], -0.5f, 0, 1, "head side from the next segment");

    // Identical points: (1, 0, 0) stands in for D, S = (0, -1); the total length is 1e-6.
    LineWorkspaceForTest workspace(4);
    workspace.view.alignment = 1;
    const Vector3f same[4] = {Vector3f(2, 2, 0), Vector3f(2, 2, 0), Vector3f(2, 2, 0), Vector3f(2, 2, 0)};
    EXPECT_FLOAT_EQ(1e-6f, TransformLinePoints(workspace.view, Matrix4x4f::identity, same, 1.0f));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Vector2f(0, -1), workspace.view.sides[i]) << i;
}

TEST(LineGeometry, JoinOffsetsFallBackOrAreLimited)
{
    struct Case
    {
        const char* what;
        float length;
        Vector3f turnTo;
        float expectedLength;
    };
    // A 180-degree turn: g = 0, G = -r. A right angle on long segments: the miter of length
    // sqrt(2) is inside the limit of 3; on segments of 0.6 the limit is max(3 x 0.3, 1) = 1.
    const Case cases[] = {
        {"reversal", 10, Vector3f(0, 0, 0), 1.0f},
        {"right angle", 10, Vector3f(10, 10, 0), std::sqrt(2.0f)},
        {"short right angle", 0.6f, Vector3f(0.6f, 0.6f, 0), 1.0f},
    };
    for (const Case& c : cases)
    {
        LineWorkspaceForTest workspace(3);
        workspace.view.alignment = 1;
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(c.length, 0, 0), c.turnTo};
        TransformLinePoints(workspace.view, Matrix4x4f::identity, positions, 1.0f);
        const Vector2f G = workspace.view.joinOffsets[1];
        EXPECT_NEAR(c.expectedLength, std::sqrt(G.x * G.x + G.y * G.y), 1e-4f) << c.what;
    }
    // A sharp turn on long segments: the miter is cut to 3 half widths.
    LineWorkspaceForTest sharp(3);
    sharp.view.alignment = 1;
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 1, 0)};
    TransformLinePoints(sharp.view, Matrix4x4f::identity, positions, 1.0f);
    const Vector2f G = sharp.view.joinOffsets[1];
    EXPECT_NEAR(3.0f, std::sqrt(G.x * G.x + G.y * G.y), 1e-4f);
}

TEST(LineGeometry, TextureModesAndWeights)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
    struct Case
    {
        int32_t mode;
        float u[3];
    };
    const Case cases[] = {{0, {0, 2.0f / 3, 1}}, {1, {0, 2, 3}}, {2, {0, 0.5f, 1}}, {3, {0, 1, 2}}};
    for (const Case& c : cases)
    {
        parameters.textureMode = c.mode;
        const std::vector<Vertex24> strip = BuildStrip(parameters, positions);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.u[i], strip[size_t(2 * i)].u, 1e-5f) << "mode " << c.mode << ", position " << i;
            EXPECT_EQ(strip[size_t(2 * i)].u, strip[size_t(2 * i + 1)].u) << "mode " << c.mode;
        }
    }
    parameters.textureMode = 0;
    const std::vector<float> weights = {1, 0, 1};
    const std::vector<Vertex24> pinched = BuildStrip(parameters, positions, &weights);
    ExpectVertex(pinched[2], 2, 0, 1, "weight 0: both vertices at the point");
    ExpectVertex(pinched[3], 2, 0, 0, "weight 0: both vertices at the point");
}

TEST(LineGeometry, CornersAndCapsWriteExactlyTheirVertexCount)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    parameters.numCornerVertices = 2;
    parameters.numCapVertices = 3;
    EXPECT_EQ(30u, GetLineVertexCount(3, 2, 3)) << "2*3 + 2*2*1 + 4*3 + 8";
    // Segments longer than twice the width: no smoothing of the side directions.
    const std::vector<Vertex24> strip = BuildStrip(parameters, {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0)});
    ASSERT_EQ(30u, strip.size());
    // The start cap fans from P + S h (k = 0) over the outside (-x) round to P - S h (k = d + 1),
    // each rim vertex paired with the centre (v 0.5).
    ExpectVertex(strip[0], 0, 0.5f, 0.0f, "cap rim, k = 0");
    ExpectVertex(strip[1], 0, 0, 0.5f, "cap centre");
    ExpectVertex(strip[4], -0.5f, 0, 0.5f, "cap rim, k = 2: S turned by 90 degrees");
    ExpectVertex(strip[8], 0, -0.5f, 1.0f, "cap rim, k = d + 1");
    ExpectVertex(strip[10], 0, -0.5f, 1, "head, first");
    ExpectVertex(strip[11], 0, 0.5f, 0, "head, second");
    EXPECT_EQ(0u, GetLineVertexCount(1, 2, 3));
    EXPECT_EQ(8u, GetLineVertexCount(4, -5, 0)) << "negative corners count as 0";
}

TEST(LineGeometry, LightingDataCarriesTheStripNormalAndATangentWithWOne)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    parameters.generateLightingData = true;
    parameters.alignment = 1;
    Matrix4x4f toWorld;
    toWorld.SetScale(Vector3f(2, 3, 4));
    Matrix4x4f toStrip;
    toStrip.SetScale(Vector3f(0.5f, 1.0f / 3, 0.25f));
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0)};
    std::vector<uint8_t> bytes(4 * 52);
    BuildLineGeometry(bytes.data(), parameters, toStrip, toWorld, positions, nullptr, 2, 0.0f);
    float normal[3], tangent[4];
    std::memcpy(normal, bytes.data() + 12, 12);
    std::memcpy(tangent, bytes.data() + 24, 16);
    EXPECT_EQ((std::vector<float>{0, 0, 4}), (std::vector<float>(normal, normal + 3))) << "M' (0, 0, 1, 0), not normalised";
    // S = (0, 1): tangent M' (S.y, -S.x, 0) = (2, 0, 0), w 1.
    EXPECT_EQ((std::vector<float>{2, 0, 0, 1}), (std::vector<float>(tangent, tangent + 4)));
}

// ---- preparation ----

TEST_F(TrailGeometry, OnePassSharesOneRangeWithEachTrailOnItsOwnStride)
{
    TrailRenderer& a = MakeTrail("A");
    TrailRenderer& b = MakeTrail("B");
    TrailRenderer& lit = MakeTrail("Lit");
    TrailRenderer& empty = MakeTrail("Empty");
    lit.GetParametersForWriting().generateLightingData = true;
    for (int i = 0; i < 3; ++i)
    {
        a.AddPoint(Vector3f(float(i), 0, 0), 0.0f);
        b.AddPoint(Vector3f(float(i), 1, 0), 0.0f);
    }
    lit.AddPoint(Vector3f(0, 2, 0), 0.0f);
    lit.AddPoint(Vector3f(1, 2, 0), 0.0f);
    BaseRenderer* renderers[4] = {&a, &b, &lit, &empty};
    RendererCameraData camera;
    TrailRenderer::PrepareGeometry(renderers, 4, camera);
    // 4 positions: 8 vertices x 24 bytes each; the lit one starts at 384 rounded up to 52.
    EXPECT_EQ(8, a.GetDrawRecord().vertexCount);
    EXPECT_EQ(8, b.GetDrawRecord().vertexCount);
    EXPECT_EQ(6, lit.GetDrawRecord().vertexCount);
    EXPECT_EQ(0, empty.GetDrawRecord().vertexCount) << "no points: nothing to draw";
    const int32_t start = a.GetDrawRecord().vertexByteOffset;
    EXPECT_EQ(0, start % 312) << "the range starts on a whole vertex of either size";
    EXPECT_EQ(192, b.GetDrawRecord().vertexByteOffset - start);
    EXPECT_EQ(416, lit.GetDrawRecord().vertexByteOffset - start);
    EXPECT_TRUE(lit.GetDrawRecord().withLightingData);
    EXPECT_EQ(a.GetDrawRecord().fence, lit.GetDrawRecord().fence);
    EXPECT_NE(nullptr, a.GetDrawRecord().vertexBuffer.buffer);
    GeometryJobFence fence = a.GetDrawRecord().fence;
    m_Device.PutGeometryJobGroupHandle(fence);
    EXPECT_EQ(1, a.GetParameters().refCount.load()) << "the jobs released their references";
    EXPECT_EQ(1, a.GetPointBuffer().refCount.load());
    EXPECT_EQ(1, lit.GetPointBuffer().refCount.load());

    spritetest::NodeQueue nodes;
    EXPECT_EQ(-1, empty.AddAsRenderNode(nodes.queue, nodes.state));
    ASSERT_EQ(0, a.AddAsRenderNode(nodes.queue, nodes.state));
    const RenderNode& node = nodes.queue.GetNodes()[0];
    ASSERT_NE(nullptr, node.rendererKindData);
    EXPECT_EQ(8, static_cast<const LineRenderNodeData*>(node.rendererKindData)->vertexCount);
    EXPECT_NE(nullptr, node.drawCallback);
}

TEST_F(TrailGeometry, APassWithoutPointsReservesNothing)
{
    TrailRenderer& empty = MakeTrail();
    BaseRenderer* renderers[1] = {&empty};
    const uint32_t fences = GetGeometryJobTasks().GetNextGlobalFence();
    TrailRenderer::PrepareGeometry(renderers, 1, RendererCameraData());
    EXPECT_EQ(0, empty.GetDrawRecord().vertexCount);
    EXPECT_EQ(nullptr, empty.GetDrawRecord().vertexBuffer.buffer);
    EXPECT_EQ(fences, GetGeometryJobTasks().GetNextGlobalFence());
}

// A trail drawn alone asks for its type's pass callbacks with itself only, its earlier pass's
// strip forgotten first; without a rendering camera nothing is prepared.
TEST_F(TrailGeometry, DrawnAloneATrailPreparesOnlyItsOwnStrip)
{
    TrailRenderer& a = MakeTrail("A");
    TrailRenderer& b = MakeTrail("B");
    for (int i = 0; i < 3; ++i)
    {
        a.AddPoint(Vector3f(float(i), 0, 0), 0.0f);
        b.AddPoint(Vector3f(float(i), 1, 0), 0.0f);
    }
    BaseRenderer* both[2] = {&a, &b};
    TrailRenderer::PrepareGeometry(both, 2, RendererCameraData());
    GeometryJobFence fence = a.GetDrawRecord().fence;
    m_Device.PutGeometryJobGroupHandle(fence);
    ASSERT_EQ(8, a.GetDrawRecord().vertexCount);

    a.InvokeRendererTypeCallbacks();
    EXPECT_EQ(0, a.GetDrawRecord().vertexCount) << "no camera renders: the old strip is not drawn again";

    // A camera that renders: the type's callbacks for the one renderer.
    static std::vector<BaseRenderer*> s_Asked;
    s_Asked.clear();
    const BaseRenderer::RendererTypeCallbackInvoker engineInvoker = BaseRenderer::GetRendererTypeCallbackInvoker();
    BaseRenderer::SetRendererTypeCallbackInvoker([](BaseRenderer& renderer) {
        s_Asked.push_back(&renderer);
        EXPECT_EQ(0, static_cast<TrailRenderer&>(renderer).GetDrawRecord().vertexCount) << "forgotten before the callbacks run";
        BaseRenderer* self = &renderer;
        TrailRenderer::PrepareGeometry(&self, 1, RendererCameraData());
    });
    const int32_t bFence = int32_t(b.GetDrawRecord().fence);
    b.InvokeRendererTypeCallbacks();
    BaseRenderer::SetRendererTypeCallbackInvoker(engineInvoker);
    EXPECT_EQ(std::vector<BaseRenderer*>{&b}, s_Asked);
    EXPECT_EQ(8, b.GetDrawRecord().vertexCount);
    EXPECT_NE(bFence, int32_t(b.GetDrawRecord().fence)) << "a pass of its own";
    EXPECT_EQ(0, a.GetDrawRecord().vertexCount);
    fence = b.GetDrawRecord().fence;
    m_Device.PutGeometryJobGroupHandle(fence);
}

TEST(TrailGatherPositions, TheOldestSlidesTowardsTheSecondOldestAsItAges)
{
    TrailPointBuffer* points = TrailPointBuffer::Create(MemLabelIdentifier::Sprites);
    points->points.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f, 1});
    points->points.push_back(TrailPoint{Vector3f(2, 0, 0), 1.0f, 0});
    TrailJobRecord record{};
    record.points = points;
    record.positionCount = 3;
    record.oldestSlot = 0;
    record.now = 2.5f;
    record.lifetime = 2.0f;
    record.emitting = true;
    record.head = Vector3f(5, 0, 0);
    Vector3f positions[3];
    float weights[3];
    GatherTrailPositions(record, positions, weights);
    ExpectPoint(Vector3f(5, 0, 0), positions[0], "head");
    ExpectPoint(Vector3f(2, 0, 0), positions[1], "newest point");
    ExpectPoint(Vector3f(1, 0, 0), positions[2], "oldest, half-way: t = (2.5 - 2 - 0) / (1 - 0)");
    EXPECT_EQ((std::vector<float>{1, 0, 1}), (std::vector<float>(weights, weights + 3)));
    points->Release();
}
} // namespace
