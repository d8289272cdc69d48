#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include <cmath>
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/Logging/LogAssert.h"

namespace physics2d
{
namespace
{
// Paths that fit take their temporary buffer on the stack.
constexpr size_t kStackPathBytes = 2000;
// Integer coordinates stay below 2^62 so that the clipper's range checks never throw.
constexpr double kIntegerLimit = 4611686018427387904.0;

float Distance2(const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}
} // namespace

b2Vec2 MapPoint(const Matrix4x4f& m, const Vector2f& p)
{
    return b2Vec2(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

bool IsValidPolygon(const b2Vec2* points, int count, float weld2)
{
    if (count < 3 || count > kMaxPolygonVertices)
        return false;
    b2Vec2 kept[kMaxPolygonVertices];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j)
            unique = Distance2(points[i], kept[j]) >= weld2;
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // Gift wrapping from the rightmost point (lowest among equals).
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
    {
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    }
    int hull[kMaxPolygonVertices];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        if (hullCount == kMaxPolygonVertices)
            return false;
        hull[hullCount++] = current;
        int next = 0;
        for (int c = 1; c < keptCount; ++c)
        {
            if (next == current)
            {
                next = c;
                continue;
            }
            const b2Vec2 r = kept[next] - kept[current];
            const b2Vec2 v = kept[c] - kept[current];
            const float cross = b2Cross(r, v);
            if (cross < 0.0f || (cross == 0.0f && v.LengthSquared() > r.LengthSquared()))
                next = c;
        }
        current = next;
        if (next == start)
            break;
    }
    if (hullCount < 3)
        return false;

    b2Vec2 mean(0.0f, 0.0f);
    for (int i = 0; i < hullCount; ++i)
        mean += kept[hull[i]];
    mean *= 1.0f / float(hullCount);
    // The library's centroid sums its triangles from the first hull point; in float that area can
    // fall below the limit where the area about the mean does not, so both must pass.
    const b2Vec2& first = kept[hull[0]];
    float area = 0.0f;
    float fanArea = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const b2Vec2& a = kept[hull[i]];
        const b2Vec2& b = kept[hull[(i + 1) % hullCount]];
        if (!(Distance2(a, b) > kMinEdgeLength2))
            return false;
        area += 0.5f * b2Cross(a - mean, b - mean);
        fanArea += 0.5f * b2Cross(a - first, b - first);
    }
    return std::isfinite(area) && area > kMinPolygonArea && std::isfinite(fanArea) && fanArea > kMinPolygonArea;
}

size_t TransformPath(const Polygon2D::TPath& path, const Matrix4x4f& m, const Vector2f& offset, b2Vec2* out, float weld2)
{
    size_t count = 0;
    for (const Vector2f& point : path)
    {
        const float px = point.x + offset.x;
        const float py = point.y + offset.y;
        float x = m.Get(0, 0) * px + m.Get(0, 1) * py + m.Get(0, 3);
        float y = m.Get(1, 0) * px + m.Get(1, 1) * py + m.Get(1, 3);
        const float z = m.Get(2, 0) * px + m.Get(2, 1) * py + m.Get(2, 3);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || x * x + y * y + z * z > kCoordinateLimit2)
            return 0;
        if (std::fabs(x) < kSnapThreshold)
            x = 0.0f;
        if (std::fabs(y) < kSnapThreshold)
            y = 0.0f;
        const b2Vec2 q(x, y);
        if (count > 0 && Distance2(q, out[count - 1]) <= weld2)
            continue;
        out[count++] = q;
    }
    return count;
}

