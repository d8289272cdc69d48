#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/2D/RendererBounds.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(BoxCollider2D, 61, .initialize = &BoxCollider2D::InitializeClass, .cleanup = &BoxCollider2D::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

namespace
{
// NaN becomes the minimum.
float AtLeastMinSize(float value)
{
    return value >= BoxCollider2D::kMinSize ? value : BoxCollider2D::kMinSize;
}
} // namespace

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Size(1.0f, 1.0f), m_EdgeRadius(0.0f)
{
}

BoxCollider2D::~BoxCollider2D() = default;

void BoxCollider2D::InitializeClass()
{
    RegisterTilingMessage(TypeOf<BoxCollider2D>(), &OnSpriteTilingPropertyChangeOf<BoxCollider2D>);
}

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    ResetTiling();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    m_Size = Vector2f(std::max(m_Size.x, kMinSize), std::max(m_Size.y, kMinSize));
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    m_EdgeRadius = std::min(m_EdgeRadius, kMaxEdgeRadius);
}

void BoxCollider2D::SmartReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    RefreshTilingFromRenderer(gameObject);
    AABB bounds;
    if (const SpriteRenderer* renderer = gameObject->QueryComponent<SpriteRenderer>())
    {
        // The renderer's own answer for its draw mode, not its last stored bounds; a renderer
        // without a sprite has none.
        bounds = renderer->GetLocalAABB(renderer->GetDrawMode() != kSpriteDrawModeSimple);
        if (bounds.m_Extent == Vector3f::Zero)
            return;
    }
    else if (!GetGameObjectRendererLocalBounds(*gameObject, bounds))
        return;
    m_Size = Vector2f(AtLeastMinSize(2.0f * bounds.m_Extent.x), AtLeastMinSize(2.0f * bounds.m_Extent.y));
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x;
    const float dy = size.y - m_Size.y;
    if (!(dx * dx + dy * dy > kChangeTolerance2))
        return;
    m_Size = Vector2f(AtLeastMinSize(size.x), AtLeastMinSize(size.y));
    Recreate(nullptr);
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    Vector2f low(FLT_MAX, FLT_MAX);
    Vector2f high(-FLT_MAX, -FLT_MAX);
    for (const Polygon2D::TPath& path : polygon.m_Paths)
    {
        for (const Vector2f& point : path)
        {
            low = Vector2f(std::min(low.x, point.x), std::min(low.y, point.y));
            high = Vector2f(std::max(high.x, point.x), std::max(high.y, point.y));
        }
    }
    if (!(low.x <= high.x) || !(low.y <= high.y))
        return;
    SetOffset(Vector2f(0.5f * (low.x + high.x), 0.5f * (low.y + high.y)));
    SetSize(Vector2f(high.x - low.x, high.y - low.y));
}

bool BoxCollider2D::GenerateShapes(ColliderShapes2D& shapes, const Matrix4x4f& m)
{
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsScene2D* scene = GetPhysicsScene();
    if (gameObject == nullptr || !gameObject->IsActive() || scene == nullptr)
        return false;
    const Vector2f h(0.5f * m_Size.x, 0.5f * m_Size.y);
    const Vector2f o = m_Offset;
    Polygon2D boxes;
    if (IsAutoTilingActive())
    {
        JobGroupHandle handle;
        ScheduleTiledBoxJob(handle, m_SpriteTilingProperty, o - h, o + h, boxes, physics2d::kWeldDistance);
        SyncJobGroupHandle(handle);
    }
    else
    {
        const Vector2f corners[4] = {
            Vector2f(o.x - h.x, o.y - h.y), Vector2f(o.x + h.x, o.y - h.y), Vector2f(o.x + h.x, o.y + h.y), Vector2f(o.x - h.x, o.y + h.y)};
        boxes.SetPath(0, corners, 4);
    }
    bool built = false;
    for (const Polygon2D::TPath& corners : boxes.m_Paths)
    {
        if (corners.size() != 4)
            continue;
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = physics2d::MapPoint(m, corners[i]);
        if (!physics2d::IsValidPolygon(points, 4, physics2d::kWeldDistance2))
            continue;
        b2PolygonShape* box = AllocatePolygonShape(*scene);
        if (box == nullptr)
            return built;
        box->Set(points, 4);
        box->m_radius = m_EdgeRadius + kb2::GetTuning().contactOffset;
        shapes.push_back(box);
        built = true;
    }
    return built;
}
