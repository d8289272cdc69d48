#include "Runtime/2D/Polygon2D.h"
#include <cmath>
#include "Runtime/2D/Sprite.h"
#include "Runtime/Logging/LogAssert.h"

Polygon2D::Polygon2D() : m_Paths(MemLabelIdentifier::Geometry)
{
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}

void Polygon2D::SetPathCount(size_t count)
{
    while (m_Paths.size() > count)
        m_Paths.pop_back();
    while (m_Paths.size() < count)
        m_Paths.push_back(TPath(MemLabelIdentifier::Geometry));
}

void Polygon2D::SetPath(int64_t index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || uint64_t(index) >= m_Paths.size())
    {
        DebugStringToFile("Failed setting path. Index is out of bounds.", kLogModeError, "", 27);
        return;
    }
    TPath& path = m_Paths[size_t(index)];
    // A path set to itself stays as it is.
    if (points == path.data() && count == path.size())
        return;
    TPath copy(MemLabelIdentifier::Geometry);
    copy.assign(points, points + count);
    path.swap(copy);
}

void Polygon2D::SetDefaultBox()
{
    SetPathCount(1);
    TPath& path = m_Paths[0];
    if (path.capacity() < path.size() + 4)
        path.reserve_exact(path.size() + 4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::GenerateRegularPolygon(int32_t sides, const Vector2f& scale, const Vector2f& offset)
{
    m_Paths.clear();
    if (sides <= 0)
        return;
    SetPathCount(1);
    TPath& path = m_Paths[0];
    path.reserve(size_t(sides));
    const float step = 6.2831855f / float(sides);
    float angle = 0.0f;
    for (int32_t i = 0; i < sides; ++i, angle += step)
        path.push_back(Vector2f(offset.x - scale.x * std::sin(angle), offset.y + scale.y * std::cos(angle)));
}

void Polygon2D::SanitizePoints()
{
    for (TPath& path : m_Paths)
    {
        for (Vector2f& point : path)
        {
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                point = Vector2f(0.0f, 0.0f);
        }
    }
}

void Polygon2D::GenerateFromSprite(const Sprite* sprite, const Vector2f& offset, uint8_t alphaThreshold, bool keepHoles, float detail)
{
    m_Paths.clear();
    if (sprite == nullptr)
        return;
    const dynamic_array<dynamic_array<Vector2f>>& shape = sprite->GetPhysicsShape();
    if (!shape.empty())
    {
        SetPathCount(shape.size());
        for (size_t i = 0; i < shape.size(); ++i)
            m_Paths[i].assign(shape[i].begin(), shape[i].end());
    }
    else
        sprite->GenerateOutline(alphaThreshold, keepHoles, m_Paths, 0, detail);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (TPath& path : m_Paths)
    {
        for (Vector2f& point : path)
            point = Vector2f(point.x + offset.x, point.y + offset.y);
    }
}

void Polygon2D::AdoptListLabel()
{
    for (TPath& path : m_Paths)
    {
        if (path.get_label() == m_Paths.get_label())
            continue;
        TPath relabelled(m_Paths.get_label());
        relabelled.assign(path.begin(), path.end());
        path.swap(relabelled);
    }
}
