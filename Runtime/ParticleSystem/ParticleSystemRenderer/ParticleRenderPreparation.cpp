// The particle renderers' way through a camera render: the renderer update that carries each
// system's bounds into its renderer (culling and sorting see them), the preparation that reserves
// every visible renderer's quads in the frame's transient buffers and schedules one geometry job
// over all of them plus the shared quad index range, the node fills that copy the frame data into
// the render nodes, and the draws that issue one device call for a run of nodes sharing buffers.
//
// Main thread, except the geometry job (a job worker per renderer entry) and the renderer update
// callbacks (dispatch jobs).
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/MaskInteractionStencil.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FastSVD3x3.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleBufferPool.h"
#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshGenerators.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSort.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexWriting.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
constexpr int32_t kParticleNodeNotReady = -2;
constexpr uint64_t kMaxRendererVertexBytes = uint64_t(1) << 31;

// One renderer's share of the geometry job.
struct ParticleGeometryJobRecord
{
    // One reference, dropped by the job.
    ParticleSystemParticles* particles;
    ParticleRenderParams params;
    ParticleRendererSettings settings;
    size_t count;
    bool linear;
    bool sorting;
    // Mesh mode: the meshes and their totals (its snapshots dropped by the job).
    ParticleMeshPart meshPart;
    MinMaxAABB meshBounds;
};

// The job data: the device's header, then entries (one per renderer and the index entry last), then
// the records.
struct ParticleJobs
{
    DynamicVBOGeometryJobHeader header;
    uint32_t recordCount;
    uint32_t quadCount;
};

DynamicVBOGeometryJobEntry* EntriesOf(ParticleJobs* jobs)
{
    return reinterpret_cast<DynamicVBOGeometryJobEntry*>(jobs + 1);
}

ParticleGeometryJobRecord* RecordsOf(ParticleJobs* jobs, uint32_t capacity)
{
    return reinterpret_cast<ParticleGeometryJobRecord*>(EntriesOf(jobs) + capacity + 1);
}

ParticleSystem* SystemOf(const ParticleSystemRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
}

// The mesh copies (or the instance records, without indices) of one renderer.
void BuildMeshGeometry(ParticleGeometryJobRecord& record, void* out, void* indices, size_t count)
{
    ParticleSystemParticles& particles = *record.particles;
    const ParticleSystemModules* modules = particles.GetSharedModules();
    ParticleRenderArrays arrays = AllocateParticleRenderArrays(count, modules != nullptr && ParticleSheetWantsFrames(*modules), record.sorting);
    if (arrays.colors == nullptr)
        return;
    PrepareParticleRenderArrays(modules, arrays, particles, count, record.linear);
    if (arrays.sortIndices != nullptr)
        SortParticles(record.params, particles, count, record.settings.sortMode, arrays.sortIndices);
    GenerateMeshParticleGeometry(record.meshPart, record.params, particles, count, arrays, record.settings, record.meshBounds, modules, out, indices);
    FreeParticleRenderArrays(arrays);
}

void BuildOneGeometry(ParticleGeometryJobRecord& record, void* vertices, void* indices)
{
    ParticleSystemParticles& particles = *record.particles;
    const size_t count = std::min(record.count, particles.GetParticleCount());
    if (record.meshPart.meshCount > 0)
    {
        if (vertices != nullptr && count != 0)
            BuildMeshGeometry(record, vertices, indices, count);
        ReleaseParticleMeshPart(record.meshPart);
    }
    else if (vertices != nullptr && count != 0)
    {
        const ParticleSystemModules* modules = particles.GetSharedModules();
        ParticleRenderArrays arrays = AllocateParticleRenderArrays(count, modules != nullptr && ParticleSheetWantsFrames(*modules), record.sorting);
        PrepareParticleRenderArrays(modules, arrays, particles, count, record.linear);
        ParticleQuadSources sources;
        sources.frames = arrays.frames;
        if (arrays.colors != nullptr && arrays.sortIndices != nullptr)
        {
            SortParticles(record.params, particles, count, record.settings.sortMode, arrays.sortIndices);
            sources.order = arrays.sortIndices;
        }
        if (modules != nullptr && modules->uv.enabled && modules->uv.mode == 1)
        {
            sources.spriteMode = true;
            sources.sprites = modules->uv.spriteFrames.data();
            sources.spriteCount = uint32_t(modules->uv.spriteFrames.size());
        }
        if (arrays.colors != nullptr && !record.settings.useCustomVertexStreams)
            GenerateParticleGeometry(static_cast<ParticleQuadVertex*>(vertices), record.params, record.settings, particles, count, arrays.colors, sources);
        else if (arrays.colors != nullptr)
        {
            // The default vertices first, then rewritten into the custom layout.
            const size_t quadBytes = ((count + 3) & ~size_t(3)) * 4 * sizeof(ParticleQuadVertex);
            ParticleQuadVertex* quads = static_cast<ParticleQuadVertex*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, quadBytes, 16));
            if (quads != nullptr)
            {
                GenerateParticleGeometry(quads, record.params, record.settings, particles, count, arrays.colors, sources);
                const bool rotation3D = record.settings.renderMode == kParticleRenderBillboard && particles.Uses3DRotation();
                WriteCustomQuadVertices(static_cast<uint8_t*>(vertices), quads, count, record.params,
                    record.settings, particles, sources, rotation3D);
                KESTU_FREE(MemLabelIdentifier::TempJobAlloc, quads);
            }
        }
        FreeParticleRenderArrays(arrays);
    }
    particles.Release();
}

void ParticleGeometryJob(void* jobData, uint32_t index)
{
    ParticleJobs* jobs = static_cast<ParticleJobs*>(jobData);
    DynamicVBOGeometryJobEntry& entry = EntriesOf(jobs)[index];
    if (index == jobs->recordCount)
    {
        WriteParticleQuadIndices(static_cast<uint16_t*>(entry.indices), jobs->quadCount);
        return;
    }
    BuildOneGeometry(RecordsOf(jobs, jobs->recordCount)[index], entry.vertices, entry.indices);
}

// One instanced mesh renderer's records: the device puts the staging memory into the header and
// uploads it into the instance buffer when the fence is consumed.
struct InstancedMeshJobBlock
{
    GeometryJobComputeData header;
    ParticleGeometryJobRecord record;
};

void RunInstancedMeshJob(void* jobData)
{
    InstancedMeshJobBlock* block = static_cast<InstancedMeshJobBlock*>(jobData);
    BuildOneGeometry(block->record, block->header.output, nullptr);
    block->~InstancedMeshJobBlock();
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block);
}

// The particle service waits for the job before it next changes particle data.
void RecordParticleJobFence(const JobGroupHandle& fence)
{
    PushRenderJob(fence);
}

// A threaded device took the jobs for its render thread (their chunks were not mapped yet): the
// particle service waits for this fence, and so for those jobs, before it next changes particles.
void FenceDeferredJobs(GfxDevice& device)
{
    SetRenderFence(device.InsertCPUFence());
}

