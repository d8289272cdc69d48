#include "Modules/Physics2D/Box2D/b2ContactSolver.h"

#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace kb2
{
namespace
{
// Above this condition number of K the two-point block solve is dropped for one point.
constexpr float kMaxConditionNumber = 1000.0f;

// A contact's normal, point and separation at the solver's current positions.
struct PositionSolverManifold
{
    b2Vec2 normal;
    b2Vec2 point;
    float separation;

    PositionSolverManifold(const b2ContactPositionConstraint& pc, const b2Transform& xfA, const b2Transform& xfB, int32 index)
    {
        switch (pc.type)
        {
        case ::b2Manifold::e_circles:
        {
            const b2Vec2 pointA = b2Mul(xfA, pc.localPoint);
            const b2Vec2 pointB = b2Mul(xfB, pc.localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            separation = b2Dot(pointB - pointA, normal) - pc.radiusA - pc.radiusB;
            break;
        }
        case ::b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, pc.localNormal);
            const b2Vec2 planePoint = b2Mul(xfA, pc.localPoint);
            const b2Vec2 clipPoint = b2Mul(xfB, pc.localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
            point = clipPoint;
            break;
        }
        case ::b2Manifold::e_faceB:
        default:
        {
            normal = b2Mul(xfB.q, pc.localNormal);
            const b2Vec2 planePoint = b2Mul(xfB, pc.localPoint);
            const b2Vec2 clipPoint = b2Mul(xfA, pc.localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
            point = clipPoint;
            // The normal points from A to B.
            normal = -normal;
            break;
        }
        }
    }
};

b2Transform TransformAt(const b2Position& position, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(position.a);
    xf.p = position.c - b2Mul(xf.q, localCenter);
    return xf;
}

// Applies the impulse pair P1 at the first point and P2 at the second.
void ApplyTwoPointImpulse(const b2ContactVelocityConstraint& vc, const b2Vec2& P1, const b2Vec2& P2, b2Vec2& vA,
                          float& wA, b2Vec2& vB, float& wB)
{
    const b2VelocityConstraintPoint& cp1 = vc.points[0];
    const b2VelocityConstraintPoint& cp2 = vc.points[1];
    vA -= vc.invMassA * (P1 + P2);
    wA -= vc.invIA * (b2Cross(cp1.rA, P1) + b2Cross(cp2.rA, P2));
    vB += vc.invMassB * (P1 + P2);
    wB += vc.invIB * (b2Cross(cp1.rB, P1) + b2Cross(cp2.rB, P2));
}
} // namespace

void* AllocateSolverMemory(StackAllocator& allocator, size_t size)
{
    void* memory = allocator.Allocate(size > 0 ? size : 1, 16);
    if (memory == nullptr)
        GetMemoryManager().ReportOutOfMemory(size, 16, allocator.GetOverflowLabel(), __LINE__, __FILE__);
    return memory;
}

void FreeSolverMemory(StackAllocator& allocator, void* memory)
{
    allocator.Deallocate(memory);
}

void InitializeContactConstraints(const b2Contact& contact, int32 k, const b2TimeStep& step,
                                  b2ContactVelocityConstraint& vc, b2ContactPositionConstraint& pc)
{
    const b2Body* bodyA = contact.GetFixtureA()->GetBody();
    const b2Body* bodyB = contact.GetFixtureB()->GetBody();
    const b2Manifold& manifold = *contact.GetManifold();
    const int32 pointCount = manifold.pointCount;

    vc.friction = contact.GetFriction();
    vc.restitution = contact.GetRestitution();
    vc.tangentSpeed = contact.GetTangentSpeed();
    vc.indexA = contact.m_bodySolverIndexA;
    vc.indexB = contact.m_bodySolverIndexB;
    vc.invMassA = bodyA->m_invMass;
    vc.invMassB = bodyB->m_invMass;
    vc.invIA = bodyA->m_invI;
    vc.invIB = bodyB->m_invI;
    vc.contactIndex = k;
    vc.pointCount = pointCount;
    vc.K.SetZero();
    vc.normalMass.SetZero();
    vc.normal.SetZero();

    pc.indexA = vc.indexA;
    pc.indexB = vc.indexB;
    pc.invMassA = vc.invMassA;
    pc.invMassB = vc.invMassB;
    pc.localCenterA = bodyA->m_sweep.localCenter;
    pc.localCenterB = bodyB->m_sweep.localCenter;
    pc.invIA = vc.invIA;
    pc.invIB = vc.invIB;
    pc.localNormal = manifold.localNormal;
    pc.localPoint = manifold.localPoint;
    pc.pointCount = pointCount;
    pc.radiusA = manifold.radiusA;
    pc.radiusB = manifold.radiusB;
    pc.type = manifold.type;

    for (int32 j = 0; j < pointCount; ++j)
    {
        const b2ManifoldPoint& mp = manifold.points[j];
        b2VelocityConstraintPoint& vcp = vc.points[j];
        vcp.normalImpulse = step.warmStarting ? step.dtRatio * mp.normalImpulse : 0.0f;
        vcp.tangentImpulse = step.warmStarting ? step.dtRatio * mp.tangentImpulse : 0.0f;
        vcp.rA.SetZero();
        vcp.rB.SetZero();
        vcp.normalMass = 0.0f;
        vcp.tangentMass = 0.0f;
        vcp.velocityBias = 0.0f;
        pc.localPoints[j] = mp.localPoint;
    }
}

void InitializeVelocityConstraint(b2ContactVelocityConstraint& vc, const b2ContactPositionConstraint& pc,
                                  const b2Contact& contact, const b2Position* positions, const b2Velocity* velocities,
                                  float velocityThreshold)
{
    const int32 indexA = vc.indexA;
    const int32 indexB = vc.indexB;
    const float mA = vc.invMassA, mB = vc.invMassB;
    const float iA = vc.invIA, iB = vc.invIB;
    const b2Vec2 cA = positions[indexA].c;
    const b2Vec2 cB = positions[indexB].c;
    const b2Vec2 vA = velocities[indexA].v;
    const float wA = velocities[indexA].w;
    const b2Vec2 vB = velocities[indexB].v;
    const float wB = velocities[indexB].w;

    const b2Transform xfA = TransformAt(positions[indexA], pc.localCenterA);
    const b2Transform xfB = TransformAt(positions[indexB], pc.localCenterB);
    b2WorldManifold worldManifold;
    worldManifold.Initialize(contact.GetManifold(), xfA, pc.radiusA, xfB, pc.radiusB);
    vc.normal = worldManifold.normal;
    const b2Vec2 tangent = b2Cross(vc.normal, 1.0f);

    for (int32 j = 0; j < vc.pointCount; ++j)
    {
        b2VelocityConstraintPoint& vcp = vc.points[j];
        vcp.rA = worldManifold.points[j] - cA;
        vcp.rB = worldManifold.points[j] - cB;

        const float rnA = b2Cross(vcp.rA, vc.normal);
        const float rnB = b2Cross(vcp.rB, vc.normal);
        const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        vcp.normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

        const float rtA = b2Cross(vcp.rA, tangent);
        const float rtB = b2Cross(vcp.rB, tangent);
        const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp.tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

        // Bounce only above the threshold speed.
        vcp.velocityBias = 0.0f;
        const float vRel = b2Dot(vc.normal, vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA));
        if (vRel < -velocityThreshold)
            vcp.velocityBias = -vc.restitution * vRel;
    }

    if (vc.pointCount == 2)
    {
        const b2VelocityConstraintPoint& vcp1 = vc.points[0];
        const b2VelocityConstraintPoint& vcp2 = vc.points[1];
        const float rn1A = b2Cross(vcp1.rA, vc.normal);
        const float rn1B = b2Cross(vcp1.rB, vc.normal);
        const float rn2A = b2Cross(vcp2.rA, vc.normal);
        const float rn2B = b2Cross(vcp2.rB, vc.normal);
        const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
        const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
        const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
        if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
        {
            vc.K.ex.Set(k11, k12);
            vc.K.ey.Set(k12, k22);
            vc.normalMass = vc.K.GetInverse();
        }
        else
        {
            // Nearly redundant points: solve the first alone.
            vc.pointCount = 1;
        }
    }
}

void WarmStart(const b2ContactVelocityConstraint& vc, b2Velocity* velocities)
{
    b2Vec2 vA = velocities[vc.indexA].v;
    float wA = velocities[vc.indexA].w;
    b2Vec2 vB = velocities[vc.indexB].v;
    float wB = velocities[vc.indexB].w;
    const b2Vec2 tangent = b2Cross(vc.normal, 1.0f);
    for (int32 j = 0; j < vc.pointCount; ++j)
    {
        const b2VelocityConstraintPoint& vcp = vc.points[j];
        const b2Vec2 P = vcp.normalImpulse * vc.normal + vcp.tangentImpulse * tangent;
        wA -= vc.invIA * b2Cross(vcp.rA, P);
        vA -= vc.invMassA * P;
        wB += vc.invIB * b2Cross(vcp.rB, P);
        vB += vc.invMassB * P;
    }
    velocities[vc.indexA].v = vA;
    velocities[vc.indexA].w = wA;
    velocities[vc.indexB].v = vB;
    velocities[vc.indexB].w = wB;
}

void SolveVelocityConstraint(b2ContactVelocityConstraint& vc, b2Velocity* velocities)
{
    const float mA = vc.invMassA, mB = vc.invMassB;
    const float iA = vc.invIA, iB = vc.invIB;
    b2Vec2 vA = velocities[vc.indexA].v;
    float wA = velocities[vc.indexA].w;
    b2Vec2 vB = velocities[vc.indexB].v;
    float wB = velocities[vc.indexB].w;
    const b2Vec2 normal = vc.normal;
    const b2Vec2 tangent = b2Cross(normal, 1.0f);

    // Friction first: its bound follows the normal impulse, which matters more.
    for (int32 j = 0; j < vc.pointCount; ++j)
    {
        b2VelocityConstraintPoint& vcp = vc.points[j];
        const b2Vec2 dv = vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA);
        const float vt = b2Dot(dv, tangent) - vc.tangentSpeed;
        float lambda = vcp.tangentMass * (-vt);
        const float maxFriction = vc.friction * vcp.normalImpulse;
        const float newImpulse = b2Clamp(vcp.tangentImpulse + lambda, -maxFriction, maxFriction);
        lambda = newImpulse - vcp.tangentImpulse;
        vcp.tangentImpulse = newImpulse;
        const b2Vec2 P = lambda * tangent;
        vA -= mA * P;
        wA -= iA * b2Cross(vcp.rA, P);
        vB += mB * P;
        wB += iB * b2Cross(vcp.rB, P);
    }

    if (vc.pointCount == 1)
    {
        b2VelocityConstraintPoint& vcp = vc.points[0];
        const b2Vec2 dv = vB + b2Cross(wB, vcp.rB) - vA - b2Cross(wA, vcp.rA);
        const float vn = b2Dot(dv, normal);
        float lambda = -vcp.normalMass * (vn - vcp.velocityBias);
        const float newImpulse = b2Max(vcp.normalImpulse + lambda, 0.0f);
        lambda = newImpulse - vcp.normalImpulse;
        vcp.normalImpulse = newImpulse;
        const b2Vec2 P = lambda * normal;
        vA -= mA * P;
        wA -= iA * b2Cross(vcp.rA, P);
        vB += mB * P;
        wB += iB * b2Cross(vcp.rB, P);
    }
    else if (vc.pointCount == 2)
    {
        // The two normal impulses x solve the linear complementarity problem
        //   vn = K x + b,  x >= 0,  vn >= 0,  x . vn = 0
        // with b the relative normal velocities at the old impulses a, less K a and the bias.
        // Its four cases are tried in turn: both points active, only the first, only the
        // second, neither.
        b2VelocityConstraintPoint& cp1 = vc.points[0];
        b2VelocityConstraintPoint& cp2 = vc.points[1];
        const b2Vec2 a(cp1.normalImpulse, cp2.normalImpulse);
        const b2Vec2 dv1 = vB + b2Cross(wB, cp1.rB) - vA - b2Cross(wA, cp1.rA);
        const b2Vec2 dv2 = vB + b2Cross(wB, cp2.rB) - vA - b2Cross(wA, cp2.rA);
        b2Vec2 b(b2Dot(dv1, normal) - cp1.velocityBias, b2Dot(dv2, normal) - cp2.velocityBias);
        b -= b2Mul(vc.K, a);

        for (;;)
        {
            // Both active: vn = 0.
            b2Vec2 x = -b2Mul(vc.normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
            {
                const b2Vec2 d = x - a;
                ApplyTwoPointImpulse(vc, d.x * normal, d.y * normal, vA, wA, vB, wB);
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
                break;
            }

            // Only the first: vn1 = 0, x2 = 0.
            x.x = -cp1.normalMass * b.x;
            x.y = 0.0f;
            float vn2 = vc.K.ex.y * x.x + b.y;
            if (x.x >= 0.0f && vn2 >= 0.0f)
            {
                const b2Vec2 d = x - a;
                ApplyTwoPointImpulse(vc, d.x * normal, d.y * normal, vA, wA, vB, wB);
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
                break;
            }

            // Only the second: x1 = 0, vn2 = 0.
            x.x = 0.0f;
            x.y = -cp2.normalMass * b.y;
            const float vn1 = vc.K.ey.x * x.y + b.x;
            if (x.y >= 0.0f && vn1 >= 0.0f)
            {
                const b2Vec2 d = x - a;
                ApplyTwoPointImpulse(vc, d.x * normal, d.y * normal, vA, wA, vB, wB);
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
                break;
            }

            // Neither: x = 0, vn = b.
            x.SetZero();
            vn2 = b.y;
            if (b.x >= 0.0f && vn2 >= 0.0f)
            {
                const b2Vec2 d = x - a;
                ApplyTwoPointImpulse(vc, d.x * normal, d.y * normal, vA, wA, vB, wB);
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
                break;
            }

            // No case holds (only by round-off): keep the impulses.
            break;
        }
    }

    velocities[vc.indexA].v = vA;
    velocities[vc.indexA].w = wA;
    velocities[vc.indexB].v = vB;
    velocities[vc.indexB].w = wB;
}

void StoreImpulses(const b2ContactVelocityConstraint& vc, b2Contact& contact)
{
    b2Manifold* manifold = contact.GetManifold();
    for (int32 j = 0; j < vc.pointCount; ++j)
    {
        manifold->points[j].normalImpulse = vc.points[j].normalImpulse;
        manifold->points[j].tangentImpulse = vc.points[j].tangentImpulse;
    }
}

float SolvePositionConstraint(const b2ContactPositionConstraint& pc, b2Position* positions, float baumgarte,
                              float maxLinearCorrection, int32 toiIndexA, int32 toiIndexB)
{
    const int32 indexA = pc.indexA;
    const int32 indexB = pc.indexB;
    const bool allMove = toiIndexA < 0;
    const bool moveA = allMove || indexA == toiIndexA || indexA == toiIndexB;
    const bool moveB = allMove || indexB == toiIndexA || indexB == toiIndexB;
    const float mA = moveA ? pc.invMassA : 0.0f;
    const float iA = moveA ? pc.invIA : 0.0f;
    const float mB = moveB ? pc.invMassB : 0.0f;
    const float iB = moveB ? pc.invIB : 0.0f;

    b2Vec2 cA = positions[indexA].c;
    float aA = positions[indexA].a;
    b2Vec2 cB = positions[indexB].c;
    float aB = positions[indexB].a;

    float minSeparation = 0.0f;
    for (int32 j = 0; j < pc.pointCount; ++j)
    {
        b2Transform xfA, xfB;
        xfA.q.Set(aA);
        xfB.q.Set(aB);
        xfA.p = cA - b2Mul(xfA.q, pc.localCenterA);
        xfB.p = cB - b2Mul(xfB.q, pc.localCenterB);
        const PositionSolverManifold psm(pc, xfA, xfB, j);
        const b2Vec2 rA = psm.point - cA;
        const b2Vec2 rB = psm.point - cB;
        minSeparation = b2Min(minSeparation, psm.separation);

        // Push back only what lies beyond the slop, a share at a time and never too far at once.
        const float C = b2Clamp(baumgarte * (psm.separation + b2_linearSlop), -maxLinearCorrection, 0.0f);
        const float rnA = b2Cross(rA, psm.normal);
        const float rnB = b2Cross(rB, psm.normal);
        const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        const float impulse = K > 0.0f ? -C / K : 0.0f;
        const b2Vec2 P = impulse * psm.normal;
        cA -= mA * P;
        aA -= iA * b2Cross(rA, P);
        cB += mB * P;
        aB += iB * b2Cross(rB, P);
    }

    positions[indexA].c = cA;
    positions[indexA].a = aA;
    positions[indexB].c = cB;
    positions[indexB].a = aB;
    return minSeparation;
}

b2ContactSolver::b2ContactSolver(const b2TimeStep& step, b2Contact** contacts, int32 count, b2Position* positions,
                                 b2Velocity* velocities, StackAllocator& allocator)
    : m_step(step), m_contacts(contacts), m_count(count), m_positions(positions), m_velocities(velocities), m_allocator(allocator)
{
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        AllocateSolverMemory(allocator, size_t(count) * sizeof(b2ContactPositionConstraint)));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        AllocateSolverMemory(allocator, size_t(count) * sizeof(b2ContactVelocityConstraint)));
    for (int32 k = 0; k < count; ++k)
        InitializeContactConstraints(*contacts[k], k, step, m_velocityConstraints[k], m_positionConstraints[k]);
}

