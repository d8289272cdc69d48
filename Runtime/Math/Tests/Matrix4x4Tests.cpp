#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

using namespace mathtest;

namespace
{
void ExpectNear(const Matrix4x4f& m, const double expected[16], double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m_Data[i], expected[i], tolerance) << "element " << i;
}

void ExpectAllZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m_Data[i], 0.0f) << "element " << i;
}

Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& f : m.m_Data)
        f = value;
    return m;
}

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f r;
    for (int i = 0; i < 3; ++i)
        r[i] = m.Get(i, 0) * p.x + m.Get(i, 1) * p.y + m.Get(i, 2) * p.z + m.Get(i, 3);
    return r;
}

// Normalised device depth of a view-space point at z through a projection.
float ProjectDepth(const Matrix4x4f& m, float z)
{
    const float clipZ = m.Get(2, 2) * z + m.Get(2, 3);
    const float clipW = m.Get(3, 2) * z + m.Get(3, 3);
    return clipZ / clipW;
}

Matrix4x4f RandomTRS(std::mt19937& rng, float scaleLo, float scaleHi)
{
    std::uniform_real_distribution<float> position(-10.0f, 10.0f), scale(scaleLo, scaleHi);
    Matrix4x4f m;
    m.SetTRS(Vector3f(position(rng), position(rng), position(rng)), RandomRotation(rng), Vector3f(scale(rng), scale(rng), scale(rng)));
    return m;
}
} // namespace

TEST(Matrix4x4, MultiplyMatchesReferenceAndToleratesAliasing)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i)
    {
        const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        double expected[16];
        ReferenceMultiply(a, b, expected);

        Matrix4x4f separate;
        MultiplyMatrices4x4f(a, b, separate);
        ExpectNear(separate, expected, 1e-5);

        Matrix4x4f lhsAliased = a;
        MultiplyMatrices4x4f(lhsAliased, b, lhsAliased);
        EXPECT_EQ(0, memcmp(lhsAliased.m_Data, separate.m_Data, sizeof(separate.m_Data)));

        Matrix4x4f rhsAliased = b;
        MultiplyMatrices4x4f(a, rhsAliased, rhsAliased);
        EXPECT_EQ(0, memcmp(rhsAliased.m_Data, separate.m_Data, sizeof(separate.m_Data)));

        Matrix4x4f compound = a;
        compound *= b;
        EXPECT_EQ(0, memcmp(compound.m_Data, separate.m_Data, sizeof(separate.m_Data)));
    }
}

TEST(Matrix4x4, ArrayProductsComputeExactlyCountProductsInPlace)
{
    std::mt19937 rng(12);
    const size_t count = 5;
    std::vector<Matrix4x4f> a(count), b(count);
    for (size_t i = 0; i < count; ++i)
    {
        a[i] = RandomMatrix(rng);
        b[i] = RandomMatrix(rng);
    }
    const Matrix4x4f prefix = RandomMatrix(rng);

    // Exactly sized heap arrays: a read or write past the end is caught by the sanitizer build.
    std::vector<Matrix4x4f> outIntoA = a;
    MultiplyMatrixArrays4x4f(outIntoA.data(), b.data(), outIntoA.data(), count);
    std::vector<Matrix4x4f> outIntoB = b;
    MultiplyMatrixArrays4x4f(a.data(), outIntoB.data(), outIntoB.data(), count);
    std::vector<Matrix4x4f> withPrefix = a;
    MultiplyMatrixArraysWithPrefix4x4f(prefix, withPrefix.data(), b.data(), withPrefix.data(), count);

    for (size_t i = 0; i < count; ++i)
    {
        double expected[16];
        ReferenceMultiply(a[i], b[i], expected);
        ExpectNear(outIntoA[i], expected, 1e-5);
        ExpectNear(outIntoB[i], expected, 1e-5);

        Matrix4x4f ma;
        MultiplyMatrices4x4f(prefix, a[i], ma);
        ReferenceMultiply(ma, b[i], expected);
        ExpectNear(withPrefix[i], expected, 1e-4);
    }

    std::vector<Matrix4x4f> untouched(1, Filled(7.0f));
    MultiplyMatrixArrays4x4f(a.data(), b.data(), untouched.data(), 0);
    MultiplyMatrixArraysWithPrefix4x4f(prefix, a.data(), b.data(), untouched.data(), 0);
    EXPECT_EQ(untouched[0].m_Data[0], 7.0f);
}

