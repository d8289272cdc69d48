#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include <xxhash.h>
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshVertices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Utilities/Random.h"

namespace
{
constexpr uint8_t kFloatCounts[ParticleSystemVertexStream::kStreamListEnd] = {3, 3, 4, 1, 2, 2, 2, 2, 1, 1, 3, 1, 1, 2, 3, 1, 3, 1, 3, 3, 1, 1, 1, 1, 2, 3, 4, 1, 2, 3, 4,
    1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};

bool IsUVStream(uint32_t kind)
{
    return kind >= ParticleSystemVertexStream::UV && kind <= ParticleSystemVertexStream::UV4;
}

// Texture coordinate sets of the mesh up to its highest present one among the first four.
uint16_t CountMeshUVSets(const Mesh& mesh)
{
    uint16_t count = 0;
    for (int32_t set = 0; set < 4; ++set)
        if (mesh.HasChannel(kShaderChannelTexCoord0 + set))
            count = uint16_t(set + 1);
    return count;
}
} // namespace

uint32_t GetParticleStreamFloatCount(uint32_t kind)
{
    return kind < uint32_t(ParticleSystemVertexStream::kStreamListEnd) ? kFloatCounts[kind] : 0;
}

// Walks a stream list into the renderer's layout members.
struct ParticleVertexLayoutBuilder
{
    ParticleSystemRenderer& r;
    uint32_t dimensions[kVertexChannelCount] = {};
    uint32_t formats[kVertexChannelCount] = {};

    void Declare(int32_t channel, uint32_t dimension, uint32_t format)
    {
        dimensions[channel] = dimension;
        formats[channel] = format;
    }

    void Build()
    {
        r.vertexStride = 0;
        r.texCoordBytes = 0;
        r.uvStreamCount = 0;
        const bool custom = r.m_UseCustomVertexStreams;
        const bool meshMode = r.m_RenderMode == kParticleRenderMesh;
        const bool instanced = meshMode && r.CanUseProceduralInstancing();
        uint8_t* active = r.activeVertexStreams;
        std::memset(active, 0, ParticleSystemRenderer::kStreamListBytes);
        size_t count = 0;
        auto append = [&](uint8_t kind) { active[count++] = kind; };
        if (custom)
        {
            while (count < ParticleVertexStreamList::kCapacity && r.m_VertexStreams[count] != ParticleSystemVertexStream::kStreamListEnd)
                append(r.m_VertexStreams[count]);
        }
        else if (meshMode && r.m_Meshes[0] != nullptr)
        {
            const Mesh& mesh = *r.m_Meshes[0];
            const uint16_t uvSets = CountMeshUVSets(mesh);
            if (instanced)
            {
                append(ParticleSystemVertexStream::Position);
                append(ParticleSystemVertexStream::Color);
                append(ParticleSystemVertexStream::AnimationFrame);
                r.uvStreamCount = uvSets;
            }
            else
            {
                append(ParticleSystemVertexStream::Position);
                if (mesh.HasChannel(kShaderChannelNormal))
                    append(ParticleSystemVertexStream::Normal);
                if (mesh.HasChannel(kShaderChannelTangent))
                    append(ParticleSystemVertexStream::Tangent);
                append(ParticleSystemVertexStream::Color);
                for (uint16_t set = 0; set < uvSets; ++set)
                    append(uint8_t(ParticleSystemVertexStream::UV + set));
                if (uvSets > 1)
                    r.vertexStride = 8;
            }
        }
        else if (!meshMode)
        {
            append(ParticleSystemVertexStream::Position);
            append(ParticleSystemVertexStream::Normal);
            append(ParticleSystemVertexStream::Color);
            append(ParticleSystemVertexStream::UV);
        }
        active[count] = ParticleSystemVertexStream::kStreamListEnd;
        r.usesNoiseSum = 0;
        r.usesNoiseImpulse = 0;

        // The writers always write the position, listed or not; an empty list draws nothing.
        if (count > 0)
        {
            r.vertexStride += 12;
            Declare(kShaderChannelVertex, 3, kVertexFormatFloat);
        }
        uint32_t open = 0;
        uint32_t closed = 0;
        auto closeSlots = [&]() {
            while (open >= 4)
            {
                Declare(kShaderChannelTexCoord0 + int32_t(std::min<uint32_t>(closed, 7)), custom || closed == 1 ? 4 : 2, kVertexFormatFloat);
                ++closed;
                open -= 4;
            }
        };
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t kind = active[i];
            if (kind > ParticleSystemVertexStream::kStreamListEnd)
            {
                ErrorStringMsg(kUnexpectedVertexStreamError, int(kind));
                continue;
            }
            if (kind >= ParticleSystemVertexStream::NoiseSum1 && kind <= ParticleSystemVertexStream::NoiseSum3)
                r.usesNoiseSum = 1;
            if (kind >= ParticleSystemVertexStream::NoiseImpulse1 && kind <= ParticleSystemVertexStream::NoiseImpulse3)
                r.usesNoiseImpulse = 1;
            switch (kind)
            {
                case ParticleSystemVertexStream::Position: break;
                case ParticleSystemVertexStream::Normal:
                    r.vertexStride += 12;
                    Declare(kShaderChannelNormal, 3, kVertexFormatFloat);
                    break;
                case ParticleSystemVertexStream::Tangent:
                    r.vertexStride += 16;
                    Declare(kShaderChannelTangent, 4, kVertexFormatFloat);
                    break;
                case ParticleSystemVertexStream::Color:
                    r.vertexStride += 4;
                    Declare(kShaderChannelColor, 4, kVertexFormatColor);
                    break;
                default:
                    if (IsUVStream(kind))
                    {
                        r.texCoordBytes += 8;
                        open += custom ? 2 : 4;
                        ++r.uvStreamCount;
                        closeSlots();
                    }
                    else if (!instanced)
                    {
                        const uint32_t floats = kFloatCounts[kind];
                        r.texCoordBytes += uint16_t(4 * floats);
                        open += custom ? floats : 4;
                        closeSlots();
                    }
                    break;
            }
        }
        if (open > 0)
            Declare(kShaderChannelTexCoord0 + int32_t(std::min<uint32_t>(closed, 7)), open, kVertexFormatFloat);
        r.vertexStride += r.texCoordBytes;

