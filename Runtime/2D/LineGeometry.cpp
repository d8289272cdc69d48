#include "Runtime/2D/LineGeometry.h"
#include <algorithm>
#include <cmath>
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/LineCapsAndCorners.h"

namespace
{
constexpr float kDegenerateSquaredLength = 1e-6f;
constexpr float kMinimumTotalLength = 1e-6f;
constexpr float kSlopeLimit = 100000.0f;

float Length2D(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Unit length, or false for a zero (or non-finite) vector.
bool Normalized(Vector2f& v)
{
    const float squared = v.x * v.x + v.y * v.y;
    if (!(squared > 1e-30f) || !std::isfinite(squared))
        return false;
    const float inverse = 1.0f / std::sqrt(squared);
    v = v * inverse;
    return true;
}

float AwayFromZero(float value)
{
    if (std::fabs(value) >= 0.01f)
        return value;
    return value < 0.0f ? -0.01f : 0.01f;
}

struct Workspace
{
    LineGeometryWorkspace view;
    void* block = nullptr;

    explicit Workspace(int32_t count)
    {
        const size_t n = size_t(count);
        const size_t bytes = n * (4 * sizeof(float) + 2 * sizeof(float) + sizeof(Vector2f) * 2);
        block = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, bytes);
        uint8_t* cursor = static_cast<uint8_t*>(block);
        view.stripPositions = reinterpret_cast<float*>(cursor);
        cursor += n * 4 * sizeof(float);
        view.segmentLengths = reinterpret_cast<float*>(cursor);
        cursor += n * sizeof(float);
        view.widthRatios = reinterpret_cast<float*>(cursor);
        cursor += n * sizeof(float);
        view.sides = reinterpret_cast<Vector2f*>(cursor);
        cursor += n * sizeof(Vector2f);
        view.joinOffsets = reinterpret_cast<Vector2f*>(cursor);
        view.positionCount = count;
    }
    ~Workspace() { KESTU_FREE(MemLabelIdentifier::TempAlloc, block); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
};
} // namespace

uint64_t GetLineVertexCount(int64_t positionCount, int32_t cornerVertices, int32_t capVertices)
{
    if (positionCount < 2)
        return 0;
    const uint64_t n = uint64_t(positionCount);
    const uint64_t c = uint64_t(std::max(cornerVertices, 0));
    uint64_t count = 2 * n + 2 * c * (n - 2);
    if (capVertices > 0)
        count += 4 * uint64_t(capVertices) + 8;
    return count;
}

float TransformLinePoints(LineGeometryWorkspace& workspace, const Matrix4x4f& toStrip, const Vector3f* positions, float widthMultiplier)
{
    const int32_t n = workspace.positionCount;
    float* P = workspace.stripPositions;
    for (int32_t i = 0; i < n; ++i)
    {
        const Vector3f& p = positions[i];
        for (int row = 0; row < 3; ++row)
            P[i * 4 + row] = toStrip.Get(row, 0) * p.x + toStrip.Get(row, 1) * p.y + toStrip.Get(row, 2) * p.z + toStrip.Get(row, 3);
        P[i * 4 + 3] = 1.0f;
    }
    // A multiplier of 0 would make the ratios infinite.
    const float twiceWidth = 2.0f * std::max(widthMultiplier, 1e-30f);
    float total = 0.0f;
    Vector3f lastGood(1.0f, 0.0f, 0.0f);
    bool haveGood = false;
    auto difference = [P](int32_t a, int32_t b) { return Vector3f(P[a * 4] - P[b * 4], P[a * 4 + 1] - P[b * 4 + 1], P[a * 4 + 2] - P[b * 4 + 2]); };
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t j = std::max(i, 1);
        Vector3f D = difference(j - 1, j);
        const float squared = SqrMagnitude(D);
        const float L = std::sqrt(squared);
        workspace.segmentLengths[i] = i >= 1 ? L : 0.0f;
        total += workspace.segmentLengths[i];
        workspace.widthRatios[i] = Length2D(D.x, D.y) / twiceWidth;
        if (squared < kDegenerateSquaredLength)
        {
            const Vector3f next = j < n - 1 ? difference(j, j + 1) : Vector3f::Zero;
            if (j < n - 1 && SqrMagnitude(next) >= kDegenerateSquaredLength)
                D = next;
            else
                D = haveGood ? lastGood : Vector3f(1.0f, 0.0f, 0.0f);
        }
        else
        {
            lastGood = D;
            haveGood = true;
        }
        Vector2f S;
        if (workspace.alignment == 0)
        {
            const Vector3f Q(AwayFromZero(P[i * 4]), AwayFromZero(P[i * 4 + 1]), AwayFromZero(P[i * 4 + 2]));
            S = Vector2f(Q.y * D.z - Q.z * D.y, Q.z * D.x - Q.x * D.z);
        }
        else
            S = Vector2f(D.y, -D.x);
        // A side along the view ray has no direction: the previous one stands in.
        if (!Normalized(S))
            S = i > 0 ? workspace.sides[i - 1] : Vector2f(0.0f, 1.0f);
        workspace.sides[i] = S;
        if (i >= 1 && L < twiceWidth)
        {
            const float f = 2.0f * std::max(workspace.widthRatios[i] - 0.5f, 0.0f);
            Vector2f& previous = workspace.sides[i - 1];
            Vector2f& current = workspace.sides[i];
            const Vector2f A = (previous + current) * 0.5f;
            Vector2f adjustedPrevious = A + (previous - A) * f;
            Vector2f adjustedCurrent = A + (current - A) * f;
            if (Normalized(adjustedPrevious))
                previous = adjustedPrevious;
            if (Normalized(adjustedCurrent))
                current = adjustedCurrent;
        }
    }
    for (int32_t k = 0; k + 2 < n; ++k)
    {
        const Vector2f r = workspace.sides[k + 1];
        const Vector2f s = workspace.sides[k + 2];
        const float w = std::clamp(-r.x / r.y, -kSlopeLimit, kSlopeLimit);
        const float C = std::clamp(-s.x / s.y, -kSlopeLimit, kSlopeLimit);
        Vector2f G = r * -1.0f;
        if (std::fabs(w - C) >= 1e-5f)
        {
            const float b1 = -r.y - w * -r.x;
            const float b2 = -s.y - C * -s.x;
            const float x = (b2 - b1) / (w - C);
            const Vector2f X(x, w * x + b1);
            const Vector2f minus = s - r;
            const Vector2f plus = s + r;
            const float g = std::min(std::clamp(50.0f * (minus.x * minus.x + minus.y * minus.y), 0.0f, 1.0f),
                std::clamp(50.0f * (plus.x * plus.x + plus.y * plus.y), 0.0f, 1.0f));
            G = (r + X) * g - r;
        }
        const float H = std::max(3.0f * std::clamp(workspace.widthRatios[k], 0.0f, 1.0f), 1.0f);
        const float squared = G.x * G.x + G.y * G.y;
        if (squared > H * H)
            G = G * (H / std::sqrt(squared));
        workspace.joinOffsets[k + 1] = G;
    }
    return std::max(total, kMinimumTotalLength);
}

