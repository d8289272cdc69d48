// The noise field against a double-precision reference of the noise values written here from
// the permutation table and the three gradient tables: known values, the analytic derivatives
// against central differences, the period, the octave sum, positions no cell can hold, and the
// kernel's curl against the reference potentials' curl, which has no divergence.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

// Named: the test sources build in unity batches.
namespace noisefieldtest
{
const double kS = 0.70710677;
const double kG1[2] = {1.0, -1.0};
const double kG2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kS, kS}, {-kS, kS}, {kS, -kS}, {-kS, -kS}};
const double kG3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

int Perm(int i)
{
    return kNoisePermutation[i & 511];
}
double Fade(double t)
{
    return t * t * t * (t * (6 * t - 15) + 10);
}
double Mix(double a, double b, double t)
{
    return a + t * (b - a);
}

// The noise values, already scaled as the routines scale their derivatives (x 2 in one
// dimension, x sqrt 2 in two), at coordinates times frequency 1.
double Noise1(double x)
{
    const double cell = std::floor(x);
    const int i = int(cell) & 255;
    const double t = x - cell;
    const double g0 = kG1[Perm(i) & 1], g1 = kG1[Perm(i + 1) & 1];
    return 2.0 * Mix(g0 * t, g1 * (t - 1), Fade(t));
}

double Noise2(double x, double y)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int X = int(fx) & 255, Y = int(fy) & 255;
    const double tx = x - fx, ty = y - fy;
    const int A = Perm(X), B = Perm(X + 1);
    const auto q = [&](int hash, double dx, double dy) { return kG2[hash & 7][0] * dx + kG2[hash & 7][1] * dy; };
    const double u = Fade(tx), w = Fade(ty);
    const double bottom = Mix(q(Perm(A + Y), tx, ty), q(Perm(B + Y), tx - 1, ty), u);
    const double top = Mix(q(Perm(A + Y + 1), tx, ty - 1), q(Perm(B + Y + 1), tx - 1, ty - 1), u);
    return 1.4142135 * Mix(bottom, top, w);
}

double Noise3(double x, double y, double z)
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = int(fx) & 255, Y = int(fy) & 255, Z = int(fz) & 255;
    const double tx = x - fx, ty = y - fy, tz = z - fz;
    const int A = Perm(X) + Y, AA = Perm(A) + Z, AB = Perm(A + 1) + Z;
    const int B = Perm(X + 1) + Y, BA = Perm(B) + Z, BB = Perm(B + 1) + Z;
    const auto q = [&](int hash, double dx, double dy, double dz) {
        const double* g = kG3[hash & 15];
        return g[0] * dx + g[1] * dy + g[2] * dz;
    };
    const double u = Fade(tx), v = Fade(ty), w = Fade(tz);
    const double near = Mix(Mix(q(Perm(AA), tx, ty, tz), q(Perm(BA), tx - 1, ty, tz), u),
        Mix(q(Perm(AB), tx, ty - 1, tz), q(Perm(BB), tx - 1, ty - 1, tz), u), v);
    const double far = Mix(Mix(q(Perm(AA + 1), tx, ty, tz - 1), q(Perm(BA + 1), tx - 1, ty, tz - 1), u),
        Mix(q(Perm(AB + 1), tx, ty - 1, tz - 1), q(Perm(BB + 1), tx - 1, ty - 1, tz - 1), u), v);
    return Mix(near, far, w);
}

float First(math::float4 v)
{
    return _mm_cvtss_f32(v);
}

NoiseDerivatives At(int dimensions, const float* point, float frequency)
{
    const math::float4 f = math::Splat(frequency);
    switch (dimensions)
    {
        case 1: return NoiseDerivatives1D(math::Splat(point[0]), f);
        case 2: return NoiseDerivatives2D(math::Splat(point[0]), math::Splat(point[1]), f);
        default: return NoiseDerivatives3D(math::Splat(point[0]), math::Splat(point[1]), math::Splat(point[2]), f);
    }
}

