#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/RendererBounds.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(PolygonCollider2D, 60, .initialize = &PolygonCollider2D::InitializeClass, .cleanup = &PolygonCollider2D::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode)
{
}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::InitializeClass()
{
    RegisterTilingMessage(TypeOf<PolygonCollider2D>(), &OnSpriteTilingPropertyChangeOf<PolygonCollider2D>);
}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    ResetTiling();
    m_Points.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.SanitizePoints();
}

void PolygonCollider2D::SmartReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    const SpriteRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SpriteRenderer>() : nullptr;
    if (const Sprite* sprite = renderer != nullptr ? renderer->GetSprite() : nullptr)
    {
        m_Points.GenerateFromSprite(sprite, Vector2f(0.0f, 0.0f), 200, true, 0.25f);
        if (m_Points.GetPathCount() != 0)
        {
            RefreshTilingFromRenderer(gameObject);
            return;
        }
    }
    float radius = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    AABB bounds;
    if (gameObject != nullptr && GetGameObjectRendererLocalBounds(*gameObject, bounds))
    {
        const float extent = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        radius = extent > 0.0f ? extent : 1.0f;
        centre = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    }
    m_Points.GenerateRegularPolygon(5, Vector2f(radius, radius), centre);
    RefreshTilingFromRenderer(gameObject);
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::TPath& first = polygon.GetPath(0);
    m_Points.SetPath(0, first.data(), first.size());
    m_Points.SanitizePoints();
    Recreate(nullptr);
}

bool PolygonCollider2D::GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m)
{
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsScene2D* scene = GetPhysicsScene();
    if (gameObject == nullptr || !gameObject->IsActive() || scene == nullptr || m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
        return false;
    if (!IsAutoTilingActive())
        return physics2d::DecomposePolygon(*scene, shapes, m_Points, m, m_Offset, physics2d::kWeldDistance);
    // The tiles overlap along their seams: their union is the source.
    Polygon2D tiled;
    JobGroupHandle handle;
    ScheduleTiledPolygonJob(handle, m_SpriteTilingProperty, 3, m_Points, tiled, physics2d::kWeldDistance);
    SyncJobGroupHandle(handle);
    ClipperLib::Paths integer, merged;
    physics2d::PathsToIntegerPaths(tiled, integer, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    if (!physics2d::UnionIntegerPaths(integer, merged) || merged.empty())
        return false;
    Polygon2D source;
    physics2d::IntegerPathsToPaths(merged, source, float(1.0 / physics2d::kIntegerScale));
    return physics2d::DecomposePolygon(*scene, shapes, source, m, m_Offset, physics2d::kWeldDistance);
}
