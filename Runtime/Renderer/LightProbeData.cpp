#include "Runtime/Renderer/LightProbeData.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include "Runtime/Utilities/FormatString.h"

namespace
{
// Barycentric weights of p in the triangle (a, b, c); zero for a degenerate one.
void TriangleWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p, float weights[4])
{
    const Vector3f e0 = b - a;
    const Vector3f e1 = c - a;
    const Vector3f d = p - a;
    const float d00 = Dot(e0, e0);
    const float d01 = Dot(e0, e1);
    const float d11 = Dot(e1, e1);
    const float d20 = Dot(d, e0);
    const float d21 = Dot(d, e1);
    const float denominator = d00 * d11 - d01 * d01;
    float v = 0.0f;
    float w = 0.0f;
    if (denominator != 0.0f)
    {
        v = (d11 * d20 - d01 * d21) / denominator;
        w = (d00 * d21 - d01 * d20) / denominator;
    }
    weights[0] = 1.0f - v - w;
    weights[1] = v;
    weights[2] = w;
    weights[3] = 0.0f;
}

double SmallestNonNegativeCubicRoot(double a, double b, double c)
{
    const double q = a / 3.0;
    const double p = b / 3.0 - q * q;
    const double r = q * q * q - q * b / 2.0 + c / 2.0;
    const double discriminant = p * p * p + r * r;
    if (discriminant > 0.0)
    {
        const double s = std::cbrt(std::sqrt(discriminant) - r);
        return s != 0.0 ? s - q - p / s : -q;
    }
    const double rho = std::sqrt(-p * p * p);
    const double theta = rho != 0.0 ? std::acos(std::clamp(-r / rho, -1.0, 1.0)) : 0.0;
    const double scale = std::cbrt(rho) - (rho != 0.0 ? p / std::cbrt(rho) : 0.0);
    double best = -1.0;
    double largest = -1e300;
    for (int k = 0; k < 3; ++k)
    {
        const double root = scale * std::cos((theta + 2.0 * M_PI * k) / 3.0) - q;
        largest = std::max(largest, root);
        if (root >= 0.0 && (best < 0.0 || root < best))
            best = root;
    }
    return best >= 0.0 ? best : largest;
}
} // namespace

void ProbeInterpolation::SetProbeIndex(int32_t probe, ProbeInterpolation& out)
{
    std::fill(out.weights, out.weights + 4, 0.0f);
    out.index = probe;
    out.interpolated = false;
}

LightProbeData::LightProbeData()
    : tetrahedra(MemLabelIdentifier::DynamicArray)
    , hullRays(MemLabelIdentifier::DynamicArray)
    , positions(MemLabelIdentifier::DynamicArray)
    , bakedSH(MemLabelIdentifier::DynamicArray)
    , occlusion(MemLabelIdentifier::DynamicArray)
    , probeSets(MemLabelIdentifier::DynamicArray)
{
}

