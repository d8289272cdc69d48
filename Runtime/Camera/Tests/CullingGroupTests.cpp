// Culling groups against hand-made planes: visibility and distance bands by mode, the strict
// sphere-plane rule, the beyond-last-band rule, the two event passes, the target camera, the
// list's swap-removal, the distance limit and the split over job workers (checked against a
// scalar loop in the test).
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"

namespace
{
struct GroupDeleter
{
    void operator()(CullingGroup* group) const { DestroyCullingGroup(group); }
};
using GroupPtr = std::unique_ptr<CullingGroup, GroupDeleter>;

GroupPtr MakeRegisteredGroup()
{
    GroupPtr group(CreateCullingGroup());
    SetCullingGroupRegistered(*group, true);
    return group;
}

// The box |x|, |y|, |z| <= 10 as six inward planes.
SceneCullingParameters BoxParameters()
{
    SceneCullingParameters parameters;
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
        Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10)};
    for (int i = 0; i < 6; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = 6;
    return parameters;
}

std::vector<uint8_t> StatesOf(const CullingGroup& group)
{
    return std::vector<uint8_t>(group.GetStates(), group.GetStates() + group.GetSphereCount());
}

class CullingGroups : public cameratest::CameraTest
{
};
} // namespace

// One sphere per row, culled once by a camera of its own: the visible bit and the band by the
// group's mode (target camera live or not, distances or not) and the keep flag.
TEST_F(CullingGroups, StatesByModeDistancesAndTheKeepFlag)
{
    Camera& camera = MakeCamera();
    const int32_t cameraID = camera.GetInstanceID();
    struct Case
    {
        const char* what;
        Vector4f sphere;
        bool targetsCamera;
        std::vector<float> distances;
        bool keep;
        uint8_t before;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"no distances: visible, band 0", Vector4f(0, 0, 0, 1), true, {}, false, 0x00, 0x80},
        {"no distances: outside, band 0", Vector4f(30, 0, 0, 1), true, {}, false, 0x80, 0x00},
        {"touching a plane (n.c + d = -r) is inside", Vector4f(-12, 0, 0, 2), true, {}, false, 0x00, 0x80},
        {"just beyond the touching plane is outside", Vector4f(-12.01f, 0, 0, 2), true, {}, false, 0x80, 0x00},
        {"bands: nearer than the first", Vector4f(0, 0, 3, 1), true, {5, 10}, false, 0x00, 0x80},
        {"bands: between", Vector4f(0, 0, 7, 1), true, {5, 10}, false, 0x00, 0x81},
        // |c - p| = 6 = r + d1: not beyond.
        {"bands: at r + d counts as within", Vector4f(0, 0, 6, 1), true, {5, 10}, false, 0x00, 0x80},
        {"beyond the last band, keep clear: never visible though inside", Vector4f(0, 0, 9.5f, 0.1f), true, {5, 9}, false, 0x80, 0x02},
        {"beyond the last band, keep set: visible", Vector4f(0, 0, 9.5f, 0.1f), true, {5, 9}, true, 0x00, 0x82},
        {"no live target, no distances: visibility cleared", Vector4f(0, 0, 0, 1), false, {}, false, 0x83, 0x03},
        {"no live target, distances: bands only", Vector4f(0, 0, 7, 1), false, {5, 10}, true, 0x80, 0x01},
    };
    for (const Case& c : cases)
    {
        GroupPtr group = MakeRegisteredGroup();
        group->SetBoundingSpheres(&c.sphere, 1);
        group->GetStates()[0] = c.before;
        group->SetTargetCamera(c.targetsCamera ? cameraID : 0);
        ASSERT_TRUE(group->SetBoundingDistances(c.distances.data(), c.distances.size()));
        group->SetKeepBeyondLastBand(c.keep);
        CullCullingGroupsForCamera(GetCullingGroupList(), BoxParameters(), cameraID, nullptr, JobGroupHandle());
        EXPECT_EQ(int(c.expected), int(group->GetState(0))) << c.what;
    }
}

