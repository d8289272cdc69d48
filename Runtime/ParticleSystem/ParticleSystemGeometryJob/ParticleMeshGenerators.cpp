#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshGenerators.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshVertices.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexWriting.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"

namespace
{
constexpr uint32_t kMeshGeneratorInstanceWords = 12; // the 3 x 4 particle matrix

// The staging records of one call: on the stack when small, else the thread's temporary
// allocator; zeroed, so kinds nobody fills stay defined.
class MeshParticleStaging
{
public:
    MeshParticleStaging(size_t bytes)
    {
        if (bytes == 0)
            return;
        if (bytes + 15 <= kParticleStagingStackBytes)
            m_Data = m_Stack;
        else
            m_Data = m_Heap = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, bytes, 16));
        if (m_Data != nullptr)
            std::memset(m_Data, 0, bytes);
    }
    ~MeshParticleStaging()
    {
        if (m_Heap != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Heap);
    }
    MeshParticleStaging(const MeshParticleStaging&) = delete;
    MeshParticleStaging& operator=(const MeshParticleStaging&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[kParticleStagingStackBytes];
    uint8_t* m_Data = nullptr;
    uint8_t* m_Heap = nullptr;
};

Vector3f MeshGeneratorColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

bool MeshGeneratorListHolds(const uint8_t* streams, uint32_t kind)
{
    for (size_t i = 0; i < kParticleStreamKinds && streams[i] != ParticleSystemVertexStream::kStreamListEnd; ++i)
        if (streams[i] == kind)
            return true;
    return false;
}

// The vertex layout the renderer built from the same list: the fixed fields listed, one texture
// coordinate set per UV stream.
MeshParticleVertexLayout MeshGeneratorLayout(const ParticleRendererSettings& settings)
{
    MeshParticleVertexLayout layout;
    const uint8_t* streams = settings.activeStreams;
    for (size_t i = 0; i < kParticleStreamKinds && streams[i] != ParticleSystemVertexStream::kStreamListEnd; ++i)
    {
        const uint32_t kind = streams[i];
        layout.normal = layout.normal || kind == ParticleSystemVertexStream::Normal;
        layout.tangent = layout.tangent || kind == ParticleSystemVertexStream::Tangent;
        layout.color = layout.color || kind == ParticleSystemVertexStream::Color;
        if (kind >= ParticleSystemVertexStream::UV && kind <= ParticleSystemVertexStream::UV4)
            ++layout.uvCount;
    }
    layout.customStreams = settings.useCustomVertexStreams;
    layout.recordSize = settings.useCustomVertexStreams ? settings.texCoordBytes & ~3u : 0;
    return layout;
}

// The basis, scale and roll of the alignment, fixed for the call.
template<MeshParticleAlignment kAlignment>
void SetMeshGeneratorBasis(MeshParticleTransformInputs& inputs, float& roll, const ParticleRenderParams& params, const ParticleRendererSettings& settings)
{
    roll = 0.0f;
    if (kAlignment == MeshParticleAlignment::Local)
    {
        if ((params.renderFlags & kParticleRenderLocalUnscaled) != 0)
        {
            for (int k = 0; k < 3; ++k)
                inputs.basis[k] = MeshGeneratorColumn(params.simulationToWorld, k);
            inputs.scale = Vector3f(1, 1, 1);
        }
        else
        {
            const Quaternionf& q = params.systemRotation;
            const float x = q.x, y = q.y, z = q.z, w = q.w;
            inputs.basis[0] = Vector3f(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y);
            inputs.basis[1] = Vector3f(2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x);
            inputs.basis[2] = Vector3f(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y);
        }
    }
    else if (kAlignment == MeshParticleAlignment::View)
    {
        inputs.basis[0] = MeshGeneratorColumn(params.cameraToWorld, 0);
        inputs.basis[1] = MeshGeneratorColumn(params.cameraToWorld, 1);
        inputs.basis[2] = -MeshGeneratorColumn(params.cameraToWorld, 2);
    }
    inputs.form = kAlignment == MeshParticleAlignment::Facing     ? kMeshParticleBasisFacing
                  : kAlignment == MeshParticleAlignment::Velocity ? kMeshParticleBasisVelocity
                                                                  : kMeshParticleBasisHandedIn;
    if ((kAlignment == MeshParticleAlignment::View || kAlignment == MeshParticleAlignment::Facing) && !settings.allowRoll)
        roll = ComputeCameraRoll(params.cameraRotation, MeshGeneratorColumn(params.cameraToWorld, 2));
}

