// A collider of free outlines (m_Points: any number of paths, holes by the odd rule), cut into
// convex pieces the collision library accepts.
#pragma once
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Runtime/2D/Polygon2D.h"

class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    REGISTER_CLASS(PolygonCollider2D, Collider2D);
    DECLARE_OBJECT_SERIALIZE()

public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    // The outline of the sprite renderer's sprite; without one (or when it gives no path) a regular
    // pentagon of the renderer's bounds, or of radius 1 around the origin without them.
    void SmartReset() override;
    int32_t GetCompositeKind() const override { return kCompositeOutline; }
    // Nothing unless the first path has 3 points or more.
    bool GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m) override;
    // The polygon's first path replaces path 0.
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    void OnTilingChanged() override { Recreate(nullptr); }

    // The "OnSpriteTilingPropertyChange" handler.
    static void InitializeClass();
    static void CleanupClass() {}

    // No version of its own; older files name m_Points m_Poly (the field-rename table).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Polygon2D m_Points;
};

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    TransferTiling(transfer);
    TRANSFER(m_Points);
}
