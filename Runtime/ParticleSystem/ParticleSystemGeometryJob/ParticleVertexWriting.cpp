#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexWriting.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
constexpr uint32_t kStreamRandomOffset = 0x3FB09A55u;
constexpr uint32_t kFlipUOffset = 0x294FB5C7u;
constexpr uint32_t kFlipVOffset = 0x00D4CB82u;
uint8_t gStreamMarker;
constexpr size_t kParticleStagingBlockBytes = 16384;

void Put(uint8_t* record, size_t word, float value)
{
    std::memcpy(record + word * 4, &value, 4);
}

// One float of the records of particles begin to end-1: value(p) at at + p * stride.
template <typename Value>
void StageEach(uint8_t* at, uint32_t stride, size_t begin, size_t end, Value value)
{
    at += begin * stride;
    for (size_t p = begin; p < end; ++p, at += stride)
    {
        const float v = value(p);
        std::memcpy(at, &v, 4);
    }
}

// One float of the records from a particle array; zeros without the array.
void StageColumn(uint8_t* at, uint32_t stride, size_t begin, size_t end, const float* column)
{
    if (column == nullptr)
        StageEach(at, stride, begin, end, [](size_t) { return 0.0f; });
    else
        StageEach(at, stride, begin, end, [column](size_t p) { return column[p]; });
}

// Components 0 to components-1 of the random kinds, four particles at a time.
void StageRandoms(uint8_t* at, uint32_t stride, size_t begin, size_t end, uint32_t components, const uint32_t* seeds)
{
    const size_t groups = begin + ((end - begin) & ~size_t(3));
    for (size_t p = begin; p < groups; p += 4)
        for (uint32_t c = 0; c < components; ++c)
        {
            alignas(16) float r[4];
            math::Store(r, ParticleRandom01x4(seeds + p, kStreamRandomOffset + c));
            for (size_t lane = 0; lane < 4; ++lane)
                std::memcpy(at + (p + lane) * stride + c * 4, &r[lane], 4);
        }
    for (size_t p = groups; p < end; ++p)
        for (uint32_t c = 0; c < components; ++c)
            Put(at + p * stride, c, ParticleRandom01(seeds[p], kStreamRandomOffset + c));
}