bool DecomposePolygon(PhysicsScene2D& scene, ColliderShapes2D& shapes, const Polygon2D& paths, const Matrix4x4f& m, const Vector2f& offset,
    float weld)
{
    const float weld2 = weld * weld;
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    int contours = 0;
    for (const Polygon2D::TPath& path : paths.m_Paths)
    {
        if (path.size() < 3)
            continue;
        b2Vec2 stackBuffer[kStackPathBytes / sizeof(b2Vec2)];
        dynamic_array<b2Vec2> heapBuffer(MemLabelIdentifier::TempAlloc);
        b2Vec2* buffer = stackBuffer;
        if (path.size() * sizeof(b2Vec2) >= kStackPathBytes)
        {
            heapBuffer.resize_uninitialized(path.size());
            buffer = heapBuffer.data();
        }
        const size_t count = TransformPath(path, m, offset, buffer, weld2);
        if (count < 3)
            continue;
        AddContour(tessellator, 2, buffer, sizeof(b2Vec2), int32_t(count));
        ++contours;
    }
    const size_t before = shapes.size();
    if (contours > 0 && Tessellate(tessellator, WindingRule::Odd, ElementKind::Polygons, kMaxPolygonVertices, 2, nullptr) != 0)
    {
        const int32_t polygons = GetElementCount(tessellator);
        const int32_t* elements = GetElements(tessellator);
        const float* vertices = GetVertices(tessellator);
        shapes.reserve(before + size_t(polygons));
        for (int32_t p = 0; p < polygons; ++p)
        {
            b2Vec2 points[kMaxPolygonVertices];
            int count = 0;
            for (int k = 0; k < kMaxPolygonVertices; ++k)
            {
                const int32_t index = elements[p * kMaxPolygonVertices + k];
                if (index < 0)
                    break;
                const b2Vec2 v(vertices[2 * index], vertices[2 * index + 1]);
                if (count > 0 && Distance2(v, points[count - 1]) <= weld2)
                    continue;
                points[count++] = v;
            }
            if (count < 3 || !IsValidPolygon(points, count, weld2))
                continue;
            b2PolygonShape* shape = AllocatePolygonShape(scene);
            if (shape == nullptr)
                break;
            const float radius = shape->m_radius;
            shape->Set(points, count);
            shape->m_radius = radius;
            shapes.push_back(shape);
        }
    }
    DestroyPolygonTessellator(tessellator);
    return shapes.size() > before;
}

void PathsToIntegerPaths(const Polygon2D& paths, ClipperLib::Paths& out, const Matrix4x4f& m, const Vector2f& offset)
{
    for (const Polygon2D::TPath& path : paths.m_Paths)
    {
        out.emplace_back();
        ClipperLib::Path& integerPath = out.back();
        for (const Vector2f& point : path)
        {
            const float px = point.x + offset.x;
            const float py = point.y + offset.y;
            const float x = (m.Get(0, 0) * px + m.Get(0, 1) * py + m.Get(0, 3)) * float(kIntegerScale);
            const float y = (m.Get(1, 0) * px + m.Get(1, 1) * py + m.Get(1, 3)) * float(kIntegerScale);
            // Out-of-range conversions are undefined and the clipper throws beyond its range.
            if (!(std::fabs(double(x)) < kIntegerLimit) || !(std::fabs(double(y)) < kIntegerLimit))
            {
                ErrorString("A collider path has a point that is not finite or too far away; the path is ignored.");
                integerPath.clear();
                break;
            }
            integerPath.emplace_back(ClipperLib::cInt(x), ClipperLib::cInt(y));
        }
    }
}

bool UnionIntegerPaths(const ClipperLib::Paths& paths, ClipperLib::Paths& out)
{
    // The clipper reports bad input by exception, which must not cross engine code.
    try
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClipperLib::CleanPolygons(out, kCleanDistance);
        return true;
    }
    catch (const ClipperLib::clipperException& exception)
    {
        ErrorStringMsg("Collider outlines could not be merged: %s", exception.what());
        out.clear();
        return false;
    }
}

void IntegerPathsToPaths(const ClipperLib::Paths& paths, Polygon2D& out, float scale)
{
    out.SetPathCount(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2D::TPath& path = out.GetPath(i);
        path.clear();
        for (const ClipperLib::IntPoint& point : paths[i])
            path.push_back(Vector2f(float(point.X) * scale, float(point.Y) * scale));
    }
}
} // namespace physics2d