b2ContactSolver::~b2ContactSolver()
{
    FreeSolverMemory(m_allocator, m_velocityConstraints);
    FreeSolverMemory(m_allocator, m_positionConstraints);
}

void b2ContactSolver::InitializeVelocityConstraints(float velocityThreshold)
{
    for (int32 k = 0; k < m_count; ++k)
        InitializeVelocityConstraint(m_velocityConstraints[k], m_positionConstraints[k], *m_contacts[k], m_positions,
                                     m_velocities, velocityThreshold);
}

void b2ContactSolver::WarmStart()
{
    for (int32 k = 0; k < m_count; ++k)
        kb2::WarmStart(m_velocityConstraints[k], m_velocities);
}

void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32 k = 0; k < m_count; ++k)
        SolveVelocityConstraint(m_velocityConstraints[k], m_velocities);
}

void b2ContactSolver::StoreImpulses()
{
    for (int32 k = 0; k < m_count; ++k)
        kb2::StoreImpulses(m_velocityConstraints[k], *m_contacts[k]);
}

bool b2ContactSolver::SolvePositionConstraints(float baumgarte, float maxLinearCorrection)
{
    float minSeparation = 0.0f;
    for (int32 k = 0; k < m_count; ++k)
        minSeparation = b2Min(minSeparation, SolvePositionConstraint(m_positionConstraints[k], m_positions, baumgarte, maxLinearCorrection));
    return minSeparation >= -3.0f * b2_linearSlop;
}

bool b2ContactSolver::SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB, float toiBaumgarte, float maxLinearCorrection)
{
    float minSeparation = 0.0f;
    for (int32 k = 0; k < m_count; ++k)
        minSeparation = b2Min(minSeparation, SolvePositionConstraint(m_positionConstraints[k], m_positions, toiBaumgarte,
                                                                     maxLinearCorrection, toiIndexA, toiIndexB));
    return minSeparation >= -1.5f * b2_linearSlop;
}
} // namespace kb2
