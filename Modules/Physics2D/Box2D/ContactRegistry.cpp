#include "Modules/Physics2D/Box2D/ContactRegistry.h"

#include <new>

namespace kb2
{
namespace
{
// Create and destroy functions of one contact class, from the block allocator.
template<class Contact>
struct ContactClass
{
    static b2Contact* Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator)
    {
        void* memory = allocator->Allocate(sizeof(Contact));
        return new (memory) Contact(fixtureA, indexA, fixtureB, indexB);
    }

    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator)
    {
        contact->~b2Contact();
        allocator->Free(contact, sizeof(Contact));
    }
};

template<class Shape>
const Shape& ShapeOf(b2Fixture* fixture)
{
    return *static_cast<const Shape*>(fixture->GetShape());
}

// Makes the constructor public for ContactClass.
class ContactBase : public b2Contact
{
public:
    ContactBase(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
        : b2Contact(fixtureA, indexA, fixtureB, indexB)
    {
    }
};

class b2CircleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollideCircles(manifold, &ShapeOf<b2CircleShape>(m_fixtureA), xfA, &ShapeOf<b2CircleShape>(m_fixtureB), xfB);
    }
};

class b2PolygonAndCircleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollidePolygonAndCircle(manifold, &ShapeOf<b2PolygonShape>(m_fixtureA), xfA, &ShapeOf<b2CircleShape>(m_fixtureB), xfB);
    }
};

class b2PolygonContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollidePolygons(manifold, &ShapeOf<b2PolygonShape>(m_fixtureA), xfA, &ShapeOf<b2PolygonShape>(m_fixtureB), xfB);
    }
};

class b2EdgeAndCircleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollideEdgeAndCircle(manifold, &ShapeOf<b2EdgeShape>(m_fixtureA), xfA, &ShapeOf<b2CircleShape>(m_fixtureB), xfB);
    }
};

class b2EdgeAndPolygonContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollideEdgeAndPolygon(manifold, &ShapeOf<b2EdgeShape>(m_fixtureA), xfA, &ShapeOf<b2PolygonShape>(m_fixtureB), xfB);
    }
};

class b2ChainAndCircleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        ShapeOf<b2ChainShape>(m_fixtureA).GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndCircle(manifold, &edge, xfA, &ShapeOf<b2CircleShape>(m_fixtureB), xfB);
    }
};

class b2ChainAndPolygonContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        ShapeOf<b2ChainShape>(m_fixtureA).GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, &ShapeOf<b2PolygonShape>(m_fixtureB), xfB);
    }
};

// The capsule classes build their shapes on the stack: an edge with the capsule's radius against
// a circle, or two-vertex polygons (neighbouring edge and chain vertices are not used) and the
// polygon-polygon collide.
class b2CapsuleAndCircleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2CapsuleShape& capsule = ShapeOf<b2CapsuleShape>(m_fixtureA);
        b2EdgeShape edge;
        edge.SetTwoSided(capsule.m_vertex1, capsule.m_vertex2);
        edge.m_radius = capsule.m_radius;
        b2CollideEdgeAndCircle(manifold, &edge, xfA, &ShapeOf<b2CircleShape>(m_fixtureB), xfB);
    }
};

class b2PolygonAndCapsuleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2PolygonShape capsule;
        SetCapsulePolygon(&capsule, ShapeOf<b2CapsuleShape>(m_fixtureB));
        b2CollidePolygons(manifold, &ShapeOf<b2PolygonShape>(m_fixtureA), xfA, &capsule, xfB);
    }
};

class b2CapsuleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2PolygonShape capsuleA, capsuleB;
        SetCapsulePolygon(&capsuleA, ShapeOf<b2CapsuleShape>(m_fixtureA));
        SetCapsulePolygon(&capsuleB, ShapeOf<b2CapsuleShape>(m_fixtureB));
        b2CollidePolygons(manifold, &capsuleA, xfA, &capsuleB, xfB);
    }
};

class b2EdgeAndCapsuleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2EdgeShape& edge = ShapeOf<b2EdgeShape>(m_fixtureA);
        b2PolygonShape edgePolygon, capsule;
        SetTwoVertexPolygon(&edgePolygon, edge.m_vertex1, edge.m_vertex2, edge.m_radius);
        SetCapsulePolygon(&capsule, ShapeOf<b2CapsuleShape>(m_fixtureB));
        b2CollidePolygons(manifold, &edgePolygon, xfA, &capsule, xfB);
    }
};

class b2ChainAndCapsuleContact final : public ContactBase
{
public:
    using ContactBase::ContactBase;
    void Evaluate(::b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2ChainShape& chain = ShapeOf<b2ChainShape>(m_fixtureA);
        b2PolygonShape edgePolygon, capsule;
        SetTwoVertexPolygon(&edgePolygon, chain.m_vertices[m_indexA], chain.m_vertices[m_indexA + 1], chain.m_radius);
        SetCapsulePolygon(&capsule, ShapeOf<b2CapsuleShape>(m_fixtureB));
        b2CollidePolygons(manifold, &edgePolygon, xfA, &capsule, xfB);
    }
};

struct Registry
{
    b2ContactRegister cells[kShapeTypeCount][kShapeTypeCount];

    template<class Contact>
    void Add(int32 typeA, int32 typeB)
    {
        cells[typeA][typeB] = {&ContactClass<Contact>::Create, &ContactClass<Contact>::Destroy, true};
        if (typeA != typeB)
            cells[typeB][typeA] = {&ContactClass<Contact>::Create, &ContactClass<Contact>::Destroy, false};
    }

    Registry()
    {
        Add<b2CircleContact>(kShapeCircle, kShapeCircle);
        Add<b2PolygonAndCircleContact>(kShapePolygon, kShapeCircle);
        Add<b2PolygonContact>(kShapePolygon, kShapePolygon);
        Add<b2EdgeAndCircleContact>(kShapeEdge, kShapeCircle);
        Add<b2EdgeAndPolygonContact>(kShapeEdge, kShapePolygon);
        Add<b2ChainAndCircleContact>(kShapeChain, kShapeCircle);
        Add<b2ChainAndPolygonContact>(kShapeChain, kShapePolygon);
        Add<b2CapsuleAndCircleContact>(kShapeCapsule, kShapeCircle);
        Add<b2PolygonAndCapsuleContact>(kShapePolygon, kShapeCapsule);
        Add<b2CapsuleContact>(kShapeCapsule, kShapeCapsule);
        Add<b2EdgeAndCapsuleContact>(kShapeEdge, kShapeCapsule);
        Add<b2ChainAndCapsuleContact>(kShapeChain, kShapeCapsule);
    }
};
} // namespace

void SetCapsulePolygon(b2PolygonShape* polygon, const b2CapsuleShape& capsule)
{
    SetTwoVertexPolygon(polygon, capsule.m_vertex1, capsule.m_vertex2, capsule.m_radius);
}

const b2ContactRegister& GetContactRegister(int32 typeA, int32 typeB)
{
    static const Registry registry; // filled at the first contact creation
    static const b2ContactRegister empty;
    if (typeA < 0 || typeA >= kShapeTypeCount || typeB < 0 || typeB >= kShapeTypeCount)
        return empty;
    return registry.cells[typeA][typeB];
}
} // namespace kb2