TEST(NoiseField, KnownValuesAtFrequencyOne)
{
    struct Case
    {
        int dimensions;
        float point[3];
        float a, b, tolerance;
    };
    const Case cases[] = {
        {1, {0.25f}, -2.640625f, 0.0f, 0.0f},
        {1, {1.25f}, 2.640625f, 0.0f, 0.0f},
        {1, {-0.25f}, -2.640625f, 0.0f, 0.0f},
        {1, {3.5f}, 0.0f, 0.0f, 0.0f},
        // The second value is -0.1231550, on the fifth-decimal boundary.
        {2, {0.25f, 0.75f}, -0.64405f, -0.12316f, 2e-5f},
        {2, {1.5f, 0.5f}, -0.03477f, 1.40977f, 1e-5f},
        {2, {-0.25f, 2.25f}, -1.35307f, -0.38511f, 1e-5f},
        {2, {0.0f, 0.0f}, -1.41421f, 0.0f, 1e-5f},
        {3, {0.25f, 0.5f, 0.75f}, -0.48939f, 0.15927f, 1e-5f},
        {3, {1.5f, 0.5f, 0.25f}, 0.32278f, -0.25162f, 1e-5f},
        {3, {-0.25f, 2.25f, 0.5f}, 0.31167f, -0.09342f, 1e-5f},
        {3, {0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const NoiseDerivatives d = At(c.dimensions, c.point, 1.0f);
        EXPECT_NEAR(c.a, First(d.a), c.tolerance) << c.dimensions << "D at " << c.point[0] << ", " << c.point[1];
        EXPECT_NEAR(c.b, First(d.b), c.tolerance) << c.dimensions << "D at " << c.point[0] << ", " << c.point[1];
    }
}

TEST(NoiseField, TheDerivativesAreThoseOfTheNoise)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-300.0f, 300.0f);
    const double h = 1e-4;
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const float point[3] = {place(random), place(random), place(random)};
            const double x = point[0], y = point[1], z = point[2];
            double da, db = 0.0;
            if (dimensions == 1)
                da = (Noise1(x + h) - Noise1(x - h)) / (2 * h);
            else if (dimensions == 2)
            {
                da = (Noise2(x + h, y) - Noise2(x - h, y)) / (2 * h);
                db = (Noise2(x, y + h) - Noise2(x, y - h)) / (2 * h);
            }
            else
            {
                da = (Noise3(x + h, y, z) - Noise3(x - h, y, z)) / (2 * h);
                db = (Noise3(x, y + h, z) - Noise3(x, y - h, z)) / (2 * h);
            }
            const NoiseDerivatives d = At(dimensions, point, 1.0f);
            ASSERT_NEAR(da, First(d.a), 1e-3) << dimensions << "D at " << x << ", " << y << ", " << z;
            ASSERT_NEAR(db, First(d.b), 1e-3) << dimensions << "D at " << x << ", " << y << ", " << z;
        }
    }
}

TEST(NoiseField, TheFieldRepeatsEvery256CellsAndScalesWithTheFrequency)
{
    const float frequencies[] = {1.0f, 0.5f, 4.0f};
    for (float f : frequencies)
    {
        const float period = 256.0f / f;
        const float point[3] = {0.3f / f, 1.7f / f, 2.2f / f};
        for (int dimensions = 1; dimensions <= 3; ++dimensions)
        {
            const NoiseDerivatives base = At(dimensions, point, f);
            for (int axis = 0; axis < dimensions; ++axis)
            {
                float moved[3] = {point[0], point[1], point[2]};
                moved[axis] += period;
                const NoiseDerivatives shifted = At(dimensions, moved, f);
                EXPECT_NEAR(First(base.a), First(shifted.a), 1e-3f * f) << dimensions << "D axis " << axis << " f " << f;
                EXPECT_NEAR(First(base.b), First(shifted.b), 1e-3f * f) << dimensions << "D axis " << axis << " f " << f;
            }
        }
        // At a lattice point the 1D slope is its gradient, +-1, times 2f.
        const float lattice[1] = {5.0f / f};
        EXPECT_FLOAT_EQ(2.0f * f, std::fabs(First(At(1, lattice, f).a))) << f;
    }
}

TEST(NoiseField, AZeroMultiplierLeavesTheFirstOctave)
{
    const math::float4 point[3] = {math::Set(0.1f, -3.3f, 7.9f, 120.5f), math::Set(2.2f, 0.4f, -9.1f, 3.0f), math::Set(-0.7f, 5.5f, 1.25f, 64.0f)};
    const math::float4 f = math::Splat(0.75f);
    const NoiseDerivatives single[3] = {NoiseDerivatives1D(point[0], f), NoiseDerivatives2D(point[0], point[1], f),
        NoiseDerivatives3D(point[0], point[1], point[2], f)};
    const NoiseDerivatives fractal[3] = {FractalNoiseDerivatives<1>(point, f, 4, math::Splat(2.0f), math::Splat(0.0f)),
        FractalNoiseDerivatives<2>(point, f, 4, math::Splat(2.0f), math::Splat(0.0f)),
        FractalNoiseDerivatives<3>(point, f, 4, math::Splat(2.0f), math::Splat(0.0f))};
    for (int d = 0; d < 3; ++d)
    {
        float a[4], b[4], fa[4], fb[4];
        _mm_storeu_ps(a, single[d].a);
        _mm_storeu_ps(b, single[d].b);
        _mm_storeu_ps(fa, fractal[d].a);
        _mm_storeu_ps(fb, fractal[d].b);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(a[lane], fa[lane]) << d + 1 << "D lane " << lane;
            EXPECT_EQ(b[lane], fb[lane]) << d + 1 << "D lane " << lane;
        }
    }

    // Two octaves at half weight: (n(f) + 0.5 n(2f)) / 1.5.
    const NoiseDerivatives two = FractalNoiseDerivatives<3>(point, f, 2, math::Splat(2.0f), math::Splat(0.5f));
    const NoiseDerivatives second = NoiseDerivatives3D(point[0], point[1], point[2], math::Splat(1.5f));
    EXPECT_NEAR((First(single[2].a) + 0.5f * First(second.a)) / 1.5f, First(two.a), 1e-6f);
}

