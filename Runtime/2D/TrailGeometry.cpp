#include "Runtime/2D/TrailGeometry.h"
#include <algorithm>
#include <cstring>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
constexpr int32_t kTrailNodeNotReady = -2;
constexpr int32_t kStackPositions = 166;
constexpr int32_t kStackWeights = 499;
// A multiple of both vertex sizes: a range reserved on it starts on a whole vertex of either.
constexpr uint32_t kRangeGranule = 312;
static_assert(kRangeGranule % kLineVertexStride == 0 && kRangeGranule % kLineVertexWithLightingDataStride == 0, "both strides divide the granule");
// More than one draw of a strip can address.
constexpr uint64_t kMaxTrailVertices = 0x7FFFFFFF;

// The job array of one pass: the device's entry table, then the trails' records.
struct TrailJobs
{
    DynamicVBOGeometryJobHeader header;
    uint32_t count;
};

DynamicVBOGeometryJobEntry* EntriesOf(TrailJobs* jobs)
{
    return reinterpret_cast<DynamicVBOGeometryJobEntry*>(jobs + 1);
}

TrailJobRecord* RecordsOf(TrailJobs* jobs)
{
    return reinterpret_cast<TrailJobRecord*>(EntriesOf(jobs) + jobs->count);
}

void TrailGeometryJob(void* jobData, uint32_t index)
{
    TrailJobs* jobs = static_cast<TrailJobs*>(jobData);
    BuildTrailGeometry(RecordsOf(jobs)[index], static_cast<uint8_t*>(EntriesOf(jobs)[index].vertices));
}

void FreeTrailJobs(void* jobData)
{
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, jobData);
}

Vector3f HeadPositionOf(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

int32_t AddTrailRenderNode(TrailRenderer& trail, RenderNodeQueue& queue, RenderNodeFillState state, bool inJob)
{
    const LineRenderNodeData& record = trail.GetDrawRecord();
    if (record.vertexCount == 0 || state.buffer == nullptr || GetLineRenderNodeDrawFunction() == nullptr)
        return -1;
    if (inJob && !trail.AreMaterialsReady())
        return kTrailNodeNotReady;
    const int32_t index = trail.Renderer::AddAsRenderNode(queue, state);
    if (index < 0)
        return -1;
    LineRenderNodeData* data = static_cast<LineRenderNodeData*>(state.buffer->Allocate(sizeof(LineRenderNodeData)));
    if (data == nullptr)
        return -1;
    *data = record;
    RenderNode& node = queue.GetNodes()[size_t(index)];
    node.rendererKindData = data;
    node.drawCallback = GetLineRenderNodeDrawFunction();
    return index;
}

bool IsTrailEntry(const SceneNode& node)
{
    return node.renderer != nullptr && node.renderer->GetRendererType() == kRendererTrail;
}

void TrailFillMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void*)
{
    if (!IsTrailEntry(node) || (node.flags & SceneNode::kRemovalPendingBit) != 0)
        return;
    const int32_t made = AddTrailRenderNode(*static_cast<TrailRenderer*>(node.renderer), queue, state, false);
    if (made >= 0)
        state.nextIndex = uint32_t(made) + 1;
}

void TrailFillJob(RenderNodeJobState& state, void*)
{
    while (state.position < state.end)
    {
        const SceneNode& node = state.CurrentNode();
        if (!IsTrailEntry(node))
            break;
        if ((node.flags & SceneNode::kRemovalPendingBit) != 0)
        {
            ++state.position;
            continue;
        }
        const int32_t made = AddTrailRenderNode(*static_cast<TrailRenderer*>(node.renderer), *state.queue, state.NextFillState(), true);
        if (made == kTrailNodeNotReady)
        {
            state.DeferCurrent();
            continue;
        }
        if (made >= 0)
            ++state.producedCount;
        ++state.position;
    }
}

void PrepareTrailsForPass(BaseRenderer* const* renderers, size_t count, const RendererCameraData& camera)
{
    TrailRenderer::PrepareGeometry(renderers, count, camera);
}
} // namespace

// What the preparation reads and writes of a trail beyond its public face.
struct TrailGeometryAccess
{
    static LineParameters* Parameters(TrailRenderer& trail) { return trail.m_Parameters; }
    static TrailPointBuffer* Points(TrailRenderer& trail) { return trail.m_Points; }
    static LineRenderNodeData& DrawRecord(TrailRenderer& trail) { return trail.m_DrawRecord; }
};

