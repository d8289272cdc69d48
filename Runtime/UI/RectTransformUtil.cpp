#include "Runtime/UI/RectTransformUtil.h"
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"

namespace
{
// Whether the point lies on the segment a-b: its distance to the segment is exactly 0.
bool OnSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float ex = b.x - a.x;
    const float ey = b.y - a.y;
    const float lengthSquared = ex * ex + ey * ey;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float dx = a.x + t * ex - p.x;
    const float dy = a.y + t * ey - p.y;
    return dx * dx + dy * dy == 0.0f;
}

// An odd number of crossings of the horizontal ray to the right of the point, or the point on
// an edge.
bool InsideQuad(const Vector2f& p, const Vector2f corners[4])
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return true;
    for (int i = 0, j = 3; i < 4; j = i++)
        if (OnSegment(p, corners[i], corners[j]))
            return true;
    return false;
}

// The snapping set-up of a canvas; false when nothing is adjusted.
struct PixelSnap
{
    Matrix4x4f toCanvas;   // element space to the snapping canvas's space
    Matrix4x4f fromCanvas; // and back
    Vector2f origin;       // the snapping canvas's rectangle origin
    float scale;

    bool Prepare(const Transform& element, UI::Canvas* canvas)
    {
        if (canvas == nullptr || canvas->GetRenderMode() == UI::kRenderModeInWorld || !canvas->GetPixelPerfect())
            return false;
        scale = canvas->GetScaleFactor();
        if (scale == 0.0f)
            return false;
        UI::Canvas* snapping = canvas;
        while (snapping->GetParentCanvas() != nullptr && snapping->GetParentCanvas()->GetPixelPerfect())
            snapping = snapping->GetParentCanvas();
        UI::RectTransform* rect = snapping->GetCanvasRectTransform();
        if (rect == nullptr)
            return false;
        MultiplyMatrices4x4f(rect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), toCanvas);
        InvertMatrix4x4Full(toCanvas, fromCanvas);
        const Rectf& canvasRect = rect->GetRect();
        origin = Vector2f(canvasRect.x, canvasRect.y);
        return true;
    }

    Vector3f Snap(const Vector3f& point) const
    {
        Vector3f local;
        PerspectiveMultiplyPoint3(toCanvas, point, local);
        local.x = origin.x + std::floor(scale * (local.x - origin.x) + 0.5f) / scale;
        local.y = origin.y + std::floor(scale * (local.y - origin.y) + 0.5f) / scale;
        Vector3f back;
        PerspectiveMultiplyPoint3(fromCanvas, local, back);
        return back;
    }
};
} // namespace

bool UI::RectTransformUtility::PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, const Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf local = rect->GetRect();
    const Vector3f corners[4] = {
        rect->TransformPoint(Vector3f(local.x, local.y, 0.0f)),
        rect->TransformPoint(Vector3f(local.x, local.y + local.height, 0.0f)),
        rect->TransformPoint(Vector3f(local.x + local.width, local.y + local.height, 0.0f)),
        rect->TransformPoint(Vector3f(local.x + local.width, local.y, 0.0f)),
    };
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangleNoDistance(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangleNoDistance(ray, corners[0], corners[2], corners[3]);
    }
    const Vector2f flat[4] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y}, {corners[3].x, corners[3].y}};
    return InsideQuad(screenPoint, flat);
}

Vector2f UI::RectTransformUtility::PixelAdjustPoint(const Vector2f& point, const Transform* element, Canvas* canvas)
{
    PixelSnap snap;
    if (element == nullptr || !snap.Prepare(*element, canvas))
        return point;
    const Vector3f snapped = snap.Snap(Vector3f(point.x, point.y, 0.0f));
    return Vector2f(snapped.x, snapped.y);
}

Rectf UI::RectTransformUtility::PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf();
    const Rectf r = rect->GetRect();
    PixelSnap snap;
    if (!snap.Prepare(*rect, canvas))
        return r;
    const Vector3f left = snap.Snap(Vector3f(r.x, r.y + r.height * 0.5f, 0.0f));
    const Vector3f bottom = snap.Snap(Vector3f(r.x + r.width * 0.5f, r.y, 0.0f));
    const Vector3f right = snap.Snap(Vector3f(r.x + r.width, r.y + r.height * 0.5f, 0.0f));
    const Vector3f top = snap.Snap(Vector3f(r.x + r.width * 0.5f, r.y + r.height, 0.0f));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
