#include "Runtime/Graphics/LineCapsAndCorners.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

uint8_t ToByte(float channel)
{
    // NaN gives 0.
    const float clamped = channel >= 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

ColorRGBA32 FirstColor(const ColorRGBAf4& colors)
{
    float r[4], g[4], b[4], a[4];
    math::Store(r, colors.r);
    math::Store(g, colors.g);
    math::Store(b, colors.b);
    math::Store(a, colors.a);
    return ColorRGBA32(ToByte(r[0]), ToByte(g[0]), ToByte(b[0]), ToByte(a[0]));
}

void TransformPoint(const Matrix4x4f& m, float x, float y, float z, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z + m.Get(row, 3);
}

void TransformDirection(const Matrix4x4f& m, float x, float y, float z, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z;
}

Vector2f Rotate(const Vector2f& v, float angle)
{
    const float turns = angle * (0.5f / kPi);
    const float c = FastSinTurns(turns + 0.25f);
    const float s = FastSinTurns(turns);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

template<bool kLighting>
uint8_t* Write(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector2f& at, float z, const Vector2f& side, ColorRGBA32 color, float u, float v)
{
    if constexpr (kLighting)
        return WriteLineVertexWithLightingData(cursor, toWorld, at.x, at.y, z, side, color, u, v);
    else
        return WriteLineVertex(cursor, toWorld, at.x, at.y, z, color, u, v);
}

template<bool kLighting>
uint8_t* Cap(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, float halfWidth, ColorRGBA32 color, float u, bool end,
    const Vector2f& direction, int32_t capVertices)
{
    if (capVertices < -1)
        return cursor;
    const float step = (end == (point.z > 0.0f) ? 1.0f : -1.0f) * kPi / float(capVertices + 1);
    const Vector2f centre(point.x, point.y);
    for (int32_t k = 0; k <= capVertices + 1; ++k)
    {
        const Vector2f rim = centre + Rotate(direction, step * float(k)) * halfWidth;
        const float v = float(k) / float(capVertices + 1);
        if (step > 0.0f)
        {
            cursor = Write<kLighting>(cursor, toWorld, rim, point.z, direction, color, u, v);
            cursor = Write<kLighting>(cursor, toWorld, centre, point.z, direction, color, u, 0.5f);
        }
        else
        {
            cursor = Write<kLighting>(cursor, toWorld, centre, point.z, direction, color, u, 0.5f);
            cursor = Write<kLighting>(cursor, toWorld, rim, point.z, direction, color, u, v);
        }
    }
    return cursor;
}

template<bool kLighting>
uint8_t* Corner(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, const Vector2f& joinOffset, const Vector2f& incoming,
    const Vector2f& outgoing, float halfWidth, ColorRGBA32 color, float u, int32_t cornerVertices)
{
    if (cornerVertices <= 0)
        return cursor;
    float turn = FastAtan2(outgoing.y, outgoing.x) - FastAtan2(incoming.y, incoming.x);
    if (turn > kPi)
        turn -= 2.0f * kPi;
    else if (turn < -kPi)
        turn += 2.0f * kPi;
    float side = turn >= 0.0f ? 1.0f : -1.0f;
    if (!(point.z > 0.0f))
        side = -side;
    const Vector2f fixed = Vector2f(point.x, point.y) + joinOffset * (side * halfWidth);
    const float reach = side * 2.0f * halfWidth;
    for (int32_t k = 0; k <= cornerVertices; ++k)
    {
        const Vector2f sweeping = fixed + Rotate(incoming, float(k) * turn / float(cornerVertices)) * reach;
        const Vector2f& first = reach < 0.0f ? sweeping : fixed;
        const Vector2f& second = reach < 0.0f ? fixed : sweeping;
        // The lighting form's tangent is the pair's difference: the writer turns side (s.x, s.y)
        // into (s.y, -s.x).
        const Vector2f difference = second - first;
        const Vector2f tangentSide(-difference.y, difference.x);
        cursor = Write<kLighting>(cursor, toWorld, first, point.z, tangentSide, color, u, 1.0f);
        cursor = Write<kLighting>(cursor, toWorld, second, point.z, tangentSide, color, u, 0.0f);
    }
    return cursor;
}
} // namespace

float FastSinTurns(float turns)
{
    if (!std::isfinite(turns))
        return 0.0f;
    // Into -0.5..0.5 turns, then folded into -0.25..0.25 (sin(0.5 - x) = sin(x)).
    float x = turns - std::nearbyint(turns);
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    const float a = x * (2.0f * kPi);
    const float a2 = a * a;
    // Taylor terms to a^11: below 1e-7 at a quarter turn.
    return a * (1.0f + a2 * (-1.0f / 6.0f + a2 * (1.0f / 120.0f + a2 * (-1.0f / 5040.0f + a2 * (1.0f / 362880.0f + a2 * (-1.0f / 39916800.0f))))));
}

float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;
    // atan of a ratio in 0..1 by an odd polynomial (error about 1e-5), then the octant.
    const bool steep = ay > ax;
    const float z = steep ? ax / ay : ay / ax;
    const float z2 = z * z;
    float angle = z * (0.9998660f + z2 * (-0.3302995f + z2 * (0.1801410f + z2 * (-0.0851330f + z2 * 0.0208351f))));
    if (steep)
        angle = 0.5f * kPi - angle;
    if (x < 0.0f)
        angle = kPi - angle;
    return y < 0.0f ? -angle : angle;
}