// A sphere that becomes visible and changes band in one frame is one event of the first pass;
// one that turns invisible waits for the second; an unchanged one gives none.
TEST_F(CullingGroups, TheTwoEventPassesTakeNewlyVisibleChangesFirst)
{
    Camera& camera = MakeCamera();
    const int32_t cameraID = camera.GetInstanceID();
    const Vector4f spheres[3] = {Vector4f(0, 0, 7, 1), Vector4f(30, 0, 0, 1), Vector4f(0, 0, 1, 1)};
    const float distances[2] = {5, 10};
    GroupPtr group = MakeRegisteredGroup();
    group->SetBoundingSpheres(spheres, 3);
    group->SetBoundingDistances(distances, 2);
    group->SetTargetCamera(cameraID);
    group->GetStates()[1] = group->GetPreviousStates()[1] = 0x80;
    group->GetStates()[2] = group->GetPreviousStates()[2] = 0x80;

    JobGroupHandle fence;
    ScheduleCullingGroups(fence, GetCullingGroupList(), BoxParameters(), cameraID, JobGroupHandle());
    SyncCullingFence(fence);
    dynamic_array<CullingGroupEvent> events(MemLabelIdentifier::TempAlloc);
    CollectVisibleChangeEvents(*group, events);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0].index);
    EXPECT_EQ(0x00, events[0].previousState);
    EXPECT_EQ(0x81, events[0].currentState);
    CollectChangeEvents(*group, events);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].index);
    EXPECT_EQ(0x80, events[0].previousState);
    // Sphere 1 lies 30 from the point: beyond both distances, so never visible.
    EXPECT_EQ(0x02, events[0].currentState);
    CollectVisibleChangeEvents(*group, events);
    EXPECT_EQ(0u, events.size());
    CollectChangeEvents(*group, events);
    EXPECT_EQ(0u, events.size());
}

// Another live camera's group is left alone; a group whose target is gone is culled as one
// without a camera (its visibility cleared).
TEST_F(CullingGroups, AGroupTargetingAnotherLiveCameraIsNotTouched)
{
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    const Vector4f sphere(0, 0, 0, 1);
    GroupPtr other = MakeRegisteredGroup();
    other->SetBoundingSpheres(&sphere, 1);
    other->SetTargetCamera(second.GetInstanceID());
    other->GetStates()[0] = 0x05;
    GroupPtr orphan = MakeRegisteredGroup();
    orphan->SetBoundingSpheres(&sphere, 1);
    Camera& gone = MakeCamera("Gone");
    orphan->SetTargetCamera(gone.GetInstanceID());
    DestroyObjectHighLevel(&gone.GetGameObject());
    orphan->GetStates()[0] = 0x84;

    CullCullingGroupsForCamera(GetCullingGroupList(), BoxParameters(), first.GetInstanceID(), nullptr, JobGroupHandle());
    EXPECT_EQ(0x05, other->GetState(0));
    EXPECT_EQ(0x04, orphan->GetState(0));
    CullCullingGroupsForCamera(GetCullingGroupList(), BoxParameters(), second.GetInstanceID(), nullptr, JobGroupHandle());
    EXPECT_EQ(0x85, other->GetState(0)) << "visibility only: the band stays";
}

TEST_F(CullingGroups, RemovingAGroupFromTheMiddleMovesTheLastIntoItsSlot)
{
    const size_t before = GetCullingGroupList().size();
    GroupPtr a = MakeRegisteredGroup();
    GroupPtr b = MakeRegisteredGroup();
    GroupPtr c = MakeRegisteredGroup();
    EXPECT_EQ(int32_t(before + 1), b->GetListIndex());
    SetCullingGroupRegistered(*c, true);
    EXPECT_EQ(before + 3, GetCullingGroupList().size()) << "registering twice does nothing";
    b.reset();
    ASSERT_EQ(before + 2, GetCullingGroupList().size());
    EXPECT_EQ(int32_t(before + 1), c->GetListIndex());
    EXPECT_EQ(c.get(), GetCullingGroupList()[before + 1]);
    SetCullingGroupRegistered(*a, false);
    EXPECT_EQ(-1, a->GetListIndex());
    EXPECT_EQ(int32_t(before), c->GetListIndex());
    SetCullingGroupRegistered(*a, false);
    EXPECT_EQ(before + 1, GetCullingGroupList().size()) << "unregistering twice does nothing";
}

// The band lives in bits 0-6: 127 distances fill them without reaching the visible bit, a
// 128th is refused and the old distances stay.
TEST_F(CullingGroups, MoreThan127DistancesAreRefused)
{
    Camera& camera = MakeCamera();
    std::vector<float> distances(128);
    for (size_t i = 0; i < distances.size(); ++i)
        distances[i] = 0.01f * float(i);
    const Vector4f sphere(0, 0, 5, 0.5f);
    GroupPtr group = MakeRegisteredGroup();
    group->SetBoundingSpheres(&sphere, 1);
    group->SetTargetCamera(camera.GetInstanceID());
    group->SetKeepBeyondLastBand(true);
    ASSERT_TRUE(group->SetBoundingDistances(distances.data(), 127));
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(group->SetBoundingDistances(distances.data(), 128));
        EXPECT_EQ(std::vector<std::string>{"CullingGroup.SetBoundingDistances: at most 127 distances are allowed (given 128)"}, log.Messages());
        EXPECT_FALSE(group->SetBoundingSpheres(&sphere, -1));
        EXPECT_EQ(2u, log.Messages().size());
    }
    EXPECT_EQ(127u, group->GetDistanceCount());
    EXPECT_EQ(1, group->GetSphereCount());
    CullCullingGroupsForCamera(GetCullingGroupList(), BoxParameters(), camera.GetInstanceID(), nullptr, JobGroupHandle());
    EXPECT_EQ(0xFF, group->GetState(0)) << "visible, beyond all 127";
}

