#include "Modules/Physics2D/Box2D/ShapeOps.h"

#include <cmath>

#include "Modules/Physics2D/Box2D/b2Tuning.h"

namespace kb2
{
namespace
{
// The radius an edge, chain or polygon rounds its ray casts and boxes by.
float RoundedRadius(float radius)
{
    const float offset = GetTuning().contactOffset;
    return radius > offset ? radius - offset : radius;
}

b2EdgeShape ChildEdge(const b2Shape& shape, int32 childIndex)
{
    b2EdgeShape edge;
    static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, childIndex);
    edge.m_radius = shape.m_radius;
    return edge;
}

bool RayCastEdge(const b2EdgeShape& edge, b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf)
{
    const float offset = GetTuning().contactOffset;
    if (edge.m_radius <= offset)
        return edge.RayCast(output, input, xf, 0);
    const b2CapsuleShape capsule(edge.m_vertex1, edge.m_vertex2, edge.m_radius - offset);
    return capsule.RayCast(output, input, xf, 0);
}

bool RayCastPolygon(const b2PolygonShape& polygon, b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf)
{
    const float offset = GetTuning().contactOffset;
    if (polygon.m_radius <= offset)
        return polygon.RayCast(output, input, xf, 0);
    // Every side as a capsule; the nearest hit below the largest fraction wins.
    const float radius = polygon.m_radius - offset;
    bool hit = false;
    float best = input.maxFraction;
    for (int32 i = 0; i < polygon.m_count; ++i)
    {
        const int32 next = i + 1 < polygon.m_count ? i + 1 : 0;
        const b2CapsuleShape capsule(polygon.m_vertices[i], polygon.m_vertices[next], radius);
        b2RayCastOutput side;
        if (capsule.RayCast(&side, input, xf, 0) && side.fraction < best)
        {
            best = side.fraction;
            *output = side;
            hit = true;
        }
    }
    return hit;
}

float PolygonArea(const b2PolygonShape& polygon)
{
    float area = 0.0f;
    const b2Vec2 origin = polygon.m_vertices[0];
    for (int32 i = 1; i + 1 < polygon.m_count; ++i)
        area += 0.5f * b2Cross(polygon.m_vertices[i] - origin, polygon.m_vertices[i + 1] - origin);
    return area;
}

bool IsFinite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

float GetRoundingRadius(const b2Shape& shape)
{
    switch (int32(shape.m_type))
    {
        case kShapeCircle:
        case kShapeCapsule:
            return shape.m_radius;
        default:
            return RoundedRadius(shape.m_radius);
    }
}

void ComputeAABB(const b2Shape& shape, b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool rounding)
{
    switch (int32(shape.m_type))
    {
        case kShapeCircle:
        case kShapeCapsule:
            shape.ComputeAABB(aabb, xf, childIndex);
            return;
        case kShapeEdge:
        case kShapeChain:
        {
            const b2EdgeShape edge = int32(shape.m_type) == kShapeEdge ? static_cast<const b2EdgeShape&>(shape) : ChildEdge(shape, childIndex);
            const b2CapsuleShape capsule(edge.m_vertex1, edge.m_vertex2, rounding ? GetRoundingRadius(shape) : 0.0f);
            capsule.ComputeAABB(aabb, xf, 0);
            return;
        }
        case kShapePolygon:
        {
            const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
            b2Vec2 lower = b2Mul(xf, polygon.m_vertices[0]);
            b2Vec2 upper = lower;
            for (int32 i = 1; i < polygon.m_count; ++i)
            {
                const b2Vec2 v = b2Mul(xf, polygon.m_vertices[i]);
                lower = b2Min(lower, v);
                upper = b2Max(upper, v);
            }
            const float r = rounding ? GetRoundingRadius(shape) : 0.0f;
            aabb->lowerBound = lower - b2Vec2(r, r);
            aabb->upperBound = upper + b2Vec2(r, r);
            return;
        }
        default:
            aabb->lowerBound = xf.p;
            aabb->upperBound = xf.p;
            return;
    }
}

bool TestPoint(const b2Shape& shape, const b2Transform& xf, const b2Vec2& p)
{
    switch (int32(shape.m_type))
    {
        case kShapeEdge:
        {
            const b2EdgeShape& edge = static_cast<const b2EdgeShape&>(shape);
            return b2CapsuleShape(edge.m_vertex1, edge.m_vertex2, edge.m_radius).TestPoint(xf, p);
        }
        case kShapeCircle:
        case kShapePolygon:
        case kShapeChain:
        case kShapeCapsule:
            return shape.TestPoint(xf, p);
        default:
            return false;
    }
}

bool RayCast(const b2Shape& shape, b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex)
{
    switch (int32(shape.m_type))
    {
        case kShapeEdge:
            return RayCastEdge(static_cast<const b2EdgeShape&>(shape), output, input, xf);
        case kShapeChain:
            return RayCastEdge(ChildEdge(shape, childIndex), output, input, xf);
        case kShapePolygon:
            return RayCastPolygon(static_cast<const b2PolygonShape&>(shape), output, input, xf);
        case kShapeCircle:
        case kShapeCapsule:
            return shape.RayCast(output, input, xf, childIndex);
        default:
            return false;
    }
}

b2MassData ComputeMass(const b2Shape& shape, float density)
{
    b2MassData mass;
    switch (int32(shape.m_type))
    {
        case kShapeCircle:
        case kShapePolygon:
        {
            ::b2MassData stock;
            shape.ComputeMass(&stock, density);
            mass.mass = stock.mass;
            mass.center = stock.center;
            mass.I = stock.I;
            mass.area = int32(shape.m_type) == kShapeCircle ? kPi * shape.m_radius * shape.m_radius
                                                     : PolygonArea(static_cast<const b2PolygonShape&>(shape));
            return mass;
        }
        case kShapeCapsule:
            return static_cast<const b2CapsuleShape&>(shape).ComputeMassWithArea(density);
        default:
            return mass; // edges and chains have no mass
    }
}

void MakeDistanceProxy(b2DistanceProxy* proxy, const b2Shape& shape, int32 childIndex)
{
    if (int32(shape.m_type) == kShapeCapsule)
    {
        const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shape);
        proxy->m_buffer[0] = capsule.m_vertex1;
        proxy->m_buffer[1] = capsule.m_vertex2;
        proxy->m_vertices = proxy->m_buffer;
        proxy->m_count = 2;
        proxy->m_radius = capsule.m_radius;
        return;
    }
    proxy->Set(&shape, childIndex);
}

