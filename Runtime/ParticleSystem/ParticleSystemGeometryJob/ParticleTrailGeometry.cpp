#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleTrailGeometry.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/LineCapsAndCorners.h"
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

Vector3f PositionOf(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
}

// The line service's arrays for strips of up to capacity positions, with the positions
// themselves, in one temporary block.
struct TrailScratch
{
    LineGeometryWorkspace line;
    Vector3f* positions = nullptr;
    TrailParticleProperties* properties = nullptr;
    void* block = nullptr;

    explicit TrailScratch(size_t capacity)
    {
        const size_t bytes = capacity * (4 * sizeof(float) + 2 * sizeof(float) + 2 * sizeof(Vector2f) + sizeof(Vector3f) + sizeof(TrailParticleProperties));
        block = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, bytes);
        if (block == nullptr)
            return;
        uint8_t* cursor = static_cast<uint8_t*>(block);
        properties = reinterpret_cast<TrailParticleProperties*>(cursor);
        cursor += capacity * sizeof(TrailParticleProperties);
        line.stripPositions = reinterpret_cast<float*>(cursor);
        cursor += capacity * 4 * sizeof(float);
        line.segmentLengths = reinterpret_cast<float*>(cursor);
        cursor += capacity * sizeof(float);
        line.widthRatios = reinterpret_cast<float*>(cursor);
        cursor += capacity * sizeof(float);
        line.sides = reinterpret_cast<Vector2f*>(cursor);
        cursor += capacity * sizeof(Vector2f);
        line.joinOffsets = reinterpret_cast<Vector2f*>(cursor);
        cursor += capacity * sizeof(Vector2f);
        positions = reinterpret_cast<Vector3f*>(cursor);
    }
    ~TrailScratch() { KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block); }
    TrailScratch(const TrailScratch&) = delete;
    TrailScratch& operator=(const TrailScratch&) = delete;
};

// Writes strips into a fixed range: a strip that does not fit is left out whole.
struct TrailWriter
{
    uint8_t* cursor;
    uint8_t* end;
    uint32_t stride;
    bool lit;
    const Matrix4x4f& cameraToWorld;

    bool Fits(size_t vertices) const { return size_t(end - cursor) >= vertices * stride; }

    // d: the 2D direction the lit vertex's tangent follows.
    void Push(float x, float y, float z, ColorRGBA32 color, float u, const Vector2f& d, float v)
    {
        cursor = lit ? WriteLineVertexWithLightingData(cursor, cameraToWorld, x, y, z, d, color, u, v) : WriteLineVertex(cursor, cameraToWorld, x, y, z, color, u, v);
    }

    // Point j of a strip of m points at view-space p: two vertices, the ends repeated so that the
    // strips of one draw join through degenerate triangles.
    void EmitPoint(const LineGeometryWorkspace& line, int32_t j, int32_t m, const float* p, float width, float u, ColorRGBA32 color)
    {
        const float h = width * 0.5f;
        const int32_t last = m - 1;
        // The line service's sides point the other way round.
        const Vector2f d = line.sides[std::min(j + 1, last)] * -1.0f;
        if (j > 0 && j < last)
        {
            const Vector2f o = line.joinOffsets[j] * -1.0f;
            Push(p[0] - h * o.x, p[1] - h * o.y, p[2], color, u, d, 1.0f);
            Push(p[0] + h * o.x, p[1] + h * o.y, p[2], color, u, d, 0.0f);
            return;
        }
        const float ax = p[0] + h * d.x, ay = p[1] + h * d.y;
        const float bx = p[0] - h * d.x, by = p[1] - h * d.y;
        Push(ax, ay, p[2], color, u, d, 1.0f);
        if (j == 0)
            Push(ax, ay, p[2], color, u, d, 1.0f);
        Push(bx, by, p[2], color, u, d, 0.0f);
        if (j == last)
            Push(bx, by, p[2], color, u, d, 0.0f);
    }
};

