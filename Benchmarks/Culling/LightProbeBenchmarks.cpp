// The light-probe walk of 10,000 renderers, each moving into a neighbour of the tetrahedron it
// ended in last time (one step), over a mesh of 1,000 tetrahedra (a 5 x 5 x 8 grid of cubes of
// five tetrahedra each); anchor: a brute-force search that computes the barycentric weights of
// every tetrahedron in turn until one holds the point. Per renderer, in thread processor time.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Renderer/LightProbeData.h"

namespace lightprobebench
{
const char* const kWalkEngine = "kestu";
const char* const kWalkCase = "light-probe walk, 10,000 renderers";
constexpr int kRendererCount = 10000;
constexpr int kCubes[3] = {5, 5, 8};

int32_t GridVertex(int x, int y, int z)
{
    return (z * (kCubes[1] + 1) + y) * (kCubes[0] + 1) + x;
}

// The matrix that takes (p - corner 3) to the first three weights: the inverse of the edge
// matrix [p0 - p3, p1 - p3, p2 - p3], stored by columns.
void SetBarycentricMatrix(const Vector3f corners[4], float matrix[12])
{
    double e[3][3];
    for (int c = 0; c < 3; ++c)
    {
        e[0][c] = corners[c].x - corners[3].x;
        e[1][c] = corners[c].y - corners[3].y;
        e[2][c] = corners[c].z - corners[3].z;
    }
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    double inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (e[r1][c1] * e[r2][c2] - e[r1][c2] * e[r2][c1]) / det;
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[3 * c + r] = float(inverse[r][c]);
    matrix[9] = matrix[10] = matrix[11] = 0.0f;
}

LightProbeData MakeMesh()
{
    LightProbeData mesh;
    for (int z = 0; z <= kCubes[2]; ++z)
        for (int y = 0; y <= kCubes[1]; ++y)
            for (int x = 0; x <= kCubes[0]; ++x)
            {
                mesh.positions.push_back(Vector3f(float(x), float(y), float(z)));
                mesh.hullRays.push_back(Vector3f(0.0f, 0.0f, 1.0f));
            }
    // Cube corners by bits (x, y, z); the two five-tetrahedron splits alternate so that the face
    // diagonals of neighbouring cubes meet.
    static const int kSplits[2][5][4] = {
        {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}},
        {{0, 3, 5, 6}, {1, 0, 3, 5}, {2, 0, 3, 6}, {4, 0, 5, 6}, {7, 3, 5, 6}},
    };
    for (int z = 0; z < kCubes[2]; ++z)
        for (int y = 0; y < kCubes[1]; ++y)
            for (int x = 0; x < kCubes[0]; ++x)
                for (const auto& split : kSplits[(x + y + z) & 1])
                {
                    Tetrahedron cell = {};
                    Vector3f corners[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        const int bits = split[k];
                        cell.indices[k] = GridVertex(x + (bits & 1), y + ((bits >> 1) & 1), z + ((bits >> 2) & 1));
                        corners[k] = mesh.positions[size_t(cell.indices[k])];
                        cell.neighbours[k] = -1;
                    }
                    SetBarycentricMatrix(corners, cell.matrix);
                    mesh.tetrahedra.push_back(cell);
                }
    // Neighbours through the shared faces.
    std::map<std::array<int32_t, 3>, std::pair<int32_t, int>> faces;
    for (int32_t t = 0; t < int32_t(mesh.tetrahedra.size()); ++t)
        for (int k = 0; k < 4; ++k)
        {
            std::array<int32_t, 3> face;
            for (int i = 0, n = 0; i < 4; ++i)
                if (i != k)
                    face[size_t(n++)] = mesh.tetrahedra[size_t(t)].indices[i];
            std::sort(face.begin(), face.end());
            const auto found = faces.find(face);
            if (found == faces.end())
                faces[face] = {t, k};
            else
            {
                mesh.tetrahedra[size_t(t)].neighbours[k] = found->second.first;
                mesh.tetrahedra[size_t(found->second.first)].neighbours[found->second.second] = t;
            }
        }
    return mesh;
}

