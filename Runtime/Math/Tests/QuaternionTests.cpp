#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

using namespace mathtest;

namespace
{
const RotationOrder kAllOrders[] = { kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX };

// Index of the axis that acts first and of the middle axis, per order.
const int kFirstAxis[6] = { 0, 0, 1, 1, 2, 2 };
const int kMiddleAxis[6] = { 1, 2, 2, 0, 0, 1 };
const int kLastAxis[6] = { 2, 1, 0, 2, 1, 0 };

Vector3f Lanes(math::float4 v)
{
    float f[4];
    math::Store(f, v);
    return Vector3f(f[0], f[1], f[2]);
}

float AngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(Dot(a, b)) / (Magnitude(a) * Magnitude(b))));
}

Vector3f EulerDegrees(double x, double y, double z) { return Vector3f(Radians(x), Radians(y), Radians(z)); }
} // namespace

TEST(Quaternion, MatrixConversionsMatchAxisAngleRotation)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> d(-1.0, 1.0), angle(-3.1, 3.1);
    for (int i = 0; i < 100; ++i)
    {
        double ax = d(rng), ay = d(rng), az = d(rng);
        const double len = std::sqrt(ax * ax + ay * ay + az * az);
        if (len < 0.1)
            continue;
        ax /= len; ay /= len; az /= len;
        const double a = angle(rng);
        const Quaternionf q = AxisAngleQuaternion(ax, ay, az, a);
        const Mat3d expected = AxisAngle(ax, ay, az, a);

        Matrix4x4f m4;
        QuaternionToMatrix(q, m4);
        EXPECT_LT(MaxDifference(UpperLeft(m4), expected), 1e-6);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(m4.Get(3, k), 0.0f);
            EXPECT_EQ(m4.Get(k, 3), 0.0f);
        }
        EXPECT_EQ(m4.Get(3, 3), 1.0f);

        Matrix3x3f m3;
        QuaternionToMatrix3x3(q, m3);
        EXPECT_LT(MaxDifference(FromMatrix3x3(m3), expected), 1e-6);

        Quaternionf back;
        MatrixToQuaternion(m3, back);
        EXPECT_LT(QuaternionDistance(back, q), 1e-5);
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
    }
}

TEST(Quaternion, MatrixToQuaternionOfHalfTurnsTakesLargestDiagonal)
{
    struct Case { const char* name; double ax, ay, az; Quaternionf expected; };
    const Case cases[] = {
        { "180 about x", 1, 0, 0, Quaternionf(1, 0, 0, 0) },
        { "180 about y", 0, 1, 0, Quaternionf(0, 1, 0, 0) },
        { "180 about z", 0, 0, 1, Quaternionf(0, 0, 1, 0) },
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                m.Get(r, col) = static_cast<float>(std::round(AxisAngle(c.ax, c.ay, c.az, kPi).m[r][col]));
        Quaternionf q;
        MatrixToQuaternion(m, q);
        EXPECT_LT(QuaternionDistance(q, c.expected), 1e-6) << c.name;
    }
}

TEST(Quaternion, ProductComposesRotations)
{
    std::mt19937 rng(32);
    for (int i = 0; i < 50; ++i)
    {
        const Quaternionf a = RandomRotation(rng), b = RandomRotation(rng), c = RandomRotation(rng);
        // a x b rotates by b first: its matrix is R(a) R(b).
        EXPECT_LT(MaxDifference(QuaternionMatrix(a * b), Multiply(QuaternionMatrix(a), QuaternionMatrix(b))), 1e-5);
        Quaternionf triple;
        QuaternionTripleProduct(a, b, c, triple);
        EXPECT_LT(MaxDifference(QuaternionMatrix(triple), Multiply(QuaternionMatrix(a), Multiply(QuaternionMatrix(b), QuaternionMatrix(c)))), 1e-5);

        const Vector3f v(0.3f, -1.2f, 2.0f);
        const Vector3f rotated = RotateVectorByQuat(a, v);
        const Mat3d m = QuaternionMatrix(a);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(rotated[r], m.m[r][0] * v.x + m.m[r][1] * v.y + m.m[r][2] * v.z, 1e-5);
    }
}

