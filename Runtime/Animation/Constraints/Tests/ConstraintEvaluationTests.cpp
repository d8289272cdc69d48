#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Animation/Constraints/ConstraintEvaluation.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ApproximateMath.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"

namespace
{
using TransformTest::MakeStorage;
using TransformTest::StoragePtr;

void SetLocal(TransformHierarchy& h, uint32_t slot, Vector3f t, Quaternionf q = Quaternionf(), Vector3f s = Vector3f(1, 1, 1))
{
    h.localTRS[slot] = TransformTRS{ToFloat4(t), ToFloat4(q), ToFloat4(s)};
}

Vector4f ToVector4(math::float4 v)
{
    const Quaternionf q = ToQuaternion(v);
    return Vector4f(q.x, q.y, q.z, q.w);
}

Quaternionf Euler(float x, float y, float z)
{
    const float k = 0.017453292f;
    return EulerToQuaternion(Vector3f(x * k, y * k, z * k), kOrderZXY);
}

struct Outcome
{
    ConstraintOutputPose local{};
    ConstraintOutputPose world{};
    int32_t flags = -1;
};

Outcome Evaluate(const ConstraintJobRecord& record)
{
    Outcome o;
    EvaluateConstraintRecord(record, o.local, o.world, o.flags);
    return o;
}

// Sources are the slots 1.. of a flat storage; the constrained transform is a root of its own.
struct Rig
{
    StoragePtr sources = MakeStorage({-1, 0, 0, 0});
    StoragePtr own = MakeStorage({-1, 0});