// One strip of the m positions in scratch: the properties are per point (ribbons) or one for
// all (per-particle trails, pointProperties false).
void WriteStrip(TrailWriter& writer, TrailScratch& scratch, int32_t m, const TrailJobRecord& record, const TrailModule& trail, float lineWidth,
    bool pointProperties, float shadowBias)
{
    LineGeometryWorkspace& line = scratch.line;
    line.positionCount = m;
    line.alignment = 0;
    line.numCornerVertices = 0;
    line.numCapVertices = 0;
    const float total = TransformLinePoints(line, record.simulationToView, scratch.positions, lineWidth);
    const int32_t mode = trail.textureMode;
    const bool byIndex = mode == 2 || mode == 3;
    // Per-particle trails of p + 1 points run t over j / p; ribbons of n points over j / n.
    const float steps = pointProperties ? float(m) : float(m - 1);
    float travelled = 0.0f;
    for (int32_t j = 0; j < m; ++j)
    {
        travelled += line.segmentLengths[j];
        const float t = byIndex ? float(j) / steps : travelled / total;
        const float u = mode == 1 ? t * total : mode == 3 ? t * steps : t;
        const float c = std::clamp(t, 0.0f, 1.0f);
        const TrailParticleProperties& properties = scratch.properties[pointProperties ? j : 0];
        const float width = properties.width * trail.widthOverTrail.Evaluate(c, properties.random1);
        const ColorRGBA32 color = MultiplyTrailColor(properties.color, ConvertToColorRGBA32(trail.colorOverTrail.Evaluate(c, properties.random2)));
        float* p = line.stripPositions + 4 * j;
        // Towards the viewer: view space looks down -z.
        p[2] += shadowBias * width;
        writer.EmitPoint(line, j, m, p, width, u, color);
    }
}

void WritePerParticleTrails(TrailWriter& writer, const TrailJobRecord& record, const ParticleSystemParticles& particles, const ParticleSystemModules& modules,
    size_t count, float scale, const ColorRGBA32* inherited)
{
    const TrailModule& trail = modules.trail;
    const int64_t entries = particles.trailEntriesPerParticle;
    if (!particles.UsesTrailHistory() || entries <= 0 || particles.trailPoints == nullptr)
        return;
    count = std::min({count, particles.trailCount.size(), particles.trailStart.size()});
    int64_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::min(particles.trailCount[i], entries));
    if (largest == 0)
        return;
    TrailScratch scratch(size_t(largest) + 1);
    if (scratch.block == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const int64_t p = std::min(particles.trailCount[i], entries);
        if (p <= 0)
            continue;
        if (!writer.Fits(size_t(2 * p + 4)))
            return;
        const ParticleTrailPoint* ring = particles.trailPoints + i * size_t(entries);
        const int64_t start = particles.trailStart[i];
        auto pointAt = [&](int64_t j) -> const ParticleTrailPoint& { return ring[size_t((start + p - j) % entries)]; };
        Vector3f* positions = scratch.positions;
        if (record.transformToWorld)
            positions[0] = particles.agePercent[i] >= 100.0f ? pointAt(1).position : TransformPoint(record.systemMatrix, PositionOf(particles, i));
        else
            positions[0] = PositionOf(particles, i);
        for (int64_t j = 1; j <= p; ++j)
            positions[j] = pointAt(j).position;
        if (p >= 2)
        {
            // The oldest point slides towards the next as it expires; two points of one time stay.
            const float lifetime = trail.GetTrailLifetime(particles, i);
            const float oldest = pointAt(p).time;
            const float next = pointAt(p - 1).time;
            const float span = next - oldest;
            float f = span > 0.0f ? ((trail.trailTime - lifetime) - oldest) / span : 0.0f;
            f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
            positions[p] = positions[p] + (positions[p - 1] - positions[p]) * f;
        }
        ComputeTrailParticleProperties(scratch.properties[0], particles, i, record, scale, inherited);
        WriteStrip(writer, scratch, int32_t(p + 1), record, trail, scratch.properties[0].width, false, record.trailShadowBias);
    }
}

