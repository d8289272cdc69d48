#include <gtest/gtest.h>
#include <Eigen/Dense>
#include <cmath>
#include <random>
#include "Runtime/Math/FastSVD3x3.h"

namespace
{
Eigen::Matrix3d ToEigen(const Vector4f (&c)[3])
{
    Eigen::Matrix3d m;
    for (int j = 0; j < 3; ++j)
        m.col(j) = Eigen::Vector3d(c[j].x, c[j].y, c[j].z);
    return m;
}

// The worst relative (Frobenius) distance from Eigen's pseudo-inverse, singular values below
// 1e-5 of the largest counted as zero.
double RelativeError(const Vector4f (&matrix)[3])
{
    Vector4f inverse[3];
    InvertMatrix3x3WithSVDFallback(matrix, inverse);
    Eigen::CompleteOrthogonalDecomposition<Eigen::Matrix3d> decomposition;
    decomposition.setThreshold(1e-5);
    decomposition.compute(ToEigen(matrix));
    const Eigen::Matrix3d expected = decomposition.pseudoInverse();
    return (ToEigen(inverse) - expected).norm() / expected.norm();
}

void Randomise(std::mt19937& random, Vector4f (&matrix)[3])
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (Vector4f& c : matrix)
        c = Vector4f(value(random), value(random), value(random), 0.0f);
}

TEST(ParticleMath, InverseMatchesThePseudoInverseForRegularAndSingularMatrices)
{
    std::mt19937 random(17);
    double worstRegular = 0.0;
    for (int n = 0; n < 1000;)
    {
        Vector4f m[3];
        Randomise(random, m);
        if (std::fabs(ToEigen(m).determinant()) <= 1e-3)
            continue;
        worstRegular = std::max(worstRegular, RelativeError(m));
        ++n;
    }
    EXPECT_LT(worstRegular, 1e-5);

    // Rank 2 (the third column a blend of the first two) and rank 1 (every column a multiple of one).
    std::uniform_real_distribution<float> weight(-2.0f, 2.0f);
    double worstSingular = 0.0;
    for (int n = 0; n < 100; ++n)
    {
        Vector4f m[3];
        Randomise(random, m);
        const float a = weight(random), b = weight(random), c = weight(random);
        if (n % 2 == 0)
            m[2] = Vector4f(a * m[0].x + b * m[1].x, a * m[0].y + b * m[1].y, a * m[0].z + b * m[1].z, 0.0f);
        else
        {
            m[1] = Vector4f(a * m[0].x, a * m[0].y, a * m[0].z, 0.0f);
            m[2] = Vector4f(c * m[0].x, c * m[0].y, c * m[0].z, 0.0f);
        }
        worstSingular = std::max(worstSingular, RelativeError(m));
    }
    EXPECT_LT(worstSingular, 1e-5);
}

TEST(ParticleMath, DegenerateMatrices)
{
    struct Case
    {
        const char* name;
        Vector4f matrix[3];
        Vector3f diagonal; // of the expected result, zero elsewhere
    };
    const Case cases[] = {
        {"diag(2, 0, 1)", {Vector4f(2, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 1, 0)}, Vector3f(0.5f, 0, 1)},
        {"zero", {Vector4f(), Vector4f(), Vector4f()}, Vector3f(0, 0, 0)},
        {"scaled by 1e-20", {Vector4f(1e-20f, 0, 0, 0), Vector4f(0, 1e-20f, 0, 0), Vector4f(0, 0, 1e-20f, 0)}, Vector3f(0, 0, 0)},
        {"NaN", {Vector4f(NAN, 0, 0, 0), Vector4f(0, 1, 0, 0), Vector4f(0, 0, 1, 0)}, Vector3f(0, 0, 0)},
    };
    for (const Case& test : cases)
    {
        Vector4f inverse[3];
        InvertMatrix3x3WithSVDFallback(test.matrix, inverse);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(r == c ? test.diagonal[c] : 0.0f, inverse[c].GetPtr()[r], 1e-6f) << test.name << " " << r << "," << c;
    }
    // Axis lengths, the first negated by a mirroring.
    Matrix4x4f mirrored;
    mirrored.SetScale(Vector3f(-2, 3, 4));
    const Vector3f lengths = GetMatrixAxisLengths(mirrored);
    EXPECT_EQ(-2.0f, lengths.x);
    EXPECT_EQ(3.0f, lengths.y);
    EXPECT_EQ(4.0f, lengths.z);
}
} // namespace
