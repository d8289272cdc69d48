// The 5x5 registry of contact classes by shape type (circle 0, edge 1, polygon 2, chain 3,
// capsule 4): the library's seven pairs and the capsule's five classes. A cell that is not
// primary creates its class with the fixtures swapped. Filled once, at the first contact.
#pragma once
#include "Modules/Physics2D/Box2D/b2Contact.h"

namespace kb2
{
typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn = nullptr;
    b2ContactDestroyFcn* destroyFcn = nullptr;
    bool primary = false;
};

// The cell of the two types; an empty cell (no create function) for pairs without a class and
// for types outside 0-4.
const b2ContactRegister& GetContactRegister(int32 typeA, int32 typeB);

// The two-vertex polygon of a capsule, for the polygon-polygon collide of the capsule classes.
void SetCapsulePolygon(b2PolygonShape* polygon, const b2CapsuleShape& capsule);
} // namespace kb2