void BuildLineGeometry(uint8_t* vertices, const LineParameters& parameters, const Matrix4x4f& toStrip, const Matrix4x4f& toWorld, const Vector3f* positions,
    const float* weights, int32_t positionCount, float bias)
{
    if (vertices == nullptr || positions == nullptr || positionCount < 2)
        return;
    const int32_t n = positionCount;
    Workspace scratch(n);
    LineGeometryWorkspace& workspace = scratch.view;
    workspace.numCornerVertices = parameters.numCornerVertices;
    workspace.numCapVertices = parameters.numCapVertices;
    workspace.alignment = parameters.alignment;
    const float total = TransformLinePoints(workspace, toStrip, positions, parameters.widthMultiplier);

    const int32_t mode = parameters.textureMode;
    const bool byIndex = mode == 2 || mode == 3;
    const int32_t c = std::max(parameters.numCornerVertices, 0);
    const int32_t d = parameters.numCapVertices;
    const bool lighting = parameters.generateLightingData;
    // Each evaluation of the shared curve goes through a cache of this job's own.
    AnimationCurveTpl<float>::Cache widthCache;
    AnimationCurveTpl<float>& curve = const_cast<AnimationCurveTpl<float>&>(parameters.widthCurve);
    uint8_t* cursor = vertices;
    float travelled = 0.0f;
    auto plain = [&](const Vector2f& at, float z, const Vector2f& side, ColorRGBA32 color, float u, float v) {
        cursor = lighting ? WriteLineVertexWithLightingData(cursor, toWorld, at.x, at.y, z, side, color, u, v)
                          : WriteLineVertex(cursor, toWorld, at.x, at.y, z, color, u, v);
    };
    for (int32_t i = 0; i < n; ++i)
    {
        travelled += workspace.segmentLengths[i];
        const float a = byIndex ? float(i) / float(n - 1) : travelled / total;
        const float t = std::clamp(a, 0.0f, 1.0f);
        const float u = mode == 1 ? a * total : mode == 3 ? a * float(n - 1) : a;
        const ColorRGBA32 color = EvaluateLineColor(parameters.colorGradient, t);
        const float weight = weights != nullptr ? weights[i] : 1.0f;
        const float width = (curve.GetKeyCount() != 0 ? curve.Evaluate(t, &widthCache) : 0.0f) * parameters.widthMultiplier * weight;
        const float h = width * 0.5f;
        float* P = workspace.stripPositions + i * 4;
        P[2] += width * bias;
        const Vector2f at(P[0], P[1]);
        const Vector3f point(P[0], P[1], P[2]);
        const bool inner = i > 0 && i < n - 1;
        if (inner && c > 0)
        {
            cursor = lighting ? EmitLineCorner(cursor, toWorld, point, workspace.joinOffsets[i], workspace.sides[i], workspace.sides[i + 1], h, color, u, c)
                              : EmitLineCornerCompact(cursor, toWorld, point, workspace.joinOffsets[i], workspace.sides[i], workspace.sides[i + 1], h, color, u, c);
        }
        else if (inner)
        {
            const Vector2f& G = workspace.joinOffsets[i];
            const Vector2f& side = workspace.sides[i + 1];
            plain(at + G * h, P[2], side, color, u, 1.0f);
            plain(at - G * h, P[2], side, color, u, 0.0f);
        }
        else
        {
            const Vector2f& side = workspace.sides[std::min(i + 1, n - 1)];
            if (i == 0 && d > 0)
                cursor = lighting ? EmitLineCap(cursor, toWorld, point, h, color, u, false, side, d)
                                  : EmitLineCapCompact(cursor, toWorld, point, h, color, u, false, side, d);
            plain(at - side * h, P[2], side, color, u, 1.0f);
            plain(at + side * h, P[2], side, color, u, 0.0f);
            if (i == n - 1 && d > 0)
                cursor = lighting ? EmitLineCap(cursor, toWorld, point, h, color, u, true, side, d)
                                  : EmitLineCapCompact(cursor, toWorld, point, h, color, u, true, side, d);
        }
    }
}