TEST(Quaternion, SlerpEndpointsArcAndOpposites)
{
    std::mt19937 rng(33);
    for (int i = 0; i < 30; ++i)
    {
        const Quaternionf a = RandomRotation(rng), b = RandomRotation(rng);
        EXPECT_LT(QuaternionDistance(SlerpQuaternion(a, b, 0.0f), a), 1e-5);
        EXPECT_LT(QuaternionDistance(SlerpQuaternion(a, b, 1.0f), b), 1e-5);

        // Constant angular speed along the shorter arc.
        const float total = AngleBetween(a, b);
        if (total > 0.7f)
        {
            EXPECT_NEAR(AngleBetween(a, SlerpQuaternion(a, b, 0.25f)), 0.25f * total, 1e-4f);
        }

        // To -a (the same rotation) the result is a for every t.
        for (float t : { 0.0f, 0.3f, 0.5f, 1.0f })
        {
            const Quaternionf r = SlerpQuaternion(a, -a, t);
            EXPECT_NEAR(r.x, a.x, 1e-6f);
            EXPECT_NEAR(r.y, a.y, 1e-6f);
            EXPECT_NEAR(r.z, a.z, 1e-6f);
            EXPECT_NEAR(r.w, a.w, 1e-6f);
        }
    }
}

TEST(Quaternion, SlerpSwitchesToNormalisedLerpAtDot095)
{
    // a . b = cos(theta/2)... here simply a = identity and b a rotation with b.w = d.
    const Quaternionf a(0, 0, 0, 1);
    const float t = 0.25f;
    {
        const float d = 0.95f;
        const Quaternionf b(std::sqrt(1.0f - d * d), 0, 0, d);
        const Quaternionf lerp = Normalize(a + (b - a) * t);
        const Quaternionf r = SlerpQuaternion(a, b, t);
        EXPECT_NEAR(r.x, lerp.x, 1e-6f);
        EXPECT_NEAR(r.w, lerp.w, 1e-6f);
    }
    {
        const float d = 0.9499f;
        const Quaternionf b(std::sqrt(1.0f - d * d), 0, 0, d);
        const Quaternionf r = SlerpQuaternion(a, b, t);
        const double theta = std::acos(static_cast<double>(d));
        EXPECT_NEAR(r.x, std::sin(t * theta), 1e-6);
        EXPECT_NEAR(r.w, std::cos(t * theta), 1e-6);
        // The normalised lerp would land measurably elsewhere.
        EXPECT_GT(std::fabs(Normalize(a + (b - a) * t).x - r.x), 1e-5f);
    }
}

TEST(RotationOrder, EulerToQuaternionMatchesAxisProductsForAllOrders)
{
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (RotationOrder order : kAllOrders)
    {
        for (int i = 0; i < 30; ++i)
        {
            const double x = angle(rng), y = angle(rng), z = angle(rng);
            const Quaternionf q = EulerToQuaternion(Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)), order);
            EXPECT_LT(MaxDifference(QuaternionMatrix(q), EulerMatrix(x, y, z, order)), 2e-6) << "order " << order;
            EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        }
    }
}

TEST(RotationOrder, ScalarRoundTripInsideTheRegularRange)
{
    // Middle angle strictly inside (-90, 90), the others inside (-180, 180).
    const double middles[] = { -89.0, -60.0, -15.0, 0.0, 30.0, 75.0, 89.0 };
    const double others[] = { -179.0, -120.0, -45.0, 0.0, 10.0, 90.0, 150.0, 179.0 };
    for (RotationOrder order : kAllOrders)
        for (double middle : middles)
            for (double first : others)
                for (double last : others)
                {
                    double angles[3];
                    angles[kMiddleAxis[order]] = middle;
                    angles[kFirstAxis[order]] = first;
                    angles[kLastAxis[order]] = last;
                    const Vector3f input = EulerDegrees(angles[0], angles[1], angles[2]);
                    const Vector3f output = QuaternionToEulerScalar(EulerToQuaternion(input, order), order);
                    // Near +-90 the outer angles lose precision as 1 / cos(middle).
                    const double tolerance = std::fabs(middle) > 80.0 ? 5e-4 : 2e-5;
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(output[k], input[k], tolerance) << "order " << order << " angles " << angles[0] << ", " << angles[1] << ", " << angles[2];
                }
}

