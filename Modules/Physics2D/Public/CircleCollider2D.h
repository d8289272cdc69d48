// A collider of one circle: m_Radius around m_Offset, grown by the larger axis of the Transform's
// world scale (never an ellipse).
#pragma once
#include "Modules/Physics2D/Public/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    REGISTER_CLASS(CircleCollider2D, Collider2D);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinRadius = 0.0001f;
    static constexpr float kMaxRadius = 1000000.0f;

    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // Sized from the renderer's bounds when there are some.
    void SmartReset() override;
    int32_t GetCompositeKind() const override { return kNoComposite; }
    bool GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m) override;

    // Version 2; version 1 and older kept the offset as m_Center.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_Radius;
};

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Radius);
    TransferOldCenter(transfer);
}