// The values of kind whose staging reads the particle arrays, for particles begin to end-1 (at is
// the kind's place in particle 0's record), one kind at a time so that each loop reads its columns
// straight through.
void StageKind(uint32_t kind, uint8_t* at, uint32_t stride, size_t begin, size_t end, bool rotation3D, const ParticleRenderParams& params,
    const ParticleSystemParticles& particles, const float* frames)
{
    const float frameCount = params.frameCount;
    switch (kind)
    {
        case ParticleSystemVertexStream::UV3:
        case ParticleSystemVertexStream::UV4:
            // Nothing writes them: zeros keep the vertex bytes defined.
            StageColumn(at, stride, begin, end, nullptr);
            StageColumn(at + 4, stride, begin, end, nullptr);
            return;
        case ParticleSystemVertexStream::AnimationBlend:
            if (frames == nullptr)
                StageColumn(at, stride, begin, end, nullptr);
            else
                StageEach(at, stride, begin, end, [frames, frameCount](size_t p) {
                    const float F = frames[p] * frameCount;
                    return F - std::trunc(F);
                });
            return;
        case ParticleSystemVertexStream::AnimationFrame:
            if (frames == nullptr)
                StageColumn(at, stride, begin, end, nullptr);
            else
                StageEach(at, stride, begin, end, [frames, frameCount](size_t p) { return frames[p] * frameCount; });
            return;
        case ParticleSystemVertexStream::SizeX:
        case ParticleSystemVertexStream::SizeXY:
        case ParticleSystemVertexStream::SizeXYZ:
        {
            const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
            const bool size3D = particles.Uses3DSize();
            for (uint32_t c = 0; c <= kind - ParticleSystemVertexStream::SizeX; ++c)
                StageColumn(at + c * 4, stride, begin, end, sizes[size3D ? c : 0].data());
            return;
        }
        case ParticleSystemVertexStream::Rotation:
            StageColumn(at, stride, begin, end, particles.rotation[2].data());
            return;
        case ParticleSystemVertexStream::Rotation3D:
            StageColumn(at, stride, begin, end, rotation3D ? particles.rotation[0].data() : nullptr);
            StageColumn(at + 4, stride, begin, end, rotation3D ? particles.rotation[1].data() : nullptr);
            StageColumn(at + 8, stride, begin, end, particles.rotation[2].data());
            return;
        case ParticleSystemVertexStream::AngularVelocity:
            StageColumn(at, stride, begin, end, particles.UsesAngularVelocity() ? particles.angularVelocity[2].data() : nullptr);
            return;
        case ParticleSystemVertexStream::AngularVelocity3D:
        {
            const bool present = particles.UsesAngularVelocity();
            StageColumn(at, stride, begin, end, present && rotation3D ? particles.angularVelocity[0].data() : nullptr);
            StageColumn(at + 4, stride, begin, end, present && rotation3D ? particles.angularVelocity[1].data() : nullptr);
            StageColumn(at + 8, stride, begin, end, present ? particles.angularVelocity[2].data() : nullptr);
            return;
        }
        case ParticleSystemVertexStream::NormalizedAge:
        {
            const float* age = particles.agePercent.data();
            StageEach(at, stride, begin, end, [age](size_t p) { return age[p] * 0.01f; });
            return;
        }
        case ParticleSystemVertexStream::InverseStartLifetime:
            StageColumn(at, stride, begin, end, particles.invStartLifetime.data());
            return;
        default: break;
    }
    if (kind >= ParticleSystemVertexStream::StableRandom1 && kind <= ParticleSystemVertexStream::StableRandom4)
    {
        StageRandoms(at, stride, begin, end, kind - ParticleSystemVertexStream::StableRandom1 + 1, particles.randomSeed.data());
        return;
    }
    if (kind >= ParticleSystemVertexStream::VaryingRandom1 && kind <= ParticleSystemVertexStream::VaryingRandom4)
    {
        const float* ages = particles.agePercent.data();
        const uint32_t* seeds = particles.randomSeed.data();
        for (size_t p = begin; p < end; ++p)
        {
            // The age in steps of 1e-5 percent; out-of-range ages wrap like the integer conversion.
            const double steps = std::trunc(double(ages[p]) * 100000.0);
            const uint32_t age = std::isfinite(steps) ? uint32_t(int64_t(std::fmod(steps, 4294967296.0))) : 0u;
            for (uint32_t c = 0; c <= kind - ParticleSystemVertexStream::VaryingRandom1; ++c)
                Put(at + p * stride, c, ParticleRandom01(seeds[p] + age, kStreamRandomOffset + c));
        }
        return;
    }
    if (kind >= ParticleSystemVertexStream::CustomData1X && kind <= ParticleSystemVertexStream::CustomData2XYZW)
    {
        const int set = kind >= ParticleSystemVertexStream::CustomData2X ? 1 : 0;
        const uint32_t first = set == 0 ? ParticleSystemVertexStream::CustomData1X : ParticleSystemVertexStream::CustomData2X;
        for (uint32_t c = 0; c <= kind - first; ++c)
            StageColumn(at + c * 4, stride, begin, end, particles.UsesCustomData(set) ? particles.customData[set][c].data() : nullptr);
        return;
    }
    if (kind >= ParticleSystemVertexStream::NoiseSum1 && kind <= ParticleSystemVertexStream::NoiseSum3)
    {
        for (uint32_t c = 0; c <= kind - ParticleSystemVertexStream::NoiseSum1; ++c)
            StageColumn(at + c * 4, stride, begin, end, particles.UsesNoiseStreamA() ? particles.noiseStreamA[c].data() : nullptr);
        return;
    }
    if (kind >= ParticleSystemVertexStream::NoiseImpulse1 && kind <= ParticleSystemVertexStream::NoiseImpulse3)
        for (uint32_t c = 0; c <= kind - ParticleSystemVertexStream::NoiseImpulse1; ++c)
            StageColumn(at + c * 4, stride, begin, end, particles.UsesNoiseStreamB() ? particles.noiseStreamB[c].data() : nullptr);
}

bool StagedByTheWriter(uint32_t kind)
{
    return kind == ParticleSystemVertexStream::UV || kind == ParticleSystemVertexStream::UV2 || kind == ParticleSystemVertexStream::Center || kind == ParticleSystemVertexStream::VertexIndex ||
           kind == ParticleSystemVertexStream::Velocity || kind == ParticleSystemVertexStream::Speed;
}

struct Rect
{
    float uLeft, uRight, vBottom, vTop;
};

