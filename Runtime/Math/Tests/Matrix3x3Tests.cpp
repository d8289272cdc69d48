#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

using namespace mathtest;

namespace
{
Matrix3x3f RandomMatrix3(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    Matrix3x3f m;
    for (float& f : m.m_Data)
        f = d(rng);
    return m;
}

bool IsIdentity(const Matrix3x3f& m, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(m.Get(r, c) - (r == c ? 1.0f : 0.0f)) <= tolerance))
                return false;
    return true;
}

// Row-major element access of the four-lane 3x3.
struct Columns
{
    float e[3][4];
    explicit Columns(const math::float3x3& m)
    {
        math::Store(e[0], m.c0);
        math::Store(e[1], m.c1);
        math::Store(e[2], m.c2);
    }
    float Get(int r, int c) const { return e[c][r]; }
};

math::float3x3 FromRows(const float (&m)[3][3], float lane3 = 0.0f)
{
    return math::float3x3{ math::Set(m[0][0], m[1][0], m[2][0], lane3), math::Set(m[0][1], m[1][1], m[2][1], lane3),
                           math::Set(m[0][2], m[1][2], m[2][2], lane3) };
}

Mat3d ToMat3d(const math::float3x3& m)
{
    const Columns c(m);
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = c.Get(i, j);
    return r;
}

void ExpectMatrixNear(const math::float3x3& m, const float (&expected)[3][3], double tolerance, const char* name)
{
    const Columns c(m);
    for (int r = 0; r < 3; ++r)
    {
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(c.Get(r, col), expected[r][col], tolerance) << name << " (" << r << ", " << col << ")";
    }
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(c.e[col][3], 0.0f) << name << " lane 3 of column " << col;
}
} // namespace