void FreeParticleJobs(void* jobData)
{
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, jobData);
}

// The trail batch: the device's header, one entry per trail renderer, then the records.
struct TrailJobs
{
    DynamicVBOGeometryJobHeader header;
    // The records follow room for this many entries.
    uint32_t capacity;
};

DynamicVBOGeometryJobEntry* EntriesOf(TrailJobs* jobs)
{
    return reinterpret_cast<DynamicVBOGeometryJobEntry*>(jobs + 1);
}

TrailJobRecord* TrailRecordsOf(TrailJobs* jobs)
{
    const uintptr_t end = reinterpret_cast<uintptr_t>(EntriesOf(jobs) + jobs->capacity);
    return reinterpret_cast<TrailJobRecord*>((end + 15) & ~uintptr_t(15));
}

size_t TrailJobsBytes(uint32_t capacity)
{
    return sizeof(TrailJobs) + size_t(capacity) * sizeof(DynamicVBOGeometryJobEntry) + 16 + size_t(capacity) * sizeof(TrailJobRecord);
}

void RunParticleTrailJob(void* jobData, uint32_t index)
{
    TrailJobs* jobs = static_cast<TrailJobs*>(jobData);
    const DynamicVBOGeometryJobEntry& entry = EntriesOf(jobs)[index];
    TrailJobRecord& record = TrailRecordsOf(jobs)[index];
    GenerateTrailGeometry(record, entry.vertices, entry.vertices != nullptr ? entry.vertexCount : 0);
    if (record.particles != nullptr)
        record.particles->Release();
    record.particles = nullptr;
}

// A frame buffer of the kind for the jobs: the pool's mapped buffer, else a transient one.
GeometryBufferChunk AcquireParticleChunk(GfxDevice& device, int32_t kind, uint64_t bytes, bool& pooled)
{
    GeometryBufferChunk chunk = ParticleBufferPool::Acquire(device, kind, bytes);
    pooled = chunk.buffer != nullptr;
    if (pooled)
        return chunk;
    const TransientGeometryBuffer buffer = AcquireTransientBuffer(device, kind == ParticleBufferPool::kVertexKind ? kSharedGeometryVertex : kSharedGeometryIndex, bytes);
    chunk.buffer = buffer.buffer;
    chunk.writePointer = buffer.mapped;
    return chunk;
}

// One batch over every trail renderer of the render, writing into one transient buffer; the
// block belongs to the device once scheduled.
void ScheduleTrailJobs(GfxDevice* device, TrailJobs* jobs, uint32_t count, uint64_t total, ParticleSystemRenderer** prepared)
{
    GeometryBufferChunk chunk;
    bool pooled = false;
    if (count != 0 && device != nullptr)
        chunk = AcquireParticleChunk(*device, ParticleBufferPool::kVertexKind, total, pooled);
    if (count == 0 || chunk.buffer == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            TrailJobRecord& record = TrailRecordsOf(jobs)[i];
            if (record.particles != nullptr)
                record.particles->Release();
            prepared[i]->GetFrameData().trailVertexCount = 0;
        }
        FreeParticleJobs(jobs);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
        return;
    }
    jobs->header.entries = EntriesOf(jobs);
    jobs->header.userData = TrailRecordsOf(jobs);
    const GeometryJobFence fence = GetGeometryJobTasks().CreateFence(!pooled);
    for (uint32_t i = 0; i < count; ++i)
    {
        ParticleRendererFrameData& frame = prepared[i]->GetFrameData();
        frame.trailFence = fence;
        frame.trailVertexChunk = chunk;
        frame.trailVertexChunk.writePointer = nullptr;
    }
    KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
    if (device->ScheduleDynamicVBOGeometryJobs(fence, &RunParticleTrailJob, &FreeParticleJobs, &RecordParticleJobFence, jobs, count, chunk, GeometryBufferChunk()))
        FenceDeferredJobs(*device);
}

// One job per instanced mesh renderer, each filling its renderer's instance buffer; without a
// device the blocks and their references go back at once.
void ScheduleInstancedMeshJobs(GfxDevice* device, const dynamic_array<GeometryJobComputeInstruction>& jobs)
{
    if (jobs.empty())
        return;
    if (device == nullptr)
    {
        for (const GeometryJobComputeInstruction& job : jobs)
        {
            InstancedMeshJobBlock* block = reinterpret_cast<InstancedMeshJobBlock*>(job.data);
            ReleaseParticleMeshPart(block->record.meshPart);
            block->record.particles->Release();
            KESTU_FREE(MemLabelIdentifier::TempJobAlloc, block);
        }
        return;
    }
    GetGeometryJobTasks().ScheduleComputeBufferJobs(*device, &RunInstancedMeshJob, &RecordParticleJobFence, jobs.data(), uint32_t(jobs.size()));
}

// The empty state of a render, the renderer's instance buffer kept; the instanced draws' mesh
// snapshots of the last render go.
void ClearFrameData(ParticleRendererFrameData& frame)
{
    ReleaseParticleMeshPart(frame.meshPart);
    ComputeBuffer* instanceBuffer = frame.instanceBuffer;
    GeometryJobFence instancingFence = frame.instancingFence;
    frame = ParticleRendererFrameData();
    frame.instanceBuffer = instanceBuffer;
    frame.instancingFence = instancingFence;
}

bool IsParticleEntry(const SceneNode& node)
{
    return node.renderer != nullptr && node.renderer->GetRendererType() == kRendererParticleSystem;
}

int32_t AddParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, RenderNodeFillState state, bool inJob)
{
    const ParticleRendererFrameData& frame = renderer.GetFrameData();
    const uint16_t mode = renderer.GetRenderMode();
    const bool meshes = mode == kParticleRenderMesh && (frame.meshPart.meshIndexCount != 0 || frame.meshPart.instanced != 0);
    if (frame.particleCount <= 0 || state.buffer == nullptr || mode > kParticleRenderNone || (mode >= kParticleRenderMesh && !meshes && frame.trailVertexCount == 0))
        return -1;
    if (inJob && !renderer.AreMaterialsReady())
        return kParticleNodeNotReady;
    const int32_t index = renderer.Renderer::AddAsRenderNode(queue, state);
    if (index < 0)
        return -1;
    ParticleRenderNodeData* data = static_cast<ParticleRenderNodeData*>(state.buffer->Allocate(sizeof(ParticleRenderNodeData)));
    if (data == nullptr)
        return -1;
    data->frame = frame;
    data->renderMode = int32_t(renderer.GetRenderMode());
    RenderNode& node = queue.GetNodes()[size_t(index)];
    node.rendererKindData = data;
    node.rendererKindValue = int32_t(ParticleBatchKey(renderer.GetVertexStreamsKey(), uint32_t(renderer.GetTrailLightingKey()), frame.spriteTexture));
    node.sortingFudge = renderer.GetSortingFudge();
    SelectParticleDrawCallbacks(node, renderer.GetMaskInteraction(), mode == kParticleRenderMesh);
    // Only a renderer that decided on instancing asks for the procedural variant: copies drawn with
    // it would be placed by instance records that were never written.
    node.runFlags = ParticleBatchingFlags(data->renderMode, frame.meshPart.meshIndexFormat, renderer.GetEnableGPUInstancing() && frame.meshPart.instanced != 0);
    return index;
}

void ParticleFillMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void*)
{
    if (!IsParticleEntry(node) || (node.flags & SceneNode::kRemovalPendingBit) != 0)
        return;
    const int32_t made = AddParticleRenderNode(*static_cast<ParticleSystemRenderer*>(node.renderer), queue, state, false);
    if (made >= 0)
        state.nextIndex = uint32_t(made) + 1;
}

void ParticleFillJob(RenderNodeJobState& state, void*)
{
    while (state.position < state.end)
    {
        const SceneNode& node = state.CurrentNode();
        if (!IsParticleEntry(node))
            break;
        if ((node.flags & SceneNode::kRemovalPendingBit) != 0)
        {
            ++state.position;
            continue;
        }
        const int32_t made = AddParticleRenderNode(*static_cast<ParticleSystemRenderer*>(node.renderer), *state.queue, state.NextFillState(), true);
        if (made == kParticleNodeNotReady)
        {
            state.DeferCurrent();
            continue;
        }
        if (made >= 0)
            ++state.producedCount;
        ++state.position;
    }
}

// The stencil state of each sprite-mask interaction, made after graphics start and with every
// device re-initialisation; forgotten (not released: the device owns them) at device clean-up.
const DeviceStencilState* s_MaskInteractionStates[3] = {};

// One renderer update: the renderers whose systems take a new transform, on the main thread at
// its end (the dispatch's batches run on job workers, the systems are not theirs to change).
struct ParticleUpdateJobData
{
    RendererUpdateJobHeader header;
    std::mutex lock;
    dynamic_array<ParticleSystemRenderer*> moved{MemLabelIdentifier::Particles};
};

RendererUpdateJobHeader* BeginParticleUpdate(RendererScene* scene, bool)
{
    ParticleUpdateJobData* data = KESTU_NEW(ParticleUpdateJobData, MemLabelIdentifier::Particles);
    data->header = RendererUpdateJobHeader{scene, 0, 0};
    return &data->header;
}

RendererUpdateJobHeader* BeginSingleParticleUpdate(RendererScene* scene, Renderer&, bool flag)
{
    return BeginParticleUpdate(scene, flag);
}

int32_t TransformTypeOf(const TransformAccess& access)
{
    return int32_t(TransformHierarchy::CalculateGlobalTransformType(*access.hierarchy, access.index));
}

void UpdateParticleTransformInfo(RendererUpdateJobHeader* job, const uint32_t*, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count)
{
    // The header is the record's first member.
    ParticleUpdateJobData& data = *reinterpret_cast<ParticleUpdateJobData*>(job);
    const uint64_t systemBit = GetTRSInterestMask();
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystemRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<ParticleSystemRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>();
        if (system != nullptr && (changedMasks[i] & systemBit) != 0 && !FollowsAnotherTransform(*system))
        {
            std::lock_guard<std::mutex> hold(data.lock);
            data.moved.push_back(renderer);
            continue;
        }
        Matrix4x4f world;
        CalculateLocalToWorldMatrix(*access.hierarchy, access.index, world);
        renderer->WriteParticleTransformInfo(job, world, TransformTypeOf(access));
    }
}

void EndParticleUpdate(RendererUpdateJobHeader* job, bool)
{
    ParticleUpdateJobData* data = reinterpret_cast<ParticleUpdateJobData*>(job);
    for (ParticleSystemRenderer* renderer : data->moved)
    {
        if (ParticleSystem* system = SystemOf(*renderer))
            UpdateTransformState(*system);
        Transform* transform = renderer->GetGameObjectPtr()->QueryTransform();
        const TransformAccess access = transform->GetTransformAccess();
        Matrix4x4f world;
        CalculateLocalToWorldMatrix(*access.hierarchy, access.index, world);
        renderer->WriteParticleTransformInfo(job, world, TransformTypeOf(access));
    }
    KESTU_DELETE(data, MemLabelIdentifier::Particles);
}

} // namespace

void WriteParticleQuadIndices(uint16_t* indices, uint32_t quadCount)
{
    if (indices == nullptr)
        return;
    for (uint32_t k = 0; k < quadCount; ++k)
    {
        const uint16_t base = uint16_t(4 * k);
        uint16_t* quad = indices + 6 * size_t(k);
        quad[0] = base;
        quad[1] = uint16_t(base + 1);
        quad[2] = uint16_t(base + 2);
        quad[3] = base;
        quad[4] = uint16_t(base + 2);
        quad[5] = uint16_t(base + 3);
    }
}

void ParticleSystemRenderer::WriteParticleTransformInfo(const RendererUpdateJobHeader* job, const Matrix4x4f& world, int32_t transformType)
{
    BaseRendererData& data = m_RendererData;
    const ParticleSystem* system = SystemOf(*this);
    if (system != nullptr)
    {
        const ParticleSystemState& state = system->GetState();
        const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
        const AABB bounds(centre, state.boundsMax - centre);
        if (system->GetReadOnlyState().moveWithTransform == kSimulationSpaceWorld)
        {
            data.worldAABB = bounds;
            TransformAABB(bounds, state.worldToLocal, data.localAABB);
        }
        else
        {
            data.localAABB = bounds;
            TransformAABB(bounds, ParticleBoundsMatrix(state.localToWorld, m_RenderAlignment), data.worldAABB);
        }
    }
    else
    {
        data.worldAABB = AABB(Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), Vector3f::Zero);
        data.localAABB = AABB(Vector3f::Zero, Vector3f::Zero);
    }
    if (job != nullptr && job->scene != nullptr && IsInScene())
        job->scene->GetBoundsForWriting(GetSceneHandle()) = data.worldAABB;
    data.transformType = transformType;
    if (job != nullptr && GetLastUpdateFrame() != int32_t(job->frameNumber))
    {
        // The first update has no earlier matrix: the previous one equals the current.
        data.previousWorldMatrix = GetLastUpdateFrame() == -1 ? world : data.worldMatrix;
        SetLastUpdateFrame(int32_t(job->frameNumber));
    }
    data.worldMatrix = world;
}