        VertexChannelsInfo& channels = r.m_VertexChannels;
        std::memset(&channels, 0, sizeof(channels));
        uint32_t offset = 0;
        for (int32_t channel = 0; channel < kShaderChannelBlendWeights; ++channel)
        {
            if (dimensions[channel] == 0)
                continue;
            channels.channels[channel] = VertexChannelInfo{0, uint8_t(offset), uint8_t(formats[channel]), uint8_t(dimensions[channel])};
            offset += dimensions[channel] * GetVertexFormatSize(formats[channel]);
        }
        r.m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(channels);
        r.m_VertexStreamsKey = XXH32(active, ParticleSystemRenderer::kStreamListBytes, kParticleLayoutKeySeed);
    }
};

void ParticleSystemRenderer::UpdateVertexLayout()
{
    if (m_VertexStreamsKey != 0)
        return;
    ParticleVertexLayoutBuilder builder{*this};
    builder.Build();
}

bool ParticleSystemRenderer::CanUseProceduralInstancing() const
{
    // The instances are read from a storage buffer in the vertex stage.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!m_EnableGPUInstancing || !caps.SupportsInstancing() || !caps.hasVertexStorageBuffers)
        return false;
    const Material* material = ResolveReference<Material>(GetMaterialID(0));
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || !shader->IsSupported() || shader->GetShaderLabShader() == nullptr)
        return false;
    const ShaderLab::SubShader* subShader = shader->GetShaderLabShader()->GetActiveSubShader();
    if (subShader == nullptr)
        return false;
    for (int32_t pass = 0; pass < subShader->GetPassCount(); ++pass)
        if (subShader->GetPass(pass)->HasProceduralInstancingVariant())
            return true;
    return false;
}