TEST(Matrix3x3, DeterminantInverseAndProduct)
{
    std::mt19937 rng(21);
    for (int i = 0; i < 30; ++i)
    {
        Matrix3x3f m = RandomMatrix3(rng);
        for (int d = 0; d < 3; ++d)
            m.Get(d, d) += 3.0f;
        Matrix4x4f wide;
        wide.FromMatrix3x3f(m);
        EXPECT_NEAR(m.GetDeterminant(), wide.GetDeterminant(), 1e-4f * std::fabs(wide.GetDeterminant()));

        Matrix3x3f inverse = m;
        ASSERT_TRUE(inverse.Invert());
        Matrix3x3f product = m;
        product *= inverse;
        EXPECT_TRUE(IsIdentity(product, 1e-5f));

        Matrix3x3f inverseTranspose = m;
        ASSERT_TRUE(inverseTranspose.InvertTranspose());
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(inverseTranspose.Get(r, c), inverse.Get(c, r));
    }

    // The 3x3 block of a 4x4, whatever the fourth row and column hold.
    const Matrix4x4f m4(1, 2, 3, 90, 4, 5, 6, 91, 7, 8, 9, 92, 93, 94, 95, 96);
    const Matrix3x3f block(m4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(block.Get(r, c), m4.Get(r, c));
}

TEST(Matrix3x3, InvertOfSingularMatrixFailsWithZeroMatrix)
{
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1); // column 1 = 2 x column 0
    EXPECT_FALSE(singular.Invert());
    for (float f : singular.m_Data)
        EXPECT_EQ(f, 0.0f);

    Matrix3x3f transposed(0, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_FALSE(transposed.InvertTranspose());
    for (float f : transposed.m_Data)
        EXPECT_EQ(f, 0.0f);
}

TEST(LookRotation, KnownAndDegenerateInputs)
{
    struct Case { const char* name; Vector3f forward, up; bool expected; };
    const Case cases[] = {
        { "forward z, up y", Vector3f(0, 0, 1), Vector3f(0, 1, 0), true },
        { "forward parallel to up", Vector3f(0, 1, 0), Vector3f(0, 1, 0), false },
        { "forward antiparallel to up", Vector3f(0, -2, 0), Vector3f(0, 1, 0), false },
        { "forward too short", Vector3f(0, 0, 5e-6f), Vector3f(0, 1, 0), false },
        { "up zero", Vector3f(1, 0, 0), Vector3f(0, 0, 0), false },
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m(5, 5, 5, 5, 5, 5, 5, 5, 5);
        EXPECT_EQ(LookRotationToMatrix(c.forward, c.up, m), c.expected) << c.name;
        EXPECT_TRUE(IsIdentity(m, 0.0f)) << c.name;
    }

    // A degenerate input leaves the quaternion untouched.
    Quaternionf q(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
}

TEST(LookRotation, BuildsOrthonormalFrameAlongForward)
{
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f forward(d(rng), d(rng), d(rng)), up(d(rng), d(rng), d(rng));
        const Vector3f f = Normalize(forward);
        if (Magnitude(forward) < 0.1f || Magnitude(Cross(up, f)) < 0.1f)
            continue;
        Matrix3x3f m;
        ASSERT_TRUE(LookRotationToMatrix(forward, up, m));
        const Vector3f c0(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        const Vector3f c1(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        const Vector3f c2(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c2[k], f[k], 1e-6f);
        EXPECT_NEAR(Dot(c0, up), 0.0f, 1e-5f);         // right is normal to up
        EXPECT_GT(Dot(c1, up), 0.0f);                  // y leans towards up
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);  // a proper rotation
        EXPECT_NEAR(Dot(c0, c1), 0.0f, 1e-6f);

        Quaternionf q;
        ASSERT_TRUE(LookRotationToQuaternion(forward, up, q));
        const Vector3f z = RotateVectorByQuat(q, Vector3f::AxisZ);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(z[k], f[k], 1e-5f);
    }
}

TEST(PseudoInverse3x3, KnownMatrices)
{
    const float r = 1.0f / 3.0f;
    const float n = 1.0f / 9.0f;
    struct Case { const char* name; float input[3][3]; float expected[3][3]; double tolerance; };
    const Case cases[] = {
        { "diag(2, 3, 4)", { { 2, 0, 0 }, { 0, 3, 0 }, { 0, 0, 4 } }, { { 0.5f, 0, 0 }, { 0, r, 0 }, { 0, 0, 0.25f } }, 1e-6 },
        { "diag(2, 0, 4)", { { 2, 0, 0 }, { 0, 0, 0 }, { 0, 0, 4 } }, { { 0.5f, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0.25f } }, 1e-6 },
        { "diag(-2, 3, 4)", { { -2, 0, 0 }, { 0, 3, 0 }, { 0, 0, 4 } }, { { -0.5f, 0, 0 }, { 0, r, 0 }, { 0, 0, 0.25f } }, 1e-6 },
        { "diag(1, 1e-6, 1)", { { 1, 0, 0 }, { 0, 1e-6f, 0 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 } }, 1e-6 },
        { "all ones", { { 1, 1, 1 }, { 1, 1, 1 }, { 1, 1, 1 } }, { { n, n, n }, { n, n, n }, { n, n, n } }, 1e-6 },
        { "1e-7 identity", { { 1e-7f, 0, 0 }, { 0, 1e-7f, 0 }, { 0, 0, 1e-7f } }, { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } }, 0.0 },
    };
    for (const Case& c : cases)
        ExpectMatrixNear(PseudoInverse3x3(FromRows(c.input)), c.expected, c.tolerance, c.name);

    // Just above the absolute threshold the middle value is inverted.
    const float justAbove[3][3] = { { 1, 0, 0 }, { 0, 1.2e-6f, 0 }, { 0, 0, 1 } };
    const Columns inverted(PseudoInverse3x3(FromRows(justAbove)));
    EXPECT_NEAR(inverted.Get(1, 1), 1.0 / 1.2e-6, 833333.0 * 1e-5);
    EXPECT_NEAR(inverted.Get(0, 0), 1.0f, 1e-6f);
}

TEST(PseudoInverse3x3, RotationGivesTransposeAndLaneThreeIsIgnored)
{
    std::mt19937 rng(23);
    for (int i = 0; i < 20; ++i)
    {
        Matrix3x3f rotation;
        QuaternionToMatrix3x3(RandomRotation(rng), rotation);
        float rows[3][3], transpose[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                rows[r][c] = rotation.Get(r, c);
                transpose[c][r] = rotation.Get(r, c);
            }
        const math::float3x3 clean = PseudoInverse3x3(FromRows(rows));
        ExpectMatrixNear(clean, transpose, 1e-5, "rotation");

        const math::float3x3 noisy = PseudoInverse3x3(FromRows(rows, std::numeric_limits<float>::quiet_NaN()));
        const Columns a(clean), b(noisy);
        EXPECT_EQ(0, memcmp(a.e, b.e, sizeof(a.e)));
    }
}

TEST(PseudoInverse3x3, MatchesInverseAndPenroseConditions)
{
    std::mt19937 rng(24);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int i = 0; i < 100; ++i)
    {
        // Well-conditioned: A = R1 diag(s) R2 with singular values in [0.5, 2].
        Matrix3x3f r1, r2;
        QuaternionToMatrix3x3(RandomRotation(rng), r1);
        QuaternionToMatrix3x3(RandomRotation(rng), r2);
        std::uniform_real_distribution<float> sv(0.5f, 2.0f);
        const Matrix3x3f s(sv(rng), 0, 0, 0, sv(rng), 0, 0, 0, (i & 1) ? sv(rng) : -sv(rng));
        Matrix3x3f a = r1;
        a *= s;
        a *= r2;
        float rows[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rows[r][c] = a.Get(r, c);
        Matrix3x3f exact = a;
        ASSERT_TRUE(exact.Invert());
        float expected[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                expected[r][c] = exact.Get(r, c);
        ExpectMatrixNear(PseudoInverse3x3(FromRows(rows)), expected, 2e-5, "well-conditioned");

        // Rank 2 (a zero singular value): A A+ A = A and A+ A A+ = A+.
        const Matrix3x3f s2(sv(rng), 0, 0, 0, sv(rng), 0, 0, 0, 0);
        Matrix3x3f b = r1;
        b *= s2;
        b *= r2;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rows[r][c] = b.Get(r, c);
        const Mat3d bd = FromMatrix3x3(b);
        const Mat3d pinv = ToMat3d(PseudoInverse3x3(FromRows(rows)));
        EXPECT_LT(MaxDifference(Multiply(bd, Multiply(pinv, bd)), bd), 2e-5);
        EXPECT_LT(MaxDifference(Multiply(pinv, Multiply(bd, pinv)), pinv), 2e-5);
    }
}