TEST(Matrix4x4, Multiply3x4IgnoresRowThreeOfInputs)
{
    std::mt19937 rng(13);
    Matrix4x4f a = RandomTRS(rng, 0.5f, 2.0f), b = RandomTRS(rng, 0.5f, 2.0f);
    double expected[16];
    ReferenceMultiply(a, b, expected);
    a.Get(3, 0) = 5.0f; a.Get(3, 3) = -3.0f;
    b.Get(3, 1) = 9.0f; b.Get(3, 3) = 4.0f;
    Matrix4x4f out;
    MultiplyMatrices3x4f(a, b, out);
    ExpectNear(out, expected, 1e-4);
}

TEST(Matrix4x4, FullInverseTimesMatrixIsIdentity)
{
    std::mt19937 rng(14);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f m = RandomMatrix(rng);
        for (int d = 0; d < 4; ++d)
            m.Get(d, d) += 4.0f; // keep the condition modest
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        Matrix4x4f product;
        MultiplyMatrices4x4f(m, inverse, product);
        EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity, 1e-5f));
    }

    // A tiny but non-zero pivot still inverts.
    Matrix4x4f tiny = Matrix4x4f::identity;
    tiny.Get(0, 0) = 1e-20f;
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(tiny, inverse));
    EXPECT_FLOAT_EQ(inverse.Get(0, 0), 1e20f);
}

// Gauss-Jordan with partial pivoting written out in scalars, step by step.
bool ReferenceFullInverse(const Matrix4x4f& m, Matrix4x4f& out)
{
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            rows[i][j] = m.Get(i, j);
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
    auto fail = [&] {
        for (float& v : out.m_Data)
            v = 0.0f;
        return false;
    };
    auto eliminate = [](float* row, const float* pivotRow, float factor) {
        for (int j = 0; j < 4; ++j)
            row[j] -= factor * pivotRow[j];
        for (int j = 4; j < 8; ++j)
            if (pivotRow[j] != 0.0f)
                row[j] -= factor * pivotRow[j];
    };
    for (int column = 0; column < 3; ++column)
    {
        for (int lower = 3; lower > column; --lower)
            if (std::fabs(r[lower][column]) > std::fabs(r[lower - 1][column]))
                std::swap(r[lower], r[lower - 1]);
        if (r[column][column] == 0.0f)
            return fail();
        for (int below = column + 1; below < 4; ++below)
            eliminate(r[below], r[column], r[below][column] / r[column][column]);
    }
    if (r[3][3] == 0.0f)
        return fail();
    for (int k = 3; k >= 0; --k)
    {
        const float reciprocal = 1.0f / r[k][k];
        for (int j = 4; j < 8; ++j)
            r[k][j] *= reciprocal;
        for (int above = 0; above < k; ++above)
            for (int j = 4; j < 8; ++j)
                r[above][j] -= r[k][j] * r[above][k];
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Get(i, j) = r[i][4 + j];
    return true;
}

TEST(Matrix4x4, FullInverseIsTheStepByStepEliminationBitForBit)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::uniform_int_distribution<int> zeroes(0, 7);
    for (int i = 0; i < 2000; ++i)
    {
        Matrix4x4f m;
        for (float& v : m.m_Data)
            v = zeroes(rng) == 0 ? 0.0f : value(rng);
        Matrix4x4f expected, actual;
        const bool inverted = ReferenceFullInverse(m, expected);
        ASSERT_EQ(inverted, InvertMatrix4x4Full(m, actual)) << i;
        ASSERT_EQ(0, std::memcmp(expected.m_Data, actual.m_Data, sizeof(expected.m_Data))) << i;
    }
}

