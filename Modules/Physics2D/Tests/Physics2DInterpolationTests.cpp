// Pose interpolation and extrapolation of the default scene, the move tolerance of interpolated
// bodies, and the pose jobs' independence of the worker count.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"

namespace physics2dinterpolationtest
{
using physics2d::kDegToRad;
using physics2d::ZAngle;

using physics2dtest::Physics2D;

TEST_F(Physics2D, InterpolationClampsTAndSlerpsTheRotation)
{
    Rigidbody2D& body = Mover(Rigidbody2D::kInterpolate);
    struct Case
    {
        float elapsed;
        float t;
    };
    // Before the step: the previous pose; beyond it: the current one.
    for (const Case& c : {Case{-0.01f, 0.0f}, Case{0.005f, 0.25f}, Case{0.01f, 0.5f}, Case{0.05f, 1.0f}})
    {
        SCOPED_TRACE(c.elapsed);
        PresentAt(c.elapsed);
        const Transform& transform = TransformOf(body);
        EXPECT_NEAR(0.2f + 0.2f * c.t, transform.GetPosition().x, 1e-5f);
        EXPECT_EQ(1.0f, transform.GetPosition().z) << "z of the previous pose";
        EXPECT_NEAR((1.8f + 1.8f * c.t) * kDegToRad, ZAngle(transform.GetRotation()), 1e-5f);
    }
    EXPECT_NEAR(0.4f, BodyPosition(body).x, 1e-6f) << "presenting moves no body";
}

// Extrapolation keeps growing with the elapsed time and keeps the last simulated rotation.
TEST_F(Physics2D, InterpolationExtrapolatesLinearlyBeyondTheStep)
{
    Rigidbody2D& body = Mover(Rigidbody2D::kExtrapolate);
    for (const float elapsed : {0.01f, 0.06f})
    {
        SCOPED_TRACE(elapsed);
        PresentAt(elapsed);
        EXPECT_NEAR(0.4f + 10.0f * elapsed, TransformOf(body).GetPosition().x, 1e-5f);
        EXPECT_NEAR(3.6f * kDegToRad, ZAngle(TransformOf(body).GetRotation()), 1e-5f);
    }
}

// A Transform within 1e-4 of the presented pose was not moved; a rotation always counts.
TEST_F(Physics2D, InterpolationToleratesTinyMovesButNoRotation)
{
    Rigidbody2D& body = Mover(Rigidbody2D::kInterpolate);
    PresentAt(0.01f);
    Transform& transform = TransformOf(body);
    const Vector3f presented = transform.GetPosition();

    transform.SetPosition(presented + Vector3f(5e-5f, -5e-5f, 0.0f));
    Manager().SyncTransforms();
    EXPECT_NEAR(0.4f, BodyPosition(body).x, 1e-6f);
    EXPECT_TRUE(body.GetPoseRecord().hasPreviousPose);

    transform.SetPosition(transform.GetPosition() + Vector3f(2e-4f, 0.0f, 0.0f));
    Manager().SyncTransforms();
    EXPECT_EQ(transform.GetPosition().x, BodyPosition(body).x);
    EXPECT_FALSE(body.GetPoseRecord().hasPreviousPose);

    ASSERT_TRUE(Step());
    const b2Vec2 origin = body.GetBody()->GetPosition();
    transform.SetRotation(physics2d::TurnAboutZ(transform.GetRotation(), 1e-6f));
    Manager().SyncTransforms();
    EXPECT_NEAR(ZAngle(transform.GetRotation()), body.GetBody()->GetAngle(), 1e-7f);
    EXPECT_EQ(origin, body.GetBody()->GetPosition()) << "a rotation alone keeps the position";
}

// Any translation ends a pending position move, also one inside the tolerance that comes with
// a rotation (which moves the body's pose).
TEST_F(Physics2D, InterpolationTinyMoveWithARotationEndsAPendingMovePosition)
{
    Rigidbody2D& body = Mover(Rigidbody2D::kInterpolate);
    PresentAt(0.01f);
    body.MovePosition(Vector2f(3.0f, 0.0f));
    ASSERT_TRUE(body.GetPoseRecord().movePositionPending);
    Transform& transform = TransformOf(body);
    transform.SetPositionAndRotation(transform.GetPosition() + Vector3f(5e-5f, 0.0f, 0.0f), physics2d::TurnAboutZ(transform.GetRotation(), 0.1f));
    Manager().SyncTransforms();
    EXPECT_FALSE(body.GetPoseRecord().movePositionPending);
    EXPECT_NEAR(10.0f, body.GetBody()->GetLinearVelocity().x, 1e-5f) << "the saved velocity is back";
}

// The same bodies, steps and frames with no job queue, one worker and four workers.
TEST_F(Physics2D, InterpolationPoseJobsGiveTheSameTransformsWithAnyWorkerCount)
{
    const bool hadQueue = IsJobQueueCreated();
    const int32_t hadWorkers = hadQueue ? int32_t(GetJobQueueWorkerCount()) : 0;
    auto useWorkers = [](int32_t workers) {
        if (IsJobQueueCreated())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
    };
    int32_t ranges = 0;
    auto run = [&]() {
        Settings().m_JobOptions.m_InterpolationPosesPerJob = 8;
        std::vector<Rigidbody2D*> bodies;
        for (int32_t i = 0; i < 120; ++i)
        {
            Rigidbody2D& body = MakeBody("Posed", Vector3f(float(i % 12), float(i / 12), 0.5f), Rigidbody2D::kKinematic);
            body.m_Interpolate = i % 3 == 0 ? Rigidbody2D::kExtrapolate : Rigidbody2D::kInterpolate;
            body.SetVelocity(Vector2f(0.1f * float(i % 7), -0.2f * float(i % 5)));
            body.SetAngularVelocity(float(i));
            bodies.push_back(&body);
        }
        for (int32_t frame = 0; frame < 4; ++frame)
        {
            EXPECT_TRUE(Step());
            DefaultScene().m_LastSimulationTime = Time().GetCurTime() - 0.007 * double(frame + 1);
            Manager().DynamicUpdate();
        }
        ranges = DefaultScene().m_PoseJobs.rangeCount;
        std::vector<float> poses;
        for (Rigidbody2D* body : bodies)
        {
            const Vector3f position = TransformOf(*body).GetPosition();
            const Quaternionf rotation = TransformOf(*body).GetRotation();
            poses.insert(poses.end(), {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w});
        }
        TearDown();
        SetUp();
        return poses;
    };

    useWorkers(0);
    const std::vector<float> serial = run();
    EXPECT_EQ(1, ranges);
    for (const int32_t workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        useWorkers(workers);
        const std::vector<float> parallel = run();
        EXPECT_EQ(workers, ranges);
        ASSERT_EQ(serial.size(), parallel.size());
        EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(float)));
    }
    // The tests after this one run with the queue they had before.
    useWorkers(hadWorkers);
}
} // namespace physics2dinterpolationtest