    ConstraintJobRecord Record(int32_t kind, std::vector<float> weights)
    {
        ConstraintJobRecord r;
        r.kind = kind;
        r.weight = 1.0f;
        r.translationAxes = r.rotationAxes = r.scaleAxes = kConstraintAxesAll;
        r.constrained = TransformAccess{own.get(), 0};
        for (size_t i = 0; i < weights.size(); ++i)
        {
            r.sources.push_back(TransformAccess{sources.get(), static_cast<uint32_t>(i + 1)});
            r.weights.push_back(weights[i]);
            r.translationOffsets.push_back(Vector3f());
            r.rotationOffsets.push_back(Vector3f());
        }
        return r;
    }
};

void ExpectVector(const Vector4f& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// q and -q are one rotation.
void ExpectRotation(const Vector4f& v, const Quaternionf& q, float tolerance = 1e-4f)
{
    const float sign = v.x * q.x + v.y * q.y + v.z * q.z + v.w * q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(v.x, sign * q.x, tolerance);
    EXPECT_NEAR(v.y, sign * q.y, tolerance);
    EXPECT_NEAR(v.z, sign * q.z, tolerance);
    EXPECT_NEAR(v.w, sign * q.w, tolerance);
}
} // namespace

TEST(ConstraintEvaluation, PositionWeights)
{
    struct Case
    {
        std::vector<float> weights;
        Vector3f expected;
    };
    const Case cases[] = {
        {{0.5f}, Vector3f(1, 2, 3)},             // one source keeps its raw weight
        {{1.0f, 3.0f}, Vector3f(0.5f, 4, 3)},   // 0.25 and 0.75
    };
    for (const Case& c : cases)
    {
        Rig scene;
        SetLocal(*scene.sources, 1, Vector3f(2, 4, 6));
        SetLocal(*scene.sources, 2, Vector3f(0, 4, 2));
        const Outcome o = Evaluate(scene.Record(kConstraintPosition, c.weights));
        EXPECT_EQ(kConstraintChangeTranslation, o.flags);
        ExpectVector(o.local.translation, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(ConstraintEvaluation, ZeroWeightsWriteRestOnEveryAxis)
{
    Rig scene;
    SetLocal(*scene.own, 0, Vector3f(9, 9, 9), Euler(0, 45, 0), Vector3f(5, 5, 5));
    struct Case
    {
        int32_t kind;
        int32_t flags;
    };
    for (const Case& c : {Case{kConstraintPosition, 1}, Case{kConstraintRotation, 2}, Case{kConstraintScale, 4}, Case{kConstraintParent, 3}, Case{kConstraintAim, 2}, Case{kConstraintUnused, 0}})
    {
        ConstraintJobRecord r = scene.Record(c.kind, {0.0f, 0.0f});
        r.rest = ConstraintPose{Vector3f(1, 2, 3), Vector3f(0, 90, 0), Vector3f(2, 3, 4)};
        r.translationAxes = r.rotationAxes = r.scaleAxes = 0;
        r.weight = 0.3f;
        const Outcome o = Evaluate(r);
        EXPECT_EQ(c.flags, o.flags) << c.kind;
        if (c.flags & kConstraintChangeTranslation)
            ExpectVector(o.local.translation, 1, 2, 3);
        if (c.flags & kConstraintChangeRotation)
            ExpectRotation(o.local.rotation, Euler(0, 90, 0));
        if (c.flags & kConstraintChangeScale)
            ExpectVector(o.local.scale, 2, 3, 4);
    }
}

TEST(ConstraintEvaluation, KindFiveWithSourcesYieldsNothing)
{
    Rig scene;
    EXPECT_EQ(0, Evaluate(scene.Record(kConstraintUnused, {1.0f})).flags);
}

TEST(ConstraintEvaluation, RotationBelowWeightThresholdIsIdentity)
{
    Rig scene;
    SetLocal(*scene.sources, 1, Vector3f(), Euler(0, 90, 0));
    const Outcome o = Evaluate(scene.Record(kConstraintRotation, {1e-7f}));
    ExpectRotation(o.world.rotation, Quaternionf());
}

TEST(ConstraintEvaluation, RotationMaskYKeepsCurrentXAndZ)
{
    Rig scene;
    SetLocal(*scene.sources, 1, Vector3f(), Euler(0, 30, 0));
    SetLocal(*scene.own, 0, Vector3f(), Euler(10, 0, 20));
    ConstraintJobRecord r = scene.Record(kConstraintRotation, {1.0f});
    r.rotationAxes = kConstraintAxisY;
    const Outcome o = Evaluate(r);
    EXPECT_EQ(kConstraintChangeRotation, o.flags);
    ExpectRotation(o.local.rotation, Euler(10, 30, 20), 2e-4f);
}

TEST(ConstraintEvaluation, Aim)
{
    struct Case
    {
        const char* name;
        Vector3f target;
        Vector3f aim;
        int32_t worldUpType;
        Quaternionf expected;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"target on the transform", Vector3f(0, 0, 0), Vector3f(0, 0, 1), 0, Quaternionf()},
        {"world up none: no roll", Vector3f(1, 0, 0), Vector3f(0, 0, 1), 4, Quaternionf(0, h, 0, h)},
        {"behind the aim", Vector3f(0, 0, -1), Vector3f(0, 0, 1), 4, Quaternionf(0, -1, 0, 0)},
        {"behind an aim along x", Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 4, Quaternionf(0, 0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        Rig scene;
        SetLocal(*scene.sources, 1, c.target);
        ConstraintJobRecord r = scene.Record(kConstraintAim, {1.0f});
        r.aimVector = Vector4f(c.aim.x, c.aim.y, c.aim.z, 0);
        r.upVector = Vector4f(0, 1, 0, 0);
        r.worldUpType = c.worldUpType;
        const Outcome o = Evaluate(r);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kConstraintChangeRotation, o.flags);
        ExpectRotation(o.world.rotation, c.expected);
    }
}

TEST(ConstraintEvaluation, FromToRotationHalfTurnAxes)
{
    const math::float4 q1 = FromToRotation(math::Set(0, 0, 1, 0), math::Set(0, 0, -1, 0));
    ExpectRotation(ToVector4(q1), Quaternionf(0, -1, 0, 0), 1e-6f);
    const math::float4 q2 = FromToRotation(math::Set(1, 0, 0, 0), math::Set(-1, 0, 0, 0));
    ExpectRotation(ToVector4(q2), Quaternionf(0, 0, -1, 0), 1e-6f);
}

TEST(ConstraintEvaluation, ScaleSignsAndZeroParentScale)
{
    Rig scene;
    SetLocal(*scene.sources, 1, Vector3f(), Quaternionf(), Vector3f(-2, 4, 3));
    const Outcome o = Evaluate(scene.Record(kConstraintScale, {1.0f}));
    EXPECT_EQ(kConstraintChangeScale, o.flags);
    ExpectVector(o.local.scale, -2, 4, 3, 2e-2f);
    EXPECT_LT(o.local.scale.x, 0.0f);

    // Constrained transform below a parent whose x scale is 0.
    StoragePtr parented = MakeStorage({-1, 0});
    SetLocal(*parented, 0, Vector3f(), Quaternionf(), Vector3f(0, 2, 1));
    ConstraintJobRecord r = scene.Record(kConstraintScale, {1.0f});
    r.constrained = TransformAccess{parented.get(), 1};
    const Outcome p = Evaluate(r);
    EXPECT_EQ(0.0f, p.local.scale.x);
    EXPECT_NEAR(2.0f, p.local.scale.y, 2e-2f);
}

TEST(ConstraintEvaluation, FastMaths)
{
    // The polynomials in double, rounded once.
    auto sinReference = [](float t) {
        const double x = t, x2 = x * x;
        return static_cast<float>(x * (6.283185 + x2 * (-41.34166 + x2 * (81.60182 + x2 * (-76.56862 + x2 * 39.657032)))));
    };
    auto ulps = [](float a, float b) {
        int32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        return std::abs(static_cast<int64_t>(ia) - ib);
    };
    for (float t = -0.25f; t <= 0.25f; t += 1.0f / 1024)
    {
        EXPECT_LE(ulps(math::SinQuarterTurn(t), sinReference(t)), 1) << t;
    }
    for (float degrees = -720.0f; degrees <= 720.0f; degrees += 0.37f)
    {
        float s, c;
        math::HalfAngleSinCosDegrees(degrees, s, c);
        const double half = degrees * 3.14159265358979 / 360.0;
        EXPECT_NEAR(std::sin(half), s, 2e-6) << degrees;
        EXPECT_NEAR(std::cos(half), c, 2e-6) << degrees;
    }
    for (float x = 1e-6f; x < 1e6f; x *= 1.37f)
        EXPECT_NEAR(std::log2(x), math::FastLog2(x), 3e-3) << x;
    for (float y = -60.0f; y < 60.0f; y += 0.173f)
        EXPECT_NEAR(1.0, math::FastExp2(y) / std::exp2(y), 6e-3) << y;
    EXPECT_EQ(0.0f, math::FastExp2(-127.0f));
    EXPECT_EQ(-127.0f, math::FastLog2(0.0f));
    EXPECT_EQ(1.0f, math::FastExp2(0.0f));
}

// Many records cut into up to 16 jobs give bit for bit the outputs of one job.
TEST(ConstraintEvaluation, JobsMatchSingleJob)
{
    TransformTest::EnsureJobSystem();
    const uint32_t kCount = 1000;
    std::vector<int32_t> parents(kCount + 1, 0);
    parents[0] = -1;
    StoragePtr sources = MakeStorage(parents);
    StoragePtr owners = MakeStorage(parents);
    for (uint32_t i = 1; i <= kCount; ++i)
    {
        const float f = static_cast<float>(i);
        SetLocal(*sources, i, Vector3f(f, -f * 0.5f, 3), Euler(f, f * 2, 0), Vector3f(1 + f * 0.01f, 2, 0.5f));
        SetLocal(*owners, i, Vector3f(0, f, 0), Euler(0, f, 0));
    }
    const int32_t kinds[] = {kConstraintPosition, kConstraintRotation, kConstraintScale, kConstraintAim, kConstraintParent};
    auto fill = [&](ConstraintJobData& data) {
        for (uint32_t i = 0; i < kCount; ++i)
        {
            ConstraintJobRecord r;
            r.kind = kinds[i % 5];
            r.weight = 0.75f;
            r.translationAxes = r.rotationAxes = r.scaleAxes = kConstraintAxesAll;
            r.aimVector = Vector4f(0, 0, 1, 0);
            r.upVector = Vector4f(0, 1, 0, 0);
            r.constrained = TransformAccess{owners.get(), i + 1};
            for (uint32_t s = 0; s < 2; ++s)
            {
                r.sources.push_back(TransformAccess{sources.get(), (i + s * 7) % kCount + 1});
                r.weights.push_back(1.0f + s);
                r.translationOffsets.push_back(Vector3f(0, 1, 0));
                r.rotationOffsets.push_back(Vector3f(0, 0, 10));
            }
            data.records.push_back(r);
        }
        data.ResetOutputs();
    };
    ConstraintJobData one, many;
    fill(one);
    fill(many);
    ASSERT_EQ(1, BuildJobRanges(one.ranges, kCount, 1));
    EvaluateConstraintsJob(&one, 0);
    const int32_t jobs = BuildJobRanges(many.ranges, kCount, ConstraintJobData::kMaxJobs);
    ASSERT_EQ(16, jobs);
    JobGroupHandle fence;
    ScheduleJobForEach(fence, &EvaluateConstraintsJob, &many, static_cast<uint32_t>(jobs));
    SyncJobGroupHandle(fence);
    EXPECT_EQ(0, std::memcmp(one.localOutputs.data(), many.localOutputs.data(), kCount * sizeof(ConstraintOutputPose)));
    EXPECT_EQ(0, std::memcmp(one.worldOutputs.data(), many.worldOutputs.data(), kCount * sizeof(ConstraintOutputPose)));
    EXPECT_EQ(0, std::memcmp(one.changeFlags.data(), many.changeFlags.data(), kCount * sizeof(int32_t)));
}
