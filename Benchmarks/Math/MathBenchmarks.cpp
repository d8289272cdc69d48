// Matrix products and inverses, the quaternion-to-Euler conversions, prepared-plane culling, the
// 3x3 pseudo-inverse and world-to-local conversion, each against named anchors in the same run:
// a plain scalar loop, Eigen and glm (when installed), the scalar engine form, or building and
// inverting the world matrix. After the run one line per case prints the engine's time as a
// ratio of each anchor's (below 1 means the engine is faster).
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"
#include <benchmark/benchmark.h>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#if defined(KESTU_BENCH_HAVE_EIGEN)
#include <Eigen/Dense>
#include <Eigen/SVD>
#endif
#if defined(KESTU_BENCH_HAVE_GLM)
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#endif

namespace
{
// Thread processor time: the ratios stay meaningful when other work shares the machine.
struct Clock
{
    typedef double time_point;
    static time_point now() { return Kestu::Bench::ThreadCpuNanoseconds(); }
};
const char* const kEngine = "kestu";

void Record(benchmark::State& state, const std::string& caseName, const char* impl, Clock::time_point start, int64_t itemsPerIteration)
{
    Kestu::Bench::RecordMeasuredTime(state, caseName, impl, Clock::now() - start, itemsPerIteration);
}

const size_t kCount = 256;

struct MatrixData
{
    std::vector<Matrix4x4f> a, b, out;
    MatrixData() : a(kCount), b(kCount), out(kCount)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        for (size_t i = 0; i < kCount; ++i)
            for (int k = 0; k < 16; ++k)
            {
                a[i].m_Data[k] = d(rng);
                b[i].m_Data[k] = d(rng);
            }
        for (size_t i = 0; i < kCount; ++i)
            for (int k = 0; k < 4; ++k)
                a[i].Get(k, k) += 5.0f; // invertible
    }
};

MatrixData& Matrices()
{
    static MatrixData data;
    return data;
}

// ---- 4x4 products ----

void BM_Multiply_Kestu(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            MultiplyMatrices4x4f(m.a[i], m.b[i], m.out[i]);
        benchmark::ClobberMemory();
    }
    Record(state, "MultiplyMatrices4x4f", kEngine, start, kCount);
}

void BM_MultiplyArrays_Kestu(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        MultiplyMatrixArrays4x4f(m.a.data(), m.b.data(), m.out.data(), kCount);
        benchmark::ClobberMemory();
    }
    Record(state, "MultiplyMatrixArrays4x4f", kEngine, start, kCount);
}

__attribute__((noinline)) void ScalarMultiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[row + 4 * k] * b[k + 4 * c];
            r[row + 4 * c] = s;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = r[i];
}

void BM_Multiply_ScalarLoop(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            ScalarMultiply(m.a[i].m_Data, m.b[i].m_Data, m.out[i].m_Data);
        benchmark::ClobberMemory();
    }
    Record(state, "MultiplyMatrices4x4f", "scalar loop", start, kCount);
    Record(state, "MultiplyMatrixArrays4x4f", "scalar loop", start, kCount);
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
void BM_Multiply_Eigen(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            Eigen::Map<const Eigen::Matrix4f> a(m.a[i].m_Data), b(m.b[i].m_Data);
            Eigen::Map<Eigen::Matrix4f>(m.out[i].m_Data).noalias() = a * b;
        }
        benchmark::ClobberMemory();
    }
    Record(state, "MultiplyMatrices4x4f", "Eigen Matrix4f", start, kCount);
    Record(state, "MultiplyMatrixArrays4x4f", "Eigen Matrix4f", start, kCount);
}

void BM_Invert_Eigen(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            Eigen::Map<Eigen::Matrix4f>(m.out[i].m_Data) = Eigen::Map<const Eigen::Matrix4f>(m.a[i].m_Data).inverse();
        benchmark::ClobberMemory();
    }
    Record(state, "InvertMatrix4x4Full", "Eigen Matrix4f", start, kCount);
}
#endif

#if defined(KESTU_BENCH_HAVE_GLM)
void BM_Multiply_Glm(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const glm::mat4 r = glm::make_mat4(m.a[i].m_Data) * glm::make_mat4(m.b[i].m_Data);
            memcpy(m.out[i].m_Data, glm::value_ptr(r), sizeof(float) * 16);
        }
        benchmark::ClobberMemory();
    }
    Record(state, "MultiplyMatrices4x4f", "glm mat4", start, kCount);
    Record(state, "MultiplyMatrixArrays4x4f", "glm mat4", start, kCount);
}

void BM_Invert_Glm(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            const glm::mat4 r = glm::inverse(glm::make_mat4(m.a[i].m_Data));
            memcpy(m.out[i].m_Data, glm::value_ptr(r), sizeof(float) * 16);
        }
        benchmark::ClobberMemory();
    }
    Record(state, "InvertMatrix4x4Full", "glm mat4", start, kCount);
}
#endif