uint32_t MeshGeneratorColor(const ParticleRenderArrays& arrays, size_t i)
{
    uint32_t packed;
    std::memcpy(&packed, &arrays.colors[i], sizeof(packed));
    return packed;
}

void MeshGeneratorVelocity(const ParticleSystemParticles& particles, size_t i, bool modified, float v[3])
{
    const float modifier = modified ? particles.speedModifier[i] : 1.0f;
    for (int k = 0; k < 3; ++k)
        v[k] = (particles.velocity[k][i] + particles.animatedVelocity[k][i]) * modifier;
}

template<class Source, class Destination>
Destination* CopyMeshGeneratorIndices(Destination* out, const ParticleMeshEntry& entry, uint32_t base)
{
    return CopyIndicesWithBaseVertex(out, static_cast<const Source*>(entry.indices), entry.indexCount, base);
}

// The copy of the entry's triangles at the index write position (16- or 32-bit by the output).
void CopyMeshGeneratorTriangles(void*& at, bool wideOutput, const ParticleMeshEntry& entry, uint32_t base)
{
    if (entry.indices == nullptr)
        return;
    const bool wideSource = entry.indexFormat == 1;
    if (wideOutput)
        at = wideSource ? CopyMeshGeneratorIndices<uint32_t>(static_cast<uint32_t*>(at), entry, base)
                        : CopyMeshGeneratorIndices<uint16_t>(static_cast<uint32_t*>(at), entry, base);
    else
        at = wideSource ? CopyMeshGeneratorIndices<uint32_t>(static_cast<uint16_t*>(at), entry, base)
                        : CopyMeshGeneratorIndices<uint16_t>(static_cast<uint16_t*>(at), entry, base);
}
} // namespace