void WriteRibbons(TrailWriter& writer, const TrailJobRecord& record, const ParticleSystemParticles& particles, const ParticleSystemModules& modules,
    size_t count, float scale, const ColorRGBA32* inherited)
{
    const TrailModule& trail = modules.trail;
    if (count == 0)
        return;
    const bool split = trail.splitSubEmitterRibbons && particles.UsesRibbonGroup() && particles.ribbonGroup.size() >= count;
    struct Entry
    {
        uint32_t index;
        uint64_t key;
    };
    dynamic_array<Entry> order(MemLabelIdentifier::TempJobAlloc);
    order.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float age = particles.agePercent[i] / particles.invStartLifetime[i];
        uint32_t bits;
        std::memcpy(&bits, &age, sizeof(bits));
        const uint64_t group = split ? uint64_t(particles.ribbonGroup[i]) : 0;
        order[i] = Entry{uint32_t(i), (group << 32) | bits};
    }
    // By group, then oldest first.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
    const size_t ribbons = size_t(std::max(trail.ribbonCount, 1));
    const bool attach = trail.attachRibbonsToTransform;
    TrailScratch scratch(count + 1);
    if (scratch.block == nullptr)
        return;
    const float lineWidth = scale * record.sizeWidthScale * trail.widthOverTrail.scalar;
    for (size_t r = 0; r < ribbons && r < count; ++r)
    {
        size_t e = r;
        while (e < count)
        {
            // One strip: this ribbon's entries up to a group change.
            int32_t n = 0;
            const uint64_t group = order[e].key >> 32;
            for (; e < count && (!split || (order[e].key >> 32) == group); e += ribbons)
            {
                const size_t i = order[e].index;
                scratch.positions[n] = PositionOf(particles, i);
                ComputeTrailParticleProperties(scratch.properties[n], particles, i, record, scale, inherited);
                ++n;
            }
            if (attach)
            {
                scratch.positions[n] = Vector3f::Zero;
                scratch.properties[n] = scratch.properties[n - 1];
                ++n;
            }
            if (!writer.Fits(size_t(2 * n + 2)))
                return;
            if (n == 1)
            {
                // A lone particle draws nothing: four vertices at the camera.
                for (int k = 0; k < 4; ++k)
                    writer.Push(0.0f, 0.0f, 0.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, Vector2f(0.0f, 0.0f), 0.0f);
                continue;
            }
            WriteStrip(writer, scratch, n, record, trail, lineWidth, true, 0.0f);
        }
    }
}
} // namespace

ColorRGBA32 MultiplyTrailColor(ColorRGBA32 a, ColorRGBA32 b)
{
    auto channel = [](uint8_t x, uint8_t y) { return uint8_t((uint32_t(x) * (uint32_t(y) + 1)) >> 8); };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

void PrepareTrailJob(TrailJobRecord& record, ParticleSystem* system, const ParticleSystemRenderer* renderer, const ParticleRenderParams& params, bool shadowCaster)
{
    record = TrailJobRecord();
    if (system == nullptr || renderer == nullptr)
        return;
    ParticleSystemParticles& particles = system->GetParticleStorage();
    const ParticleSystemModules& modules = system->GetModules();
    const TrailModule& trail = modules.trail;
    record.memLabel = particles.GetMemLabel();
    record.particles = &particles;
    record.modules = &modules;
    record.count = particles.GetParticleCount();
    record.isMeshMode = renderer->GetRenderMode() == kParticleRenderMesh ? 1 : 0;
    record.systemScale = params.systemScale;
    const bool simulatesInWorld = system->GetReadOnlyState().moveWithTransform == kSimulationSpaceWorld;
    record.transformToWorld = trail.mode == kTrailModePerParticle && trail.worldSpace && !simulatesInWorld ? 1 : 0;
    if (record.transformToWorld)
        record.simulationToView = params.viewMatrix;
    else
        MultiplyMatrices4x4f(params.viewMatrix, params.simulationToWorld, record.simulationToView);
    record.cameraToWorld = params.cameraToWorld;
    record.cameraToWorld.Get(3, 0) = 0.0f;
    record.cameraToWorld.Get(3, 1) = 0.0f;
    record.cameraToWorld.Get(3, 2) = 0.0f;
    record.cameraToWorld.Get(3, 3) = 1.0f;
    record.systemMatrix = system->GetState().localToWorld;
    record.trailShadowBias = shadowCaster ? trail.shadowBias : 0.0f;
    record.sizeWidthScale = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        const InitialModule& initial = modules.initial;
        const float x = CalculateMinMaxCurveValueRange(initial.startSize[0]).y;
        if (!initial.size3D)
            record.sizeWidthScale = x;
        else if (record.isMeshMode)
            record.sizeWidthScale = std::cbrt(x * CalculateMinMaxCurveValueRange(initial.startSize[1]).y * CalculateMinMaxCurveValueRange(initial.startSize[2]).y);
        else
            record.sizeWidthScale = std::sqrt(x * CalculateMinMaxCurveValueRange(initial.startSize[1]).y);
    }
    particles.AddRef();
}