namespace
{
// Matrix families for the recorded inverse results, built from the generator's raw words only so
// that every platform builds the same matrices.
enum class InverseFamily
{
    Finite, Sparse, SmallIntegers, Special, Mixed, WideExponents, BitPatterns
};

float FamilyValue(InverseFamily family, std::mt19937& rng)
{
    static const float kSpecial[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, 3.0f, 1e-30f, -1e-38f, 1e-45f, 1e30f, -3e38f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    const auto finite = [&] { return static_cast<float>(static_cast<int32_t>(rng()) >> 12) / 65536.0f; };
    switch (family)
    {
    case InverseFamily::Finite: return finite();
    case InverseFamily::Sparse: return rng() % 4 == 0 ? 0.0f : finite();
    case InverseFamily::SmallIntegers: return static_cast<float>(static_cast<int>(rng() % 5) - 2);
    case InverseFamily::Special: return kSpecial[rng() % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
    case InverseFamily::Mixed:
        return rng() % 8 == 0 ? kSpecial[rng() % (sizeof(kSpecial) / sizeof(kSpecial[0]))] : finite();
    case InverseFamily::WideExponents: return std::ldexp(finite(), static_cast<int>(rng() % 200) - 100);
    case InverseFamily::BitPatterns:
    {
        const uint32_t bits = static_cast<uint32_t>(rng());
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }
    }
    return 0.0f;
}

// FNV-1a over the flag and the 16 output words. Every NaN counts as one pattern: which NaN operand
// an SSE operation passes on follows the operand order the compiler picked (an unoptimised build
// already differs there).
uint64_t FoldInverse(uint64_t digest, bool inverted, const Matrix4x4f& out)
{
    const auto fold = [&](uint32_t word) {
        for (int i = 0; i < 4; ++i)
        {
            digest ^= (word >> (8 * i)) & 0xffu;
            digest *= 1099511628211ull;
        }
    };
    fold(inverted ? 1u : 0u);
    for (float v : out.m_Data)
    {
        uint32_t word = 0x7fc00000u;
        if (!std::isnan(v))
            std::memcpy(&word, &v, sizeof(word));
        fold(word);
    }
    return digest;
}
} // namespace

TEST(Matrix4x4, FullInverseKeepsItsRecordedResults)
{
    // Recorded from the straightforward pivot-by-pivot form of the elimination: a faster
    // arrangement must give the same flag and the same bits in every element (NaN where it was NaN),
    // singular, overflowing, denormal and NaN inputs included, and the same when out is the input.
    struct Case { const char* name; InverseFamily family; uint64_t digest; };
    const Case cases[] = {
        { "finite", InverseFamily::Finite, 5877471191688938201ull },
        { "sparse with zeros", InverseFamily::Sparse, 13818531141362252417ull },
        { "small integers (ties, zero pivots)", InverseFamily::SmallIntegers, 13312463279957993438ull },
        { "special values", InverseFamily::Special, 17731783883974947781ull },
        { "finite with special values", InverseFamily::Mixed, 1939021955873261462ull },
        { "wide exponents", InverseFamily::WideExponents, 13462582029541571366ull },
        { "any bit pattern", InverseFamily::BitPatterns, 14294954499665359550ull },
    };
    for (const Case& c : cases)
    {
        std::mt19937 rng(31);
        uint64_t digest = 14695981039346656037ull;
        for (int i = 0; i < 4000; ++i)
        {
            Matrix4x4f m;
            for (float& v : m.m_Data)
                v = FamilyValue(c.family, rng);
            Matrix4x4f out;
            const bool inverted = InvertMatrix4x4Full(m, out);
            Matrix4x4f inPlace = m;
            ASSERT_EQ(inverted, InvertMatrix4x4Full(inPlace, inPlace)) << c.name << " " << i;
            ASSERT_EQ(0, std::memcmp(out.m_Data, inPlace.m_Data, sizeof(out.m_Data))) << c.name << " " << i;
            digest = FoldInverse(digest, inverted, out);
        }
        EXPECT_EQ(c.digest, digest) << c.name;
    }
}

TEST(Matrix4x4, FullInverseOfSingularMatrixFailsWithZeros)
{
    struct Case { const char* name; int zeroColumn; bool duplicateRow; };
    const Case cases[] = {
        { "first column zero", 0, false },
        { "second column zero", 1, false },
        { "third column zero", 2, false },
        { "last column zero", 3, false },
        { "two equal rows", -1, true },
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(1, 2, 3), AxisAngleQuaternion(0, 0, 1, 0.0), Vector3f(2, 3, 4));
        if (c.zeroColumn >= 0)
            for (int r = 0; r < 4; ++r)
                m.Get(r, c.zeroColumn) = 0.0f;
        if (c.duplicateRow)
            for (int col = 0; col < 4; ++col)
                m.Get(2, col) = m.Get(1, col);
        Matrix4x4f out = Filled(3.0f);
        EXPECT_FALSE(InvertMatrix4x4Full(m, out)) << c.name;
        ExpectAllZero(out);
    }
}

TEST(Matrix4x4, AffineInverseMatchesFullAndFailsBelowDeterminantLimit)
{
    std::mt19937 rng(15);
    for (int i = 0; i < 30; ++i)
    {
        const Matrix4x4f m = RandomTRS(rng, 0.2f, 3.0f);
        Matrix4x4f affine, full;
        ASSERT_TRUE(InvertMatrix4x4Affine(m, affine));
        ASSERT_TRUE(InvertMatrix4x4Full(m, full));
        EXPECT_TRUE(CompareApproximately(affine, full, 1e-4f));
    }

    // det = 1e-12, det^2 = 1e-24 >= 1e-25: inverts.
    Matrix4x4f small;
    small.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    Matrix4x4f out;
    ASSERT_TRUE(InvertMatrix4x4Affine(small, out));
    EXPECT_NEAR(out.Get(0, 0), 1e4f, 1.0f);
    EXPECT_NEAR(out.Get(2, 2), 1e4f, 1.0f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);

    // det^2 = 1e-30: fails with 16 zeros.
    small.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f));
    out = Filled(5.0f);
    EXPECT_FALSE(InvertMatrix4x4Affine(small, out));
    ExpectAllZero(out);
}

