#include "Runtime/2D/Polygon2D.h"
#include <cmath>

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

void Polygon2D::SetPath(size_t index, const Vector2f* points, size_t count)
{
    if (index >= m_Paths.size())
        SetPathCount(index + 1);
    m_Paths[index].assign(points, points + count);
}

void Polygon2D::ReplaceNonFinitePoints()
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
