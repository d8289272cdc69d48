#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshVertices.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/FastSVD3x3.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"

namespace
{
// Inlined with a fixed size: the per-vertex loop runs millions of times a frame, and the
// runtime's optimisation level inlines only what it is told to.
template<size_t kCount>
[[gnu::always_inline]] inline void PutMeshFloats(uint8_t*& out, const float* values)
{
    std::memcpy(out, values, kCount * sizeof(float));
    out += kCount * sizeof(float);
}

// N^T d, normalised; zero when it collapses.
[[gnu::always_inline]] inline void TransformMeshDirection(const Vector4f (&normalMatrix)[3], const float* d, float* out)
{
    float v[3];
    for (int j = 0; j < 3; ++j)
        v[j] = normalMatrix[j].x * d[0] + normalMatrix[j].y * d[1] + normalMatrix[j].z * d[2];
    const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float scale = lengthSquared > 1e-30f ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
    for (int j = 0; j < 3; ++j)
        out[j] = v[j] * scale;
}
} // namespace

bool GetMeshParticleChannels(const VertexData& vertices, MeshParticleChannels& channels)
{
    channels = MeshParticleChannels();
    // A channel in another format than the listed one makes the mesh unusable.
    auto take = [&](int32_t channel, uint32_t format, uint32_t dimension, const uint8_t*& data, uint32_t& stride) {
        if (!vertices.HasChannel(channel))
            return true;
        data = vertices.GetChannelDataOfFormat(channel, format, dimension, stride);
        if (data == nullptr && channel == kShaderChannelColor)
            data = vertices.GetChannelDataOfFormat(channel, kVertexFormatUNorm8, 4, stride);
        return data != nullptr;
    };
    if (!vertices.HasChannel(kShaderChannelVertex) || !take(kShaderChannelVertex, kVertexFormatFloat, 3, channels.position, channels.positionStride) ||
        !take(kShaderChannelNormal, kVertexFormatFloat, 3, channels.normal, channels.normalStride) ||
        !take(kShaderChannelTangent, kVertexFormatFloat, 4, channels.tangent, channels.tangentStride) ||
        !take(kShaderChannelColor, kVertexFormatColor, 4, channels.color, channels.colorStride))
    {
        channels = MeshParticleChannels();
        return false;
    }
    for (int32_t k = 0; k < kShaderChannelTexCoordCount; ++k)
        if (!take(kShaderChannelTexCoord0 + k, kVertexFormatFloat, 2, channels.uv[k], channels.uvStride[k]))
        {
            channels = MeshParticleChannels();
            return false;
        }
    channels.vertexCount = vertices.GetVertexCount();
    return true;
}

uint32_t MeshParticleVertexSize(const MeshParticleVertexLayout& layout)
{
    const uint32_t fixed = 12 + (layout.normal ? 12 : 0) + (layout.tangent ? 16 : 0) + (layout.color ? 4 : 0);
    if (layout.customStreams)
        return fixed + layout.recordSize;
    return fixed + layout.uvCount * 8 + (layout.uvCount > 1 ? 8 : 0);
}

MeshParticleRecordPlaces GetMeshParticleRecordPlaces(uint8_t* const* table, const uint8_t* staging)
{
    MeshParticleRecordPlaces places;
    auto place = [&](uint32_t kind) { return table[kind] != nullptr && staging != nullptr ? int32_t(table[kind] - staging) : -1; };
    for (uint32_t k = 0; k < 4; ++k)
        places.uv[k] = place(ParticleSystemVertexStream::UV + k);
    places.vertexIndex = place(ParticleSystemVertexStream::VertexIndex);
    places.center = place(ParticleSystemVertexStream::Center);
    places.velocity = place(ParticleSystemVertexStream::Velocity);
    places.speed = place(ParticleSystemVertexStream::Speed);
    return places;
}