TEST(RotationOrder, ScalarSingularPoseZeroesFirstAxisAndKeepsTheRotation)
{
    // Order 4 (ZXY) at (90, 0, 30): x is the middle angle.
    const Quaternionf q = EulerToQuaternion(EulerDegrees(90, 0, 30), kOrderZXY);
    const Vector3f e = QuaternionToEulerScalar(q, kOrderZXY);
    EXPECT_NEAR(e.x, Radians(90), 1e-3f);
    EXPECT_NEAR(e.y, Radians(-30), 1e-3f);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_LT(QuaternionDistance(EulerToQuaternion(e, kOrderZXY), q), 1e-3);

    std::mt19937 rng(35);
    std::uniform_real_distribution<double> angle(-170.0, 170.0);
    for (RotationOrder order : kAllOrders)
        for (double middle : { 90.0, -90.0 })
            for (int i = 0; i < 10; ++i)
            {
                double angles[3];
                angles[kMiddleAxis[order]] = middle;
                angles[kFirstAxis[order]] = angle(rng);
                angles[kLastAxis[order]] = angle(rng);
                const Quaternionf input = EulerToQuaternion(EulerDegrees(angles[0], angles[1], angles[2]), order);
                const Vector3f output = QuaternionToEulerScalar(input, order);
                EXPECT_EQ(output[kFirstAxis[order]], 0.0f) << "order " << order;
                EXPECT_NEAR(output[kMiddleAxis[order]], Radians(middle), 2e-3f) << "order " << order;
                EXPECT_LT(QuaternionDistance(EulerToQuaternion(output, order), input), 2e-3) << "order " << order;
            }
}

TEST(RotationOrder, VectorisedFormAgreesWithScalarAwayFromSingularPoses)
{
    std::mt19937 rng(36);
    std::uniform_real_distribution<double> middle(-85.0, 85.0), other(-175.0, 175.0);
    float worst = 0.0f;
    for (RotationOrder order : kAllOrders)
        for (int i = 0; i < 2000; ++i)
        {
            double angles[3];
            angles[kMiddleAxis[order]] = middle(rng);
            angles[kFirstAxis[order]] = other(rng);
            angles[kLastAxis[order]] = other(rng);
            const Quaternionf q = EulerToQuaternion(EulerDegrees(angles[0], angles[1], angles[2]), order);
            const Vector3f scalar = QuaternionToEulerScalar(q, order);
            const Vector3f vector = Lanes(QuaternionToEuler(q, order));
            for (int k = 0; k < 3; ++k)
                worst = std::fmax(worst, std::fabs(vector[k] - scalar[k]));
        }
    EXPECT_LT(worst, 1e-5f);
}

TEST(RotationOrder, VectorisedKnownPoses)
{
    for (RotationOrder order : kAllOrders)
    {
        EXPECT_EQ(Lanes(QuaternionToEuler(Quaternionf(0, 0, 0, 1), order)), Vector3f(0, 0, 0)) << "order " << order;
        for (int axis = 0; axis < 3; ++axis)
        {
            Vector3f e;
            e[axis] = 0.5f;
            const Vector3f back = Lanes(QuaternionToEuler(EulerToQuaternion(e, order), order));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back[k], e[k], 1e-6f) << "order " << order << " axis " << axis;
        }
    }

    // Orders outside 0-5 give four zero lanes.
    for (int order : { 6, 7, 100, -1 })
    {
        float lanes[4] = { 1, 1, 1, 1 };
        math::Store(lanes, QuaternionToEuler(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), static_cast<RotationOrder>(order)));
        for (float f : lanes)
            EXPECT_EQ(f, 0.0f) << "order " << order;
    }
}

TEST(RotationOrder, VectorisedSingularPoseZeroesLastAxis)
{
    const double x = 25.0, z = 40.0;
    // Order 0 (XYZ), y = +90: z comes back 0 and x as x - z; at -90, x as x + z.
    const Quaternionf up = EulerToQuaternion(EulerDegrees(x, 90, z), kOrderXYZ);
    const Vector3f e = Lanes(QuaternionToEuler(up, kOrderXYZ));
    EXPECT_NEAR(e.x, Radians(x - z), 1e-3f);
    EXPECT_NEAR(e.y, Radians(90), 1e-3f);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_LT(QuaternionDistance(EulerToQuaternion(e, kOrderXYZ), up), 1e-3);

    const Quaternionf down = EulerToQuaternion(EulerDegrees(x, -90, z), kOrderXYZ);
    const Vector3f f = Lanes(QuaternionToEuler(down, kOrderXYZ));
    EXPECT_NEAR(f.x, Radians(x + z), 1e-3f);
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_LT(QuaternionDistance(EulerToQuaternion(f, kOrderXYZ), down), 1e-3);

    // Order 4 (ZXY) with x at -90: y (acts last) comes back 0.
    const Quaternionf zxy = EulerToQuaternion(EulerDegrees(-90, 35, 20), kOrderZXY);
    const Vector3f g = Lanes(QuaternionToEuler(zxy, kOrderZXY));
    EXPECT_EQ(g.y, 0.0f);
    EXPECT_LT(QuaternionDistance(EulerToQuaternion(g, kOrderZXY), zxy), 1e-3);

    // Every order: the singular result converts back to the same rotation.
    for (RotationOrder order : kAllOrders)
        for (double middle : { 90.0, -90.0 })
        {
            double angles[3];
            angles[kMiddleAxis[order]] = middle;
            angles[kFirstAxis[order]] = 33.0;
            angles[kLastAxis[order]] = -71.0;
            const Quaternionf q = EulerToQuaternion(EulerDegrees(angles[0], angles[1], angles[2]), order);
            const Vector3f v = Lanes(QuaternionToEuler(q, order));
            EXPECT_EQ(v[kLastAxis[order]], 0.0f) << "order " << order;
            EXPECT_LT(QuaternionDistance(EulerToQuaternion(v, order), q), 1e-3) << "order " << order;
        }
}