void InitializeTrailGeometry()
{
    RegisterRendererTypeCallbacks(kRendererTrail, &TrailFillMainThread, &TrailFillJob, nullptr, nullptr);
    auto& list = GlobalCallbacks::Get().rendererTypeCallbacks[kRendererTrail];
    if (!list.IsRegistered(&PrepareTrailsForPass))
        list.Register(&PrepareTrailsForPass);
}

void CleanupTrailGeometry()
{
    RegisterRendererTypeCallbacks(kRendererTrail, nullptr, nullptr, nullptr, nullptr);
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererTrail].Unregister(&PrepareTrailsForPass);
}

void GatherTrailPositions(const TrailJobRecord& record, Vector3f* positions, float* weights)
{
    const int32_t n = record.positionCount;
    const dynamic_array<TrailPoint>& points = record.points->points;
    const int32_t elementCount = int32_t(points.size());
    positions[0] = record.head;
    weights[0] = record.emitting ? 1.0f : 0.0f;
    // Newest first: the newest point is at oldest slot + (points - 1).
    for (int32_t i = 1; i < n; ++i)
    {
        const TrailPoint& point = points[size_t((record.oldestSlot + (n - 1 - i)) % elementCount)];
        positions[i] = point.position;
        weights[i] = point.emitting != 0 ? 1.0f : 0.0f;
    }
    if (n >= 3)
    {
        const TrailPoint& oldest = points[size_t(record.oldestSlot % elementCount)];
        const TrailPoint& second = points[size_t((record.oldestSlot + 1) % elementCount)];
        const float t = std::clamp((record.now - record.lifetime - oldest.time) / std::max(second.time - oldest.time, 1e-9f), 0.0f, 1.0f);
        positions[n - 1] = oldest.position + (second.position - oldest.position) * t;
    }
}

void BuildTrailGeometry(TrailJobRecord& record, uint8_t* vertices)
{
    if (vertices != nullptr && record.positionCount >= 2)
    {
        const int32_t n = record.positionCount;
        Vector3f stackPositions[kStackPositions];
        float stackWeights[kStackWeights];
        Vector3f* positions = n <= kStackPositions ? stackPositions : static_cast<Vector3f*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(Vector3f) * size_t(n)));
        float* weights = n <= kStackWeights ? stackWeights : static_cast<float*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(float) * size_t(n)));
        GatherTrailPositions(record, positions, weights);
        BuildLineGeometry(vertices, *record.parameters, record.toStrip, record.toWorld, positions, weights, n, record.bias);
        if (positions != stackPositions)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, positions);
        if (weights != stackWeights)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, weights);
    }
    record.points->Release();
    record.parameters->Release();
}