void StoreMeshParticleRecordValues(uint8_t* record, const MeshParticleRecordPlaces& places, const MeshParticleTransform& transform,
    const float velocity[3])
{
    const Vector3f v = transform.rotation[0] * velocity[0] + transform.rotation[1] * velocity[1] + transform.rotation[2] * velocity[2];
    const float rotated[3] = {v.x, v.y, v.z};
    if (places.velocity >= 0)
        std::memcpy(record + places.velocity, rotated, sizeof(rotated));
    if (places.speed >= 0)
    {
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        std::memcpy(record + places.speed, &speed, sizeof(speed));
    }
    if (places.center >= 0)
    {
        const float center[3] = {transform.translation.x, transform.translation.y, transform.translation.z};
        std::memcpy(record + places.center, center, sizeof(center));
    }
}

uint8_t* WriteMeshParticleVertices(uint8_t* out, const MeshParticleChannels& mesh, const MeshParticleVertexLayout& layout,
    const MeshParticleTransform& transform, uint32_t particleColor, const MeshParticleSheet* sheet, uint8_t* record,
    const MeshParticleRecordPlaces* places)
{
    const bool custom = layout.customStreams;
    static const MeshParticleRecordPlaces kNoPlaces;
    if (record == nullptr || places == nullptr)
        places = &kNoPlaces;
    if (mesh.vertexCount == 0 || mesh.position == nullptr)
        return out;
    const Vector4f axes[3] = {Vector4f(transform.axes[0].x, transform.axes[0].y, transform.axes[0].z, 0.0f),
        Vector4f(transform.axes[1].x, transform.axes[1].y, transform.axes[1].z, 0.0f), Vector4f(transform.axes[2].x, transform.axes[2].y, transform.axes[2].z, 0.0f)};
    Vector4f normalMatrix[3];
    InvertMatrix3x3WithSVDFallback(axes, normalMatrix);

    static const float kZero[4] = {0, 0, 0, 0};
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    const uint8_t* position = mesh.position;
    const uint8_t* normal = mesh.normal != nullptr ? mesh.normal : reinterpret_cast<const uint8_t*>(kZero);
    const uint32_t normalStride = mesh.normal != nullptr ? mesh.normalStride : 0;
    const uint8_t* tangent = mesh.tangent != nullptr ? mesh.tangent : reinterpret_cast<const uint8_t*>(kZero);
    const uint32_t tangentStride = mesh.tangent != nullptr ? mesh.tangentStride : 0;
    const uint8_t* color = mesh.color != nullptr ? mesh.color : kWhite;
    const uint32_t colorStride = mesh.color != nullptr ? mesh.colorStride : 0;
    const uint32_t uvCount = layout.uvCount < 8 ? layout.uvCount : 8;
    const uint8_t* uv[8];
    uint32_t uvStride[8];
    for (uint32_t k = 0; k < uvCount; ++k)
    {
        uv[k] = reinterpret_cast<const uint8_t*>(kZero);
        uvStride[k] = 0;
        for (int32_t lower = int32_t(k); lower >= 0; --lower)
            if (mesh.uv[lower] != nullptr)
            {
                uv[k] = mesh.uv[lower];
                uvStride[k] = mesh.uvStride[lower];
                break;
            }
    }
    // The sheet's tile per set, the same for every vertex.
    float frame = 0.0f;
    uint32_t whole = 0;
    if (sheet != nullptr)
    {
        frame = sheet->frameCount * sheet->frame;
        whole = frame > 0.0f && frame < 4294967040.0f ? uint32_t(frame) : 0;
    }
    const uint32_t tilesX = sheet != nullptr && sheet->tilesX != 0 ? sheet->tilesX : 1;
    const uint32_t tilesY = sheet != nullptr && sheet->tilesY != 0 ? sheet->tilesY : 1;
    const uint8_t particle[4] = {uint8_t(particleColor), uint8_t(particleColor >> 8), uint8_t(particleColor >> 16), uint8_t(particleColor >> 24)};
    // Locals: the byte writes below may alias anything the compiler cannot see is private.
    const Vector3f axis0 = transform.axes[0], axis1 = transform.axes[1], axis2 = transform.axes[2], translation = transform.translation;
    const bool writeNormal = layout.normal, writeTangent = layout.tangent, writeColor = layout.color;
    const uint32_t vertexCount = mesh.vertexCount, positionStride = mesh.positionStride;
    const uint32_t animatedSets = sheet != nullptr ? sheet->animatedSets & 0x3Fu : 0u; // sets 6 and up never are
    const uint32_t recordSize = layout.recordSize;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        float p[3];
        std::memcpy(p, position, sizeof(p));
        const float written[3] = {axis0.x * p[0] + axis1.x * p[1] + axis2.x * p[2] + translation.x,
            axis0.y * p[0] + axis1.y * p[1] + axis2.y * p[2] + translation.y, axis0.z * p[0] + axis1.z * p[1] + axis2.z * p[2] + translation.z};
        PutMeshFloats<3>(out, written);
        if (writeNormal)
        {
            float n[3], d[3];
            std::memcpy(n, normal, sizeof(n));
            TransformMeshDirection(normalMatrix, n, d);
            PutMeshFloats<3>(out, d);
        }
        if (writeTangent)
        {
            float t[4], d[4];
            std::memcpy(t, tangent, sizeof(t));
            TransformMeshDirection(normalMatrix, t, d);
            d[3] = t[3];
            PutMeshFloats<4>(out, d);
        }
        if (writeColor)
        {
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(((uint32_t(color[c]) + 1) * particle[c]) >> 8);
            out += 4;
        }
        for (uint32_t k = 0; k < uvCount; ++k)
        {
            float t[2];
            std::memcpy(t, uv[k], sizeof(t));
            const bool animated = (animatedSets & (1u << k)) != 0;
            if (animated)
            {
                uint32_t tile = k == 0 ? whole : whole + 1;
                if (sheet->spriteRects != nullptr)
                {
                    uint32_t sprites = sheet->frameCount >= 1.0f ? uint32_t(std::fmin(sheet->frameCount, 4294967040.0f)) : 1;
                    sprites = sheet->spriteCount != 0 && sheet->spriteCount < sprites ? sheet->spriteCount : sprites;
                    tile = tile < sprites - 1 ? tile : sprites - 1;
                    const float* rect = sheet->spriteRects[size_t(tile) * sheet->spriteStride];
                    t[0] = rect[0] + (rect[2] - rect[0]) * t[0];
                    t[1] = rect[1] + (rect[3] - rect[1]) * t[1];
                }
                else
                {
                    const uint32_t column = tile % tilesX, row = tile / tilesX;
                    t[0] = (float(column) + t[0]) / float(tilesX);
                    t[1] = (float(tilesY) - 1.0f - float(row) + t[1]) / float(tilesY);
                }
            }
            if (custom)
            {
                if (k < 4 && places->uv[k] >= 0)
                    std::memcpy(record + places->uv[k], t, sizeof(t));
            }
            else
            {
                PutMeshFloats<2>(out, t);
                if (k == 1)
                {
                    const float extra[2] = {frame - float(whole), frame};
                    PutMeshFloats<2>(out, animated ? extra : kZero);
                }
            }
            uv[k] += uvStride[k];
        }
        if (custom && record != nullptr)
        {
            if (places->vertexIndex >= 0)
            {
                const float index = float(i);
                std::memcpy(record + places->vertexIndex, &index, sizeof(index));
            }
            std::memcpy(out, record, recordSize);
            out += recordSize;
        }
        else if (custom)
        {
            std::memset(out, 0, recordSize);
            out += recordSize;
        }
        position += positionStride;
        normal += normalStride;
        tangent += tangentStride;
        color += colorStride;
    }
    return out;
}