// The next frame's rectangle: grid frames are not wrapped (the one after the last tile lies below
// the sheet), sprite frames are.
Rect NextFrameRect(const ParticleRenderParams& params, const ParticleQuadSources& sources, float F)
{
    const float f = std::floor(F);
    const float n = f + 1.0f;
    if (sources.spriteMode && sources.spriteCount != 0)
    {
        const float wrapped = n >= params.frameCount ? 0.0f : n;
        const uint32_t index = wrapped >= 0.0f ? uint32_t(std::min(wrapped, float(sources.spriteCount - 1))) : 0u;
        const UVModuleSpriteFrame& e = sources.sprites[index];
        return {e.uvMin.x, e.uvMax.x, e.uvMin.y, e.uvMax.y};
    }
    const float tilesX = float(std::max(params.renderFlags & kParticleRenderTilesXMask, 1u));
    const float tilesY = float(std::max((params.renderFlags >> kParticleRenderTilesYShift) & 0x1FFu, 1u));
    const float ix = 1.0f / tilesX, iy = 1.0f / tilesY;
    const float row = std::floor(F * ix + ix);
    const float column = n - tilesX * row;
    const float uLeft = column * ix;
    const float vBottom = (1.0f - iy) - row * iy;
    return {uLeft, uLeft + ix, vBottom, vBottom + iy};
}

Vector3f RotateBy(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}
} // namespace

void StageCustomStreams(const uint8_t* streams, uint8_t* staging, uint32_t recordSize, bool rotation3D, const ParticleRenderParams& params,
    const ParticleSystemParticles& particles, size_t count, const float* frames, uint8_t* (&table)[kParticleStreamKinds], bool instanced)
{
    std::fill(std::begin(table), std::end(table), nullptr);
    uint32_t offset = 0;
    uint8_t stagedKinds[kParticleStreamKinds];
    uint32_t stagedOffsets[kParticleStreamKinds];
    size_t staged = 0;
    for (size_t i = 0; i < kParticleStreamKinds && streams[i] != ParticleSystemVertexStream::kStreamListEnd; ++i)
    {
        const uint32_t kind = streams[i];
        if (kind > ParticleSystemVertexStream::kStreamListEnd)
        {
            ErrorStringMsg(kUnexpectedVertexStreamError, int(kind));
            continue;
        }
        const bool uv = kind >= ParticleSystemVertexStream::UV && kind <= ParticleSystemVertexStream::UV4;
        if (kind <= ParticleSystemVertexStream::Color || (uv && instanced))
        {
            table[kind] = &gStreamMarker;
            continue;
        }
        const uint32_t bytes = uv ? 8u : 4u * GetParticleStreamFloatCount(kind);
        // The layout sized the record from the same list; never write past it.
        if (staging == nullptr || offset + bytes > recordSize)
            break;
        table[kind] = staging + offset;
        if (!StagedByTheWriter(kind))
        {
            stagedKinds[staged] = uint8_t(kind);
            stagedOffsets[staged++] = offset;
        }
        offset += bytes;
    }
    // Blocks of particles whose records stay in the cache while every kind is staged into them.
    const size_t block = std::max<size_t>(4, (kParticleStagingBlockBytes / std::max(recordSize, 1u)) & ~size_t(3));
    for (size_t begin = 0; begin < count; begin += block)
    {
        const size_t end = std::min(count, begin + block);
        for (size_t k = 0; k < staged; ++k)
            StageKind(stagedKinds[k], staging + stagedOffsets[k], recordSize, begin, end, rotation3D, params, particles, frames);
    }
}