bool IsMeshUsableForParticles(const Mesh* mesh)
{
    MeshParticleChannels channels;
    return mesh != nullptr && mesh->GetVertexCount() > 0 && GetMeshParticleChannels(mesh->GetVertexData(), channels);
}

int32_t ChooseParticleMesh(const ParticleMeshPart& meshPart, uint32_t randomSeed)
{
    Rand random(randomSeed - 1135456673u);
    return random.RangeInt(0, meshPart.meshCount);
}

void ReleaseParticleMeshPart(ParticleMeshPart& meshPart)
{
    for (ParticleMeshEntry& entry : meshPart.meshes)
    {
        if (entry.renderingData != nullptr)
            KESTU_DELETE(entry.renderingData, MemLabelIdentifier::Particles);
        entry.renderingData = nullptr;
    }
}

bool PrepareMeshParticles(ParticleSystemRenderer& renderer, ParticleMeshPart& meshPart, const ParticleSystemParticles& particles, uint32_t renderFlags,
    uint16_t& texCoordBytes)
{
    Mesh* const* meshes = renderer.GetMeshes();
    meshPart.meshCount = 0;
    while (meshPart.meshCount < ParticleMeshPart::kMaxMeshes && IsMeshUsableForParticles(meshes[meshPart.meshCount]))
    {
        ParticleMeshEntry& entry = meshPart.meshes[meshPart.meshCount];
        entry.renderingData = KESTU_NEW(MeshRenderingData, MemLabelIdentifier::Particles, meshes[meshPart.meshCount]);
        entry.instanceCount = 0;
        ++meshPart.meshCount;
    }
    meshPart.meshIndexFormat = 0;
    meshPart.meshVertexCount = 0;
    meshPart.meshIndexCount = 0;
    if (meshPart.instanced)
    {
        PrepareInstancedMeshParticles(renderer, meshPart, particles, renderFlags, texCoordBytes);
        return true;
    }
    if (meshPart.meshCount == 0)
        return true;

    const bool wideIndices = GetGraphicsCaps().has32BitIndexBuffers;
    bool listCopy = false;
    for (int32_t k = 0; k < meshPart.meshCount; ++k)
    {
        ParticleMeshEntry& entry = meshPart.meshes[k];
        const dynamic_array<uint32_t>& copy = renderer.GetStripIndexCopy(k);
        if (!copy.empty())
        {
            entry.indexFormat = 1;
            entry.indexCount = uint32_t(copy.size());
            entry.indices = copy.data();
            listCopy = listCopy || k == 0;
        }
        else
        {
            const Mesh& mesh = *meshes[k];
            entry.indexFormat = mesh.GetIndexFormat() == Mesh::kIndexFormat32 ? 1 : 0;
            entry.indexCount = uint32_t(mesh.GetIndexBuffer().size() / mesh.GetIndexSize());
            entry.indices = mesh.GetIndexBuffer().data();
        }
    }

    // Vertices of all mesh particles share one buffer, indexed from its start.
    const uint64_t limit = wideIndices ? 0xFFFFFFFFull : 0xFFFFull;
    const size_t particleCount = particles.GetParticleCount();
    uint64_t vertices = 0;
    uint64_t indices = 0;
    bool stopped = false;
    for (size_t i = 0; i < particleCount; ++i)
    {
        const int32_t m = meshPart.meshCount == 1 ? 0 : ChooseParticleMesh(meshPart, particles.randomSeed[i]);
        const uint64_t meshVertices = meshes[m]->GetVertexCount();
        if (vertices + meshVertices >= limit)
        {
            stopped = true;
            break;
        }
        vertices += meshVertices;
        indices += meshPart.meshes[m].indexCount;
    }
    meshPart.meshVertexCount = uint32_t(vertices);
    meshPart.meshIndexCount = uint32_t(std::min<uint64_t>(indices, 0xFFFFFFFFull));
    // The indices address the whole walk's vertices, not one mesh's.
    meshPart.meshIndexFormat = meshPart.meshes[0].indexFormat == 1 || listCopy || (wideIndices && vertices >= 65536) ? 1 : 0;
    if (stopped)
    {
        const uint64_t estimate = uint64_t(particleCount) * meshes[0]->GetVertexCount() * uint64_t(meshPart.meshCount) / uint64_t(meshPart.meshCount);
        WarningStringMsg(kTooManyMeshVerticesWarning, size_t(std::max<uint64_t>(limit + 1, estimate)), int(limit));
    }
    return !(meshPart.meshIndexFormat == 1 && !wideIndices);
}

