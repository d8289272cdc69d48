// Root motion of one clip evaluation: the motion curves, the motion derived from the root curves
// with the clip's offsets and locks, generic motion, loops, loop blending, mirroring and the feet.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/Tests/ClipMuscleTestSupport.h"

using namespace sorvel;
using namespace cliptest;
using recordtest::AxisAngle;

namespace
{
ClipMuscleInput MotionInput(float t, float p, float speed = 1.0f)
{
    ClipMuscleInput input{};
    input.normalizedTime = t;
    input.previousNormalizedTime = p;
    input.speed = speed;
    return input;
}

// A clip with motion, root and both feet curves (28 values) and values at two times.
struct RootMotionClip
{
    RootMotionClip(bool motion, bool root, bool feet) : clip(28)
    {
        if (motion)
            clip.BindBlock(kMotionBlock);
        if (root)
            clip.BindBlock(kRootBlock);
        if (feet)
        {
            clip.BindBlock(kLeftFootBlock);
            clip.BindBlock(kRightFootBlock);
        }
        previous = clip.Values();
        current = clip.Values();
    }
    void Evaluate(const ClipMuscleInput& input, bool humanoid, const GenericRootMotion* generic = nullptr)
    {
        EvaluateClipRootMotion(*clip.constant, input, previous.data(), current.data(), generic, delta, record, humanoid, false);
    }
    xform Delta() const { return ClipX(delta.deltaPosition.x, delta.deltaPosition.y, delta.deltaPosition.z, delta.deltaRotation); }

    MuscleConstant clip;
    std::vector<float> previous, current;
    RootMotionDelta delta;
    RootMotionRecord record;
};

const xform kRmStart = ClipX(0.1f, 0, 0.2f, AxisAngle(0, 1, 0, 0.1f));
const xform kRmStop = ClipX(0.3f, 0, 2.0f, AxisAngle(0, 1, 0, 0.7f));
const xform kRmPrevious = ClipX(0.2f, 0.1f, 0.8f, AxisAngle(0, 1, 0, 0.2f));
const xform kRmCurrent = ClipX(0.25f, 0.05f, 1.0f, AxisAngle(0.6f, 0.8f, 0, 0.5f));

float RmYaw(const float4& q)
{
    return 2.0f * std::atan2(q.y, q.w);
}
} // namespace

TEST(ClipRootMotion, NothingToMove)
{
    RootMotionClip m(false, false, true);
    m.delta.deltaTime = 5.0f;
    m.record.positionValid = true;
    m.Evaluate(MotionInput(0.5f, 0.4f), true);
    EXPECT_EQ(0.0f, m.delta.deltaTime);
    EXPECT_EQ(0.0f, m.delta.horizontalMotionWeight);
    ExpectXformNear(IdentityXform(), m.Delta(), 0.0f, "reset delta", true);
    ExpectXformNear(IdentityXform(), m.delta.leftFootX, 0.0f, "feet untouched", true);
    EXPECT_FALSE(m.record.positionValid);
    ExpectXformNear(IdentityXform(), m.record.motionFromStartX, 0.0f, "record reset", true);

    RootMotionClip ignored(true, false, false);
    ignored.clip.Set(ignored.current, kMotionBlock, kRmCurrent);
    EvaluateClipRootMotion(*ignored.clip.constant, MotionInput(0.5f, 0.4f), ignored.previous.data(), ignored.current.data(), nullptr, ignored.delta,
        ignored.record, false, true);
    EXPECT_EQ(0.0f, ignored.delta.deltaTime) << "clip curves ignored";
}