// A point well inside the tetrahedron (every weight at least 0.1).
Vector3f PointIn(const LightProbeData& mesh, int32_t t, std::mt19937& random)
{
    std::uniform_real_distribution<float> share(0.1f, 1.0f);
    float w[4];
    float sum = 0.0f;
    for (float& weight : w)
        sum += (weight = share(random));
    Vector3f p(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k)
        p += mesh.positions[size_t(mesh.tetrahedra[size_t(t)].indices[k])] * (w[k] / sum);
    return p;
}

struct WalkScene
{
    LightProbeData mesh = MakeMesh();
    // Each renderer alternates between a point of its first tetrahedron and one of a neighbour.
    std::vector<Vector3f> targets[2];
    std::vector<int32_t> starts;

    WalkScene()
    {
        if (mesh.tetrahedra.size() != 1000 || !mesh.FindDamage().empty())
        {
            fprintf(stderr, "the benchmark's probe mesh is not the 1,000 cells it should be\n");
            std::abort();
        }
        std::mt19937 random(181u);
        std::uniform_int_distribution<int32_t> pick(0, 999);
        while (int(starts.size()) < kRendererCount)
        {
            const int32_t t = pick(random);
            const int32_t next = mesh.tetrahedra[size_t(t)].neighbours[size_t(random() % 4)];
            if (next < 0)
                continue;
            starts.push_back(t);
            targets[0].push_back(PointIn(mesh, next, random));
            targets[1].push_back(PointIn(mesh, t, random));
        }
    }
};

WalkScene& Scene()
{
    static WalkScene scene;
    return scene;
}

void BM_LightProbeWalk(benchmark::State& state)
{
    WalkScene& scene = Scene();
    std::vector<int32_t> cached = scene.starts;
    int side = 0;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        const std::vector<Vector3f>& targets = scene.targets[side];
        for (int i = 0; i < kRendererCount; ++i)
        {
            ProbeInterpolation sample;
            scene.mesh.GetWeights(targets[size_t(i)], cached[size_t(i)], sample);
            benchmark::DoNotOptimize(sample.weights);
        }
        side ^= 1;
    }
    Kestu::Bench::RecordMeasuredTime(state, kWalkCase, kWalkEngine, Kestu::Bench::ThreadCpuNanoseconds() - start, kRendererCount);
}
BENCHMARK(BM_LightProbeWalk);

// The anchor: each tetrahedron's weights in turn until all four are non-negative.
void BM_LightProbeWalk_BruteForce(benchmark::State& state)
{
    WalkScene& scene = Scene();
    const LightProbeData& mesh = scene.mesh;
    const int32_t count = int32_t(mesh.tetrahedra.size());
    int side = 0;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        const std::vector<Vector3f>& targets = scene.targets[side];
        for (int i = 0; i < kRendererCount; ++i)
        {
            const Vector3f& p = targets[size_t(i)];
            int32_t found = -1;
            float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t t = 0; t < count && found < 0; ++t)
            {
                const Tetrahedron& cell = mesh.tetrahedra[size_t(t)];
                const Vector3f d = p - mesh.positions[size_t(cell.indices[3])];
                const float* m = cell.matrix;
                for (int k = 0; k < 3; ++k)
                    w[k] = m[k] * d.x + m[3 + k] * d.y + m[6 + k] * d.z;
                w[3] = 1.0f - w[0] - w[1] - w[2];
                if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
                    found = t;
            }
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(w);
        }
        side ^= 1;
    }
    Kestu::Bench::RecordMeasuredTime(state, kWalkCase, "brute-force search", Kestu::Bench::ThreadCpuNanoseconds() - start, kRendererCount);
}
BENCHMARK(BM_LightProbeWalk_BruteForce);
} // namespace lightprobebench