template<MeshParticleAlignment kAlignment, MeshParticleMeshes kMeshes>
MeshParticleOutput GenerateMeshParticles(const ParticleMeshPart& meshPart, const ParticleRenderParams& params, const ParticleSystemParticles& particles,
    size_t count, const ParticleRenderArrays& arrays, const ParticleRendererSettings& settings, const MinMaxAABB& meshBounds,
    const ParticleSystemModules* modules, void* out, void* indexOut)
{
    MeshParticleOutput written;
    count = std::min(count, particles.GetParticleCount());
    const int32_t meshCount = std::min(meshPart.meshCount, ParticleMeshPart::kMaxMeshes);
    const bool instanced = meshPart.instanced != 0;
    const bool wideOutput = meshPart.meshIndexFormat == 1;
    // Whatever the reserved index range holds past the copies draws nothing.
    auto clearIndicesFrom = [&](uint64_t first) {
        if (!instanced && indexOut != nullptr && first < meshPart.meshIndexCount)
            std::memset(static_cast<uint8_t*>(indexOut) + first * (wideOutput ? 4 : 2), 0, size_t(meshPart.meshIndexCount - first) * (wideOutput ? 4 : 2));
    };
    if (count == 0 || out == nullptr || arrays.colors == nullptr || meshCount <= 0 || (!instanced && indexOut == nullptr))
    {
        clearIndicesFrom(0);
        return written;
    }

    // Set-up: pivot in the mesh bounds' size (z negated), flip, scale, the drawn sizes.
    MeshParticleTransformInputs inputs;
    const Vector3f boundsSize = meshBounds.m_Max - meshBounds.m_Min;
    inputs.pivotOffset = Vector3f(settings.pivot.x * boundsSize.x, settings.pivot.y * boundsSize.y, -settings.pivot.z * boundsSize.z);
    inputs.flip = settings.flip;
    inputs.scale = params.systemScale;
    inputs.simulationToWorld = params.simulationToWorld;
    inputs.cameraToWorld = params.cameraToWorld;
    inputs.negate = (params.renderFlags & kParticleRenderAlignToDirection) != 0;
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    const bool size3D = particles.Uses3DSize();
    for (int k = 0; k < 3; ++k)
        inputs.sizes[k] = sizes[size3D ? k : 0].data();
    float roll = 0.0f;
    SetMeshGeneratorBasis<kAlignment>(inputs, roll, params, settings);

    // The custom-stream records, staged once for every particle and indexed by particle.
    const bool custom = settings.useCustomVertexStreams;
    const uint32_t stride = custom ? settings.texCoordBytes & ~3u : 0;
    const size_t padded = (count + 3) & ~size_t(3);
    MeshParticleStaging staging(size_t(stride) * padded);
    uint8_t* table[kParticleStreamKinds];
    std::fill(std::begin(table), std::end(table), nullptr);
    if (stride != 0 && staging.Data() == nullptr)
    {
        clearIndicesFrom(0);
        return written;
    }
    if (custom)
        StageCustomStreams(settings.activeStreams, staging.Data(), stride, particles.Uses3DRotation(), params, particles, count, arrays.frames, table,
            instanced);
    const MeshParticleRecordPlaces places = GetMeshParticleRecordPlaces(table, staging.Data());

    auto particleAt = [&](size_t n) -> size_t { return arrays.sortIndices != nullptr ? arrays.sortIndices[n].index : n; };
    auto meshOf = [&](size_t i) -> int32_t {
        if (kMeshes == MeshParticleMeshes::One)
            return 0;
        const int32_t m = ChooseParticleMesh(meshPart, particles.randomSeed[i]);
        return m >= 0 && m < meshCount ? m : 0;
    };
    MeshParticleTransform transform;

    if (instanced)
    {
        const bool colorWord = !custom || MeshGeneratorListHolds(settings.activeStreams, ParticleSystemVertexStream::Color);
        const uint32_t words = kMeshGeneratorInstanceWords + (colorWord ? 1 : 0) + (custom ? stride / 4 : 1);
        const uint32_t instanceStride = meshPart.instanceStride > 0 ? uint32_t(meshPart.instanceStride) : 0;
        // A list without the position sizes slots smaller than a record: nothing is written past them.
        if (words * 4 > instanceStride)
            return written;
        uint64_t slot[ParticleMeshPart::kMaxMeshes];
        uint64_t end[ParticleMeshPart::kMaxMeshes];
        uint64_t start = 0;
        for (int32_t m = 0; m < meshCount; ++m)
        {
            slot[m] = start;
            start += uint64_t(std::max(meshPart.meshes[m].instanceCount, 0));
            end[m] = start;
        }
        const float frameCount = params.frameCount;
        for (size_t n = 0; n < count; ++n)
        {
            const size_t i = particleAt(n);
            if (i >= count)
                continue;
            BuildMeshParticleTransform(transform, inputs, particles, i, roll);
            const int32_t m = meshOf(i);
            if (slot[m] >= end[m])
                continue;
            uint8_t* record = static_cast<uint8_t*>(out) + slot[m]++ * instanceStride;
            float matrix[kMeshGeneratorInstanceWords];
            for (int k = 0; k < 3; ++k)
                std::memcpy(matrix + k * 3, &transform.axes[k].x, 3 * sizeof(float));
            std::memcpy(matrix + 9, &transform.translation.x, 3 * sizeof(float));
            std::memcpy(record, matrix, sizeof(matrix));
            uint32_t word = kMeshGeneratorInstanceWords;
            if (colorWord)
            {
                const uint32_t color = MeshGeneratorColor(arrays, i);
                std::memcpy(record + 4 * word++, &color, 4);
            }
            if (!custom)
            {
                const float frame = arrays.frames != nullptr ? arrays.frames[i] * frameCount : 0.0f;
                std::memcpy(record + 4 * word, &frame, 4);
            }
            else if (stride != 0)
            {
                // Instances see the velocity without the speed modifier.
                uint8_t* staged = staging.Data() + i * stride;
                float velocity[3];
                MeshGeneratorVelocity(particles, i, false, velocity);
                StoreMeshParticleRecordValues(staged, places, transform, velocity);
                std::memcpy(record + 4 * word, staged, stride);
            }
            ++written.instanceCount;
            ++written.particleCount;
        }
        return written;
    }

    // Geometry mode: the meshes' channels once per call.
    MeshParticleChannels channels[ParticleMeshPart::kMaxMeshes];
    for (int32_t m = 0; m < meshCount; ++m)
    {
        const MeshRenderingData* data = meshPart.meshes[m].renderingData;
        const SharedMeshData* shared = data != nullptr ? data->GetSharedMeshData() : nullptr;
        if (shared == nullptr || !GetMeshParticleChannels(shared->m_VertexData, channels[m]))
            channels[m] = MeshParticleChannels();
    }
    const MeshParticleVertexLayout layout = MeshGeneratorLayout(settings);
    // The reserved vertex bytes were sized with the renderer's stride (0 for an empty list, which
    // draws nothing).
    if (MeshParticleVertexSize(layout) != settings.vertexStride)
    {
        clearIndicesFrom(0);
        return written;
    }
    const uint64_t limit = GetGraphicsCaps().has32BitIndexBuffers ? 0xFFFFFFFFull : 0xFFFFull;

    const bool sheetActive = (params.renderFlags & kParticleRenderSheetActive) != 0;
    MeshParticleSheet sheet;
    if (sheetActive)
    {
        sheet.frameCount = params.frameCount;
        sheet.tilesX = std::max(params.renderFlags & kParticleRenderTilesXMask, 1u);
        sheet.tilesY = std::max((params.renderFlags >> kParticleRenderTilesYShift) & 0x1FFu, 1u);
        sheet.animatedSets = (params.renderFlags >> kParticleRenderUVChannelShift) & 0x3Fu;
        if (modules != nullptr && modules->uv.mode == 1 && !modules->uv.spriteFrames.empty())
        {
            static_assert(sizeof(UVModuleSpriteFrame) == 8 * sizeof(float), "two rectangles' room per sprite");
            sheet.spriteRects = reinterpret_cast<const float(*)[4]>(&modules->uv.spriteFrames[0].uvMin.x);
            sheet.spriteStride = 2;
            sheet.spriteCount = uint32_t(modules->uv.spriteFrames.size());
        }
    }
    const bool modified = particles.UsesSpeedModifier();

    uint8_t* vertexAt = static_cast<uint8_t*>(out);
    void* indexAt = indexOut;
    uint64_t vertices = 0;
    uint64_t indices = 0;
    for (size_t n = 0; n < count; ++n)
    {
        const size_t i = particleAt(n);
        if (i >= count)
            continue;
        BuildMeshParticleTransform(transform, inputs, particles, i, roll);
        const int32_t m = meshOf(i);
        const ParticleMeshEntry& entry = meshPart.meshes[m];
        // A mesh the writer cannot read is left out with its triangles.
        if (channels[m].vertexCount == 0)
            continue;
        const uint64_t total = vertices + channels[m].vertexCount;
        if (total >= limit)
            break;
        // Only a draw order other than the sizing's may come to the reserved totals.
        if (total > meshPart.meshVertexCount || indices + entry.indexCount > meshPart.meshIndexCount)
        {
            AssertMsg(arrays.sortIndices != nullptr, "Mesh particles passed the totals their sizing reserved");
            break;
        }
        uint8_t* record = nullptr;
        if (stride != 0)
        {
            record = staging.Data() + i * stride;
            float velocity[3];
            MeshGeneratorVelocity(particles, i, modified, velocity);
            StoreMeshParticleRecordValues(record, places, transform, velocity);
        }
        if (sheetActive)
            sheet.frame = arrays.frames != nullptr ? arrays.frames[i] : 0.0f;
        vertexAt = WriteMeshParticleVertices(vertexAt, channels[m], layout, transform, MeshGeneratorColor(arrays, i), sheetActive ? &sheet : nullptr,
            record, &places);
        void* before = indexAt;
        CopyMeshGeneratorTriangles(indexAt, wideOutput, entry, uint32_t(vertices));
        indices += (static_cast<uint8_t*>(indexAt) - static_cast<uint8_t*>(before)) / (wideOutput ? 4 : 2);
        vertices = total;
        ++written.particleCount;
    }
    clearIndicesFrom(indices);
    written.vertexCount = uint32_t(vertices);
    written.indexCount = uint32_t(indices);
    return written;
}