uint64_t CountTrailVertices(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, size_t count)
{
    const TrailModule& trail = modules.trail;
    if (trail.mode == kTrailModeRibbon)
    {
        const uint64_t n = count;
        const uint64_t k = std::min<uint64_t>(uint64_t(std::max(trail.ribbonCount, 1)), n);
        uint64_t total = 2 * k + 2 * n;
        if (trail.attachRibbonsToTransform)
            total += 2 * k;
        if (trail.splitSubEmitterRibbons)
            total *= 2;
        return n == 0 ? 0 : total;
    }
    if (!particles.UsesTrailHistory())
        return 0;
    const size_t known = std::min(count, particles.trailCount.size());
    const int64_t entries = particles.trailEntriesPerParticle;
    uint64_t total = 0;
    for (size_t i = 0; i < known; ++i)
    {
        const int64_t p = std::min(particles.trailCount[i], entries);
        if (p > 0)
            total += 2 * uint64_t(p) + 4;
    }
    return total;
}

void ComputeTrailParticleProperties(TrailParticleProperties& properties, const ParticleSystemParticles& particles, size_t i, const TrailJobRecord& record,
    float scale, const ColorRGBA32* inherited)
{
    const TrailModule& trail = record.modules->trail;
    float size = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        size = particles.size[0][i];
        if (particles.Uses3DSize())
            size = record.isMeshMode ? std::cbrt(size * particles.size[1][i] * particles.size[2][i]) : std::sqrt(size * particles.size[1][i]);
    }
    properties.width = scale * size;
    const uint32_t seed = particles.randomSeed[i];
    properties.random1 = ParticleRandom01(seed, kTrailWidthStream);
    properties.random2 = ParticleRandom01(seed, kTrailColorStream);
    ColorRGBA32 color(255, 255, 255, 255);
    if (trail.inheritParticleColor && inherited != nullptr)
        color = inherited[i];
    const float age = std::clamp(particles.agePercent[i] * 0.01f, 0.0f, 1.0f);
    properties.color = MultiplyTrailColor(color, ConvertToColorRGBA32(trail.colorOverLifetime.Evaluate(age, ParticleRandom01(seed, kTrailLifetimeColorStream))));
}

void GenerateTrailGeometry(const TrailJobRecord& record, void* vertices, uint32_t vertexCount)
{
    if (record.particles == nullptr || record.modules == nullptr || vertices == nullptr || vertexCount == 0)
        return;
    const ParticleSystemParticles& particles = *record.particles;
    const ParticleSystemModules& modules = *record.modules;
    const TrailModule& trail = modules.trail;
    const bool lit = trail.generateLightingData;
    const uint32_t stride = lit ? kTrailVertexStrideLit : kTrailVertexStride;
    const float scale = std::cbrt(std::fabs(record.systemScale.x * record.systemScale.y * record.systemScale.z));
    const size_t count = std::min(record.count, particles.GetParticleCount());
    uint8_t* begin = static_cast<uint8_t*>(vertices);
    TrailWriter writer{begin, begin + size_t(vertexCount) * stride, stride, lit, record.cameraToWorld};
    ColorRGBA32* inherited = nullptr;
    if (trail.inheritParticleColor && count != 0)
    {
        // The render colours come for every particle there is.
        inherited = static_cast<ColorRGBA32*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, sizeof(ColorRGBA32) * particles.GetParticleCount()));
        if (inherited != nullptr)
            GetRenderColors(modules, particles, inherited, false);
    }
    if (trail.mode == kTrailModeRibbon)
        WriteRibbons(writer, record, particles, modules, count, scale, inherited);
    else
        WritePerParticleTrails(writer, record, particles, modules, count, scale, inherited);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, inherited);
    // What the strips left of the range (split ribbons, strips that did not fit) draws nothing.
    if (writer.cursor < writer.end)
        std::memset(writer.cursor, 0, size_t(writer.end - writer.cursor));
}
