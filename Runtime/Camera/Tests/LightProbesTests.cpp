// The light-probe walk (corners, restarts, the oscillation guard), the outer cells' cubic and
// quadratic forms against roots the tests construct, and the sorted 128-bit index map.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Runtime/Renderer/LightProbeData.h"

namespace lightprobewalktest
{
// Corners 0-2 are corner 3 plus the unit axes: the matrix is the identity.
Tetrahedron UnitTetrahedron(int32_t a, int32_t b, int32_t c, int32_t d)
{
    Tetrahedron t = {{a, b, c, d}, {-1, -1, -1, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    return t;
}

LightProbeData UnitProbes()
{
    LightProbeData data;
    const Vector3f corners[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Vector3f& corner : corners)
    {
        data.positions.push_back(corner);
        data.hullRays.push_back(corner);
    }
    return data;
}

TEST(LightProbes, APositionAtACornerGivesOneWeightOfOneAndStopsAtOnce)
{
    LightProbeData data = UnitProbes();
    data.tetrahedra.push_back(UnitTetrahedron(0, 1, 2, 3));
    // A second cell the walk would move to if it did not stop.
    data.tetrahedra.push_back(UnitTetrahedron(0, 1, 2, 3));
    data.tetrahedra[0].neighbours[0] = data.tetrahedra[0].neighbours[1] = data.tetrahedra[0].neighbours[2] = data.tetrahedra[0].neighbours[3] = 1;
    for (int corner = 0; corner < 4; ++corner)
    {
        int32_t index = 0;
        ProbeInterpolation sample;
        data.GetWeights(data.positions[corner], index, sample);
        EXPECT_EQ(0, index) << corner;
        EXPECT_TRUE(sample.interpolated);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(k == corner ? 1.0f : 0.0f, sample.weights[k]) << corner << " " << k;
    }
}

TEST(LightProbes, AStartOutsideTheMeshRestartsAtZero)
{
    LightProbeData data = UnitProbes();
    data.tetrahedra.push_back(UnitTetrahedron(0, 1, 2, 3));
    data.tetrahedra.push_back(UnitTetrahedron(0, 1, 2, 3));
    for (int32_t start : {-5, 2, 1000})
    {
        int32_t index = start;
        ProbeInterpolation sample;
        data.GetWeights(Vector3f(0.1f, 0.2f, 0.3f), index, sample);
        EXPECT_EQ(0, index) << start;
        EXPECT_EQ(0, sample.index) << start;
        EXPECT_FLOAT_EQ(0.4f, sample.weights[3]) << start;
    }
    // Without tetrahedra nothing is computed.
    LightProbeData empty = UnitProbes();
    int32_t index = 3;
    ProbeInterpolation sample;
    empty.GetWeights(Vector3f(0, 0, 0), index, sample);
    EXPECT_EQ(-1, sample.index);
    EXPECT_FALSE(sample.interpolated);
}

TEST(LightProbes, AWalkAlternatingBetweenTwoTetrahedraStopsAfterRevisitingTheFirst)
{
    // Neither cell holds the point and each sends the walk to the other; three more cells make
    // the step bound (five) larger than the guard's stop, which ends at the first cell where the
    // bound alone would end at the second.
    LightProbeData data = UnitProbes();
    for (int i = 0; i < 5; ++i)
        data.tetrahedra.push_back(UnitTetrahedron(0, 1, 2, 3));
    for (int k = 0; k < 4; ++k)
    {
        data.tetrahedra[0].neighbours[k] = 1;
        data.tetrahedra[1].neighbours[k] = 0;
    }
    int32_t index = 0;
    ProbeInterpolation sample;
    data.GetWeights(Vector3f(5.0f, 5.0f, 5.0f), index, sample);
    EXPECT_EQ(0, index);
}

// Hull triangle (0,0,0), (1,0,0), (0,1,0) with rays that spread it by 1 + t around its centroid
// while lifting it to height t; the outer cell's coefficients are constants only.
LightProbeData OuterCell(int32_t fourth, double a, double b, double c)
{
    LightProbeData data;
    const Vector3f corners[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const Vector3f centroid(1.0f / 3.0f, 1.0f / 3.0f, 0.0f);
    for (const Vector3f& corner : corners)
    {
        data.positions.push_back(corner);
        data.hullRays.push_back(corner - centroid + Vector3f(0.0f, 0.0f, 1.0f));
    }
    Tetrahedron cell = {{0, 1, 2, fourth}, {-1, -1, -1, -1}, {}};
    cell.matrix[9] = float(a);
    cell.matrix[10] = float(b);
    cell.matrix[11] = float(c);
    data.tetrahedra.push_back(cell);
    return data;
}

// The weights of p in the hull triangle moved out to t, from the construction above.
void ExpectedOuterWeights(double t, const Vector3f& p, float out[3])
{
    const double scale = 1.0 + t;
    const double x0 = 1.0 / 3.0 - scale / 3.0;
    const double v = (p.x - x0) / scale;
    const double w = (p.y - x0) / scale;
    out[0] = float(1.0 - v - w);
    out[1] = float(v);
    out[2] = float(w);
}

TEST(LightProbes, OuterCellsTakeTheRootOfTheirPolynomial)
{
    const struct
    {
        const char* name;
        int32_t fourth;
        double a, b, c;
        double t;
    } cases[] = {
        // (t - 1)(t - 2)(t + 3): three real roots, one negative; the smallest non-negative wins.
        {"cubic with three roots", -1, 0.0, -7.0, 6.0, 1.0},
        // (t - 1)(t^2 + 1): one real root.
        {"cubic with one root", -1, -1.0, 1.0, -1.0, 1.0},
        // (t + 0.5)(t + 2)(t + 3): no non-negative root, the largest is taken.
        {"cubic without a non-negative root", -1, 5.5, 8.5, 3.0, -0.5},
        // |a| < 1e-5: -c / b.
        {"linear", -2, 0.000001, 2.0, -3.0, 1.5},
        {"degenerate", -2, 0.0, 0.0, 5.0, 0.0},
        // (t - 1)(t + 2): (sqrt(b^2 - 4ac) - b) / 2a.
        {"quadratic", -3, 1.0, 1.0, -2.0, 1.0},
        {"quadratic without real roots", -2, 1.0, 0.0, 1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        LightProbeData data = OuterCell(c.fourth, c.a, c.b, c.c);
        // Above the hull face; the height does not change the weights in the moved triangle.
        const Vector3f p(0.25f, 0.3f, 0.5f);
        float weights[4] = {9, 9, 9, 9};
        data.GetOuterCellWeights(data.tetrahedra[0], p, weights);
        float expected[3];
        ExpectedOuterWeights(c.t, p, expected);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[k], weights[k], 1e-5f) << c.name << " " << k;
        EXPECT_EQ(0.0f, weights[3]) << c.name;
    }
    // Inside the hull face the walk goes on through neighbour 3.
    LightProbeData data = OuterCell(-1, 0.0, -7.0, 6.0);
    float weights[4];
    data.GetOuterCellWeights(data.tetrahedra[0], Vector3f(0.2f, 0.2f, -0.5f), weights);
    EXPECT_EQ(0.0f, weights[0]);
    EXPECT_EQ(-1.0f, weights[3]);
}

TEST(LightProbes, TheIndexMapIsSortedByTheUnsignedHalvesAndMissesGiveMinusOne)
{
    const Hash128IndexMap::Item items[] = {
        {Hash128(0x8000000000000000ull, 1), 10, 100},
        {Hash128(5, 2), 11, 101},
        {Hash128(5, 1), 12, 102},
        {Hash128(1, 0xFFFFFFFFFFFFFFFFull), 13, 103},
    };
    Hash128IndexMap map;
    map.Rebuild(items, 4);
    ASSERT_EQ(4u, map.GetRecords().size());
    const int32_t order[] = {13, 12, 11, 10};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(order[i], map.GetRecords()[i].item.index) << i;
        EXPECT_EQ(i, map.Find(map.GetRecords()[i].key)) << i;
    }
    EXPECT_EQ(103u, map.GetRecords()[0].item.value);
    EXPECT_EQ(-1, map.Find(Hash128(5, 3)));
    EXPECT_EQ(-1, map.Find(Hash128(0, 0)));
    EXPECT_EQ(-1, map.Find(Hash128(0xFFFFFFFFFFFFFFFFull, 0)));
    map.Rebuild(nullptr, 0);
    EXPECT_EQ(-1, map.Find(Hash128(5, 1)));
}

TEST(LightProbes, WalksOverDamagedMeshesStayInsideTheArrays)
{
    // The walk itself is safe when data that was never validated reaches it: random indices,
    // neighbours and matrices, run under the sanitizers.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> index(-3, 8);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    for (int round = 0; round < 200; ++round)
    {
        LightProbeData data;
        for (int p = 0; p < 4; ++p)
        {
            data.positions.push_back(Vector3f(value(random), value(random), value(random)));
            if (round % 3 != 0)
                data.hullRays.push_back(Vector3f(value(random), value(random), value(random)));
        }
        for (int t = 0; t < 5; ++t)
        {
            Tetrahedron cell;
            for (int k = 0; k < 4; ++k)
            {
                cell.indices[k] = index(random);
                cell.neighbours[k] = index(random);
            }
            for (float& m : cell.matrix)
                m = value(random);
            data.tetrahedra.push_back(cell);
        }
        int32_t start = index(random);
        ProbeInterpolation sample;
        data.GetWeights(Vector3f(value(random), value(random), value(random)), start, sample);
        EXPECT_GE(start, 0);
        EXPECT_LT(start, 5);
    }
}
} // namespace lightprobewalktest
