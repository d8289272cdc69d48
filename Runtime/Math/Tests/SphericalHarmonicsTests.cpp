#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
SphericalHarmonicsL2 Zero()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}

// What a shader computes from the packed constants for channel c at normal n.
float ShaderEvaluate(const SHShaderConstants& k, int c, const Vector3f& n)
{
    const Vector4f& a = k.vectors[c];
    const Vector4f& b = k.vectors[3 + c];
    const float cc = (&k.vectors[6].x)[c];
    return a.x * n.x + a.y * n.y + a.z * n.z + a.w + b.x * n.x * n.y + b.y * n.y * n.z + b.z * n.z * n.z + b.w * n.x * n.z +
           cc * (n.x * n.x - n.y * n.y);
}

// The same from the coefficients and the basis of each term.
float CoefficientEvaluate(const SphericalHarmonicsL2& sh, int c, const Vector3f& n)
{
    const float basis[9] = {1, n.y, n.z, n.x, n.x * n.y, n.y * n.z, 3 * n.z * n.z - 1, n.x * n.z, n.x * n.x - n.y * n.y};
    float sum = 0;
    for (int k = 0; k < 9; ++k)
        sum += sh.GetCoefficient(c, k) * basis[k];
    return sum;
}
} // namespace

TEST(SphericalHarmonics, BasisTables)
{
    uint32_t bits;
    std::memcpy(&bits, &kSHConvolvedBasis[8], 4);
    EXPECT_EQ(0x3E0BD8A0u, bits);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(kDefaultSHShaderConstants.vectors[i] == Vector4f());
    EXPECT_TRUE(kDefaultSHShaderConstants.vectors[6] == Vector4f(0, 0, 0, 1));
}

TEST(SphericalHarmonics, DirectionalLightAlongY)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_NEAR(0.2352941f, sh.GetCoefficient(c, 0), 1e-6f);
        EXPECT_NEAR(0.47059f, sh.GetCoefficient(c, 1), 1e-5f);
        EXPECT_EQ(0.0f, std::fabs(sh.GetCoefficient(c, 2)));
        EXPECT_EQ(0.0f, std::fabs(sh.GetCoefficient(c, 3)));
        EXPECT_NEAR(-0.0735f, sh.GetCoefficient(c, 6), 1e-4f);
        EXPECT_NEAR(-0.2206f, sh.GetCoefficient(c, 8), 1e-4f);
    }

    // Every term enters with a positive factor: 0.159155 x, 0.29842 xz ... for a coloured light.
    SphericalHarmonicsL2 tilted = Zero();
    const float s = 1.0f / std::sqrt(3.0f);
    tilted.AddDirectionalLight(Vector3f(s, s, s), ColorRGBAf(1, 0.5f, 0, 1));
    const float factors[9] = {0.0795775f, 0.159155f * s, 0.159155f * s, 0.159155f * s, 0.29842f * s * s, 0.29842f * s * s, 0.0746f * (s * s - 1.0f / 3.0f), 0.29842f * s * s, 0.0f};
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_NEAR(factors[k] * 2.956793f, tilted.GetCoefficient(0, k), 2e-4f) << k;
        EXPECT_NEAR(0.5f * factors[k] * 2.956793f, tilted.GetCoefficient(1, k), 1e-4f) << k;
        EXPECT_EQ(0.0f, tilted.GetCoefficient(2, k)) << k;
    }
}

TEST(SphericalHarmonics, AmbientPacksAsAFlatColour)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddAmbient(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.1f));
    SHShaderConstants k;
    sh.GetShaderConstants(k);
    const float colour[3] = {0.25f, 0.5f, 0.75f};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(k.vectors[c] == Vector4f(0, 0, 0, colour[c]));
        EXPECT_TRUE(k.vectors[3 + c] == Vector4f());
    }
    EXPECT_TRUE(k.vectors[6] == Vector4f(0, 0, 0, 1));
}

TEST(SphericalHarmonics, PackedConstantsEvaluateLikeTheCoefficients)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    SphericalHarmonicsL2 sh;
    for (float& c : sh.sh)
        c = d(rng);
    SHShaderConstants k;
    sh.GetShaderConstants(k);
    EXPECT_TRUE(k.vectors[6] == Vector4f(sh.sh[8], sh.sh[17], sh.sh[26], 1.0f));
    for (int i = 0; i < 20; ++i)
    {
        Vector3f n(d(rng), d(rng), d(rng));
        n = Normalize(n);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(CoefficientEvaluate(sh, c, n), ShaderEvaluate(k, c, n), 1e-5f);
    }
}

TEST(SphericalHarmonics, Arithmetic)
{
    SphericalHarmonicsL2 a, b;
    for (int i = 0; i < 27; ++i)
    {
        a.sh[i] = float(i);
        b.sh[i] = 100.0f + float(i);
    }
    SphericalHarmonicsL2 sum = a;
    sum += b;
    SphericalHarmonicsL2 weighted = a;
    weighted.AddWeighted(b, 0.5f);
    SphericalHarmonicsL2 unchanged = a;
    unchanged.AddWeighted(b, 0.0f);
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(100.0f + 2.0f * float(i), sum.sh[i]);
        EXPECT_EQ(50.0f + 1.5f * float(i), weighted.sh[i]);
        EXPECT_EQ(a.sh[i], unchanged.sh[i]);
    }
    a.SetZero();
    for (float c : a.sh)
        EXPECT_EQ(0.0f, c);
}