TEST(RotationOrder, VectorisedThresholdAndNonUnitInput)
{
    // 89.8 degrees stays below the threshold and returns the input angles; 89.9 is singular.
    const Quaternionf regular = EulerToQuaternion(EulerDegrees(20, 89.8, 30), kOrderXYZ);
    const Vector3f r = Lanes(QuaternionToEuler(regular, kOrderXYZ));
    EXPECT_NEAR(r.x, Radians(20), 2e-3f);
    EXPECT_NEAR(r.y, Radians(89.8), 2e-3f);
    EXPECT_NEAR(r.z, Radians(30), 2e-3f);
    const Quaternionf singular = EulerToQuaternion(EulerDegrees(20, 89.9, 30), kOrderXYZ);
    EXPECT_EQ(Lanes(QuaternionToEuler(singular, kOrderXYZ)).z, 0.0f);

    // Scaled by k: the two arc tangents are unchanged, the middle angle comes from k^2 s.
    const float k = 1.1f;
    const Quaternionf unit = EulerToQuaternion(EulerDegrees(20, 30, 40), kOrderXYZ);
    const Quaternionf scaled = unit * k;
    const Vector3f a = Lanes(QuaternionToEuler(unit, kOrderXYZ));
    const Vector3f b = Lanes(QuaternionToEuler(scaled, kOrderXYZ));
    EXPECT_NEAR(b.x, a.x, 1e-5f);
    EXPECT_NEAR(b.z, a.z, 1e-5f);
    EXPECT_NEAR(b.y, std::asin(k * k * std::sin(a.y)), 1e-5f);
}

TEST(Quaternion, NormalizeByLargestComponent)
{
    struct Case { const char* name; Vector3f input; float epsilon; Vector3f expected; float reciprocal; };
    const Case cases[] = {
        { "below epsilon", Vector3f(1e-7f, 0, 0), 1e-6f, Vector3f(0, 1, 0), 0.0f },
        { "zero", Vector3f(0, 0, 0), 0.0f, Vector3f(0, 1, 0), 0.0f },
        { "3-4-5", Vector3f(0, -3, 4), 1e-6f, Vector3f(0, -0.6f, 0.8f), 0.2f },
        { "largest x negative", Vector3f(-4, 3, 0), 1e-6f, Vector3f(-0.8f, 0.6f, 0), 0.2f },
        { "largest y", Vector3f(0, 5, 0), 1e-6f, Vector3f(0, 1, 0), 0.2f },
        { "equal x and y", Vector3f(2, 2, 1), 1e-6f, Vector3f(2.0f / 3, 2.0f / 3, 1.0f / 3), 1.0f / 3 },
        { "huge", Vector3f(3e30f, 4e30f, 0), 0.0f, Vector3f(0.6f, 0.8f, 0), 2e-31f },
        { "tiny", Vector3f(0, 3e-30f, -4e-30f), 0.0f, Vector3f(0, 0.6f, -0.8f), 2e29f },
        { "small component dropped", Vector3f(1e-7f, 2, 0), 1e-6f, Vector3f(0, 1, 0), 0.5f },
    };
    for (const Case& c : cases)
    {
        float reciprocal = -1.0f;
        const Vector3f v = NormalizeByLargestComponent(c.input, &reciprocal, c.epsilon);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], c.expected[k], 1e-6f) << c.name;
        EXPECT_NEAR(reciprocal, c.reciprocal, std::fabs(c.reciprocal) * 1e-6f) << c.name;

        float p = -1.0f, m = -1.0f;
        NormalizeByLargestComponentParts(c.input, &p, &m, c.epsilon);
        EXPECT_NEAR(p / m, c.reciprocal, std::fabs(c.reciprocal) * 1e-6f) << c.name;
    }
}