Matrix4x4f ParticleBoundsMatrix(const Matrix4x4f& localToWorld, int32_t renderAlignment)
{
    Matrix4x4f matrix = localToWorld;
    if (renderAlignment != kParticleAlignView)
        return matrix;
    // Camera-facing particles are as large along every axis as along the most scaled one.
    const Vector3f lengths = GetMatrixAxisLengths(matrix);
    const float scale[3] = {std::fabs(lengths.x), lengths.y, lengths.z};
    const float largest = std::max(std::max(scale[0], scale[1]), scale[2]);
    for (int k = 0; k < 3; ++k)
    {
        const float factor = scale[k] > 1e-9f ? largest / scale[k] : 1.0f;
        for (int row = 0; row < 3; ++row)
            matrix.Get(row, k) *= factor;
    }
    return matrix;
}

bool ParticleNodeDraws(const ParticleRendererFrameData& frame, int32_t renderMode)
{
    return renderMode >= 0 && renderMode < kParticleRenderMesh && frame.particleCount > 0 && frame.vertexChunk.buffer != nullptr &&
           frame.indexChunk.buffer != nullptr;
}

DrawBuffersRange* BuildParticleDrawRanges(const ParticleRendererFrameData& frame, int32_t renderMode, dynamic_array<DrawBuffersRange>& ranges)
{
    if (!ParticleNodeDraws(frame, renderMode))
        return nullptr;
    const uint32_t divisor = std::max<uint32_t>(frame.vertexStride, 1);
    const uint32_t firstVertex = uint32_t((uint64_t(frame.vertexByteOffset) + divisor - 1) / divisor);
    uint32_t left = uint32_t(frame.particleCount);
    uint32_t quad = 0;
    while (left != 0)
    {
        const uint32_t quads = std::min(left, kParticleMaxQuadsPerDraw);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = frame.indexByteOffset;
        range.indexCount = quads * 6;
        range.baseVertex = firstVertex + quad * 4;
        range.vertexCount = quads * 4;
        ranges.push_back(range);
        left -= quads;
        quad += quads;
    }
    return ranges.data();
}

DrawBuffersRange MeshParticleDrawRange(const ParticleRendererFrameData& frame)
{
    const uint32_t divisor = std::max<uint32_t>(frame.vertexStride, 1);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstIndexByte = frame.indexByteOffset;
    range.indexCount = frame.meshPart.meshIndexCount;
    range.baseVertex = uint32_t((uint64_t(frame.vertexByteOffset) + divisor - 1) / divisor);
    range.vertexCount = frame.meshPart.meshVertexCount;
    return range;
}

uint32_t ParticleBatchKey(uint32_t layoutKey, uint32_t trailLightingKey, uint32_t spriteTexture)
{
    return (((layoutKey * 33u) ^ trailLightingKey) * 33u ^ spriteTexture) * 33u;
}

uint32_t ParticleBatchingFlags(int32_t renderMode, int32_t meshIndexFormat, bool instancing)
{
    if (renderMode != kParticleRenderMesh)
        return 1;
    // 32-bit mesh indices cannot join a batch; instanced meshes ask for procedural instancing.
    const uint32_t batchable = meshIndexFormat == 0 ? 1u : 0u;
    return batchable | (instancing ? 12u : 0u);
}

uint32_t CollectTrailRange(const RenderNode* nodes, const RenderNodeRunItem& item, const ParticleRendererFrameData*& firstTrail, dynamic_array<DrawBuffersRange>& ranges)
{
    if (item.materialIndex != kParticleTrailMaterialIndex)
        return 0;
    const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(nodes[item.nodeIndex].rendererKindData);
    if (data == nullptr || data->frame.particleCount == 0 || data->frame.trailVertexCount == 0 || data->frame.trailVertexChunk.buffer == nullptr)
        return 0;
    const uint32_t stride = data->frame.trailHasLightingData != 0 ? kTrailVertexStrideLit : kTrailVertexStride;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = (data->frame.trailVertexByteOffset + stride - 1) / stride;
    range.vertexCount = data->frame.trailVertexCount;
    ranges.push_back(range);
    if (firstTrail == nullptr)
        firstTrail = &data->frame;
    return data->frame.trailVertexCount;
}

namespace
{
// The sheet's sprite texture replaces the material's main texture.
void ApplySpriteTexture(const ParticleRendererFrameData& frame, GfxDevice& device)
{
    if (frame.spriteTexture == 0)
        return;
    static const FastPropertyName mainTexture("_MainTex");
    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.ReserveProperties(3);
    sheet.SetTextureWithID(mainTexture, frame.spriteTexture, kTexDim2D);
    device.SetShaderPropertiesCopied(sheet);
}

void DrawParticleRun(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool meshes);

bool MeshNodeDraws(const ParticleRendererFrameData& frame)
{
    return frame.particleCount != 0 && frame.meshPart.instanced == 0 && frame.meshPart.meshIndexCount != 0 && frame.vertexChunk.buffer != nullptr &&
           frame.indexChunk.buffer != nullptr;
}

// One draw per mesh with instances, each from its mesh's first slot in the instance buffer.
void DrawInstancedMeshParticles(GfxDevice& device, const ParticleRendererFrameData& frame, uint32_t shaderChannelMask)
{
    if (frame.instanceBuffer == nullptr)
        return;
    // The records are uploaded when the job's fence is consumed.
    GeometryJobFence fence = frame.instancingFence;
    device.PutGeometryJobGroupHandle(fence);
    static const FastPropertyName uvShiftData("kestu_ParticleUVShiftData");
    static const FastPropertyName useMeshColors("kestu_ParticleUseMeshColors");
    static const FastPropertyName instanceData("kestu_ParticleInstanceData");
    const ParticleMeshPart& part = frame.meshPart;
    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.ReserveProperties(4);
    sheet.SetVector(uvShiftData, Vector4f(part.uvAnimated, part.tilesX, part.inverseTilesX, part.inverseTilesY));
    sheet.SetFloat(useMeshColors, part.meshHasColors != 0 ? 1.0f : 0.0f);
    sheet.SetBuffer(instanceData, frame.instanceBuffer->GetBufferHandle() != nullptr ? frame.instanceBuffer->GetComputeBufferID() : ComputeBufferID(0));
    uint32_t first = 0;
    for (int32_t k = 0; k < part.meshCount && k < ParticleMeshPart::kMaxMeshes; ++k)
    {
        const ParticleMeshEntry& mesh = part.meshes[k];
        if (mesh.instanceCount <= 0)
            continue;
        const uint32_t instances = uint32_t(mesh.instanceCount);
        MeshDrawBindings bindings;
        DrawBuffersRange range;
        // A mesh that cannot be set up still owns its slots: the next mesh's records follow them.
        if (mesh.renderingData == nullptr || !SetupMeshDrawForSubMesh(bindings, range, device, *mesh.renderingData, shaderChannelMask, 0))
        {
            first += instances;
            continue;
        }
        sheet.SetFloat(GetBaseInstanceIDPropertyName(), float(first) + 0.5f);
        device.SetShaderPropertiesCopied(sheet);
        range.instanceCount = instances;
        range.baseInstance = first;
        DrawBuffersWithIndexBuffer(device, bindings, &range, 1);
        first += instances;
    }
}

using ParticleRunDraw = void (*)(const RenderNode*, const RenderNodeRunItem*, int32_t, uint32_t, bool);

// A run of one family under its mask interaction: the stencil state is bound first, whether or
// not any node of the run draws.
template<int32_t kMaskInteraction, ParticleRunDraw kDrawRun>
void DrawParticleRunMasked(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if constexpr (kMaskInteraction != kSpriteMaskInteractionNone)
        SetMaskInteractionStencilState(*device, GetParticleMaskInteractionStencilState(kMaskInteraction));
    kDrawRun(nodes, items, count, shaderChannelMask, dynamicBatching);
}

template<int32_t kMaskInteraction>
void DrawMeshParticles(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching)
{
    DrawParticleRunMasked<kMaskInteraction, &DrawMeshParticleNodesBatched>(nodes, items, count, shaderChannelMask, dynamicBatching);
}

template<int32_t kMaskInteraction>
void DrawMeshParticlesNode(const RenderNode& node, int32_t materialIndex)
{
    const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    const bool trail = materialIndex == kParticleTrailMaterialIndex;
    if (!trail && data->frame.vertexFormat == nullptr)
        return;
    const RenderNodeRunItem item{0, materialIndex};
    const uint32_t channels = trail ? GetLineVertexFormat(data->frame.trailHasLightingData != 0).GetChannelMask() : data->frame.vertexFormat->GetAvailableChannels();
    DrawMeshParticles<kMaskInteraction>(&node, &item, 1, channels, false);
}

template<int32_t kMaskInteraction>
void DrawQuadParticles(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching)
{
    DrawParticleRunMasked<kMaskInteraction, &DrawParticleNodesBatched>(nodes, items, count, shaderChannelMask, dynamicBatching);
}

template<int32_t kMaskInteraction>
void DrawQuadParticlesNode(const RenderNode& node, int32_t materialIndex)
{
    const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.rendererKindData);
    if (data == nullptr || data->frame.vertexFormat == nullptr)
        return;
    const RenderNodeRunItem item{0, materialIndex};
    DrawQuadParticles<kMaskInteraction>(&node, &item, 1, data->frame.vertexFormat->GetAvailableChannels(), false);
}
} // namespace