void LightProbeData::GetOuterCellWeights(const Tetrahedron& cell, const Vector3f& position, float weights[4]) const
{
    const int32_t probeCount = GetProbeCount();
    for (int k = 0; k < 3; ++k)
        if (cell.indices[k] < 0 || cell.indices[k] >= probeCount || size_t(cell.indices[k]) >= hullRays.size())
        {
            weights[0] = weights[1] = weights[2] = 0.0f;
            weights[3] = -1.0f;
            return;
        }
    const Vector3f& v0 = positions[cell.indices[0]];
    const Vector3f& v1 = positions[cell.indices[1]];
    const Vector3f& v2 = positions[cell.indices[2]];
    if (Dot(position - v0, Cross(v1 - v0, v2 - v0)) < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    // Column c of the 3x4 matrix is m[3c .. 3c + 2]; coefficient i takes row i.
    const float* m = cell.matrix;
    float coefficients[3];
    for (int i = 0; i < 3; ++i)
        coefficients[i] = m[9 + i] + position.x * m[i] + position.y * m[3 + i] + position.z * m[6 + i];
    const double a = coefficients[0];
    const double b = coefficients[1];
    const double c = coefficients[2];
    double t = 0.0;
    if (cell.indices[3] == -1)
        t = SmallestNonNegativeCubicRoot(a, b, c);
    else if (std::fabs(a) < 1e-5)
        t = std::fabs(b) > 1e-5 ? -c / b : 0.0;
    else
    {
        const double discriminant = b * b - 4.0 * a * c;
        t = discriminant < 0.0 ? 0.0 : (std::sqrt(discriminant) - b) / (2.0 * a);
    }
    const float tf = float(t);
    const Vector3f p0 = v0 + hullRays[cell.indices[0]] * tf;
    const Vector3f p1 = v1 + hullRays[cell.indices[1]] * tf;
    const Vector3f p2 = v2 + hullRays[cell.indices[2]] * tf;
    TriangleWeights(p0, p1, p2, position, weights);
}

void LightProbeData::GetWeights(const Vector3f& position, int32_t& tetrahedron, ProbeInterpolation& sample) const
{
    const int32_t count = int32_t(tetrahedra.size());
    sample.interpolated = false;
    if (count == 0)
    {
        sample.index = -1;
        return;
    }
    if (tetrahedron < 0 || tetrahedron >= count)
        tetrahedron = 0;
    const int32_t probeCount = GetProbeCount();
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t step = 0; step < count; ++step)
    {
        const Tetrahedron& cell = tetrahedra[tetrahedron];
        if (cell.indices[3] < 0)
            GetOuterCellWeights(cell, position, w);
        else if (cell.indices[3] < probeCount)
        {
            const Vector3f d = position - positions[cell.indices[3]];
            const float* m = cell.matrix;
            for (int i = 0; i < 3; ++i)
                w[i] = m[i] * d.x + m[3 + i] * d.y + m[6 + i] * d.z;
            w[3] = 1.0f - w[0] - w[1] - w[2];
        }
        else
            break;
        if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
            break;
        if (tetrahedron == beforePrevious)
            break;
        int corner = 3;
        if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
            corner = 0;
        else if (w[1] < w[2] && w[1] < w[3])
            corner = 1;
        else if (w[2] < w[3])
            corner = 2;
        const int32_t next = cell.neighbours[corner];
        if (next < 0 || next >= count)
            break;
        beforePrevious = previous;
        previous = tetrahedron;
        tetrahedron = next;
    }
    std::copy(w, w + 4, sample.weights);
    sample.index = tetrahedron;
    sample.interpolated = true;
}

namespace
{
bool IsFiniteProbeVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

basic_string LightProbeData::FindDamage() const
{
    const int32_t probeCount = GetProbeCount();
    if (hullRays.size() != positions.size())
        return FormatString("%zu hull rays for %d probes", hullRays.size(), probeCount);
    if (tetrahedra.size() > size_t(INT32_MAX))
        return FormatString("%zu tetrahedra", tetrahedra.size());
    const int32_t count = int32_t(tetrahedra.size());
    for (int32_t p = 0; p < probeCount; ++p)
        if (!IsFiniteProbeVector(positions[p]) || !IsFiniteProbeVector(hullRays[p]))
            return FormatString("probe %d is not finite", p);
    for (int32_t t = 0; t < count; ++t)
    {
        const Tetrahedron& cell = tetrahedra[t];
        for (int k = 0; k < 4; ++k)
        {
            const int32_t corner = cell.indices[k];
            if (corner >= probeCount || (corner < 0 && k < 3))
                return FormatString("tetrahedron %d names probe %d of %d", t, corner, probeCount);
            if (cell.neighbours[k] >= count)
                return FormatString("tetrahedron %d names neighbour %d of %d", t, cell.neighbours[k], count);
        }
        for (float value : cell.matrix)
            if (!std::isfinite(value))
                return FormatString("tetrahedron %d has a matrix that is not finite", t);
    }
    // The GI writes a set's coefficients over its probes: they must be there.
    for (size_t s = 0; s < probeSets.size(); ++s)
        if (probeSets[s].index < 0 || int64_t(probeSets[s].index) + int64_t(probeSets[s].value) > int64_t(probeCount))
            return FormatString("probe set %zu spans probes %d to %lld of %d", s, int(probeSets[s].index),
                static_cast<long long>(int64_t(probeSets[s].index) + int64_t(probeSets[s].value)), probeCount);
    return basic_string();
}

Hash128IndexMap::Hash128IndexMap(MemLabelId label)
    : m_Records(label)
{
}

void Hash128IndexMap::Rebuild(const Item* items, size_t count)
{
    m_Records.clear();
    m_Records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_Records.push_back(Record{items[i].key, items[i]});
    std::sort(m_Records.begin(), m_Records.end(), [](const Record& a, const Record& b) { return Hash128Less(a.key, b.key); });
}

int32_t Hash128IndexMap::Find(const Hash128& key) const
{
    const Record* found = std::lower_bound(m_Records.begin(), m_Records.end(), key, [](const Record& record, const Hash128& k) { return Hash128Less(record.key, k); });
    if (found == m_Records.end() || found->key != key)
        return -1;
    return int32_t(found - m_Records.begin());
}