bool TestOverlap(const b2Shape& shapeA, int32 childA, const b2Shape& shapeB, int32 childB, const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    MakeDistanceProxy(&input.proxyA, shapeA, childA);
    MakeDistanceProxy(&input.proxyB, shapeB, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < 10.0f * b2_epsilon;
}

bool IsUsableShape(const b2Shape& shape)
{
    if (!std::isfinite(shape.m_radius) || shape.m_radius < 0.0f)
        return false;
    switch (int32(shape.m_type))
    {
        case kShapeCircle:
            return IsFinite(static_cast<const b2CircleShape&>(shape).m_p);
        case kShapeEdge:
        {
            const b2EdgeShape& edge = static_cast<const b2EdgeShape&>(shape);
            return IsFinite(edge.m_vertex0) && IsFinite(edge.m_vertex1) && IsFinite(edge.m_vertex2) && IsFinite(edge.m_vertex3);
        }
        case kShapePolygon:
        {
            const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
            if (polygon.m_count < 3 || polygon.m_count > b2_maxPolygonVertices)
                return false;
            for (int32 i = 0; i < polygon.m_count; ++i)
            {
                if (!IsFinite(polygon.m_vertices[i]) || !IsFinite(polygon.m_normals[i]))
                    return false;
            }
            // The library's mass computation asserts on a polygon without area.
            return IsFinite(polygon.m_centroid) && PolygonArea(polygon) > b2_epsilon;
        }
        case kShapeChain:
        {
            const b2ChainShape& chain = static_cast<const b2ChainShape&>(shape);
            if (chain.m_vertices == nullptr || chain.m_count < 2)
                return false;
            // Cloning asserts on consecutive vertices closer than the library's linear slop.
            for (int32 i = 0; i < chain.m_count; ++i)
            {
                if (!IsFinite(chain.m_vertices[i]))
                    return false;
                if (i > 0 && b2DistanceSquared(chain.m_vertices[i - 1], chain.m_vertices[i]) <= b2_linearSlop * b2_linearSlop)
                    return false;
            }
            return IsFinite(chain.m_prevVertex) && IsFinite(chain.m_nextVertex);
        }
        case kShapeCapsule:
        {
            const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shape);
            return IsFinite(capsule.m_vertex1) && IsFinite(capsule.m_vertex2);
        }
        default:
            return false;
    }
}

int32 GetShapeObjectSize(int32 type)
{
    switch (type)
    {
        case kShapeCircle: return sizeof(b2CircleShape);
        case kShapeEdge: return sizeof(b2EdgeShape);
        case kShapePolygon: return sizeof(b2PolygonShape);
        case kShapeChain: return sizeof(b2ChainShape);
        case kShapeCapsule: return sizeof(b2CapsuleShape);
        default: return 0;
    }
}

void DestroyShape(b2Shape* shape, b2BlockAllocator* allocator)
{
    if (shape == nullptr)
        return;
    const int32 size = GetShapeObjectSize(shape->m_type);
    shape->~b2Shape();
    allocator->Free(shape, size);
}

void SetTwoVertexPolygon(b2PolygonShape* polygon, const b2Vec2& p, const b2Vec2& q, float r)
{
    polygon->m_count = 2;
    polygon->m_vertices[0] = p;
    polygon->m_vertices[1] = q;
    polygon->m_centroid = 0.5f * (p + q);
    b2Vec2 normal(q.y - p.y, -(q.x - p.x));
    const float length = (q - p).Length();
    if (length >= kLengthEpsilon)
        normal *= 1.0f / length;
    polygon->m_normals[0] = normal;
    polygon->m_normals[1] = -normal;
    polygon->m_radius = r;
}
} // namespace kb2