void SelectParticleDrawCallbacks(RenderNode& node, int32_t maskInteraction, bool meshes)
{
    if (meshes)
    {
        switch (maskInteraction)
        {
            case kSpriteMaskInteractionVisibleInside:
                node.drawCallback = &DrawMeshParticlesNode<kSpriteMaskInteractionVisibleInside>;
                node.runCallback = &DrawMeshParticles<kSpriteMaskInteractionVisibleInside>;
                break;
            case kSpriteMaskInteractionVisibleOutside:
                node.drawCallback = &DrawMeshParticlesNode<kSpriteMaskInteractionVisibleOutside>;
                node.runCallback = &DrawMeshParticles<kSpriteMaskInteractionVisibleOutside>;
                break;
            default:
                node.drawCallback = &DrawMeshParticlesNode<kSpriteMaskInteractionNone>;
                node.runCallback = &DrawMeshParticleNodesBatched;
                break;
        }
        return;
    }
    switch (maskInteraction)
    {
        case kSpriteMaskInteractionVisibleInside:
            node.drawCallback = &DrawQuadParticlesNode<kSpriteMaskInteractionVisibleInside>;
            node.runCallback = &DrawQuadParticles<kSpriteMaskInteractionVisibleInside>;
            break;
        case kSpriteMaskInteractionVisibleOutside:
            node.drawCallback = &DrawQuadParticlesNode<kSpriteMaskInteractionVisibleOutside>;
            node.runCallback = &DrawQuadParticles<kSpriteMaskInteractionVisibleOutside>;
            break;
        default:
            node.drawCallback = &DrawParticleNode;
            node.runCallback = &DrawParticleNodesBatched;
            break;
    }
}

void DrawParticleNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool)
{
    DrawParticleRun(nodes, items, count, shaderChannelMask, false);
}

void DrawMeshParticleNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool)
{
    DrawParticleRun(nodes, items, count, shaderChannelMask, true);
}

namespace
{
void DrawParticleRun(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool meshes)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    dynamic_array<DrawBuffersRange> ranges(MemLabelIdentifier::TempAlloc);
    ranges.reserve(size_t(count) * 2);
    const ParticleRendererFrameData* first = nullptr;
    int32_t firstKey = 0;
    auto flush = [&]() {
        if (first != nullptr && !ranges.empty())
        {
            VertexDeclaration* declaration = first->vertexFormat != nullptr
                ? const_cast<MeshVertexFormat*>(first->vertexFormat)->GetVertexDeclaration(*device, shaderChannelMask) : nullptr;
            const int32_t indexSize = meshes && first->meshPart.meshIndexFormat == 1 ? 4 : 2;
            device->DrawBuffersFromGeometryJob(first->vertexChunk, first->vertexStride, first->indexChunk, indexSize, first->geometryFence, ranges.data(),
                int32_t(ranges.size()), declaration);
        }
        ranges.clear();
        first = nullptr;
    };
    RenderNode::ApplyCustomProperties(nodes[items[0].nodeIndex], items[0].materialIndex, *device);
    // Trails first: one strip draw for the nodes sharing the trail buffer and vertex format (the
    // batcher may join nodes of either format).
    const ParticleRendererFrameData* firstTrail = nullptr;
    auto drawTrails = [&]() {
        if (firstTrail != nullptr && !ranges.empty())
        {
            const bool lit = firstTrail->trailHasLightingData != 0;
            const StaticVertexFormat& format = GetLineVertexFormat(lit);
            // Resolved when the device starts.
            VertexDeclaration* declaration = format.GetVertexFormat() != nullptr ? format.GetVertexFormat()->GetVertexDeclaration(*device, shaderChannelMask) : nullptr;
            device->DrawBuffersFromGeometryJob(firstTrail->trailVertexChunk, lit ? kTrailVertexStrideLit : kTrailVertexStride, GeometryBufferChunk(), 0,
                firstTrail->trailFence, ranges.data(), int32_t(ranges.size()), declaration);
        }
        ranges.clear();
        firstTrail = nullptr;
    };
    for (int32_t i = 0; i < count; ++i)
    {
        const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(nodes[items[i].nodeIndex].rendererKindData);
        if (firstTrail != nullptr && data != nullptr && data->frame.trailVertexCount != 0 &&
            (data->frame.trailHasLightingData != firstTrail->trailHasLightingData || data->frame.trailVertexChunk.buffer != firstTrail->trailVertexChunk.buffer))
            drawTrails();
        CollectTrailRange(nodes, items[i], firstTrail, ranges);
    }
    drawTrails();
    ranges.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        if (items[i].materialIndex == kParticleTrailMaterialIndex)
            continue;
        const RenderNode& node = nodes[items[i].nodeIndex];
        const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.rendererKindData);
        if (data == nullptr)
            continue;
        if (meshes && data->frame.particleCount != 0 && data->frame.meshPart.instanced != 0)
        {
            ApplySpriteTexture(data->frame, *device);
            DrawInstancedMeshParticles(*device, data->frame, shaderChannelMask);
            continue;
        }
        // A node that draws nothing splits nothing.
        if (meshes ? !MeshNodeDraws(data->frame) : !ParticleNodeDraws(data->frame, data->renderMode))
            continue;
        // Nodes of another preparation or layout draw from other buffers: a run never mixes them.
        if (first != nullptr && (node.rendererKindValue != firstKey || first->vertexChunk.buffer != data->frame.vertexChunk.buffer ||
                                    first->indexChunk.buffer != data->frame.indexChunk.buffer || first->vertexStride != data->frame.vertexStride ||
                                    first->vertexFormat != data->frame.vertexFormat || first->meshPart.meshIndexFormat != data->frame.meshPart.meshIndexFormat))
            flush();
        ApplySpriteTexture(data->frame, *device);
        if (meshes)
            ranges.push_back(MeshParticleDrawRange(data->frame));
        else
            BuildParticleDrawRanges(data->frame, data->renderMode, ranges);
        if (first == nullptr)
        {
            first = &data->frame;
            firstKey = node.rendererKindValue;
        }
    }
    flush();
}
} // namespace