void BM_Invert_Kestu(benchmark::State& state)
{
    MatrixData& m = Matrices();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(InvertMatrix4x4Full(m.a[i], m.out[i]));
        benchmark::ClobberMemory();
    }
    Record(state, "InvertMatrix4x4Full", kEngine, start, kCount);
}

// ---- quaternion to Euler ----

struct QuaternionData
{
    std::vector<Quaternionf> q;
    QuaternionData() : q(1024)
    {
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> d(-3.0f, 3.0f);
        for (Quaternionf& x : q)
            x = EulerToQuaternion(Vector3f(d(rng), d(rng) * 0.5f, d(rng)), kOrderZXY);
    }
};

QuaternionData& Quaternions()
{
    static QuaternionData data;
    return data;
}

void BM_QuaternionToEuler_Vector(benchmark::State& state)
{
    const std::vector<Quaternionf>& q = Quaternions().q;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < q.size(); ++i)
            benchmark::DoNotOptimize(QuaternionToEuler(q[i], static_cast<RotationOrder>(i % 6)));
    }
    Record(state, "QuaternionToEuler", kEngine, start, static_cast<int64_t>(q.size()));
}

void BM_QuaternionToEuler_Scalar(benchmark::State& state)
{
    const std::vector<Quaternionf>& q = Quaternions().q;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < q.size(); ++i)
            benchmark::DoNotOptimize(QuaternionToEulerScalar(q[i], static_cast<RotationOrder>(i % 6)));
    }
    Record(state, "QuaternionToEuler", "QuaternionToEulerScalar", start, static_cast<int64_t>(q.size()));
}

// ---- culling against six planes ----

struct CullData
{
    Plane planes[6];
    alignas(16) math::float4 prepared[8];
    int preparedCount;
    std::vector<AABB> boxes;
    CullData() : boxes(1024)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            Vector3f n;
            n[axis] = 1.0f;
            planes[2 * axis] = Plane(n, 10.0f);
            planes[2 * axis + 1] = Plane(-n, 10.0f);
        }
        preparedCount = PrepareOptimizedPlanes(planes, 6, prepared);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> p(-15.0f, 15.0f), s(0.1f, 3.0f);
        for (AABB& b : boxes)
            b = AABB(Vector3f(p(rng), p(rng), p(rng)), Vector3f(s(rng), s(rng), s(rng)));
    }
};

CullData& Culling()
{
    static CullData data;
    return data;
}

void BM_CullOptimized(benchmark::State& state)
{
    CullData& c = Culling();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& b : c.boxes)
            visible += IntersectAABBOptimizedPlanes(b, c.prepared, c.preparedCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    Record(state, "IntersectAABBOptimizedPlanes", kEngine, start, static_cast<int64_t>(c.boxes.size()));
}

void BM_CullPlanes(benchmark::State& state)
{
    CullData& c = Culling();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& b : c.boxes)
            visible += IntersectAABBPlanes(b, c.planes, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    Record(state, "IntersectAABBOptimizedPlanes", "IntersectAABBPlanes", start, static_cast<int64_t>(c.boxes.size()));
}

// ---- 3x3 pseudo-inverse ----

struct Matrix3Data
{
    std::vector<math::float3x3> m;
    std::vector<Matrix3x3f> plain;
    Matrix3Data() : m(256), plain(256)
    {
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        for (size_t i = 0; i < m.size(); ++i)
        {
            for (float& f : plain[i].m_Data)
                f = d(rng);
            m[i] = math::float3x3{ math::Set(plain[i][0], plain[i][1], plain[i][2], 0), math::Set(plain[i][3], plain[i][4], plain[i][5], 0),
                                   math::Set(plain[i][6], plain[i][7], plain[i][8], 0) };
        }
    }
};

Matrix3Data& Matrices3()
{
    static Matrix3Data data;
    return data;
}

void BM_PseudoInverse_Kestu(benchmark::State& state)
{
    Matrix3Data& d = Matrices3();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (const math::float3x3& m : d.m)
        {
            math::float3x3 r = PseudoInverse3x3(m);
            benchmark::DoNotOptimize(r);
        }
    }
    Record(state, "PseudoInverse3x3", kEngine, start, static_cast<int64_t>(d.m.size()));
}