TEST(Matrix4x4, DeterminantOfKnownMatrices)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(5, -6, 7), AxisAngleQuaternion(1, 2, 3, 0.7), Vector3f(2, 3, 4));
    EXPECT_NEAR(m.GetDeterminant(), 24.0f, 1e-4f);

    // Swapping two columns flips the sign; a permutation has determinant +-1.
    Matrix4x4f swapped = m;
    for (int r = 0; r < 4; ++r)
        std::swap(swapped.Get(r, 0), swapped.Get(r, 3));
    EXPECT_NEAR(swapped.GetDeterminant(), -24.0f, 1e-4f);

    Matrix4x4f permutation(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    EXPECT_EQ(permutation.GetDeterminant(), 1.0f);

    // det(A B) = det(A) det(B) for general matrices.
    std::mt19937 rng(16);
    const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
    Matrix4x4f ab;
    MultiplyMatrices4x4f(a, b, ab);
    EXPECT_NEAR(ab.GetDeterminant(), a.GetDeterminant() * b.GetDeterminant(), 1e-3f * std::fabs(ab.GetDeterminant()) + 1e-4f);
}

TEST(Matrix4x4, BuildersPlaceRotationScaleAndTranslation)
{
    std::mt19937 rng(17);
    const Quaternionf q = RandomRotation(rng);
    const Vector3f position(1.5f, -2.0f, 3.0f), scale(2.0f, 0.5f, -3.0f), p(0.3f, -0.7f, 1.1f);

    Matrix4x4f trs;
    trs.SetTRS(position, q, scale);
    const Vector3f expected = RotateVectorByQuat(q, Scale(scale, p)) + position;
    const Vector3f got = TransformPoint(trs, p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5f);
    EXPECT_EQ(trs.Get(3, 0), 0.0f);
    EXPECT_EQ(trs.Get(3, 3), 1.0f);

    Matrix4x4f tr, inverse, product;
    tr.SetTR(position, q);
    inverse.SetTRInverse(position, q);
    MultiplyMatrices4x4f(inverse, tr, product);
    EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity, 1e-5f));

    // Scale and Translate append on the right: this = this x S, this = this x T.
    Matrix4x4f appended = tr, s, t, reference;
    appended.Scale(scale).Translate(position);
    s.SetScale(scale);
    t.SetTranslate(position);
    MultiplyMatrices4x4f(tr, s, reference);
    MultiplyMatrices4x4f(reference, t, reference);
    EXPECT_TRUE(CompareApproximately(appended, reference, 1e-5f));

    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix4x4f axes, basis, basisT;
    axes.SetAxesAndPosition(position, x, y, z);
    basis.SetBasis(x, y, z);
    basisT.SetBasisTransposed(x, y, z);
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(axes.Get(r, 0), x[r]);
        EXPECT_EQ(axes.Get(r, 2), z[r]);
        EXPECT_EQ(axes.Get(r, 3), position[r]);
        EXPECT_EQ(basis.Get(r, 1), y[r]);
        EXPECT_EQ(basis.Get(r, 3), 0.0f);
        EXPECT_EQ(basisT.Get(1, r), y[r]);
    }
    EXPECT_EQ(basis.Get(3, 3), 1.0f);
    EXPECT_EQ(basisT.Get(3, 3), 1.0f);

    Matrix3x3f m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Matrix4x4f widened = Filled(9.0f);
    widened.FromMatrix3x3f(m3);
    const Matrix4x4f expectedWide(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1);
    EXPECT_EQ(0, memcmp(widened.m_Data, expectedWide.m_Data, sizeof(expectedWide.m_Data)));
}

