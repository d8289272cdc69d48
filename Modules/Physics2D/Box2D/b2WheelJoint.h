// The wheel joint: body B's anchor stays on a line through body A's anchor along an axis fixed
// in body A. The line constraint is rigid; along the axis a spring acts only when its frequency
// is above 0, and a motor can drive the relative rotation. Rotation is otherwise free.
// The rigid body's freeze-position constraints are wheel joints from the ground body with the
// defaults below: axis (0, 1) keeps x, axis (1, 0) keeps y.
#pragma once
#include "Modules/Physics2D/Box2D/b2Joint.h"

namespace kb2
{
struct b2WheelJointDef
{
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    void* userData = nullptr;
    bool collideConnected = true;
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // The line's direction in body A (normalised when the joint is made).
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f; // radians per second
    // 0: no spring along the axis, which then moves freely.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.7f;

    // Both anchors at the world point anchor and the axis given in world space, at the bodies'
    // current poses.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);
};

class b2WheelJoint : public b2Joint
{
public:
    // The definition must have two different bodies, finite anchors and a non-zero finite axis
    // (b2World::CreateJoint checks it).
    explicit b2WheelJoint(const b2WheelJointDef& def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 GetAnchorA() const;
    b2Vec2 GetAnchorB() const;
    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    // The impulse of the line constraint in the last solved step.
    float GetLineImpulse() const { return m_impulse; }

    void EnableMotor(bool flag) { m_enableMotor = flag; }
    void SetMotorSpeed(float speed) { m_motorSpeed = speed; }
    void SetMaxMotorTorque(float torque) { m_maxMotorTorque = torque; }
    void SetSpringFrequencyHz(float hz) { m_frequencyHz = hz; }
    void SetSpringDampingRatio(float ratio) { m_dampingRatio = ratio; }

private:
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    float m_frequencyHz;
    float m_dampingRatio;

    // Accumulated impulses, carried into the next step when warm starting.
    float m_impulse = 0.0f;
    float m_springImpulse = 0.0f;
    float m_motorImpulse = 0.0f;

    // Solver temporaries of the step.
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA = 0.0f, m_invMassB = 0.0f;
    float m_invIA = 0.0f, m_invIB = 0.0f;
    b2Vec2 m_ax, m_ay;
    float m_sAx = 0.0f, m_sBx = 0.0f, m_sAy = 0.0f, m_sBy = 0.0f;
    float m_mass = 0.0f;
    float m_motorMass = 0.0f;
    float m_springMass = 0.0f;
    float m_bias = 0.0f;
    float m_gamma = 0.0f;
};
} // namespace kb2