void DrawParticleNode(const RenderNode& node, int32_t materialIndex)
{
    const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.rendererKindData);
    if (data == nullptr)
        return;
    const bool trail = materialIndex == kParticleTrailMaterialIndex;
    if (!trail && data->frame.vertexFormat == nullptr)
        return;
    const RenderNodeRunItem item{0, materialIndex};
    const uint32_t channels = trail ? GetLineVertexFormat(data->frame.trailHasLightingData != 0).GetChannelMask() : data->frame.vertexFormat->GetAvailableChannels();
    DrawParticleNodesBatched(&node, &item, 1, channels, false);
}

void PrepareParticleRenderers(BaseRenderer* const* renderers, size_t count, const RendererCameraData& camera)
{
    if (renderers == nullptr || count == 0)
        return;
    const uint32_t capacity = uint32_t(count);
    const size_t bytes = sizeof(ParticleJobs) + (size_t(capacity) + 1) * sizeof(DynamicVBOGeometryJobEntry) + size_t(capacity) * sizeof(ParticleGeometryJobRecord);
    ParticleJobs* jobs = static_cast<ParticleJobs*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, bytes, 16));
    DynamicVBOGeometryJobEntry* entries = EntriesOf(jobs);
    ParticleGeometryJobRecord* records = RecordsOf(jobs, capacity);
    ParticleSystemRenderer** prepared = static_cast<ParticleSystemRenderer**>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(ParticleSystemRenderer*) * count));
    TrailJobs* trailJobs = static_cast<TrailJobs*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, TrailJobsBytes(capacity), 16));
    trailJobs->capacity = capacity;
    DynamicVBOGeometryJobEntry* trailEntries = EntriesOf(trailJobs);
    TrailJobRecord* trailRecords = TrailRecordsOf(trailJobs);
    ParticleSystemRenderer** trailPrepared = static_cast<ParticleSystemRenderer**>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(ParticleSystemRenderer*) * count));
    uint32_t trailCount = 0;
    uint64_t trailTotal = 0;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    uint32_t largestQuads = 0;
    bool sawQuads = false;
    dynamic_array<GeometryJobComputeInstruction> instancedJobs(MemLabelIdentifier::TempAlloc);
    uint32_t recordCount = 0;
    bool updateWasInFlight = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererParticleSystem)
            continue;
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(renderers[i]);
        ParticleRendererFrameData& frame = renderer.GetFrameData();
        ClearFrameData(frame);
        const uint16_t mode = renderer.GetRenderMode();
        renderer.SetTrailLightingKey(0);
        if (mode == kParticleRenderMesh && !IsMeshUsableForParticles(renderer.GetMesh(0)))
        {
            // Nothing to copy: no mesh particles and no trails this render.
            frame.meshPart.meshIndexCount = 0;
            frame.meshPart.instanced = 0;
            frame.trailVertexCount = 0;
            continue;
        }
        if (mode > kParticleRenderNone)
            continue;
        ParticleSystem* system = SystemOf(renderer);
        if (system == nullptr)
            continue;
        updateWasInFlight = updateWasInFlight || system->IsUpdatePending();
        system->CompletePendingUpdate(false);
        const size_t particleCount = size_t(system->GetParticleCount());
        const TrailModule& trail = system->GetModules().trail;
        if (trail.enabled && trail.generateLightingData)
            renderer.SetTrailLightingKey(-1);
        if (particleCount == 0)
            continue;
        frame.particleCount = int32_t(particleCount);
        // Mesh particles turn about their own axes.
        if (mode == kParticleRenderMesh)
            system->EnsureMeshParticleArrays();
        ParticleRenderParams params;
        FillRenderParams(params, camera, renderer, system);
        if (trail.enabled)
        {
            const uint64_t vertices = CountTrailVertices(system->GetParticleStorage(), system->GetModules(), particleCount);
            const uint32_t stride = trail.generateLightingData ? kTrailVertexStrideLit : kTrailVertexStride;
            const uint64_t start = (trailTotal + stride - 1) / stride * stride;
            if (vertices * stride > kMaxRendererVertexBytes || start + vertices * stride > 0xFFFFFFFFull)
                DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), kParticleTooMuchVertexMemoryWarning,
                    renderer.GetName());
            else if (vertices != 0)
            {
                new (&trailRecords[trailCount]) TrailJobRecord();
                PrepareTrailJob(trailRecords[trailCount], system, &renderer, params, camera.shadowPass != 0);
                DynamicVBOGeometryJobEntry& entry = trailEntries[trailCount];
                entry = DynamicVBOGeometryJobEntry();
                entry.vertexCount = uint32_t(vertices);
                entry.vertexStride = stride;
                entry.indexStride = 0;
                frame.trailVertexCount = uint32_t(vertices);
                frame.trailVertexByteOffset = uint32_t(start);
                frame.trailHasLightingData = trail.generateLightingData ? 1 : 0;
                trailTotal = start + vertices * stride;
                trailPrepared[trailCount++] = &renderer;
            }
        }
        // Trails only: no quads.
        if (mode == kParticleRenderNone)
            continue;
        renderer.UpdateVertexLayout();
        const uint32_t stride = renderer.vertexStride;
        if (stride == 0)
            continue;
        // Older content kept the flip pair in the texture sheet: it moves to the renderer.
        UVModule& sheet = system->GetModules().uv;
        if (sheet.flipU != 0.0f || sheet.flipV != 0.0f)
        {
            renderer.SetFlip(Vector3f(sheet.flipU, sheet.flipV, renderer.GetFlip().z));
            sheet.flipU = 0.0f;
            sheet.flipV = 0.0f;
        }
        if (sheet.enabled && sheet.mode == 1)
            sheet.UpdateSpriteFrames(frame);
        auto fillRecord = [&](ParticleGeometryJobRecord& record) {
            new (&record) ParticleGeometryJobRecord();
            record.params = params;
            record.settings.renderMode = mode;
            // Particles the shape aligns to their direction carry their own axes.
            record.settings.renderAlignment =
                (record.params.renderFlags & kParticleRenderAlignToDirection) != 0 ? int32_t(kParticleAlignLocal) : renderer.GetRenderAlignment();
            record.settings.pivot = renderer.GetPivot();
            record.settings.shadowBias = renderer.GetShadowBias();
            record.settings.cameraVelocityScale = renderer.GetCameraVelocityScale();
            record.settings.velocityScale = renderer.GetVelocityScale();
            record.settings.lengthScale = renderer.GetLengthScale();
            record.settings.flip = renderer.GetFlip();
            record.settings.sortMode = renderer.GetSortMode();
            // The default list is the default quad vertex; anything else goes through the custom form.
            record.settings.useCustomVertexStreams =
                renderer.GetUseCustomVertexStreams() || (mode != kParticleRenderMesh && stride != sizeof(ParticleQuadVertex));
            std::memcpy(record.settings.activeStreams, renderer.GetActiveVertexStreams(), sizeof(record.settings.activeStreams));
            record.settings.vertexStride = uint16_t(stride);
            record.settings.texCoordBytes = renderer.texCoordBytes;
            record.settings.allowRoll = renderer.GetAllowRoll();
            record.count = particleCount;
            record.linear = linear && renderer.GetApplyActiveColorSpace();
            record.sorting = renderer.GetSortMode() >= kParticleSortDistance && renderer.GetSortMode() <= kParticleSortYoungestOnTop;
            record.meshBounds = renderer.GetMeshBounds();
        };
        if (mode == kParticleRenderMesh)
        {
            ParticleMeshPart part;
            part.instanced = renderer.CanUseProceduralInstancing() ? 1 : 0;
            uint16_t texCoordBytes = renderer.texCoordBytes;
            const bool drawable = PrepareMeshParticles(renderer, part, system->GetParticleStorage(), params.renderFlags, texCoordBytes);
            if (part.instanced != 0)
            {
                ComputeBuffer* buffer = frame.instanceBuffer;
                const uint64_t bytes = buffer != nullptr ? uint64_t(part.instanceStride) * particleCount : 0;
                InstancedMeshJobBlock* block = bytes != 0 && bytes <= kMaxRendererVertexBytes
                    ? static_cast<InstancedMeshJobBlock*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(InstancedMeshJobBlock), 16))
                    : nullptr;
                if (block == nullptr)
                {
                    ReleaseParticleMeshPart(part);
                    continue;
                }
                block->header = GeometryJobComputeData();
                fillRecord(block->record);
                block->record.settings.texCoordBytes = texCoordBytes;
                block->record.meshPart = part;
                block->record.particles = &system->GetParticleStorage();
                block->record.particles->AddRef();
                // The draws set up the meshes after the job has dropped its snapshots: they keep their own.
                frame.meshPart = part;
                for (int32_t k = 0; k < part.meshCount; ++k)
                {
                    // A mesh only particles use may never have reached the device.
                    renderer.GetMesh(k)->CreateMesh();
                    frame.meshPart.meshes[k].renderingData = KESTU_NEW(MeshRenderingData, MemLabelIdentifier::Particles, renderer.GetMesh(k));
                }
                frame.instancingFence = GetGeometryJobTasks().CreateFence(true);
                frame.particleCount = int32_t(particleCount);
                frame.vertexStride = stride;
                frame.vertexFormat = renderer.GetVertexFormat();
                GeometryJobComputeInstruction instruction;
                instruction.fence = frame.instancingFence;
                instruction.data = &block->header;
                instruction.computeBuffer = buffer->GetBufferHandle();
                instruction.bytes = uint32_t(bytes);
                instancedJobs.push_back(instruction);
                continue;
            }
            if (!drawable)
            {
                DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), kParticleMesh32BitIndicesWarning);
                ReleaseParticleMeshPart(part);
                frame.meshPart.meshIndexCount = 0;
                continue;
            }
            const uint32_t indexSize = part.meshIndexFormat == 1 ? 4 : 2;
            const uint64_t vertexStart = (vertexTotal + stride - 1) / stride * stride;
            const uint64_t indexStart = (indexTotal + indexSize - 1) / indexSize * indexSize;
            const uint64_t vertexBytes = uint64_t(part.meshVertexCount) * stride;
            const uint64_t indexBytes = uint64_t(part.meshIndexCount) * indexSize;
            if (part.meshIndexCount == 0 || vertexBytes > kMaxRendererVertexBytes || vertexStart + vertexBytes > 0xFFFFFFFFull ||
                indexStart + indexBytes > 0xFFFFFFFFull)
            {
                if (part.meshIndexCount != 0)
                    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), kParticleTooMuchVertexMemoryWarning,
                        renderer.GetName());
                ReleaseParticleMeshPart(part);
                frame.meshPart.meshIndexCount = 0;
                continue;
            }
            ParticleGeometryJobRecord& record = records[recordCount];
            fillRecord(record);
            record.meshPart = part;
            record.particles = &system->GetParticleStorage();
            record.particles->AddRef();
            DynamicVBOGeometryJobEntry& entry = entries[recordCount];
            entry = DynamicVBOGeometryJobEntry();
            entry.vertexCount = part.meshVertexCount;
            entry.indexCount = part.meshIndexCount;
            entry.vertexStride = stride;
            entry.indexStride = indexSize;
            // The draw reads the totals and the index size; the snapshots are the job's.
            frame.meshPart = part;
            for (ParticleMeshEntry& mesh : frame.meshPart.meshes)
                mesh.renderingData = nullptr;
            frame.vertexByteOffset = uint32_t(vertexStart);
            frame.indexByteOffset = uint32_t(indexStart);
            frame.particleCount = int32_t(particleCount);
            frame.vertexStride = stride;
            frame.vertexFormat = renderer.GetVertexFormat();
            vertexTotal = vertexStart + vertexBytes;
            indexTotal = indexStart + indexBytes;
            prepared[recordCount++] = &renderer;
            continue;
        }
        const uint64_t quads = (uint64_t(particleCount) + 3) & ~uint64_t(3);
        const uint64_t rendererBytes = quads * 4 * stride;
        const uint64_t start = (vertexTotal + stride - 1) / stride * stride;
        if (rendererBytes > kMaxRendererVertexBytes || start + rendererBytes > 0xFFFFFFFFull)
        {
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, renderer.GetInstanceID(), kParticleTooMuchVertexMemoryWarning,
                renderer.GetName());
            continue;
        }
        ParticleGeometryJobRecord& record = records[recordCount];
        fillRecord(record);
        record.particles = &system->GetParticleStorage();
        record.particles->AddRef();
        DynamicVBOGeometryJobEntry& entry = entries[recordCount];
        entry = DynamicVBOGeometryJobEntry();
        entry.vertexCount = uint32_t(quads * 4);
        entry.vertexStride = stride;
        frame.vertexByteOffset = uint32_t(start);
        frame.particleCount = int32_t(particleCount);
        frame.vertexStride = stride;
        frame.vertexFormat = renderer.GetVertexFormat();
        vertexTotal = start + rendererBytes;
        largestQuads = std::max(largestQuads, uint32_t(std::min<uint64_t>(quads, kParticleMaxQuadsPerDraw)));
        sawQuads = true;
        prepared[recordCount++] = &renderer;
    }
    // Completing the updates moved their bounds.
    if (updateWasInFlight)
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->UpdateRendererType(GetRendererScene(), kRendererParticleSystem);
    GfxDevice* device = GetGfxDevice();
    ScheduleTrailJobs(device, trailJobs, trailCount, trailTotal, trailPrepared);
    ScheduleInstancedMeshJobs(device, instancedJobs);
    GeometryBufferChunk vertexChunk;
    GeometryBufferChunk indexChunk;
    bool vertexPooled = false;
    bool indexPooled = false;
    // Every quad renderer shares one index range, after the mesh renderers' indices.
    const uint64_t quadIndexStart = (indexTotal + 1) & ~uint64_t(1);
    const uint64_t indexBytes = sawQuads ? quadIndexStart + uint64_t(largestQuads) * 6 * sizeof(uint16_t) : indexTotal;
    if (recordCount != 0 && device != nullptr)
    {
        vertexChunk = AcquireParticleChunk(*device, ParticleBufferPool::kVertexKind, vertexTotal, vertexPooled);
        if (vertexChunk.buffer != nullptr)
            indexChunk = AcquireParticleChunk(*device, ParticleBufferPool::kIndexKind, indexBytes, indexPooled);
    }
    if (recordCount == 0 || vertexChunk.buffer == nullptr || indexChunk.buffer == nullptr)
    {
        // Nothing to draw, or nowhere to build it: the references go back at once.
        for (uint32_t i = 0; i < recordCount; ++i)
        {
            ReleaseParticleMeshPart(records[i].meshPart);
            records[i].particles->Release();
            ParticleRendererFrameData& frame = prepared[i]->GetFrameData();
            frame.meshPart.meshIndexCount = 0;
            frame.vertexChunk = GeometryBufferChunk();
            frame.indexChunk = GeometryBufferChunk();
        }
        FreeParticleJobs(jobs);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
        return;
    }
    jobs->recordCount = recordCount;
    jobs->quadCount = largestQuads;
    // The index entry follows the last renderer's; the records move down behind it.
    DynamicVBOGeometryJobEntry& indexEntry = entries[recordCount];
    indexEntry = DynamicVBOGeometryJobEntry();
    indexEntry.indexCount = largestQuads * 6;
    indexEntry.indexStride = sizeof(uint16_t);
    std::memmove(RecordsOf(jobs, recordCount), records, sizeof(ParticleGeometryJobRecord) * recordCount);
    jobs->header.entries = entries;
    jobs->header.userData = RecordsOf(jobs, recordCount);
    const GeometryJobFence fence = GetGeometryJobTasks().CreateFence(!(vertexPooled && indexPooled));
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        ParticleRendererFrameData& frame = prepared[i]->GetFrameData();
        frame.geometryFence = fence;
        frame.vertexChunk = vertexChunk;
        frame.vertexChunk.writePointer = nullptr;
        frame.indexChunk = indexChunk;
        frame.indexChunk.writePointer = nullptr;
        if (frame.meshPart.meshCount == 0)
            frame.indexByteOffset = uint32_t(quadIndexStart);
    }
    KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
    if (device->ScheduleDynamicVBOGeometryJobs(fence, &ParticleGeometryJob, &FreeParticleJobs, &RecordParticleJobFence, jobs, recordCount + 1, vertexChunk,
            indexChunk))
        FenceDeferredJobs(*device);
}