MeshParticleOutput GenerateMeshParticleGeometry(const ParticleMeshPart& meshPart, const ParticleRenderParams& params, const ParticleSystemParticles& particles,
    size_t count, const ParticleRenderArrays& arrays, const ParticleRendererSettings& settings, const MinMaxAABB& meshBounds,
    const ParticleSystemModules* modules, void* out, void* indexOut)
{
#define KESTU_MESH_PARTICLES(alignment)                                                                                                              \
    (meshPart.meshCount == 1                                                                                                                         \
            ? GenerateMeshParticles<MeshParticleAlignment::alignment, MeshParticleMeshes::One>(meshPart, params, particles, count, arrays, settings,  \
                  meshBounds, modules, out, indexOut)                                                                                                \
            : GenerateMeshParticles<MeshParticleAlignment::alignment, MeshParticleMeshes::Several>(meshPart, params, particles, count, arrays,       \
                  settings, meshBounds, modules, out, indexOut))
    if (meshPart.meshCount <= 0)
        return MeshParticleOutput();
    switch (settings.renderAlignment)
    {
        case 1: return KESTU_MESH_PARTICLES(World);
        case 2: return KESTU_MESH_PARTICLES(Local);
        case 3:
            if ((params.renderFlags & kParticleRenderShadowCaster) == 0)
                return KESTU_MESH_PARTICLES(Facing);
            return KESTU_MESH_PARTICLES(View);
        case 4: return KESTU_MESH_PARTICLES(Velocity);
        default: return KESTU_MESH_PARTICLES(View);
    }
#undef KESTU_MESH_PARTICLES
}

