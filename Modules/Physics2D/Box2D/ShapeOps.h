// The engine forms of the shape operations, dispatched on the shape type 0-4. Every caller in
// kb2 goes through these instead of the library's virtuals: they add the capsule, the rounded
// edge and polygon forms and the area, and they keep the capsule away from the library's
// routines that switch on the four stock types (they abort on a fifth).
#pragma once
#include "Modules/Physics2D/Box2D/b2CapsuleShape.h"

namespace kb2
{
// What an AABB adds for the shape when its caller asks for rounding: the whole radius of a
// circle or capsule; for an edge, chain or polygon its radius minus the contact offset when the
// radius exceeds the offset, else its radius.
float GetRoundingRadius(const b2Shape& shape);

// The shape's box for one child. Circles and capsules always include their radius; edges and
// chains include their rounding radius only with rounding; polygons their core vertices plus
// the rounding radius with rounding.
void ComputeAABB(const b2Shape& shape, b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool rounding);

// Edges test the capsule over their vertices with their radius; chains contain no point.
bool TestPoint(const b2Shape& shape, const b2Transform& xf, const b2Vec2& p);

// Edges (and chain children) and polygons whose radius exceeds the contact offset are cast as
// capsules of radius (radius - offset); the others use the library's casts.
bool RayCast(const b2Shape& shape, b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex);

// Mass, centre, inertia about the body origin and area at the density.
b2MassData ComputeMass(const b2Shape& shape, float density);

// The distance proxy of one child: a capsule is a cloud of its two vertices with its radius.
// The proxy may point into the shape, which must outlive it.
void MakeDistanceProxy(b2DistanceProxy* proxy, const b2Shape& shape, int32 childIndex);

// Whether the two children overlap (distance between them below 10 float epsilons).
bool TestOverlap(const b2Shape& shapeA, int32 childA, const b2Shape& shapeB, int32 childB, const b2Transform& xfA, const b2Transform& xfB);

// Whether the shape's data is safe for every library routine (their asserts are live): a known
// type, finite data, a non-negative radius, 3 to 8 polygon vertices enclosing an area, a chain
// of at least 2 vertices with no two consecutive ones within the library's linear slop.
bool IsUsableShape(const b2Shape& shape);

// The byte size of a shape object of the type (0 for an unknown type), for returning clones to
// their block allocator.
int32 GetShapeObjectSize(int32 type);
// Runs the shape's destructor and returns its memory to the block allocator it was cloned into.
void DestroyShape(b2Shape* shape, b2BlockAllocator* allocator);

// A polygon of two vertices p and q with radius r (normals across the segment), for the capsule
// contacts. Filled field by field: the library's Set needs three vertices.
void SetTwoVertexPolygon(b2PolygonShape* polygon, const b2Vec2& p, const b2Vec2& q, float r);
} // namespace kb2