ColorRGBA32 EvaluateLineColorBlend(const Gradient& gradient, float t)
{
    return FirstColor(gradient.Evaluate4(math::Splat(t)));
}

ColorRGBA32 EvaluateLineColorFixed(const Gradient& gradient, float t)
{
    return FirstColor(gradient.Evaluate4Fixed(math::Splat(t)));
}

ColorRGBA32 EvaluateLineColor(const Gradient& gradient, float t)
{
    return gradient.m_Mode == kGradientModeFixed ? EvaluateLineColorFixed(gradient, t) : EvaluateLineColorBlend(gradient, t);
}

uint8_t* WriteLineVertex(uint8_t* cursor, const Matrix4x4f& toWorld, float x, float y, float z, ColorRGBA32 color, float u, float v)
{
    float position[3];
    TransformPoint(toWorld, x, y, z, position);
    const float uv[2] = {u, v};
    std::memcpy(cursor, position, 12);
    std::memcpy(cursor + 12, &color, 4);
    std::memcpy(cursor + 16, uv, 8);
    return cursor + 24;
}

uint8_t* WriteLineVertexWithLightingData(uint8_t* cursor, const Matrix4x4f& toWorld, float x, float y, float z, const Vector2f& side, ColorRGBA32 color,
    float u, float v)
{
    float position[3];
    float normal[3];
    float tangent[4];
    TransformPoint(toWorld, x, y, z, position);
    TransformDirection(toWorld, 0.0f, 0.0f, 1.0f, normal);
    TransformDirection(toWorld, side.y, -side.x, 0.0f, tangent);
    tangent[3] = 1.0f;
    const float uv[2] = {u, v};
    std::memcpy(cursor, position, 12);
    std::memcpy(cursor + 12, normal, 12);
    std::memcpy(cursor + 24, tangent, 16);
    std::memcpy(cursor + 40, &color, 4);
    std::memcpy(cursor + 44, uv, 8);
    return cursor + 52;
}

uint8_t* EmitLineCap(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, float halfWidth, ColorRGBA32 color, float u, bool end,
    const Vector2f& direction, int32_t capVertices)
{
    return Cap<true>(cursor, toWorld, point, halfWidth, color, u, end, direction, capVertices);
}

uint8_t* EmitLineCapCompact(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, float halfWidth, ColorRGBA32 color, float u, bool end,
    const Vector2f& direction, int32_t capVertices)
{
    return Cap<false>(cursor, toWorld, point, halfWidth, color, u, end, direction, capVertices);
}

uint8_t* EmitLineCorner(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, const Vector2f& joinOffset, const Vector2f& incoming,
    const Vector2f& outgoing, float halfWidth, ColorRGBA32 color, float u, int32_t cornerVertices)
{
    return Corner<true>(cursor, toWorld, point, joinOffset, incoming, outgoing, halfWidth, color, u, cornerVertices);
}

uint8_t* EmitLineCornerCompact(uint8_t* cursor, const Matrix4x4f& toWorld, const Vector3f& point, const Vector2f& joinOffset, const Vector2f& incoming,
    const Vector2f& outgoing, float halfWidth, ColorRGBA32 color, float u, int32_t cornerVertices)
{
    return Corner<false>(cursor, toWorld, point, joinOffset, incoming, outgoing, halfWidth, color, u, cornerVertices);
}