void CreateMaskInteractionStencilStates()
{
    for (int32_t m = 0; m < 3; ++m)
        s_MaskInteractionStates[m] = GetGfxDevice() != nullptr ? CreateMaskInteractionStencilState(m) : nullptr;
}

void ClearMaskInteractionStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskInteractionStates)
        state = nullptr;
}

const DeviceStencilState* GetParticleMaskInteractionStencilState(int32_t interaction)
{
    return interaction >= 0 && interaction < 3 ? s_MaskInteractionStates[interaction] : nullptr;
}

void InitializeParticleRendererScene()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        if (!updates->GetEntry(kRendererParticleSystem).registered)
            updates->RegisterDispatchUpdate(kRendererParticleSystem, GetTRSInterestMask(), &UpdateParticleTransformInfo, &BeginParticleUpdate,
                &BeginSingleParticleUpdate, &EndParticleUpdate);
    RegisterRendererTypeCallbacks(kRendererParticleSystem, &ParticleFillMainThread, &ParticleFillJob, nullptr, nullptr);
    auto& list = GlobalCallbacks::Get().rendererTypeCallbacks[kRendererParticleSystem];
    if (!list.IsRegistered(&PrepareParticleRenderers))
        list.Register(&PrepareParticleRenderers);
    CallbackArray<>& graphicsReady = GlobalCallbacks::Get().afterEngineGraphicsInitialized;
    if (!graphicsReady.IsRegistered(&CreateMaskInteractionStencilStates))
        graphicsReady.Register(&CreateMaskInteractionStencilStates);
    GfxDeviceResourceCallbacks& deviceResources = GetGfxDeviceResourceCallbacks();
    if (!deviceResources.recreateResources.IsRegistered(&CreateMaskInteractionStencilStates))
        deviceResources.recreateResources.Register(&CreateMaskInteractionStencilStates);
    if (!deviceResources.releaseResources.IsRegistered(&ClearMaskInteractionStencilStates))
        deviceResources.releaseResources.Register(&ClearMaskInteractionStencilStates);
}

void CleanupParticleRendererScene()
{
    RegisterRendererTypeCallbacks(kRendererParticleSystem, nullptr, nullptr, nullptr, nullptr);
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererParticleSystem].Unregister(&PrepareParticleRenderers);
    GfxDeviceResourceCallbacks& deviceResources = GetGfxDeviceResourceCallbacks();
    deviceResources.recreateResources.Unregister(&CreateMaskInteractionStencilStates);
    deviceResources.releaseResources.Unregister(&ClearMaskInteractionStencilStates);
}
