// A joint between two bodies, solved with the contacts of the island that holds it. The engine
// has one kind, the wheel joint (b2WheelJoint.h), which the rigid body's freeze-position
// constraints are made of. Joints come from the world (CreateJoint) under the Physics2D label.
#pragma once
#include "Modules/Physics2D/Box2D/StockCollision.h"

namespace kb2
{
class b2Body;
class b2Joint;

// Links a joint into one body's joint list.
struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

class b2Joint
{
public:
    virtual ~b2Joint() = default;
    b2Joint(const b2Joint&) = delete;
    b2Joint& operator=(const b2Joint&) = delete;

    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    // Whether the two bodies may still have contacts with each other.
    bool GetCollideConnected() const { return m_collideConnected; }

    // The solver's three calls, each with the solver data of the island or batch that holds the
    // joint; m_indexA and m_indexB are the bodies' places in its position and velocity arrays.
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the joint's error is within the fixed slop.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA = {nullptr, nullptr, nullptr, nullptr};
    b2JointEdge m_edgeB = {nullptr, nullptr, nullptr, nullptr};
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    // Set while the joint is in an island; cleared when the next step starts.
    bool m_islandFlag = false;
    bool m_collideConnected;
    // Positions of body A and body B in the island or batch being solved; -1 when unset.
    int32 m_indexA = -1;
    int32 m_indexB = -1;
    void* m_userData;

protected:
    b2Joint(b2Body* bodyA, b2Body* bodyB, bool collideConnected, void* userData)
        : m_bodyA(bodyA), m_bodyB(bodyB), m_collideConnected(collideConnected), m_userData(userData)
    {
    }
};
} // namespace kb2
