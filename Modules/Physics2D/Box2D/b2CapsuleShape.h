// The capsule: the core segment from vertex 1 to vertex 2 swept by a disc of the shape's radius.
// Shape type 4 beside the library's circle 0, edge 1, polygon 2 and chain 3. Edges and rounded
// polygons build one on the stack for their rounded point tests, ray casts and boxes (ShapeOps).
#pragma once
#include "Modules/Physics2D/Box2D/StockCollision.h"

namespace kb2
{
// The engine's shape types: the library's four and the capsule.
constexpr int32 kShapeCircle = b2Shape::e_circle;
constexpr int32 kShapeEdge = b2Shape::e_edge;
constexpr int32 kShapePolygon = b2Shape::e_polygon;
constexpr int32 kShapeChain = b2Shape::e_chain;
constexpr int32 kShapeCapsule = 4;
constexpr int32 kShapeTypeCount = 5;

// The float pi of the mass formulas.
constexpr float kPi = 3.1415927f;

// Below these a length (or squared length) counts as zero: 2^-23 and its square.
constexpr float kLengthEpsilon = 1.1920929e-7f;
constexpr float kLengthSquaredEpsilon = 1.4210855e-14f;

// The engine's mass record: the library's, with the shape's area.
struct b2MassData
{
    float mass = 0.0f;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
    float I = 0.0f; // about the body origin
    float area = 0.0f;
};

class b2CapsuleShape : public b2Shape
{
public:
    // Both vertices at the origin; the radius is the published contact offset.
    b2CapsuleShape();
    b2CapsuleShape(const b2Vec2& vertex1, const b2Vec2& vertex2, float radius);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    // Inside when the distance to the core segment is at most the radius.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray that starts inside, or is shorter than 2^-23, hits nothing.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex) const override;
    // Always includes the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex) const override;
    void ComputeMass(::b2MassData* massData, float density) const override;

    kb2::b2MassData ComputeMassWithArea(float density) const;

    b2Vec2 m_vertex1;
    b2Vec2 m_vertex2;
};

inline b2Shape::Type CapsuleType()
{
    return static_cast<b2Shape::Type>(kShapeCapsule);
}

// The library's one-sided segment ray test, for the segment s1 -> s2: hits only from the side
// its normal (s2 - s1 turned clockwise) faces.
bool RayCastOneSidedSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2);
} // namespace kb2