void TrailRenderer::PrepareGeometry(BaseRenderer* const* renderers, size_t count, const RendererCameraData& camera)
{
    if (renderers == nullptr || count == 0)
        return;
    const size_t bytes = sizeof(TrailJobs) + count * (sizeof(DynamicVBOGeometryJobEntry) + sizeof(TrailJobRecord));
    TrailJobs* jobs = static_cast<TrailJobs*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, bytes));
    jobs->count = uint32_t(count);
    DynamicVBOGeometryJobEntry* entries = EntriesOf(jobs);
    TrailJobRecord* records = RecordsOf(jobs);
    jobs->header.entries = entries;
    jobs->header.userData = records;
    TrailRenderer** prepared = static_cast<TrailRenderer**>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(TrailRenderer*) * count));

    Matrix4x4f view = camera.viewMatrix;
    if (camera.orthographic != 0)
    {
        Matrix4x4f shifted;
        Matrix4x4f translation;
        translation.SetTranslate(Vector3f(0.0f, 0.0f, camera.nearClip));
        MultiplyMatrices4x4f(translation, view, shifted);
        view = shifted;
    }
    Matrix4x4f viewInverse;
    if (!InvertMatrix4x4Affine(view, viewInverse))
        viewInverse = Matrix4x4f::identity;
    const float now = TrailRenderer::GetGameTime();
    uint64_t offset = 0;
    uint32_t jobCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererTrail)
            continue;
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        LineRenderNodeData& record = TrailGeometryAccess::DrawRecord(trail);
        record = LineRenderNodeData();
        trail.RemoveExpiredPoints(now, true);
        const LineParameters& parameters = trail.GetParameters();
        const int64_t n = trail.GetPositionCount() > 0 ? int64_t(trail.GetPositionCount()) + 1 : 0;
        const uint64_t vertexCount = GetLineVertexCount(n, parameters.numCornerVertices, parameters.numCapVertices);
        if (vertexCount == 0)
            continue;
        if (vertexCount > kMaxTrailVertices)
        {
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, trail.GetInstanceID(), "%s", "A trail needs more vertices than one draw takes: it is not drawn");
            continue;
        }
        TrailJobRecord& job = records[jobCount];
        job.parameters = TrailGeometryAccess::Parameters(trail);
        job.points = TrailGeometryAccess::Points(trail);
        job.parameters->AddRef();
        job.points->AddRef();
        job.positionCount = int32_t(n);
        job.oldestSlot = trail.GetOldestSlot();
        job.now = now;
        job.lifetime = trail.GetTime();
        job.bias = camera.shadowPass != 0 ? parameters.shadowBias : 0.0f;
        job.emitting = trail.GetEmitting();
        const Matrix4x4f& world = trail.GetTransformInfo().worldMatrix;
        job.head = HeadPositionOf(world);
        if (parameters.alignment == 0)
        {
            job.toStrip = view;
            job.toWorld = viewInverse;
        }
        else
        {
            job.toWorld = world;
            job.toWorld.Get(0, 3) = 0.0f;
            job.toWorld.Get(1, 3) = 0.0f;
            job.toWorld.Get(2, 3) = 0.0f;
            // A flattened frame has no inverse: the strip is laid out in world axes then.
            if (!InvertMatrix4x4Full(job.toWorld, job.toStrip))
            {
                job.toWorld = Matrix4x4f::identity;
                job.toStrip = Matrix4x4f::identity;
            }
        }
        const uint32_t stride = parameters.generateLightingData ? kLineVertexWithLightingDataStride : kLineVertexStride;
        DynamicVBOGeometryJobEntry& entry = entries[jobCount];
        entry = DynamicVBOGeometryJobEntry();
        entry.vertexCount = uint32_t(vertexCount);
        entry.vertexStride = stride;
        entry.indexStride = 2;
        offset = (offset + stride - 1) / stride * stride;
        record.vertexByteOffset = int32_t(std::min<uint64_t>(offset, 0x7FFFFFFF));
        record.withLightingData = parameters.generateLightingData;
        record.vertexCount = int32_t(vertexCount);
        offset += uint64_t(stride) * vertexCount;
        prepared[jobCount++] = &trail;
    }
    GfxDevice* device = GetGfxDevice();
    // A transient buffer of the frame, which the draws and the jobs name themselves: a threaded
    // device's shared geometry buffer is known only to its render thread.
    GeometryBufferReference range;
    if (jobCount != 0 && device != nullptr && offset <= 0xFFFFFFFFu)
    {
        const TransientGeometryBuffer buffer = AcquireTransientBuffer(*device, kSharedGeometryVertex, (offset + kRangeGranule - 1) / kRangeGranule * kRangeGranule);
        range.buffer = buffer.buffer;
        range.writePointer = buffer.mapped;
    }
    if (jobCount == 0 || range.buffer == nullptr)
    {
        // Nothing to draw, or nowhere to build it: the references go back at once.
        for (uint32_t i = 0; i < jobCount; ++i)
        {
            records[i].points->Release();
            records[i].parameters->Release();
            TrailGeometryAccess::DrawRecord(*prepared[i]) = LineRenderNodeData();
        }
        FreeTrailJobs(jobs);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
        return;
    }
    jobs->count = jobCount;
    // The records follow the entries: with trails skipped they move down behind the last entry.
    std::memmove(RecordsOf(jobs), records, sizeof(TrailJobRecord) * jobCount);
    jobs->header.userData = RecordsOf(jobs);
    GeometryBufferReference drawn = range;
    drawn.writePointer = nullptr;
    const GeometryJobFence fence = GetGeometryJobTasks().CreateFence(true);
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        LineRenderNodeData& record = TrailGeometryAccess::DrawRecord(*prepared[i]);
        record.fence = fence;
        record.vertexBuffer = drawn;
    }
    KESTU_FREE(MemLabelIdentifier::TempAlloc, prepared);
    device->ScheduleDynamicVBOGeometryJobs(fence, &TrailGeometryJob, &FreeTrailJobs, nullptr, jobs, jobCount, range, GeometryBufferReference());
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state)
{
    return AddTrailRenderNode(*this, queue, state, false);
}