#define KESTU_MESH_PARTICLE_GENERATOR(alignment, meshes)                                                                                            \
    template MeshParticleOutput GenerateMeshParticles<MeshParticleAlignment::alignment, MeshParticleMeshes::meshes>(const ParticleMeshPart&,     \
        const ParticleRenderParams&, const ParticleSystemParticles&, size_t, const ParticleRenderArrays&, const ParticleRendererSettings&,        \
        const MinMaxAABB&, const ParticleSystemModules*, void*, void*);
KESTU_MESH_PARTICLE_GENERATOR(View, One)
KESTU_MESH_PARTICLE_GENERATOR(View, Several)
KESTU_MESH_PARTICLE_GENERATOR(World, One)
KESTU_MESH_PARTICLE_GENERATOR(World, Several)
KESTU_MESH_PARTICLE_GENERATOR(Local, One)
KESTU_MESH_PARTICLE_GENERATOR(Local, Several)
KESTU_MESH_PARTICLE_GENERATOR(Facing, One)
KESTU_MESH_PARTICLE_GENERATOR(Facing, Several)
KESTU_MESH_PARTICLE_GENERATOR(Velocity, One)
KESTU_MESH_PARTICLE_GENERATOR(Velocity, Several)
#undef KESTU_MESH_PARTICLE_GENERATOR
