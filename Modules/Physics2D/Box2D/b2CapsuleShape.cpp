#include "Modules/Physics2D/Box2D/b2CapsuleShape.h"

#include <cmath>
#include <new>

#include "Modules/Physics2D/Box2D/b2Tuning.h"

namespace kb2
{
namespace
{
// The closest point of the segment p -> q to the point (p itself for a degenerate segment).
b2Vec2 ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& q, const b2Vec2& point)
{
    const b2Vec2 e = q - p;
    const float lengthSquared = e.LengthSquared();
    if (lengthSquared < kLengthSquaredEpsilon)
        return p;
    const float t = b2Clamp(b2Dot(point - p, e) / lengthSquared, 0.0f, 1.0f);
    return p + t * e;
}
} // namespace

b2CapsuleShape::b2CapsuleShape()
    : b2CapsuleShape(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), GetTuning().contactOffset)
{
}

b2CapsuleShape::b2CapsuleShape(const b2Vec2& vertex1, const b2Vec2& vertex2, float radius)
    : m_vertex1(vertex1), m_vertex2(vertex2)
{
    m_type = CapsuleType();
    m_radius = radius;
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleShape));
    return new (memory) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 local = b2MulT(xf.q, p - xf.p);
    const b2Vec2 closest = ClosestPointOnSegment(m_vertex1, m_vertex2, local);
    return (local - closest).LengthSquared() <= m_radius * m_radius;
}

bool RayCastOneSidedSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2)
{
    const b2Vec2 delta = s2 - s1;
    const b2Vec2 r = input.p2 - input.p1;
    const float h = r.x * delta.y - r.y * delta.x;
    if (!(h < -100.0f * kLengthEpsilon))
        return false;
    const b2Vec2 side(delta.y, -delta.x);
    const float a = b2Dot(input.p1 - s1, side);
    if (a < 0.0f || a > input.maxFraction * -h)
        return false;
    const float mu = r.y * (input.p1.x - s1.x) - r.x * (input.p1.y - s1.y);
    if (mu < h * 1.1920929e-5f || mu > -h * 1.0000119f)
        return false;
    const float length = delta.Length();
    output->fraction = a / -h;
    output->normal = length < kLengthEpsilon ? side : (1.0f / length) * side;
    return true;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex) const
{
    if (TestPoint(xf, input.p1))
        return false;
    const b2Vec2 p1 = input.p1;
    const b2Vec2 wp = b2Mul(xf, m_vertex1);
    const b2Vec2 wq = b2Mul(xf, m_vertex2);
    const b2Vec2 e = wq - wp;
    const float a = e.x * (wp.y - p1.y) - e.y * (wp.x - p1.x);
    const float b = e.LengthSquared();
    const float radius = m_radius;

    // p1 lies farther from the segment's line than the radius: the flank that faces it first.
    if (a * a > b * radius * radius)
    {
        const float u = radius / std::sqrt(b);
        b2Vec2 s1, s2;
        if (a < 0.0f)
        {
            s1.Set(wq.x - e.y * u, wq.y + e.x * u);
            s2.Set(wp.x - e.y * u, wp.y + e.x * u);
        }
        else
        {
            s1.Set(wp.x + e.y * u, wp.y - e.x * u);
            s2.Set(wq.x + e.y * u, wq.y - e.x * u);
        }
        if (RayCastOneSidedSegment(output, input, s1, s2))
            return true;
    }

    const b2Vec2 d = input.p2 - p1;
    const float c = d.LengthSquared();
    if (c < kLengthEpsilon)
        return false;

    // The end discs, the one nearer to p1 first.
    const bool qNearer = (wq - p1).LengthSquared() < (wp - p1).LengthSquared();
    const b2Vec2 centres[2] = {qNearer ? wq : wp, qNearer ? wp : wq};
    for (const b2Vec2& m : centres)
    {
        const b2Vec2 s = p1 - m;
        const float sd = b2Dot(s, d);
        const float sigma = sd * sd - c * (s.LengthSquared() - radius * radius);
        if (sigma < 0.0f)
            continue;
        const float along = -(sd + std::sqrt(sigma));
        if (along < 0.0f || along > c * input.maxFraction)
            continue;
        const float fraction = along / c;
        b2Vec2 normal = s + fraction * d;
        const float length = normal.Length();
        if (length >= kLengthEpsilon)
            normal *= 1.0f / length;
        output->fraction = fraction;
        output->normal = normal;
        return true;
    }
    return false;
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex) const
{
    const b2Vec2 wp = b2Mul(xf, m_vertex1);
    const b2Vec2 wq = b2Mul(xf, m_vertex2);
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(wp, wq) - r;
    aabb->upperBound = b2Max(wp, wq) + r;
}

kb2::b2MassData b2CapsuleShape::ComputeMassWithArea(float density) const
{
    const float length = (m_vertex2 - m_vertex1).Length();
    const float r = m_radius;
    const float rectangleArea = 2.0f * length * r;
    const float discArea = kPi * r * r;
    const float rectangleMass = density * rectangleArea;
    const float discMass = density * discArea;

    kb2::b2MassData mass;
    mass.mass = rectangleMass + discMass;
    mass.area = rectangleArea + discArea;
    mass.center = 0.5f * (m_vertex1 + m_vertex2);
    const float lengthSquared = length * length;
    // The rectangle term takes r squared, not (2r) squared.
    mass.I = rectangleMass * (lengthSquared + r * r) / 12.0f + discMass * (lengthSquared / 4.0f + r * r / 2.0f) +
             mass.mass * b2Dot(mass.center, mass.center);
    return mass;
}

void b2CapsuleShape::ComputeMass(::b2MassData* massData, float density) const
{
    const kb2::b2MassData mass = ComputeMassWithArea(density);
    massData->mass = mass.mass;
    massData->center = mass.center;
    massData->I = mass.I;
}
} // namespace kb2