#if defined(KESTU_BENCH_HAVE_EIGEN)
void BM_PseudoInverse_EigenJacobiSVD(benchmark::State& state)
{
    Matrix3Data& d = Matrices3();
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (const Matrix3x3f& m : d.plain)
        {
            const Eigen::JacobiSVD<Eigen::Matrix3f> svd(Eigen::Map<const Eigen::Matrix3f>(m.m_Data), Eigen::ComputeFullU | Eigen::ComputeFullV);
            Eigen::Vector3f inverse = svd.singularValues();
            for (int k = 0; k < 3; ++k)
                inverse[k] = inverse[k] < 1e-6f ? 0.0f : 1.0f / inverse[k];
            Eigen::Matrix3f r = svd.matrixV() * inverse.asDiagonal() * svd.matrixU().transpose();
            benchmark::DoNotOptimize(r.data());
        }
    }
    Record(state, "PseudoInverse3x3", "Eigen JacobiSVD", start, static_cast<int64_t>(d.m.size()));
}
#endif

// ---- world to local through a chain of transforms ----

struct Chain
{
    TransformHierarchy* h;
    std::vector<Vector4f> points;
    explicit Chain(int depth) : h(CreateTransformHierarchy(static_cast<uint32_t>(depth), MemLabelIdentifier::Transform)), points(256)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> p(-5.0f, 5.0f), s(0.5f, 2.0f), a(-3.0f, 3.0f);
        for (int i = 0; i < depth; ++i)
        {
            const Quaternionf q = EulerToQuaternion(Vector3f(a(rng), a(rng), a(rng)), kOrderZXY);
            h->localTRS[i].t = math::Set(p(rng), p(rng), p(rng), 0);
            h->localTRS[i].q = math::Set(q.x, q.y, q.z, q.w);
            h->localTRS[i].s = math::Set(s(rng), s(rng), s(rng), 0);
            h->parentIndices[i] = i - 1;
            h->deepChildCounts[i] = static_cast<uint32_t>(depth - i);
        }
        for (Vector4f& x : points)
            x = Vector4f(p(rng), p(rng), p(rng), 0);
    }
    ~Chain() { DestroyTransformHierarchy(h); }
};

void BM_WorldToLocal_Kestu(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    Chain chain(depth);
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (const Vector4f& point : chain.points)
        {
            math::float4 p = math::Load(point.GetPtr());
            WorldToLocalPosition(*chain.h, depth - 1, p);
            benchmark::DoNotOptimize(p);
        }
    }
    Record(state, "WorldToLocalPosition/" + std::to_string(depth), kEngine, start, static_cast<int64_t>(chain.points.size()));
}

void BM_WorldToLocal_InvertWorldMatrix(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    Chain chain(depth);
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (const Vector4f& point : chain.points)
        {
            // Build the world matrix from the root down, invert it, transform the point.
            Matrix4x4f world = Matrix4x4f::identity, local, inverse;
            for (int i = 0; i < depth; ++i)
            {
                const TransformTRS& trs = chain.h->localTRS[i];
                const Quaternionf q(math::Lane<0>(trs.q), math::Lane<1>(trs.q), math::Lane<2>(trs.q), math::Lane<3>(trs.q));
                local.SetTRS(Vector3f(math::Lane<0>(trs.t), math::Lane<1>(trs.t), math::Lane<2>(trs.t)), q,
                    Vector3f(math::Lane<0>(trs.s), math::Lane<1>(trs.s), math::Lane<2>(trs.s)));
                MultiplyMatrices4x4f(world, local, world);
            }
            InvertMatrix4x4Affine(world, inverse);
            const float x = point.x, y = point.y, z = point.z;
            Vector3f r;
            for (int k = 0; k < 3; ++k)
                r[k] = inverse.Get(k, 0) * x + inverse.Get(k, 1) * y + inverse.Get(k, 2) * z + inverse.Get(k, 3);
            benchmark::DoNotOptimize(r);
        }
    }
    Record(state, "WorldToLocalPosition/" + std::to_string(depth), "build+invert world matrix", start, static_cast<int64_t>(chain.points.size()));
}
} // namespace

BENCHMARK(BM_Multiply_Kestu);
BENCHMARK(BM_MultiplyArrays_Kestu);
BENCHMARK(BM_Multiply_ScalarLoop);
#if defined(KESTU_BENCH_HAVE_EIGEN)
BENCHMARK(BM_Multiply_Eigen);
BENCHMARK(BM_Invert_Eigen);
BENCHMARK(BM_PseudoInverse_EigenJacobiSVD);
#endif
#if defined(KESTU_BENCH_HAVE_GLM)
BENCHMARK(BM_Multiply_Glm);
BENCHMARK(BM_Invert_Glm);
#endif
BENCHMARK(BM_Invert_Kestu);
BENCHMARK(BM_QuaternionToEuler_Vector);
BENCHMARK(BM_QuaternionToEuler_Scalar);
BENCHMARK(BM_CullOptimized);
BENCHMARK(BM_CullPlanes);
BENCHMARK(BM_PseudoInverse_Kestu);
BENCHMARK(BM_WorldToLocal_Kestu)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_WorldToLocal_InvertWorldMatrix)->Arg(1)->Arg(4)->Arg(16);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
    });
    return Kestu::Bench::FinishBenchmarks();
}