TEST(ClipRootMotion, MotionCurves)
{
    struct Case
    {
        const char* name;
        bool loop;
        float p, t, speed;
        int32_t cycles; // > 0 stop . inv(start), < 0 start . inv(stop)
        float deltaTime;
    } const cases[] = {
        {"no loop", false, 0.4f, 0.5f, 1.0f, 0, 0.1f},
        {"no loop, speed -2", false, 0.4f, 0.5f, -2.0f, 0, 0.05f},
        {"loop forward", true, 0.9f, 1.1f, 1.0f, 1, 0.2f},
        {"loop backward in time", true, 1.1f, 0.9f, 1.0f, -1, -0.2f},
        {"loop forward at speed -1", true, 0.9f, 1.1f, -1.0f, -1, 0.2f},
        {"loop backward at speed -1", true, 1.1f, 0.9f, -1.0f, 1, -0.2f},
        {"three loops at speed -1", true, 0.9f, 3.1f, -1.0f, -3, 2.2f},
    };
    for (const Case& c : cases)
    {
        RootMotionClip m(true, false, false);
        m.clip.constant->m_LoopTime = c.loop;
        m.clip.SetStart(kMotionBlock, kRmStart);
        m.clip.SetStop(kMotionBlock, kRmStop);
        // The previous rotation stored with w < 0: the delta's w is still made positive.
        xform previous = kRmPrevious;
        previous.q = MakeFloat4(-previous.q.x, -previous.q.y, -previous.q.z, -previous.q.w);
        m.clip.Set(m.previous, kMotionBlock, previous);
        m.clip.Set(m.current, kMotionBlock, kRmCurrent);
        m.Evaluate(MotionInput(c.t, c.p, c.speed), false);

        const xform loop = c.cycles > 0 ? ClipCompose(kRmStop, ClipInverse(kRmStart)) : ClipCompose(kRmStart, ClipInverse(kRmStop));
        xform moved = kRmCurrent;
        for (int i = 0; i < std::abs(c.cycles); ++i)
            moved = ClipCompose(loop, moved);
        xform expected = ClipCompose(ClipInverse(previous), moved);
        if (expected.q.w < 0.0f)
            expected.q = MakeFloat4(-expected.q.x, -expected.q.y, -expected.q.z, -expected.q.w);
        EXPECT_NEAR(c.deltaTime, m.delta.deltaTime, 1e-6f) << c.name;
        EXPECT_GE(m.delta.deltaRotation.w, 0.0f) << c.name;
        ExpectXformNear(expected, m.Delta(), 2e-5f, c.name, true);
        ExpectXformNear(kRmCurrent, m.record.motionX, 1e-6f, c.name);
        ExpectXformNear(kRmStart, m.record.startMotionX, 1e-6f, c.name);
        EXPECT_TRUE(m.record.positionValid && m.record.rotationValid) << c.name;
    }
}

TEST(ClipRootMotion, PositionsInTheCycle)
{
    // A loop blend whose closing transform is a unit step along x: the root in motion sits at the
    // current position, and the foot moves by the current minus the previous position.
    struct Case
    {
        float t, p;
        float position, previousPosition;
    } const cases[] = {{0.2f, -0.1f, 0.2f, -0.1f}, {-0.2f, 0.1f, 0.8f, 1.1f}, {0.3f, 0.1f, 0.3f, 0.1f}};
    for (const Case& c : cases)
    {
        RootMotionClip m(true, false, true);
        m.clip.constant->m_LoopTime = true;
        m.clip.constant->m_LoopBlend = true;
        m.clip.constant->m_StartX = ClipX(1, 0, 0);
        m.Evaluate(MotionInput(c.t, c.p), true);
        EXPECT_NEAR(c.position, m.record.rootInMotionX.t.x, 1e-6f) << c.t;
        EXPECT_NEAR(c.position - c.previousPosition, m.delta.leftFootDeltaX.t.x, 1e-6f) << c.t << " " << c.p;
    }
}

