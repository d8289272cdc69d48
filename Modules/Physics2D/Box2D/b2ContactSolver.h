// The contact solver: sequential impulses over an island's (or batch's) touching contacts, with
// friction, restitution above the velocity threshold, warm starting, a block solver for two-point
// manifolds, and position correction by non-linear Gauss-Seidel. Each step of the solver is also
// a function of one constraint, so that the parallel step runs the same arithmetic per range.
#pragma once
#include "Modules/Physics2D/Box2D/StockCollision.h"

class StackAllocator;

namespace kb2
{
class b2Contact;

// Solver memory from the step's stack allocator; running out of memory is fatal.
void* AllocateSolverMemory(StackAllocator& allocator, size_t size);
void FreeSolverMemory(StackAllocator& allocator, void* memory);

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass; // the inverse of K, for the block solver
    b2Mat22 K;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32 pointCount;
    int32 contactIndex; // the contact's index in the island or batch
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    ::b2Manifold::Type type;
    float radiusA, radiusB;
    int32 pointCount;
};

// Set-up of constraint k from its contact: material, body solver indices, masses, the manifold
// and its radii; the starting impulses are the manifold's times the dt ratio when warm starting,
// else 0.
void InitializeContactConstraints(const b2Contact& contact, int32 k, const b2TimeStep& step,
                                  b2ContactVelocityConstraint& vc, b2ContactPositionConstraint& pc);
// Offsets, effective masses and restitution bias at the current positions and velocities. With two
// points the block solver is kept when K is well conditioned; otherwise only the first point stays.
void InitializeVelocityConstraint(b2ContactVelocityConstraint& vc, const b2ContactPositionConstraint& pc,
                                  const b2Contact& contact, const b2Position* positions, const b2Velocity* velocities,
                                  float velocityThreshold);
// Applies the stored normal and tangent impulses to both bodies.
void WarmStart(const b2ContactVelocityConstraint& vc, b2Velocity* velocities);
// One pass: friction at each point first, then the normal impulses.
void SolveVelocityConstraint(b2ContactVelocityConstraint& vc, b2Velocity* velocities);
// The constraint's impulses back into its contact's manifold points.
void StoreImpulses(const b2ContactVelocityConstraint& vc, b2Contact& contact);
// One position pass over the constraint's points; returns the smallest separation seen (at most
// 0). With toiIndexA >= 0 only the bodies at toiIndexA and toiIndexB move.
float SolvePositionConstraint(const b2ContactPositionConstraint& pc, b2Position* positions, float baumgarte,
                              float maxLinearCorrection, int32 toiIndexA = -1, int32 toiIndexB = -1);

// The constraints of a list of contacts, with their arrays taken from a stack allocator.
class b2ContactSolver
{
public:
    b2ContactSolver(const b2TimeStep& step, b2Contact** contacts, int32 count, b2Position* positions,
                    b2Velocity* velocities, StackAllocator& allocator);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints(float velocityThreshold);
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when every separation is at least -0.015.
    bool SolvePositionConstraints(float baumgarte, float maxLinearCorrection);
    // The sub-step form: only the two impact bodies move; true when every separation is at least
    // -0.0075.
    bool SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB, float toiBaumgarte, float maxLinearCorrection);

    const b2ContactVelocityConstraint* GetVelocityConstraints() const { return m_velocityConstraints; }

private:
    b2TimeStep m_step;
    b2Contact** m_contacts;
    int32 m_count;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    StackAllocator& m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
};
} // namespace kb2
