// The root-motion delta's blending steps (clear, add, finish, copy, lerp) under the humanoid flag
// and the mask's groups, the reset that keeps the weights, and the delta's getters.
#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"

using namespace sorvel;
using recordtest::AxisAngle;

namespace
{
constexpr float kTwoPi = 6.2831853f;

// Every field set apart from the reset values.
RootMotionDelta Marked(float base)
{
    RootMotionDelta d;
    ResetRootMotionDelta(d);
    d.deltaTime = base;
    d.deltaPosition = MakeFloat4(base, base + 1, base + 2, 0);
    d.deltaRotation = AxisAngle(0, 1, 0, base);
    d.verticalLockWeight = base * 0.1f;
    for (xform* x : {&d.leftFootX, &d.rightFootX, &d.leftFootDeltaX, &d.rightFootDeltaX, &d.auxRootX})
    {
        x->t = MakeFloat3(base, -base, 2 * base);
        x->q = AxisAngle(1, 0, 0, base * 0.5f);
        x->s = MakeFloat3(base, base, base, base);
    }
    d.horizontalMotionWeight = base * 0.2f;
    d.leftFootSpeed = base + 3;
    d.leftFootAngularSpeed = base + 4;
    d.rightFootSpeed = base + 5;
    d.rightFootAngularSpeed = base + 6;
    return d;
}

bool SameBytes(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

struct Groups
{
    bool root, leftFoot, rightFoot, horizontal;
};

// Which groups of destination now hold source's values (and the rest still other's).
void ExpectGroups(const RootMotionDelta& destination, const RootMotionDelta& source, const RootMotionDelta& other, Groups g)
{
    auto check = [&](bool copied, const void* d, const void* s, const void* o, size_t size, const char* what) {
        EXPECT_TRUE(SameBytes(d, copied ? s : o, size)) << what;
    };
    check(g.root, &destination.deltaPosition, &source.deltaPosition, &other.deltaPosition, sizeof(float4), "deltaPosition");
    check(g.root, &destination.deltaRotation, &source.deltaRotation, &other.deltaRotation, sizeof(float4), "deltaRotation");
    check(g.root, &destination.verticalLockWeight, &source.verticalLockWeight, &other.verticalLockWeight, sizeof(float), "verticalLockWeight");
    check(g.root, &destination.auxRootX, &source.auxRootX, &other.auxRootX, sizeof(xform), "auxRootX");
    check(g.leftFoot, &destination.leftFootX, &source.leftFootX, &other.leftFootX, sizeof(xform), "leftFootX");
    check(g.leftFoot, &destination.leftFootDeltaX, &source.leftFootDeltaX, &other.leftFootDeltaX, sizeof(xform), "leftFootDeltaX");
    check(g.leftFoot, &destination.leftFootSpeed, &source.leftFootSpeed, &other.leftFootSpeed, sizeof(float), "leftFootSpeed");
    check(g.rightFoot, &destination.rightFootX, &source.rightFootX, &other.rightFootX, sizeof(xform), "rightFootX");
    check(g.rightFoot, &destination.rightFootAngularSpeed, &source.rightFootAngularSpeed, &other.rightFootAngularSpeed, sizeof(float),
        "rightFootAngularSpeed");
    check(g.horizontal, &destination.horizontalMotionWeight, &source.horizontalMotionWeight, &other.horizontalMotionWeight, sizeof(float),
        "horizontalMotionWeight");
    EXPECT_EQ(other.deltaTime, destination.deltaTime) << "deltaTime is never blended";
}

HumanPoseMask MaskOf(std::initializer_list<int> bits)
{
    HumanPoseMask mask{0, 0, 0};
    for (const int bit : bits)
        (bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2) |= 1u << (bit & 31);
    return mask;
}
} // namespace

TEST(RootMotionDelta, CopyAndLerpSelectGroups)
{
    struct Case
    {
        const char* name;
        bool humanoid;
        HumanPoseMask mask;
        Groups groups;
    };
    const Case cases[] = {
        {"humanoid, right foot bit only", true, MaskOf({57}), {false, false, true, true}},
        {"humanoid, root and left foot", true, MaskOf({0, 56}), {true, true, false, true}},
        {"humanoid, empty mask", true, MaskOf({}), {false, false, false, true}},
        {"generic, full mask", false, HumanPoseMaskFull(), {true, false, false, false}},
    };
    const RootMotionDelta source = Marked(2.0f);
    const RootMotionDelta other = Marked(5.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RootMotionDelta copy = other;
        CopyRootMotionDelta(copy, source, c.humanoid, c.mask);
        ExpectGroups(copy, source, other, c.groups);
        // Lerp at f >= 1 or NaN is that copy.
        for (const float f : {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
        {
            RootMotionDelta lerped = other;
            LerpRootMotionDelta(lerped, source, c.humanoid, c.mask, f);
            EXPECT_TRUE(SameBytes(&copy, &lerped, sizeof(RootMotionDelta))) << f;
        }
    }
}

TEST(RootMotionDelta, AddAlignsSignsAndFinishTakesTheMissingWeight)
{
    RootMotionDelta a = Marked(0.0f), b = Marked(0.0f);
    a.deltaRotation = AxisAngle(0, 0, 1, 0.6f);
    b.deltaRotation = MakeFloat4(-a.deltaRotation.x, -a.deltaRotation.y, -a.deltaRotation.z, -a.deltaRotation.w);
    a.verticalLockWeight = 1.0f;
    b.verticalLockWeight = 0.5f;
    RootMotionDelta sum = Marked(9.0f);
    ClearRootMotionDelta(sum, false);
    EXPECT_EQ(9.0f, sum.deltaTime) << "clear keeps deltaTime";
    const HumanPoseMask full = HumanPoseMaskFull();
    AddRootMotionDelta(sum, a, false, full, 0.25f);
    AddRootMotionDelta(sum, b, false, full, 0.25f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(0.5f * (&a.deltaRotation.x)[i], (&sum.deltaRotation.x)[i]);
    EXPECT_FLOAT_EQ(0.375f, sum.verticalLockWeight);
    FinishRootMotionDelta(sum, false, full, 0.5f);
    const float4 q = a.deltaRotation;
    const float n = std::sqrt(0.25f * (q.x * q.x + q.y * q.y + q.z * q.z) + (0.5f * q.w + 0.5f) * (0.5f * q.w + 0.5f));
    EXPECT_NEAR(0.5f * q.z / n, sum.deltaRotation.z, 1e-6f);
    EXPECT_NEAR((0.5f * q.w + 0.5f) / n, sum.deltaRotation.w, 1e-6f);
    EXPECT_FLOAT_EQ(0.75f, sum.verticalLockWeight);

    // A non-humanoid add leaves the feet and the horizontal weight.
    RootMotionDelta generic = Marked(1.0f);
    const RootMotionDelta before = generic;
    AddRootMotionDelta(generic, Marked(3.0f), false, full, 0.5f);
    EXPECT_TRUE(SameBytes(&before.leftFootX, &generic.leftFootX, offsetof(RootMotionDelta, auxRootX) - offsetof(RootMotionDelta, leftFootX)));
    EXPECT_NE(before.deltaPosition.x, generic.deltaPosition.x);

    // Humanoid feet speeds keep the larger value; scales are not accumulated.
    RootMotionDelta feet = Marked(1.0f);
    ClearRootMotionDelta(feet, true);
    AddRootMotionDelta(feet, Marked(3.0f), true, full, 0.5f);
    AddRootMotionDelta(feet, Marked(2.0f), true, full, 0.5f);
    EXPECT_EQ(8.0f, feet.rightFootSpeed);
    EXPECT_EQ(1.0f, feet.leftFootX.s.x);
    EXPECT_FLOAT_EQ(0.5f, feet.horizontalMotionWeight);
}

TEST(RootMotionDelta, FinishWithoutWeight)
{
    for (const bool humanoid : {false, true})
    {
        SCOPED_TRACE(humanoid);
        RootMotionDelta d = Marked(1.0f);
        ClearRootMotionDelta(d, humanoid);
        d.verticalLockWeight = 0.4f;
        d.horizontalMotionWeight = 0.3f;
        FinishRootMotionDelta(d, humanoid, HumanPoseMaskFull(), 0.0f);
        const float4 identity = IdentityQuaternion();
        for (const float4* q : {&d.deltaRotation, &d.auxRootX.q})
            EXPECT_TRUE(SameBytes(q, &identity, sizeof(float4)));
        if (humanoid)
            EXPECT_TRUE(SameBytes(&d.rightFootDeltaX.q, &identity, sizeof(float4)));
        EXPECT_EQ(0.4f, d.verticalLockWeight) << "no division by 0";
        EXPECT_EQ(0.3f, d.horizontalMotionWeight);
    }
}

TEST(RootMotionDelta, LerpBlendsAndKeepsTheFasterFoot)
{
    for (const bool forward : {true, false})
    {
        RootMotionDelta a = Marked(1.0f), b = Marked(1.0f);
        a.rightFootSpeed = forward ? 3.0f : 5.0f;
        b.rightFootSpeed = forward ? 5.0f : 3.0f;
        a.deltaPosition = MakeFloat4(0, 0, 0, 0);
        b.deltaPosition = MakeFloat4(4, 0, 0, 0);
        b.horizontalMotionWeight = 1.0f;
        a.horizontalMotionWeight = 0.0f;
        LerpRootMotionDelta(a, b, true, HumanPoseMaskFull(), 0.25f);
        EXPECT_EQ(5.0f, a.rightFootSpeed);
        EXPECT_FLOAT_EQ(1.0f, a.deltaPosition.x);
        EXPECT_FLOAT_EQ(0.25f, a.horizontalMotionWeight);
    }
}

TEST(RootMotionDelta, ResetKeepingWeights)
{
    RootMotionDelta d = Marked(2.0f);
    RootMotionDelta expected = d; // the same padding bytes
    ResetRootMotionDeltaKeepWeights(d);
    ResetRootMotionDelta(expected);
    expected.verticalLockWeight = 0.2f;
    expected.horizontalMotionWeight = 0.4f;
    EXPECT_TRUE(SameBytes(&expected, &d, sizeof(RootMotionDelta)));
}

TEST(RootMotionDelta, Getters)
{
    RootMotionDelta d;
    ResetRootMotionDelta(d);
    xform x = IdentityXform();
    x.t = MakeFloat3(1, 2, 3);
    x.q = AxisAngle(0, 1, 0, 3.14159265f);
    x.s = MakeFloat3(7, 7, 7, 7);
    d.SetDeltaX(x);
    const xform back = d.GetDeltaX();
    EXPECT_TRUE(SameBytes(&x.t, &back.t, sizeof(float3)));
    const float4 rotation = d.GetDeltaRotation();
    EXPECT_TRUE(SameBytes(&x.q, &rotation, sizeof(float4)));
    EXPECT_EQ(1.0f, back.s.y);
    EXPECT_EQ(3.0f, d.GetDeltaPosition().z);

    const float4 zero{0, 0, 0, 0};
    const float4 still = d.GetVelocity(), unturned = d.GetAngularVelocity();
    EXPECT_TRUE(SameBytes(&zero, &still, sizeof(float4))) << "deltaTime 0";
    EXPECT_TRUE(SameBytes(&zero, &unturned, sizeof(float4)));
    d.deltaTime = 0.5f;
    EXPECT_EQ(4.0f, d.GetVelocity().y);
    d.deltaRotation = MakeFloat4(0, 1, 0, 0);
    const float4 half = d.GetAngularVelocity();
    EXPECT_NEAR(0.0f, half.x, 1e-5f);
    EXPECT_NEAR(kTwoPi, half.y, 1e-5f);
    EXPECT_NEAR(0.0f, half.z, 1e-5f);
    d.deltaRotation = AxisAngle(0.6f, 0.0f, 0.8f, 0.5f);
    d.deltaTime = 0.25f;
    const float4 w = d.GetAngularVelocity();
    EXPECT_NEAR(0.6f * 2.0f, w.x, 1e-5f);
    EXPECT_NEAR(0.8f * 2.0f, w.z, 1e-5f);
    d.deltaRotation = IdentityQuaternion();
    const float4 none = d.GetAngularVelocity();
    EXPECT_TRUE(SameBytes(&zero, &none, sizeof(float4))) << "no rotation";
    d.SetDeltaPosition(MakeFloat4(1, 0, 0, 0));
    EXPECT_EQ(4.0f, d.GetVelocity().x);
}
