#include "Runtime/Geometry/ViewVolume.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace
{
namespace viewvolume
{
constexpr float kViewVolumeInfinity = std::numeric_limits<float>::infinity();
constexpr int kMaxFacePoints = 255;
constexpr int kMaxNDCFaces = 8;
constexpr int kMaxNDCVertices = 64;

Vector4f ToClip(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3), m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = ToClip(m, p);
    return Vector3f(v.x, v.y, v.z);
}

float SquaredLength(const Vector3f& v) { return Dot(v, v); }

Vector4f Lerp4(const Vector4f& a, const Vector4f& b, float t)
{
    return Vector4f(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
}

// Faces as counts plus vertices, face after face.
struct FaceList
{
    dynamic_array<uint8_t> counts{MemLabelIdentifier::Geometry};
    dynamic_array<Vector3f> vertices{MemLabelIdentifier::Geometry};

    void Add(const Vector3f* points, size_t count)
    {
        counts.push_back(uint8_t(count));
        for (size_t i = 0; i < count; ++i)
            vertices.push_back(points[i]);
    }
};

// Clip-space faces in fixed room: at most kMaxNDCFaces faces of kMaxNDCVertices vertices in all.
struct ClipFaces
{
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    uint8_t counts[kMaxNDCFaces];
    Vector4f vertices[kMaxNDCVertices];
};

// distance(v) >= 0 keeps v; the crossing parameter is distance(v) / (distance(v) - distance(u)).
template <typename Distance>
bool ClipFacesAgainst(const ClipFaces& in, ClipFaces& out, Distance distance)
{
    out.faceCount = 0;
    out.vertexCount = 0;
    int32_t first = 0;
    for (int32_t f = 0; f < in.faceCount; ++f)
    {
        const int32_t count = in.counts[f];
        const int32_t start = out.vertexCount;
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector4f& v = in.vertices[first + i];
            const Vector4f& u = in.vertices[first + (i + 1) % count];
            const float dv = distance(v);
            const float du = distance(u);
            if (dv >= 0.0f)
            {
                if (out.vertexCount >= kMaxNDCVertices)
                    return false;
                out.vertices[out.vertexCount++] = v;
            }
            if (dv * du < 0.0f)
            {
                if (out.vertexCount >= kMaxNDCVertices)
                    return false;
                out.vertices[out.vertexCount++] = Lerp4(v, u, dv / (dv - du));
            }
        }
        first += count;
        if (out.vertexCount > start)
            out.counts[out.faceCount++] = uint8_t(out.vertexCount - start);
    }
    return true;
}

// The exit parameter of the ray p - t d (t >= 0) through the box, by slabs z, y, x; false when
// the ray misses it.
bool ExitOfBox(const Vector3f& p, const Vector3f& d, const MinMaxAABB& box, float& exit)
{
    float enter = 0.0f;
    exit = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        const float direction = -d[axis];
        if (std::fabs(direction) <= 1e-10f)
        {
            if (p[axis] < box.m_Min[axis] || p[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        float t0 = (box.m_Min[axis] - p[axis]) / direction;
        float t1 = (box.m_Max[axis] - p[axis]) / direction;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit)
            return false;
    }
    return true;
}
} // namespace viewvolume
} // namespace

MinMaxAABB EmptyMinMaxAABB()
{
    using namespace viewvolume;
    return MinMaxAABB(Vector3f(kViewVolumeInfinity, kViewVolumeInfinity, kViewVolumeInfinity), Vector3f(-kViewVolumeInfinity, -kViewVolumeInfinity, -kViewVolumeInfinity));
}

void ComputeFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[kFrustumCornerCount])
{
    using namespace viewvolume;
    static const float kCube[kFrustumCornerCount][3] = {
        {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < kFrustumCornerCount; ++i)
    {
        const Vector4f v = ToClip(clipToWorld, Vector3f(kCube[i][0], kCube[i][1], kCube[i][2]));
        corners[i] = std::fabs(v.w) > 1e-7f ? Vector3f(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void SliceFrustumCorners(const Vector3f corners[kFrustumCornerCount], float nearFraction, float farFraction, Vector3f out[kFrustumCornerCount])
{
    using namespace viewvolume;
    Vector3f sliced[kFrustumCornerCount];
    for (int i = 0; i < 4; ++i)
    {
        sliced[i] = corners[i + 4] * nearFraction + corners[i] * (1.0f - nearFraction);
        sliced[i + 4] = corners[i + 4] * farFraction + corners[i] * (1.0f - farFraction);
    }
    for (int i = 0; i < kFrustumCornerCount; ++i)
        out[i] = sliced[i];
}

void ComputeFrustumBoundingSphere(const Vector3f corners[kFrustumCornerCount], Vector3f& centre, float& radius)
{
    using namespace viewvolume;
    const Vector3f& c0 = corners[0];
    const Vector3f& c3 = corners[3];
    const Vector3f& c5 = corners[5];
    const Vector3f& c7 = corners[7];
    Vector3f m = (c5 + c7) * 0.5f;
    float r2 = SquaredLength(c5 - m);
    if (SquaredLength(c0 - m) <= r2 && SquaredLength(c3 - m) <= r2)
    {
        centre = m;
        radius = std::sqrt(r2);
        return;
    }
    m = (c0 + c3) * 0.5f;
    r2 = SquaredLength(c0 - m);
    if (SquaredLength(c5 - m) <= r2 && SquaredLength(c7 - m) <= r2)
    {
        centre = m;
        radius = std::sqrt(r2);
        return;
    }
    const Vector3f four[4] = {c0, c3, c5, c7};
    if (ComputeSphereThroughFourPoints(four, centre, radius))
        return;
    // Coplanar corners have no sphere through them: the near face's sphere is the fallback.
    centre = m;
    radius = std::sqrt(r2);
}

bool ComputeSphereThroughFourPoints(const Vector3f points[4], Vector3f& centre, float& radius)
{
    using namespace viewvolume;
    // Rows of each determinant: one per point, columns as named.
    auto determinant = [&](auto column) {
        Matrix4x4f m;
        for (int row = 0; row < 4; ++row)
        {
            const Vector3f& p = points[row];
            const float values[5] = {p.x, p.y, p.z, SquaredLength(p), 1.0f};
            for (int col = 0; col < 4; ++col)
                m.Get(row, col) = values[column[col]];
        }
        return double(m.GetDeterminant());
    };
    enum { X, Y, Z, S, One };
    const double a = determinant(std::array<int, 4>{X, Y, Z, One});
    if (a == 0.0 || !std::isfinite(a))
        return false;
    const double dx = determinant(std::array<int, 4>{S, Y, Z, One});
    const double dy = determinant(std::array<int, 4>{X, S, Z, One});
    const double dz = determinant(std::array<int, 4>{X, Y, S, One});
    const double c = determinant(std::array<int, 4>{S, X, Y, Z});
    const double cx = 0.5 * dx / a, cy = 0.5 * dy / a, cz = 0.5 * dz / a;
    const double r2 = cx * cx + cy * cy + cz * cz - c / a;
    if (!std::isfinite(r2))
        return false;
    centre = Vector3f(float(cx), float(cy), float(cz));
    radius = float(std::sqrt(std::max(r2, 0.0)));
    return true;
}

bool ClipPolygonByPlane(const Vector3f* points, size_t count, const Plane& plane, dynamic_array<Vector3f>& out, dynamic_array<Vector3f>& capPoints)
{
    using namespace viewvolume;
    if (count < 3 || count > size_t(kMaxFacePoints))
        return false;
    const size_t start = out.size();
    auto emit = [&](const Vector3f& p) {
        // Face counts are bytes: a face never grows past 255 points.
        if (out.size() - start < size_t(kMaxFacePoints))
            out.push_back(p);
    };
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& a = points[i];
        const Vector3f& b = points[(i + 1) % count];
        const bool aInside = plane.GetDistanceToPoint(a) >= 0.0f;
        const bool bInside = plane.GetDistanceToPoint(b) >= 0.0f;
        Vector3f crossing;
        if (aInside && bInside)
            emit(b);
        else if (aInside != bInside)
        {
            if (IntersectSegmentPlane(a, b, plane, crossing))
            {
                emit(crossing);
                capPoints.push_back(crossing);
            }
            if (bInside)
                emit(b);
        }
    }
    return out.size() > start;
}

void ClipFrustumToBoxAndExtrude(const Vector3f corners[kFrustumCornerCount], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& out)
{
    using namespace viewvolume;
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const Plane planes[6] = {
        Plane(Vector3f(0, 1, 0), -box.m_Min.y),
        Plane(Vector3f(0, -1, 0), box.m_Max.y),
        Plane(Vector3f(1, 0, 0), -box.m_Min.x),
        Plane(Vector3f(-1, 0, 0), box.m_Max.x),
        Plane(Vector3f(0, 0, 1), -box.m_Min.z),
        Plane(Vector3f(0, 0, -1), box.m_Max.z),
    };
    FaceList faces;
    for (const int* face : kFaces)
    {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        faces.Add(quad, 4);
    }
    dynamic_array<Vector3f> cap(MemLabelIdentifier::Geometry);
    for (int p = 0; p < 6; ++p)
    {
        FaceList clipped;
        cap.clear();
        size_t first = 0;
        for (size_t f = 0; f < faces.counts.size(); ++f)
        {
            const size_t before = clipped.vertices.size();
            if (ClipPolygonByPlane(faces.vertices.data() + first, faces.counts[f], planes[p], clipped.vertices, cap))
                clipped.counts.push_back(uint8_t(clipped.vertices.size() - before));
            first += faces.counts[f];
        }
        if (p < 5 && !cap.empty())
            clipped.Add(cap.data(), std::min(cap.size(), size_t(kMaxFacePoints)));
        faces.counts.swap(clipped.counts);
        faces.vertices.swap(clipped.vertices);
    }
    if (faces.counts.empty())
        return;
    out.reserve(out.size() + 2 * faces.vertices.size());
    for (const Vector3f& p : faces.vertices)
    {
        out.push_back(p);
        float exit = 0.0f;
        if (ExitOfBox(p, direction, box, exit))
            out.push_back(p - direction * exit);
    }
}

void ComputePyramidPoints(const Matrix4x4f& m, float distance, float divisor, Vector3f points[5])
{
    using namespace viewvolume;
    const float h = distance / divisor;
    points[0] = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    points[1] = TransformPoint(m, Vector3f(-h, -h, distance));
    points[2] = TransformPoint(m, Vector3f(h, -h, distance));
    points[3] = TransformPoint(m, Vector3f(h, h, distance));
    points[4] = TransformPoint(m, Vector3f(-h, h, distance));
}

void ComputeClippedNDCBounds(const ViewVolumePolyhedron& polyhedron, const Matrix4x4f& m, MinMaxAABB& box)
{
    using namespace viewvolume;
    box = EmptyMinMaxAABB();
    // The limits are the fixed room of the clipping: a larger polyhedron is refused, never
    // written past.
    if (polyhedron.faceCount < 0 || polyhedron.faceCount > kMaxNDCFaces)
        return;
    ClipFaces clip;
    for (int32_t f = 0; f < polyhedron.faceCount; ++f)
    {
        const int32_t count = polyhedron.vertexCounts[f];
        if (clip.vertexCount + count > kMaxNDCVertices)
            return;
        for (int32_t i = 0; i < count; ++i)
            clip.vertices[clip.vertexCount + i] = ToClip(m, polyhedron.vertices[clip.vertexCount + i]);
        clip.vertexCount += count;
        clip.counts[clip.faceCount++] = uint8_t(count);
    }
    ClipFaces inFront;
    if (!ClipFacesAgainst(clip, inFront, [](const Vector4f& v) { return v.w; }))
        return;
    if (!ClipFacesAgainst(inFront, clip, [](const Vector4f& v) { return v.z + v.w; }))
        return;
    MinMaxAABB bounds = EmptyMinMaxAABB();
    for (int32_t i = 0; i < clip.vertexCount; ++i)
    {
        const Vector4f& v = clip.vertices[i];
        const float inverse = 1.0f / v.w;
        const Vector3f p(v.x * inverse, v.y * inverse, v.z * inverse);
        for (int axis = 0; axis < 3; ++axis)
        {
            // A point on w = 0 may give no number: it is left out.
            if (p[axis] < bounds.m_Min[axis])
                bounds.m_Min[axis] = p[axis];
            if (p[axis] > bounds.m_Max[axis])
                bounds.m_Max[axis] = p[axis];
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (bounds.m_Min[axis] > 1.0f || bounds.m_Max[axis] < -1.0f)
            return;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds.m_Min[axis] = std::max(bounds.m_Min[axis], -1.0f);
        bounds.m_Max[axis] = std::min(bounds.m_Max[axis], 1.0f);
    }
    box = bounds;
}