TEST(ClipRootMotion, RootCurves)
{
    struct Case
    {
        const char* name;
        float orientationOffsetY;
        bool loopBlendXZ;
        float turn; // radians the start heading is turned by
        float horizontalWeight;
    } const cases[] = {
        {"flags clear", 0.0f, false, 0.0f, 1.0f},
        {"locked in xz", 0.0f, true, 0.0f, 0.0f},
        {"offset 190", 190.0f, false, -170.0f * 0.017453292f, 1.0f},
        {"offset -400", -400.0f, false, -40.0f * 0.017453292f, 1.0f},
    };
    for (const Case& c : cases)
    {
        RootMotionClip m(false, true, false);
        m.clip.constant->m_KeepOriginalPositionY = false;
        m.clip.constant->m_OrientationOffsetY = c.orientationOffsetY;
        m.clip.constant->m_LoopBlendPositionXZ = c.loopBlendXZ;
        m.clip.SetStart(kRootBlock, kRmStart);
        m.clip.SetStop(kRootBlock, kRmStop);
        m.clip.Set(m.previous, kRootBlock, kRmPrevious);
        m.clip.Set(m.current, kRootBlock, kRmCurrent);
        m.Evaluate(MotionInput(0.5f, 0.4f), false);
        EXPECT_EQ(0.0f, m.delta.deltaRotation.x) << c.name;
        EXPECT_EQ(0.0f, m.delta.deltaRotation.z) << c.name;
        EXPECT_NE(0.0f, m.delta.deltaRotation.y) << c.name;
        EXPECT_EQ(c.horizontalWeight, m.delta.horizontalMotionWeight) << c.name;
        if (c.loopBlendXZ)
        {
            EXPECT_EQ(0.0f, m.delta.deltaPosition.x) << c.name;
            EXPECT_EQ(0.0f, m.delta.deltaPosition.z) << c.name;
        }
        else
            EXPECT_NE(0.0f, m.delta.deltaPosition.z) << c.name;
        EXPECT_NEAR(0.1f + c.turn, RmYaw(m.record.startMotionX.q), 1e-5f) << c.name;
        EXPECT_NEAR(0.0f, m.record.startMotionX.q.x, 1e-6f) << c.name;
        // The current motion is the root's heading turned the same way; the root stays tilted
        // relative to it.
        const float4 heading = HeadingOf(kRmCurrent.q);
        EXPECT_NEAR(RmYaw(heading) + c.turn, RmYaw(m.record.motionX.q), 1e-5f) << c.name;
        ExpectXformNear(kRmCurrent, ClipCompose(m.record.motionX, m.record.rootInMotionX), 1e-5f, c.name);
    }

    RootMotionClip level(false, true, false);
    level.clip.constant->m_Level = 0.2f;
    level.clip.SetStart(kRootBlock, ClipX(0, 0.5f, 0));
    level.Evaluate(MotionInput(0.5f, 0.4f), false);
    EXPECT_FLOAT_EQ(0.2f, level.record.startMotionX.t.y) << "the start height is the level";

    // The start heading and horizontal position taken out: the start motion is the offset alone.
    RootMotionClip origin(false, true, false);
    origin.clip.constant->m_KeepOriginalOrientation = true;
    origin.clip.constant->m_KeepOriginalPositionXZ = true;
    origin.clip.constant->m_OrientationOffsetY = 30.0f;
    origin.clip.SetStart(kRootBlock, kRmStop);
    origin.Evaluate(MotionInput(0.5f, 0.4f), false);
    EXPECT_NEAR(30.0f * 0.017453292f, RmYaw(origin.record.startMotionX.q), 1e-5f);
    EXPECT_NEAR(0.0f, origin.record.startMotionX.t.x, 1e-6f);
    EXPECT_NEAR(0.0f, origin.record.startMotionX.t.z, 1e-6f);
}

TEST(ClipRootMotion, HeightFromFeet)
{
    struct Case
    {
        const char* name;
        float leftY, rightY;
        bool humanoid;
        float startY;
    } const cases[] = {
        {"both feet higher", 0.8f, 0.9f, true, 0.5f},
        {"one foot lower", 0.8f, 0.1f, true, 0.1f},
        {"non-humanoid", 0.8f, 0.1f, false, 0.5f},
    };
    for (const Case& c : cases)
    {
        RootMotionClip m(false, true, true);
        ClipMuscleConstant& k = *m.clip.constant;
        k.m_KeepOriginalPositionY = false;
        k.m_HeightFromFeet = true;
        k.m_StartX = ClipX(0, 0, 0);
        k.m_StartX.s = MakeFloat3(1, 1, 1, 1);
        k.m_LeftFootStartX = ClipX(0, c.leftY, 0);
        k.m_RightFootStartX = ClipX(0, c.rightY, 0);
        m.clip.SetStart(kRootBlock, ClipX(0, 0.5f, 0));
        m.clip.SetStop(kRootBlock, ClipX(0, 0.5f, 1));
        m.Evaluate(MotionInput(0.5f, 0.4f), c.humanoid);
        EXPECT_FLOAT_EQ(c.startY, m.record.startMotionX.t.y) << c.name;
    }
}