TEST(Matrix4x4, TransposeInPlaceAndCopy)
{
    std::mt19937 rng(18);
    const Matrix4x4f m = RandomMatrix(rng);
    Matrix4x4f t;
    TransposeMatrix4x4f(m, t);
    Matrix4x4f inPlace = m;
    inPlace.Transpose();
    Matrix4x4f copy;
    CopyMatrix4x4f(m, copy);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(t.Get(r, c), m.Get(c, r));
            EXPECT_EQ(inPlace.Get(r, c), m.Get(c, r));
            EXPECT_EQ(copy.Get(r, c), m.Get(r, c));
        }
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarPlanesToClipDepth)
{
    Matrix4x4f p;
    p.SetPerspective(90.0f, 2.0f, 0.5f, 100.0f);
    EXPECT_NEAR(p.Get(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(p.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_EQ(p.Get(3, 3), 0.0f);
    EXPECT_NEAR(ProjectDepth(p, -0.5f), -1.0f, 1e-5f);
    EXPECT_NEAR(ProjectDepth(p, -100.0f), 1.0f, 1e-5f);

    // Vertical field of view: a point on the top edge of the view lands on y = +1.
    Matrix4x4f q;
    q.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
    const float z = -5.0f, y = 5.0f * std::tan(Radians(30.0));
    EXPECT_NEAR(q.Get(1, 1) * y / -z, 1.0f, 1e-5f);

    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(1.0f, 0.5f, 100.0f);
    Matrix4x4f square;
    square.SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    EXPECT_TRUE(CompareApproximately(cotan, square, 1e-6f));
}

TEST(Matrix4x4, OrthoMapsBoxCornersToUnitCube)
{
    Matrix4x4f o;
    o.SetOrtho(-4.0f, 2.0f, -1.0f, 3.0f, 0.5f, 20.0f);
    const Vector3f lo = TransformPoint(o, Vector3f(-4.0f, -1.0f, -0.5f));
    const Vector3f hi = TransformPoint(o, Vector3f(2.0f, 3.0f, -20.0f));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(lo[i], -1.0f, 1e-6f);
        EXPECT_NEAR(hi[i], 1.0f, 1e-6f);
    }
    EXPECT_EQ(o.Get(3, 3), 1.0f);
}

TEST(Matrix4x4, AdjustDepthRangeMatchesFreshProjection)
{
    Matrix4x4f ortho, freshOrtho;
    ortho.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    ortho.AdjustDepthRange(2.0f, 50.0f);
    freshOrtho.SetOrtho(-1, 1, -1, 1, 2.0f, 50.0f);
    EXPECT_TRUE(CompareApproximately(ortho, freshOrtho, 1e-6f));

    Matrix4x4f perspective, freshPerspective;
    perspective.SetPerspective(70.0f, 1.5f, 0.1f, 10.0f);
    perspective.AdjustDepthRange(2.0f, 50.0f);
    freshPerspective.SetPerspective(70.0f, 1.5f, 2.0f, 50.0f);
    EXPECT_TRUE(CompareApproximately(perspective, freshPerspective, 1e-5f));
}

TEST(Matrix4x4, HasUniformScale)
{
    struct Case { const char* name; Vector3f scale; bool zeroColumn; int expected; };
    const Case cases[] = {
        { "rotation", Vector3f(1, 1, 1), false, 0 },
        { "uniform 2", Vector3f(2, 2, 2), false, 1 },
        { "uniform 0.5", Vector3f(0.5f, 0.5f, 0.5f), false, 1 },
        { "non-uniform (1, 1, 2)", Vector3f(1, 1, 2), false, 2 },
        { "mirror only", Vector3f(-1, 1, 1), false, 0 },
        { "zero column", Vector3f(1, 1, 1), true, 2 },
    };
    std::mt19937 rng(19);
    for (const Case& c : cases)
    {
        for (int i = 0; i < 10; ++i)
        {
            Matrix4x4f m;
            m.SetTRS(Vector3f(3, 4, 5), RandomRotation(rng), c.scale);
            if (c.zeroColumn)
                m.Get(0, 1) = m.Get(1, 1) = m.Get(2, 1) = 0.0f;
            EXPECT_EQ(m.HasUniformScale(1e-5f), c.expected) << c.name;
        }
    }
}

TEST(Matrix4x4, CompareApproximatelyAndExtractScale)
{
    Matrix4x4f a = Matrix4x4f::identity, b = Matrix4x4f::identity;
    b.Get(1, 2) = 1e-4f;
    EXPECT_TRUE(CompareApproximately(a, b, 1e-4f));
    EXPECT_FALSE(CompareApproximately(a, b, 1e-5f));
    b.Get(1, 2) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CompareApproximately(a, b, 1e30f));

    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1, 1, -1));
    const Vector3f s = ExtractMatrixScale(mirror);
    EXPECT_EQ(s, Vector3f(-1, 1, 1));

    Matrix4x4f trs;
    trs.SetTRS(Vector3f(1, 2, 3), AxisAngleQuaternion(1, 1, 0, 1.0), Vector3f(2, 3, 4));
    const Vector3f t = ExtractMatrixScale(trs);
    EXPECT_NEAR(t.x, 2.0f, 1e-5f);
    EXPECT_NEAR(t.y, 3.0f, 1e-5f);
    EXPECT_NEAR(t.z, 4.0f, 1e-5f);
}
