// A collider of one rectangle of m_Size around m_Offset, with rounded edges of m_EdgeRadius
// outside it.
#pragma once
#include "Modules/Physics2D/Public/Collider2D.h"

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    REGISTER_CLASS(BoxCollider2D, Collider2D);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr float kMinSize = 0.0001f;
    static constexpr float kMaxEdgeRadius = 1000000.0f;

    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // Takes the sprite renderer's tiling property; sized from the sprite renderer's bounds for its
    // draw mode (none without a sprite), or without one from the renderer's bounds.
    void SmartReset() override;
    int32_t GetCompositeKind() const override { return kCompositeShapes; }
    bool GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m) override;
    // The bounds of every point of every path become the offset and the size.
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    void OnTilingChanged() override { Recreate(nullptr); }

    // Beyond 1e-5 from the size: each component at least 0.0001, then a rebuild.
    void SetSize(const Vector2f& size);

    // The "OnSpriteTilingPropertyChange" handler.
    static void InitializeClass();
    static void CleanupClass() {}

    // Version 2; version 1 and older kept the offset as m_Center.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector2f m_Size;
    float m_EdgeRadius;
};

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TransferTiling(transfer);
    transfer.Transfer(m_Size, "m_Size", kOffsetMetaFlags);
    TRANSFER(m_EdgeRadius);
    TransferOldCenter(transfer);
}
