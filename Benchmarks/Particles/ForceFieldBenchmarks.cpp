// External forces against plain code in the same run, over 100,000 particles:
// - ApplyForceField for a sphere with every contribution on (force, gravity, spin, vector field,
//   drag) against a scalar double-precision loop of the same formulas with constant values;
// - ApplySphericalWind against a scalar double-precision loop of its falloff.
#include <benchmark/benchmark.h>

// The anchors' loops are compiled here: optimise them as the engine's kernels are.
#pragma GCC optimize("O2")

#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
constexpr size_t kForceParticles = 100000;

struct ForceData
{
    ForceData()
    {
        particles.SetParticleCount(kForceParticles);
        for (size_t i = 0; i < kForceParticles; ++i)
        {
            particles.randomSeed[i] = uint32_t(i * 2654435761u);
            particles.size[0][i] = 1.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                particles.position[axis][i] = float((i + 5 * axis) % 17) * 0.1f - 0.8f;
                particles.velocity[axis][i] = 0.0f;
            }
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            position[axis].assign(particles.position[axis].begin(), particles.position[axis].end());
            velocity[axis].assign(kForceParticles, 0.0);
        }
        field = ForceFieldParameters::Create(MemLabelIdentifier::Particles);
        field->outerDistance = 2.0f;
        field->focus = 0.5f;
        field->forceX.Initialize(kMinMaxCurveScalar, 1.0f);
        field->gravity.Initialize(kMinMaxCurveScalar, 0.1f);
        field->spinSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
        field->spinAttraction.Initialize(kMinMaxCurveScalar, 0.1f);
        field->drag.Initialize(kMinMaxCurveScalar, 0.5f);
        field->flowSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
        field->flowAttraction.Initialize(kMinMaxCurveScalar, 0.1f);
        field->voxelWidth = field->voxelHeight = field->voxelDepth = 2;
        for (int i = 0; i < 8; ++i)
            field->voxels.push_back(Vector4f(float(i & 1), float((i >> 1) & 1), float(i >> 2), 0.0f));
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    ForceFieldParameters* field = nullptr;
    std::vector<double> position[3], velocity[3];
};

ForceData& GetForceData()
{
    static ForceData data;
    return data;
}

void BM_Kestu_ApplyForceFieldSphere(benchmark::State& state)
{
    ForceData& d = GetForceData();
    for (auto _ : state)
    {
        ApplyForceField(0, Matrix4x4f::identity, Matrix4x4f::identity, *d.field, 0.02f, 1.0f, d.particles, 0, kForceParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kForceParticles));
}

void BM_Anchor_ForceFieldDoubleLoop(benchmark::State& state)
{
    ForceData& d = GetForceData();
    const double dt = 0.02, outer = 2.0, focus = 1.0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kForceParticles; ++i)
        {
            const double px = d.position[0][i], py = d.position[1][i], pz = d.position[2][i];
            const double dist = std::sqrt(px * px + py * py + pz * pz);
            if (dist > outer)
                continue;
            double vx = d.velocity[0][i] + dt, vy = d.velocity[1][i], vz = d.velocity[2][i];
            const double g = dist > 1e-15 ? (focus > dist ? 0.1 : -0.1) / dist : 0.0;
            vx += g * px, vy += g * py, vz += g * pz;
            const double tl = std::sqrt(pz * pz + px * px);
            const double tx = tl > 1e-15 ? pz / tl : 0.0, tz = tl > 1e-15 ? -px / tl : 0.0;
            vx += 0.1 * (tx - vx), vy += 0.1 * (0.0 - vy), vz += 0.1 * (tz - vz);
            const int ix = std::clamp(int((px * 0.5 / outer + 0.5) * 2), 0, 1);
            const int iy = std::clamp(int((py * 0.5 / outer + 0.5) * 2), 0, 1);
            const int iz = std::clamp(int((pz * 0.5 / outer + 0.5) * 2), 0, 1);
            vx += 0.1 * (double(ix) - vx), vy += 0.1 * (double(iy) - vy), vz += 0.1 * (double(iz) - vz);
            const double s = std::sqrt(vx * vx + vy * vy + vz * vz);
            const double reduced = std::max(s - dt * 0.5, 0.0);
            const double k = s > 1e-15 ? reduced / s : 0.0;
            d.velocity[0][i] = vx * k, d.velocity[1][i] = vy * k, d.velocity[2][i] = vz * k;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kForceParticles));
}

void BM_Kestu_SphericalWind(benchmark::State& state)
{
    ForceData& d = GetForceData();
    const float centre[3] = {0.1f, 0.2f, 0.3f};
    for (auto _ : state)
    {
        ApplySphericalWind(d.particles, 0, kForceParticles, centre, 1.5f, 0.02f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kForceParticles));
}

void BM_Anchor_SphericalWindDoubleLoop(benchmark::State& state)
{
    ForceData& d = GetForceData();
    const double centre[3] = {0.1, 0.2, 0.3};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kForceParticles; ++i)
        {
            const double dx = d.position[0][i] - centre[0], dy = d.position[1][i] - centre[1], dz = d.position[2][i] - centre[2];
            const double squared = dx * dx + dy * dy + dz * dz;
            if (!(squared > 1e-30))
                continue;
            const double dist = std::sqrt(squared);
            const double f = std::clamp(dist / 1.5, 0.0, 1.0);
            const double k = 0.02 * (1.0 - f * f) / dist;
            d.velocity[0][i] += k * dx, d.velocity[1][i] += k * dy, d.velocity[2][i] += k * dz;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kForceParticles));
}

BENCHMARK(BM_Kestu_ApplyForceFieldSphere);
BENCHMARK(BM_Anchor_ForceFieldDoubleLoop);
BENCHMARK(BM_Kestu_SphericalWind);
BENCHMARK(BM_Anchor_SphericalWindDoubleLoop);
} // namespace

void PrepareForceFieldBenchmarks()
{
    GetForceData();
}

void PrintForceFieldRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("ApplyForceField sphere, every contribution vs a double-precision loop", "BM_Kestu_ApplyForceFieldSphere", "BM_Anchor_ForceFieldDoubleLoop");
    reporter.PrintLabelledRatio("spherical wind vs a double-precision loop", "BM_Kestu_SphericalWind", "BM_Anchor_SphericalWindDoubleLoop");
}
