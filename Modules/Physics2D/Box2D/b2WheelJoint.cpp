#include "Modules/Physics2D/Box2D/b2WheelJoint.h"

#include "Modules/Physics2D/Box2D/b2Body.h"

namespace kb2
{
void b2WheelJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = a->GetLocalPoint(anchor);
    localAnchorB = b->GetLocalPoint(anchor);
    localAxisA = a->GetLocalVector(axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef& def)
    : b2Joint(def.bodyA, def.bodyB, def.collideConnected, def.userData), m_localAnchorA(def.localAnchorA),
      m_localAnchorB(def.localAnchorB), m_localXAxisA(def.localAxisA), m_enableMotor(def.enableMotor),
      m_maxMotorTorque(def.maxMotorTorque), m_motorSpeed(def.motorSpeed), m_frequencyHz(def.frequencyHz),
      m_dampingRatio(def.dampingRatio)
{
    m_localXAxisA.Normalize();
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_ax.SetZero();
    m_ay.SetZero();
}

b2Vec2 b2WheelJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2WheelJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    const b2Vec2 cA = data.positions[m_indexA].c;
    const b2Vec2 cB = data.positions[m_indexB].c;
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const b2Rot qA(data.positions[m_indexA].a), qB(data.positions[m_indexB].a);

    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    // The line: no relative motion across the axis.
    m_ay = b2Mul(qA, m_localYAxisA);
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    m_mass = m_mass > 0.0f ? 1.0f / m_mass : 0.0f;

    // The spring along the axis, as a soft constraint.
    m_ax = b2Mul(qA, m_localXAxisA);
    m_sAx = b2Cross(d + rA, m_ax);
    m_sBx = b2Cross(rB, m_ax);
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            const float springMass = 1.0f / invMass;
            const float C = b2Dot(d, m_ax);
            const float omega = 2.0f * b2_pi * m_frequencyHz;
            const float damping = 2.0f * springMass * m_dampingRatio * omega;
            const float stiffness = springMass * omega * omega;
            const float h = data.step.dt;
            m_gamma = h * (damping + h * stiffness);
            m_gamma = m_gamma > 0.0f ? 1.0f / m_gamma : 0.0f;
            m_bias = C * h * stiffness * m_gamma;
            m_springMass = invMass + m_gamma;
            m_springMass = m_springMass > 0.0f ? 1.0f / m_springMass : 0.0f;
        }
    }
    else
    {
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        m_motorMass = m_motorMass > 0.0f ? 1.0f / m_motorMass : 0.0f;
    }
    else
    {
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        vA -= m_invMassA * P;
        wA -= m_invIA * LA;
        vB += m_invMassB * P;
        wB += m_invIB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    // Spring (its mass is 0 without one).
    {
        const float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        const b2Vec2 P = impulse * m_ax;
        vA -= mA * P;
        wA -= iA * impulse * m_sAx;
        vB += mB * P;
        wB += iB * impulse * m_sBx;
    }

    // Motor, with its torque limit over the step.
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    // The line.
    {
        const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        const b2Vec2 P = impulse * m_ay;
        vA -= mA * P;
        wA -= iA * impulse * m_sAy;
        vB += mB * P;
        wB += iB * impulse * m_sBy;
    }

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_indexA].c;
    float aA = data.positions[m_indexA].a;
    b2Vec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;
    const b2Rot qA(aA), qB(aB);

    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;
    const b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    const float C = b2Dot(d, ay);
    const float k = m_invMassA + m_invMassB + m_invIA * sAy * sAy + m_invIB * sBy * sBy;
    const float impulse = k != 0.0f ? -C / k : 0.0f;
    const b2Vec2 P = impulse * ay;
    cA -= m_invMassA * P;
    aA -= m_invIA * impulse * sAy;
    cB += m_invMassB * P;
    aB += m_invIB * impulse * sBy;

    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;
    return b2Abs(C) <= b2_linearSlop;
}
} // namespace kb2