TEST(ClipRootMotion, Mirroring)
{
    const xform left = ClipX(0.2f, 0.1f, 0.3f, AxisAngle(1, 0, 0, 0.3f));
    const xform right = ClipX(-0.2f, 0.1f, 0.4f, AxisAngle(0, 0, 1, 0.2f));
    struct Case
    {
        bool clipMirror, stateMirror, humanoid, mirrored;
    } const cases[] = {{false, false, true, false}, {true, true, true, false}, {true, false, true, true}, {false, true, true, true},
        {true, false, false, false}};
    for (const Case& c : cases)
    {
        RootMotionClip m(true, false, true);
        m.clip.constant->m_Mirror = c.clipMirror;
        const xform motion = ClipX(0.5f, 0, 1, AxisAngle(0, 1, 0, 0.3f));
        m.clip.Set(m.current, kMotionBlock, motion);
        m.clip.Set(m.previous, kMotionBlock, motion);
        m.clip.SetStart(kMotionBlock, kRmStart);
        m.clip.SetStop(kMotionBlock, kRmStop);
        m.clip.Set(m.current, kLeftFootBlock, left);
        m.clip.Set(m.current, kRightFootBlock, right);
        ClipMuscleInput input = MotionInput(0.5f, 0.4f);
        input.mirror = c.stateMirror;
        m.Evaluate(input, c.humanoid);
        // Root curves are unbound, so the root in motion is inv(motion) in both cases.
        const xform oc = ClipInverse(motion);
        auto mirror = [](const xform& x) {
            return ClipX(-x.t.x, x.t.y, x.t.z, MakeFloat4(x.q.x, -x.q.y, -x.q.z, x.q.w));
        };
        auto foot = [&](const xform& x) {
            xform r = mirror(x);
            r.q = recordtest::QuatProduct(r.q, MakeFloat4(0, 1, 0, 0));
            return r;
        };
        const char* what = c.mirrored ? "mirrored" : "plain";
        ExpectXformNear(motion, m.record.motionX, 1e-6f, what);
        ExpectXformNear(kRmStart, m.record.startMotionX, 1e-6f, what);
        ExpectXformNear(kRmStop, m.record.stopMotionX, 1e-6f, what);
        ExpectXformNear(c.mirrored ? mirror(motion) : motion, m.record.motionFromStartX, 1e-6f, what);
        if (!c.humanoid)
        {
            ExpectXformNear(IdentityXform(), m.delta.leftFootX, 0.0f, "no feet without a humanoid", true);
            EXPECT_EQ(0.0f, m.delta.leftFootSpeed);
            continue;
        }
        ExpectXformNear(ClipCompose(c.mirrored ? mirror(oc) : oc, c.mirrored ? foot(right) : left), m.delta.leftFootX, 1e-5f, what);
        ExpectXformNear(ClipCompose(c.mirrored ? mirror(oc) : oc, c.mirrored ? foot(left) : right), m.delta.rightFootX, 1e-5f, what);
        EXPECT_GT(m.delta.leftFootSpeed, 0.0f) << "the previous feet are at the origin";
    }
}

TEST(ClipRootMotion, AddLoopCyclesAndGenericMotion)
{
    for (bool relative : {true, false})
    {
        RootMotionClip m(true, false, false);
        m.clip.constant->m_LoopTime = true;
        m.clip.SetStart(kMotionBlock, kRmStart);
        m.clip.SetStop(kMotionBlock, kRmStop);
        m.clip.Set(m.current, kMotionBlock, kRmCurrent);
        ClipMuscleInput input = MotionInput(2.3f, 2.2f);
        input.addLoopCycles = true;
        input.relativeToStart = relative;
        m.Evaluate(input, false);
        const xform loop = ClipCompose(kRmStop, ClipInverse(kRmStart));
        xform expected = ClipCompose(loop, ClipCompose(loop, kRmCurrent));
        if (relative)
            expected = ClipCompose(ClipInverse(kRmStart), expected);
        ExpectXformNear(expected, m.record.motionFromStartX, 2e-5f, relative ? "relative to the start" : "absolute");
    }

    RootMotionClip generic(false, true, true);
    generic.clip.Set(generic.current, kRootBlock, kRmCurrent);
    GenericRootMotion motion;
    ResetGenericRootMotion(motion);
    motion.previousX = kRmPrevious;
    motion.currentX = kRmStop;
    motion.positionValid = true;
    EvaluateClipRootMotion(*generic.clip.constant, MotionInput(0.5f, 0.4f), generic.previous.data(), generic.current.data(), &motion,
        generic.delta, generic.record, false, true);
    EXPECT_TRUE(generic.record.positionValid);
    EXPECT_FALSE(generic.record.rotationValid);
    ExpectXformNear(kRmCurrent, generic.record.rootInMotionX, 1e-6f, "the root as evaluated");
    ExpectXformNear(ClipCompose(ClipInverse(kRmPrevious), kRmStop), generic.Delta(), 2e-5f, "generic delta");
    ExpectXformNear(IdentityXform(), generic.delta.leftFootX, 0.0f, "no feet", true);
}

