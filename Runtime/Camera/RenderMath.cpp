#include "Runtime/Camera/RenderMath.h"
#include <cmath>
#include <limits>

namespace
{
// Truncation toward zero of a value that must fit an int32; what does not fit, or is no number,
// gives 0 (or the nearest limit).
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t RoundHalfUp(float value)
{
    const float shifted = value + 0.5f;
    return TruncateToInt(shifted >= 0.0f ? shifted : shifted - 0.99999994f);
}

int32_t RoundEdge(float value)
{
    const float shifted = value + 0.5f;
    return shifted > 0.0f ? TruncateToInt(shifted) : 0;
}

// m x (x, y, z, w).
void TransformHomogeneous(const Matrix4x4f& m, float x, float y, float z, float w, float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m.Get(r, 0) * x + m.Get(r, 1) * y + m.Get(r, 2) * z + m.Get(r, 3) * w;
}

Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

RectInt RectfToRectInt(const Rectf& rect)
{
    const int32_t x = RoundHalfUp(rect.x);
    const int32_t y = RoundHalfUp(rect.y);
    const int32_t right = RoundEdge(rect.x + rect.width);
    const int32_t top = RoundEdge(rect.y + rect.height);
    return RectInt(x, y, int32_t(int64_t(right) - x), int32_t(int64_t(top) - y));
}

bool ProjectPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out)
{
    float clip[4];
    TransformHomogeneous(worldToClip, point.x, point.y, point.z, 1.0f, clip);
    if (!(std::fabs(clip[3]) > 1e-7f))
    {
        out = Vector3f();
        return false;
    }
    const Vector3f position = Column(cameraToWorld, 3);
    const Vector3f back = Column(cameraToWorld, 2);
    out.x = float(viewport.x) + (clip[0] / clip[3] + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clip[1] / clip[3] + 1.0f) * float(viewport.height) * 0.5f;
    out.z = -Dot(point - position, back);
    return true;
}

bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out)
{
    out = Vector3f();
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    const float ndcX = (screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ndcY = (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    float q[4];
    TransformHomogeneous(clipToWorld, ndcX, ndcY, 0.95f, 1.0f, q);
    // Written so that values that are no numbers (a degenerate matrix) fail too.
    if (!(std::fabs(q[3]) > 1e-7f))
        return false;
    const Vector3f point(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    const Vector3f position = Column(cameraToWorld, 3);
    const Vector3f back = Column(cameraToWorld, 2);
    const float distance = -Dot(point - position, back);
    if (!(std::fabs(distance) >= 1e-6f))
        return false;
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = point + back * (distance - screen.z);
    else
        out = position + (point - position) * (screen.z / distance);
    return true;
}

void ComputeFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    const float* e = m.GetPtr();
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float sign = (i & 1) == 0 ? 1.0f : -1.0f;
        const Vector3f normal(e[3] + sign * e[row], e[7] + sign * e[4 + row], e[11] + sign * e[8 + row]);
        const float inverseLength = 1.0f / Magnitude(normal);
        planes[i] = Plane(normal * inverseLength, (e[15] + sign * e[12 + row]) * inverseLength);
    }
}