// A live transform's position is the reference point; once it is gone the point is used again.
TEST_F(CullingGroups, TheReferenceTransformWinsOverThePointWhileItLives)
{
    GroupPtr group(CreateCullingGroup());
    group->SetReferencePoint(Vector3f(1, 2, 3));
    Camera& holder = MakeCamera("Holder", Vector3f(4, 5, 6));
    group->SetReferenceTransform(holder.GetGameObject().QueryTransform()->GetInstanceID());
    cameratest::ExpectVectorNear(Vector3f(4, 5, 6), GetCullingGroupReferencePoint(*group));
    DestroyObjectHighLevel(&holder.GetGameObject());
    cameratest::ExpectVectorNear(Vector3f(1, 2, 3), GetCullingGroupReferencePoint(*group));
}

// 10,000 random spheres in three groups (with and without distances): the same states with 8
// workers as with none, and both as the scalar loop computes them.
TEST_F(CullingGroups, EightWorkersGiveTheStatesOfNone)
{
    Camera& camera = MakeCamera();
    const int32_t cameraID = camera.GetInstanceID();
    std::mt19937 random(181);
    std::uniform_real_distribution<float> coordinate(-15.0f, 15.0f);
    std::uniform_real_distribution<float> radius(0.0f, 3.0f);
    const int32_t sizes[3] = {3000, 6999, 1};
    std::vector<std::vector<Vector4f>> spheres(3);
    for (int g = 0; g < 3; ++g)
        for (int32_t i = 0; i < sizes[g]; ++i)
            spheres[size_t(g)].push_back(Vector4f(coordinate(random), coordinate(random), coordinate(random), radius(random)));
    const float distances[3] = {4, 9, 14};
    const Vector3f point(1, -2, 3);
    const SceneCullingParameters parameters = BoxParameters();

    std::vector<uint8_t> expected[3];
    for (int g = 0; g < 3; ++g)
        for (const Vector4f& s : spheres[size_t(g)])
        {
            bool inside = true;
            for (int p = 0; p < 6; ++p)
            {
                const Plane& plane = parameters.cullingPlanes[p];
                if (((plane.normal.x * s.x + plane.normal.y * s.y) + plane.normal.z * s.z) + plane.distance < -s.w)
                    inside = false;
            }
            uint8_t band = 0;
            if (g != 1)
            {
                const float dx = s.x - point.x, dy = s.y - point.y, dz = s.z - point.z;
                for (float d : distances)
                    band += (dx * dx + dy * dy) + dz * dz > (s.w + d) * (s.w + d) ? 1 : 0;
            }
            const bool keep = g == 2;
            const bool visible = inside && (g == 1 || keep || band < 3);
            expected[g].push_back(uint8_t(band | (visible ? 0x80 : 0)));
        }

    std::vector<uint8_t> states[2][3];
    const int32_t workerCounts[2] = {0, 8};
    for (int w = 0; w < 2; ++w)
    {
        cullingtest::WorkerScope workers(workerCounts[w]);
        std::vector<GroupPtr> groups;
        for (int g = 0; g < 3; ++g)
        {
            groups.push_back(MakeRegisteredGroup());
            groups.back()->SetBoundingSpheres(spheres[size_t(g)].data(), sizes[g]);
            groups.back()->SetTargetCamera(cameraID);
            groups.back()->SetReferencePoint(point);
            if (g != 1)
                groups.back()->SetBoundingDistances(distances, 3);
            groups.back()->SetKeepBeyondLastBand(g == 2);
        }
        CullCullingGroupsForCamera(GetCullingGroupList(), parameters, cameraID, nullptr, JobGroupHandle());
        for (int g = 0; g < 3; ++g)
            states[w][g] = StatesOf(*groups[size_t(g)]);
    }
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ(states[0][g], states[1][g]) << "group " << g;
        EXPECT_EQ(expected[g], states[1][g]) << "group " << g;
    }
}