TEST(ClipRootMotion, RepeatAndOffset)
{
    const xform step = ClipX(1, 0, 0, AxisAngle(0, 1, 0, 0.5f));
    ExpectXformNear(IdentityXform(), RepeatXform(step, 0), 0.0f, "none", true);
    ExpectXformNear(IdentityXform(), RepeatXform(step, -2), 0.0f, "negative", true);
    ExpectXformNear(ClipCompose(step, ClipCompose(step, step)), RepeatXform(step, 3), 1e-6f, "three");
    // Beyond the linear limit the powers are squared: the same transform, and a script time far
    // ahead costs no more than the bits of the loop count.
    const xform small = ClipX(0.01f, 0, 0.02f, AxisAngle(0, 1, 0, 0.01f));
    xform linear = IdentityXform();
    for (int i = 0; i < kRepeatXformLinearLimit + 37; ++i)
        linear = ClipCompose(linear, small);
    ExpectXformNear(linear, RepeatXform(small, kRepeatXformLinearLimit + 37), 2e-5f, "squared");
    const xform far = RepeatXform(small, INT32_MAX);
    EXPECT_TRUE(std::isfinite(far.t.x) && std::isfinite(far.q.w));
    EXPECT_EQ(0.0f, far.q.x);
    xform scaled = kRmCurrent;
    scaled.s = MakeFloat3(2, 2, 2, 2);
    EXPECT_EQ(2.0f, AccumulateLoopCycles(scaled, kRmStart, kRmStop, 2, 1.0f).s.x);
    ExpectXformNear(ClipCompose(ClipCompose(kRmStart, ClipInverse(kRmStop)), kRmCurrent), AccumulateLoopCycles(kRmCurrent, kRmStart, kRmStop, -1, -0.0f), 1e-5f,
        "-0 is not negative");

    xform x = ClipX(1, 2, 3);
    OffsetAndLockMotion(x, MakeFloat4(1, 1, 1, 0), AxisAngle(0, 1, 0, 0.5f), x, true, true, true);
    ExpectXformNear(ClipX(2, 3, 4, AxisAngle(0, 1, 0, 0.5f)), x, 1e-6f, "x as its own reference");
    const xform reference = ClipX(9, 8, 7, AxisAngle(1, 0, 0, 0.2f));
    OffsetAndLockMotion(x, MakeFloat4(0, 0, 0, 0), IdentityQuaternion(), reference, true, false, true);
    ExpectXformNear(ClipX(9, 3, 7, reference.q), x, 1e-6f, "locked to the reference");
}

TEST(ClipRootMotion, FootSpeeds)
{
    struct Case
    {
        float speed;
        float deltaTime, footSpeed, angularSpeed;
    } const cases[] = {{1.0f, 0.1f, 5.0f, 2.0f}, {0.5f, 0.2f, 2.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        RootMotionClip m(true, false, true);
        const xform foot = ClipX(0.3f, 0, 0.4f, AxisAngle(1, 0, 0, 0.2f));
        m.clip.Set(m.current, kLeftFootBlock, foot);
        m.Evaluate(MotionInput(0.5f, 0.4f, c.speed), true);
        EXPECT_NEAR(c.deltaTime, m.delta.deltaTime, 1e-6f) << c.speed;
        ExpectXformNear(foot, m.delta.leftFootX, 1e-6f, "the foot in motion space");
        EXPECT_NEAR(c.footSpeed, m.delta.leftFootSpeed, 1e-4f) << c.speed;
        EXPECT_NEAR(c.angularSpeed, m.delta.leftFootAngularSpeed, 1e-4f) << c.speed;
        EXPECT_EQ(0.0f, m.delta.rightFootSpeed) << "the right foot stays";
        if (c.speed == 0.0f)
            ExpectXformNear(IdentityXform(), m.delta.leftFootDeltaX, 0.0f, "no foot motion without time", true);
    }
}