TEST(NoiseField, PositionsNoCellHoldsStayInsideTheTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const math::float4 wild = math::Set(3e9f, -3e9f, inf, nan);
    const math::float4 f = math::Splat(1000.0f);
    const NoiseDerivatives results[3] = {NoiseDerivatives1D(wild, f), NoiseDerivatives2D(wild, wild, f), NoiseDerivatives3D(wild, wild, wild, f)};
    for (const NoiseDerivatives& d : results)
    {
        float a[4];
        _mm_storeu_ps(a, d.a);
        EXPECT_TRUE(std::isnan(a[3])) << "a NaN position gives NaN noise";
    }
    // A coordinate just below a cell edge: -0.25 falls in cell 255 at 0.75, as 255.75 does.
    const float below[1] = {-0.25f}, wrapped[1] = {255.75f};
    EXPECT_EQ(First(At(1, wrapped, 1.0f).a), First(At(1, below, 1.0f).a));
}

// The two-octave sum of the reference noise (frequency f, scale 2, multiplier 0.5) as the
// fractal routine forms it.
double Fractal3(double x, double y, double z, double f)
{
    return (Noise3(f * x, f * y, f * z) + 0.5 * Noise3(2 * f * x, 2 * f * y, 2 * f * z)) / 1.5;
}

// The curl of the three potentials as the kernel samples them, by central differences.
void ReferenceCurl(double x, double y, double z, double f, double out[3])
{
    const double h = 1e-5;
    const auto psi1 = [&](double a, double b, double c) { return Fractal3(c, b, a, f); };           // (z, y, x)
    const auto psi2 = [&](double a, double b, double c) { return Fractal3(a + 100, c, b, f); };     // (x + 100, z, y)
    const auto psi3 = [&](double a, double b, double c) { return Fractal3(b, a + 100, c, f); };     // (y, x + 100, z)
    const auto d = [&](auto psi, int axis) {
        double p[3] = {x, y, z}, m[3] = {x, y, z};
        p[axis] += h;
        m[axis] -= h;
        return (psi(p[0], p[1], p[2]) - psi(m[0], m[1], m[2])) / (2 * h);
    };
    out[0] = d(psi3, 1) - d(psi2, 2);
    out[1] = d(psi1, 2) - d(psi3, 0);
    out[2] = d(psi2, 0) - d(psi1, 1);
}

// The kernel's curl (its noise sample times f with damping) at 200 places equals the curl of
// the reference potentials, and that field's divergence is zero.
TEST(NoiseField, TheKernelsCurlHasNoDivergence)
{
    const size_t count = 200;
    const float f = 0.5f;
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetParticleCount(count);
    particles.AddNoiseStreamB();
    for (size_t i = 0; i < count; ++i)
    {
        particles.position[0][i] = 0.61f * float(i) - 50.0f;
        particles.position[1][i] = 7.0f * std::sin(0.3f * float(i));
        particles.position[2][i] = 0.043f * float(i * i % 389);
        for (int axis = 0; axis < 3; ++axis)
            particles.animatedVelocity[axis][i] = 0.0f;
        particles.randomSeed[i] = uint32_t(i);
        particles.agePercent[i] = 0.0f;
    }
    ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
    NoiseModule module(MemLabelIdentifier::Particles);
    module.octaves = 2;
    module.frequency = f;
    const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    module.Update(settings, particles, 0, count, steps, false, 0.0f);
    float offset[4];
    NoiseModule::GetFieldOffset(settings.randomSeed, offset);
    for (size_t i = 0; i < count; ++i)
    {
        const double x = double(particles.position[0][i] + 100.0f * offset[0]);
        const double y = double(particles.position[1][i] + 100.0f * offset[1]);
        const double z = double(particles.position[2][i] + 100.0f * offset[2]);
        double curl[3];
        ReferenceCurl(x, y, z, f, curl);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(curl[axis], double(particles.noiseStreamB[axis][i]) * f, 1e-3) << i << " " << axis;
        const double length = std::sqrt(curl[0] * curl[0] + curl[1] * curl[1] + curl[2] * curl[2]);
        const double h = 1e-3;
        double divergence = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            double p[3] = {x, y, z}, m[3] = {x, y, z}, cp[3], cm[3];
            p[axis] += h;
            m[axis] -= h;
            ReferenceCurl(p[0], p[1], p[2], f, cp);
            ReferenceCurl(m[0], m[1], m[2], f, cm);
            divergence += (cp[axis] - cm[axis]) / (2 * h);
        }
        EXPECT_LT(std::fabs(divergence), 1e-3 * length) << i;
    }
}
} // namespace noisefieldtest