void PrepareInstancedMeshParticles(ParticleSystemRenderer& renderer, ParticleMeshPart& meshPart, const ParticleSystemParticles& particles, uint32_t renderFlags,
    uint16_t& texCoordBytes)
{
    const size_t particleCount = particles.GetParticleCount();
    if (meshPart.meshCount == 1)
        meshPart.meshes[0].instanceCount = int32_t(std::min<size_t>(particleCount, 0x7FFFFFFF));
    else if (meshPart.meshCount > 1)
        for (size_t i = 0; i < particleCount; ++i)
            ++meshPart.meshes[ChooseParticleMesh(meshPart, particles.randomSeed[i])].instanceCount;

    uint32_t total = 0;
    uint32_t perParticle = 0;
    const uint8_t* streams = renderer.GetActiveVertexStreams();
    for (size_t i = 0; i < ParticleVertexStreamList::kCapacity && streams[i] != ParticleSystemVertexStream::kStreamListEnd; ++i)
    {
        const uint32_t kind = streams[i];
        if (kind > ParticleSystemVertexStream::kStreamListEnd)
            ErrorStringMsg(kUnexpectedVertexStreamError, int(kind));
        else if (kind == ParticleSystemVertexStream::Position)
            total += 48; // a 3 x 4 transform
        else if (kind == ParticleSystemVertexStream::Color)
            total += 4;
        else if (kind != ParticleSystemVertexStream::Normal && kind != ParticleSystemVertexStream::Tangent && !IsUVStream(kind))
        {
            total += 4 * kFloatCounts[kind];
            perParticle += 4 * kFloatCounts[kind];
        }
    }

    ComputeBuffer*& buffer = renderer.GetFrameData().instanceBuffer;
    if (buffer == nullptr || buffer->GetCount() < particleCount || buffer->GetStride() != total)
    {
        // Jobs and draws of this frame may still use the old buffer.
        if (GfxDevice* device = GetGfxDevice())
        {
            device->EndGeometryJobFrame();
            device->WaitOnCPUFence(device->InsertCPUFence());
        }
        if (buffer != nullptr)
            KESTU_DELETE(buffer, MemLabelIdentifier::Particles);
        const uint64_t capacity = (uint64_t(particleCount) + 31) / 32 * 32;
        buffer = KESTU_NEW(ComputeBuffer, MemLabelIdentifier::Particles, uint32_t(std::min<uint64_t>(capacity, 0xFFFFFFE0ull)), total);
    }
    meshPart.instanceStride = int32_t(buffer->GetStride());
    texCoordBytes = uint16_t(perParticle);
    meshPart.meshHasColors = meshPart.meshCount > 0 && renderer.GetMesh(0)->HasChannel(kShaderChannelColor) ? 1 : 0;

    if ((renderFlags & kParticleRenderTextureSheetActive) != 0)
    {
        const uint32_t tilesX = std::max<uint32_t>(renderFlags & 0x3FFu, 1);
        const uint32_t tilesY = std::max<uint32_t>((renderFlags >> 10) & 0x1FFu, 1);
        meshPart.uvAnimated = (renderFlags & kParticleRenderUV0Animated) != 0 && renderer.uvStreamCount != 0 ? 1.0f : 0.0f;
        meshPart.tilesX = float(tilesX);
        meshPart.inverseTilesX = 1.0f / float(tilesX);
        meshPart.inverseTilesY = 1.0f / float(tilesY);
    }
    else
    {
        meshPart.uvAnimated = 0.0f;
        meshPart.tilesX = 1.0f;
        meshPart.inverseTilesX = 1.0f;
        meshPart.inverseTilesY = 1.0f;
    }
}