void WriteCustomQuadVertices(uint8_t* out, const ParticleQuadVertex* quads, size_t count, const ParticleRenderParams& params,
    const ParticleRendererSettings& settings, const ParticleSystemParticles& particles, const ParticleQuadSources& sources, bool rotation3D)
{
    if (count == 0)
        return;
    const size_t padded = (count + 3) & ~size_t(3);
    const uint32_t recordSize = settings.texCoordBytes;
    const size_t stagingBytes = size_t(recordSize) * padded;
    alignas(16) uint8_t stack[kParticleStagingStackBytes];
    uint8_t* staging = nullptr;
    bool heap = false;
    if (stagingBytes != 0)
    {
        if (stagingBytes + 15 <= kParticleStagingStackBytes)
            staging = stack;
        else
        {
            staging = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, stagingBytes, 16));
            heap = true;
        }
        std::memset(staging, 0, stagingBytes);
    }
    uint8_t* table[kParticleStreamKinds];
    StageCustomStreams(settings.activeStreams, staging, recordSize, rotation3D, params, particles, count, sources.frames, table, false);

    const bool flipActive = (params.renderFlags & kParticleRenderFlipActive) != 0;
    const bool nextFrame = (params.renderFlags & kParticleRenderSheetActive) != 0 && (params.renderFlags & (2u << kParticleRenderUVChannelShift)) != 0;
    const bool shadow = (params.renderFlags & kParticleRenderShadowCaster) != 0;
    const Vector3f depthAxis(params.cameraToWorld.Get(0, 2), params.cameraToWorld.Get(1, 2), params.cameraToWorld.Get(2, 2));
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    const bool modified = particles.UsesSpeedModifier();
    const Matrix4x4f& m = params.simulationToWorld;
    uint8_t* cursor = out;
    for (size_t o = 0; o < padded; ++o)
    {
        const size_t H = sources.order != nullptr ? sources.order[o].index : std::min(o, count - 1);
        const ParticleQuadVertex* corners = quads + o * 4;
        uint8_t* record = staging != nullptr ? staging + H * recordSize : nullptr;
        // Per lane: the centre (no pivot) and the velocity in output space.
        const Vector3f p(particles.position[0][H], particles.position[1][H], particles.position[2][H]);
        Vector3f centre = RotateBy(m, p) + Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
        if (shadow)
            centre += depthAxis * (settings.shadowBias * sizes[0][H]);
        const float modifier = modified ? particles.speedModifier[H] : 1.0f;
        const Vector3f v = RotateBy(m, Vector3f(particles.velocity[0][H] + particles.animatedVelocity[0][H], particles.velocity[1][H] + particles.animatedVelocity[1][H],
                                           particles.velocity[2][H] + particles.animatedVelocity[2][H]) *
                                           modifier);
        if (table[ParticleSystemVertexStream::Center] != nullptr && record != nullptr)
            std::memcpy(table[ParticleSystemVertexStream::Center] + H * recordSize, &centre, 12);
        if (table[ParticleSystemVertexStream::Velocity] != nullptr && record != nullptr)
            std::memcpy(table[ParticleSystemVertexStream::Velocity] + H * recordSize, &v, 12);
        if (table[ParticleSystemVertexStream::Speed] != nullptr && record != nullptr)
        {
            const float squared = Dot(v, v);
            const float speed = squared > 0.0f ? std::sqrt(squared) : 0.0f;
            std::memcpy(table[ParticleSystemVertexStream::Speed] + H * recordSize, &speed, 4);
        }
        // The flips drawn again for the tangent and the next frame's corners.
        const uint32_t seed = particles.randomSeed[H];
        const bool flipU = flipActive && settings.flip.x > ParticleRandom01(seed, kFlipUOffset);
        const bool flipV = flipActive && settings.flip.y > ParticleRandom01(seed, kFlipVOffset);
        Vector3f tangent = flipU ? corners[0].position - corners[1].position : corners[1].position - corners[0].position;
        const float tangentSquared = Dot(tangent, tangent);
        tangent = tangentSquared > 1e-30f ? tangent / std::sqrt(tangentSquared) : Vector3f(0.0f, 0.0f, 0.0f);
        const float sign = flipU != flipV ? 1.0f : -1.0f;
        Rect next = {0.0f, 1.0f, 0.0f, 1.0f};
        if (nextFrame)
            next = NextFrameRect(params, sources, sources.frames != nullptr ? sources.frames[H] * params.frameCount : 0.0f);
        if (flipU)
            std::swap(next.uLeft, next.uRight);
        if (flipV)
            std::swap(next.vBottom, next.vTop);
        const float nextUV[4][2] = {{next.uLeft, next.vTop}, {next.uRight, next.vTop}, {next.uRight, next.vBottom}, {next.uLeft, next.vBottom}};
        for (int j = 0; j < 4; ++j)
        {
            const ParticleQuadVertex& corner = corners[j];
            std::memcpy(cursor, &corner.position, 12);
            cursor += 12;
            if (table[ParticleSystemVertexStream::Normal] != nullptr)
            {
                std::memcpy(cursor, &corner.normal, 12);
                cursor += 12;
            }
            if (table[ParticleSystemVertexStream::Tangent] != nullptr)
            {
                const float t[4] = {tangent.x, tangent.y, tangent.z, sign};
                std::memcpy(cursor, t, 16);
                cursor += 16;
            }
            if (table[ParticleSystemVertexStream::Color] != nullptr)
            {
                std::memcpy(cursor, &corner.color, 4);
                cursor += 4;
            }
            if (record == nullptr)
                continue;
            if (table[ParticleSystemVertexStream::UV] != nullptr)
                std::memcpy(table[ParticleSystemVertexStream::UV] + H * recordSize, &corner.uv, 8);
            if (table[ParticleSystemVertexStream::UV2] != nullptr)
                std::memcpy(table[ParticleSystemVertexStream::UV2] + H * recordSize, nextUV[j], 8);
            if (table[ParticleSystemVertexStream::VertexIndex] != nullptr)
            {
                const float index = float(j);
                std::memcpy(table[ParticleSystemVertexStream::VertexIndex] + H * recordSize, &index, 4);
            }
            std::memcpy(cursor, record, recordSize);
            cursor += recordSize;
        }
    }
    if (heap)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, staging);
}
