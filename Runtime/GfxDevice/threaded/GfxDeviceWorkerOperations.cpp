// The render-thread side of readback, compute, immediate mode, pixel reads, null-geometry draws,
// stereo back buffers, asynchronous work, dynamic batching, shared-data releases and skinning.
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxOperationCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadbackData.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
void RunGfxAsyncBracket(GfxDevice& real, ThreadedStreamBuffer& stream, bool begin)
{
    AsyncCommandEntry* entry = ReadGfxItem<AsyncCommandEntry*>(stream);
    const bool flag = ReadGfxItem<bool>(stream);
    if (begin)
        real.BeginAsyncCommand(entry, flag);
    else
        real.EndAsyncCommand(entry, flag);
    // The reference the client took for this command.
    ReleaseAsyncCommandEntry(entry);
    if (begin)
        PublishGfxStreamReadPosition(stream);
}

void RunGfxCreateComputeProgram(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const GfxCreateComputeProgramPayload payload = ReadGfxItem<GfxCreateComputeProgramPayload>(stream);
    // The name comes with its terminator (the client wrote length + 1 bytes).
    basic_string name(MemLabelIdentifier::TempAlloc);
    if (payload.nameLength != 0)
    {
        const char* text = static_cast<const char*>(stream.GetReadPointer(uint32_t((payload.nameLength + 3u) & ~uint64_t(3)), 4));
        name.assign(text, size_t(payload.nameLength - 1));
    }
    const uint32_t size = uint32_t(payload.codeSize);
    const uint8_t* code = size != 0 ? static_cast<const uint8_t*>(worker.ReadBufferData(stream, size, false)) : nullptr;
    ComputeProgram* program = real.CreateComputeProgram(code, size, payload.nameLength != 0 ? name.c_str() : nullptr);
    if (payload.box != nullptr)
        *payload.box = program;
    if (size != 0)
        worker.ReleaseBufferData(stream);
}

void RunGfxSetComputeBufferData(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = ReadGfxItem<GfxBuffer*>(stream);
    const uint64_t size = ReadGfxItem<uint64_t>(stream);
    const uint64_t offset = ReadGfxItem<uint64_t>(stream);
    if (size == 0)
        return real.SetComputeBufferData(buffer, nullptr, 0, size_t(uint32_t(offset)));
    const void* data = worker.ReadBufferData(stream, uint32_t(size), false);
    real.SetComputeBufferData(buffer, data, size_t(size), size_t(uint32_t(offset)));
    worker.ReleaseBufferData(stream);
}

constexpr int32_t kMaxConstantBuffers = 16;

void RunGfxCreateComputeConstantBuffers(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const int32_t count = ReadGfxItem<int32_t>(stream);
    ComputeBufferID* ids = ReadGfxItem<ComputeBufferID*>(stream);
    uint32_t sizes[kMaxConstantBuffers] = {};
    ComputeBufferID made[kMaxConstantBuffers] = {};
    const int32_t kept = count < 0 ? 0 : count > kMaxConstantBuffers ? kMaxConstantBuffers : count;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t size = ReadGfxItem<uint32_t>(stream);
        if (i < kept)
            sizes[i] = size;
    }
    real.CreateComputeConstantBuffers(kept, sizes, made);
    if (ids != nullptr)
        std::memcpy(ids, made, sizeof(ComputeBufferID) * size_t(kept));
    worker.SignalCommandDone();
}

void RunGfxDestroyComputeConstantBuffers(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const int32_t count = ReadGfxItem<int32_t>(stream);
    ComputeBufferID ids[kMaxConstantBuffers] = {};
    const int32_t kept = count < 0 ? 0 : count > kMaxConstantBuffers ? kMaxConstantBuffers : count;
    for (int32_t i = 0; i < count; ++i)
    {
        const ComputeBufferID id = ReadGfxItem<ComputeBufferID>(stream);
        if (i < kept)
            ids[i] = id;
    }
    real.DestroyComputeConstantBuffers(kept, ids);
}

void RunGfxUpdateComputeConstantBuffers(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const int32_t count = ReadGfxItem<int32_t>(stream);
    const uint32_t dirtyMask = ReadGfxItem<uint32_t>(stream);
    const int32_t kept = count < 0 ? 0 : count > kMaxConstantBuffers ? kMaxConstantBuffers : count;
    ComputeBufferID ids[kMaxConstantBuffers] = {};
    uint32_t sizes[kMaxConstantBuffers] = {};
    uint32_t offsets[kMaxConstantBuffers] = {};
    int32_t bindPoints[kMaxConstantBuffers] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        const ComputeBufferID id = ReadGfxItem<ComputeBufferID>(stream);
        const uint32_t size = ReadGfxItem<uint32_t>(stream);
        const uint32_t offset = ReadGfxItem<uint32_t>(stream);
        const int32_t bindPoint = ReadGfxItem<int32_t>(stream);
        if (i >= kept)
            continue;
        ids[i] = id;
        sizes[i] = size;
        offsets[i] = offset;
        bindPoints[i] = bindPoint;
    }
    const uint64_t total = ReadGfxItem<uint64_t>(stream);
    const uint8_t* block = total != 0 ? static_cast<const uint8_t*>(worker.ReadBufferData(stream, uint32_t(total), false)) : nullptr;
    real.UpdateComputeConstantBuffers(kept, ids, dirtyMask, block != nullptr ? uint32_t(total) : 0u, block, sizes, offsets, bindPoints);
    if (block != nullptr)
        worker.ReleaseBufferData(stream);
}

void RunGfxSkinOnGPU(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const GfxSkinOnGPUPayload payload = ReadGfxItem<GfxSkinOnGPUPayload>(stream);
    GPUSkinningDescription description;
    description.sourceBuffer = payload.sourceBuffer;
    description.sourceOffset = payload.sourceOffset;
    description.vertexCount = payload.vertexCount;
    description.vertexStride = payload.vertexStride;
    description.destinationBuffer = payload.destinationBuffer;
    description.channelFlags = payload.channelFlags;
    description.lastOfFrame = payload.lastOfFrame != 0;
    const int32_t count = payload.count > 0 ? payload.count : 0;
    // The usual few entries on the stack.
    GPUSkinningEntry local[64];
    GPUSkinningEntry* entries = count == 0 ? nullptr
                                : count <= 64 ? local
                                              : static_cast<GPUSkinningEntry*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(GPUSkinningEntry) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
        entries[i] = ReadGfxItem<GPUSkinningEntry>(stream);
    real.SkinOnGPU(&description, entries, count);
    if (entries != nullptr && entries != local)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, entries);
}

// The compute resources record in the stream. Writer and reader walk the same member list.
template<typename T>
uint32_t GfxComputeArrayBytes(uint32_t count)
{
    return (uint32_t(sizeof(T)) * count + 3u) & ~3u;
}

template<typename T>
void WriteGfxComputeArray(ThreadedStreamBuffer& stream, const T* values, uint32_t count)
{
    if (count == 0)
        return;
    const uint32_t bytes = GfxComputeArrayBytes<T>(count);
    if (void* target = stream.GetWritePointer(bytes, 4))
    {
        std::memset(target, 0, bytes);
        std::memcpy(target, values, sizeof(T) * count);
    }
}

// 32-bit values and bytes are used in place (4-aligned is enough for them).
template<typename T>
const T* ReadGfxComputeArray(ThreadedStreamBuffer& stream, uint32_t count)
{
    static_assert(alignof(T) <= 4, "only 32-bit values and bytes are read in place");
    if (count == 0)
        return nullptr;
    return static_cast<const T*>(stream.GetReadPointer(GfxComputeArrayBytes<T>(count), 4));
}

// 64-bit arrays sit at 4-byte boundaries: they are copied out, never read through a cast. On
// the stack for the usual few bindings, else in a block of its count, kept until the copy goes.
class GfxComputeValueCopy
{
public:
    GfxComputeValueCopy() = default;
    GfxComputeValueCopy(const GfxComputeValueCopy&) = delete;
    GfxComputeValueCopy& operator=(const GfxComputeValueCopy&) = delete;
    ~GfxComputeValueCopy()
    {
        if (m_Heap != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Heap);
    }

    const uint64_t* Read(ThreadedStreamBuffer& stream, uint32_t count)
    {
        if (count == 0)
            return nullptr;
        const void* source = stream.GetReadPointer(GfxComputeArrayBytes<uint64_t>(count), 4);
        if (source == nullptr)
            return nullptr;
        uint64_t* storage = m_Local;
        if (count > kLocalCount)
            storage = m_Heap = static_cast<uint64_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(uint64_t) * count));
        std::memcpy(storage, source, sizeof(uint64_t) * count);
        return storage;
    }

private:
    static constexpr uint32_t kLocalCount = 32;
    uint64_t m_Local[kLocalCount];
    uint64_t* m_Heap = nullptr;
};

void RunGfxUpdateComputeResources(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    ComputeResources resources;
    const auto readCount = [&stream]() {
        const uint32_t count = ReadGfxItem<uint32_t>(stream);
        return count <= kGfxMaxComputeResourcesPerGroup ? count : 0u;
    };
    resources.textureCount = readCount();
    resources.textureIds = ReadGfxComputeArray<TextureID>(stream, resources.textureCount);
    resources.textureDimensions = ReadGfxComputeArray<int32_t>(stream, resources.textureCount);
    resources.textureBindPoints = ReadGfxComputeArray<int32_t>(stream, resources.textureCount);
    resources.textureSamplerBindPoints = ReadGfxComputeArray<int32_t>(stream, resources.textureCount);
    resources.samplerCount = readCount();
    resources.samplerCodes = ReadGfxComputeArray<uint32_t>(stream, resources.samplerCount);
    resources.samplerBindPoints = ReadGfxComputeArray<int32_t>(stream, resources.samplerCount);
    resources.bufferCount = readCount();
    resources.bufferIds = ReadGfxComputeArray<ComputeBufferID>(stream, resources.bufferCount);
    resources.bufferBindPoints = ReadGfxComputeArray<int32_t>(stream, resources.bufferCount);
    GfxComputeValueCopy bufferValues;
    resources.bufferValues = bufferValues.Read(stream, resources.bufferCount);
    resources.randomWriteCount = readCount();
    const uint32_t randomWriteCount = resources.randomWriteCount;
    resources.randomWriteBufferIds = ReadGfxComputeArray<ComputeBufferID>(stream, randomWriteCount);
    resources.randomWriteTextureIds = ReadGfxComputeArray<TextureID>(stream, randomWriteCount);
    resources.randomWriteDimensions = ReadGfxComputeArray<int32_t>(stream, randomWriteCount);
    resources.randomWriteMipLevels = ReadGfxComputeArray<uint8_t>(stream, randomWriteCount);
    resources.randomWriteBindPoints = ReadGfxComputeArray<int32_t>(stream, randomWriteCount);
    GfxComputeValueCopy randomWriteValues;
    resources.randomWriteValues = randomWriteValues.Read(stream, randomWriteCount);
    real.UpdateComputeResources(&resources);
}

ComputeProgram* ReadGfxComputeProgram(ThreadedStreamBuffer& stream)
{
    ComputeProgram** box = ReadGfxItem<ComputeProgram**>(stream);
    return box != nullptr ? *box : nullptr;
}
}

bool IsGfxComputeResourcesCarriable(const ComputeResources* resources)
{
    if (resources == nullptr)
    {
        ErrorString("UpdateComputeResources needs a resource record");
        return false;
    }
    const ComputeResources& r = *resources;
    const uint32_t counts[4] = {r.textureCount, r.samplerCount, r.bufferCount, r.randomWriteCount};
    for (uint32_t count : counts)
        if (count > kGfxMaxComputeResourcesPerGroup)
        {
            ErrorStringMsg("UpdateComputeResources can't carry %u bindings in one group (at most %u)", count, kGfxMaxComputeResourcesPerGroup);
            return false;
        }
    const bool complete = (r.textureCount == 0 || (r.textureIds && r.textureDimensions && r.textureBindPoints && r.textureSamplerBindPoints)) &&
                          (r.samplerCount == 0 || (r.samplerCodes && r.samplerBindPoints)) &&
                          (r.bufferCount == 0 || (r.bufferIds && r.bufferBindPoints && r.bufferValues)) &&
                          (r.randomWriteCount == 0 || (r.randomWriteBufferIds && r.randomWriteTextureIds && r.randomWriteDimensions &&
                                                       r.randomWriteMipLevels && r.randomWriteBindPoints && r.randomWriteValues));
    if (!complete)
        ErrorString("UpdateComputeResources: a group with bindings is missing one of its arrays");
    return complete;
}

void WriteGfxComputeResources(ThreadedStreamBuffer& stream, const ComputeResources& r)
{
    WriteGfxItem(stream, r.textureCount);
    WriteGfxComputeArray(stream, r.textureIds, r.textureCount);
    WriteGfxComputeArray(stream, r.textureDimensions, r.textureCount);
    WriteGfxComputeArray(stream, r.textureBindPoints, r.textureCount);
    WriteGfxComputeArray(stream, r.textureSamplerBindPoints, r.textureCount);
    WriteGfxItem(stream, r.samplerCount);
    WriteGfxComputeArray(stream, r.samplerCodes, r.samplerCount);
    WriteGfxComputeArray(stream, r.samplerBindPoints, r.samplerCount);
    WriteGfxItem(stream, r.bufferCount);
    WriteGfxComputeArray(stream, r.bufferIds, r.bufferCount);
    WriteGfxComputeArray(stream, r.bufferBindPoints, r.bufferCount);
    WriteGfxComputeArray(stream, r.bufferValues, r.bufferCount);
    WriteGfxItem(stream, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteBufferIds, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteTextureIds, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteDimensions, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteMipLevels, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteBindPoints, r.randomWriteCount);
    WriteGfxComputeArray(stream, r.randomWriteValues, r.randomWriteCount);
}

bool RunGfxOperationCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream)
{
    switch (GfxCommand(id))
    {
#define GFX_WORKER_DEFAULT(operation)                                  \
        case GfxCommand::operation:                                    \
            RunGfxDefaultCommand<&GfxDevice::operation>(real, stream); \
            return true;
        GFX_WORKER_DEFAULT(ImmediateVertex)
        GFX_WORKER_DEFAULT(ImmediateNormal)
        GFX_WORKER_DEFAULT(ImmediateColor)
        GFX_WORKER_DEFAULT(ImmediateTexCoordAll)
        GFX_WORKER_DEFAULT(ImmediateTexCoord)
        GFX_WORKER_DEFAULT(ImmediateBegin)
        GFX_WORKER_DEFAULT(ImmediateEnd)
        GFX_WORKER_DEFAULT(SetGlobalDepthBias)
        GFX_WORKER_DEFAULT(SetSinglePassStereo)
        GFX_WORKER_DEFAULT(DrawNullGeometry)
        GFX_WORKER_DEFAULT(DrawNullGeometryIndirect)
        GFX_WORKER_DEFAULT(DrawIndexedNullGeometry)
        GFX_WORKER_DEFAULT(DrawIndexedNullGeometryIndirect)
        GFX_WORKER_DEFAULT(SetStereoBackBuffer)
        GFX_WORKER_DEFAULT(RestoreBackBufferTarget)
        GFX_WORKER_DEFAULT(NotifyVRModule)
        GFX_WORKER_DEFAULT(ExecuteAsyncUploads)
        GFX_WORKER_DEFAULT(WaitForAsyncUpload)
        GFX_WORKER_DEFAULT(SetAsyncCommandValue)
        GFX_WORKER_DEFAULT(SetRandomWriteTargetTexture)
        GFX_WORKER_DEFAULT(SetRandomWriteTargetBuffer)
        GFX_WORKER_DEFAULT(ClearRandomWriteTargets)
        GFX_WORKER_DEFAULT(SetComputeBufferCounterValue)
        GFX_WORKER_DEFAULT(CopyComputeBufferCount)
        GFX_WORKER_DEFAULT(CopyBuffer)
        GFX_WORKER_DEFAULT(SetFrameTimingUserData)
#undef GFX_WORKER_DEFAULT
// Written also while the main thread holds the device: run once it is handed back.
#define GFX_WORKER_STREAMED(operation)                                 \
        case GfxCommand::operation:                                    \
            worker.WaitForDeviceIfLent();                              \
            RunGfxDefaultCommand<&GfxDevice::operation>(real, stream); \
            return true;
        GFX_WORKER_STREAMED(ReserveSharedGeometryBuffer)
        GFX_WORKER_STREAMED(ScheduleDynamicVBOGeometryJobs)
        GFX_WORKER_STREAMED(EndGeometryJobFrame)
        GFX_WORKER_STREAMED(PutGeometryJobGroupHandle)
        GFX_WORKER_STREAMED(AddSetPassCallStat)
        GFX_WORKER_STREAMED(BeginDynamicBatching)
        GFX_WORKER_STREAMED(DynamicBatchMesh)
        GFX_WORKER_STREAMED(EndDynamicBatching)
        GFX_WORKER_STREAMED(ReleaseSharedMeshData)
        GFX_WORKER_STREAMED(ReleaseSharedArrayData)
        GFX_WORKER_STREAMED(ReleaseThreadSharedObject)
        GFX_WORKER_STREAMED(InitGPUSkinningPoseBuffer)
        GFX_WORKER_STREAMED(DeleteGPUSkinningPoseBuffer)
        GFX_WORKER_STREAMED(UpdateGPUSkinningPoseBuffer)
        GFX_WORKER_STREAMED(UpdateSkinPoseComputeBuffer)
#undef GFX_WORKER_STREAMED
        case GfxCommand::SkinOnGPU:
            worker.WaitForDeviceIfLent();
            RunGfxSkinOnGPU(real, stream);
            return true;
        case GfxCommand::UpdateComputeResources:
            RunGfxUpdateComputeResources(real, stream);
            return true;
        case GfxCommand::DrawBuffersFromGeometryJob:
        {
            worker.WaitForDeviceIfLent();
            const GeometryBufferReference vertices = ReadGfxItem<GeometryBufferReference>(stream);
            const uint64_t vertexStride = ReadGfxItem<uint64_t>(stream);
            const GeometryBufferReference indices = ReadGfxItem<GeometryBufferReference>(stream);
            const uint64_t indexStride = ReadGfxItem<uint64_t>(stream);
            const GeometryJobFence fence = ReadGfxItem<GeometryJobFence>(stream);
            const int32_t count = int32_t(ReadGfxItem<uint64_t>(stream));
            VertexDeclaration* declaration = ReadGfxItem<VertexDeclaration*>(stream);
            const DrawBuffersRange* ranges = ReadGfxArray<DrawBuffersRange>(stream, count);
            // The shared references resolve against the buffers current now, as the worker reads it.
            real.DrawBuffersFromGeometryJob(vertices, uint32_t(vertexStride), indices, uint32_t(indexStride), fence, ranges, count, declaration);
            return true;
        }
        case GfxCommand::ScheduleGeometryJobs:
        {
            worker.WaitForDeviceIfLent();
            const GeometryJobFunc function = ReadGfxItem<GeometryJobFunc>(stream);
            const int32_t count = int32_t(ReadGfxItem<uint64_t>(stream));
            const GeometryJobInstruction* jobs = ReadGfxArray<GeometryJobInstruction>(stream, count);
            real.ScheduleGeometryJobs(function, jobs, uint32_t(count));
            return true;
        }
        case GfxCommand::BeginAsyncCommand:
            RunGfxAsyncBracket(real, stream, true);
            return true;
        case GfxCommand::EndAsyncCommand:
            RunGfxAsyncBracket(real, stream, false);
            return true;
        case GfxCommand::CaptureScreenshot:
        {
            const GfxCaptureScreenshotPayload payload = ReadGfxItem<GfxCaptureScreenshotPayload>(stream);
            const bool result = real.CaptureScreenshot(payload.x, payload.y, payload.width, payload.height, payload.pixels);
            if (payload.result != nullptr)
                *payload.result = result;
            worker.SignalCommandDone();
            return true;
        }
        case GfxCommand::ReadbackImage:
        {
            const GfxReadbackImagePayload payload = ReadGfxItem<GfxReadbackImagePayload>(stream);
            const bool result = real.ReadbackImage(payload.image, payload.x, payload.y, payload.width, payload.height, payload.destinationX, payload.destinationY);
            if (payload.result != nullptr)
                *payload.result = result;
            worker.SignalCommandDone();
            return true;
        }
        case GfxCommand::GrabIntoRenderTexture:
        {
            const GfxGrabPayload payload = ReadGfxItem<GfxGrabPayload>(stream);
            RenderSurfaceHandle color;
            color.object = payload.color;
            RenderSurfaceHandle depth;
            depth.object = payload.depth;
            real.GrabIntoRenderTexture(GfxClientRealArgument(color), GfxClientRealArgument(depth), payload.x, payload.y, payload.width, payload.height);
            return true;
        }
        case GfxCommand::SetActiveContext:
            real.SetActiveContext(ReadGfxItem<void*>(stream));
            worker.SignalCommandDone();
            return true;
        case GfxCommand::SetComputeBufferData:
            RunGfxSetComputeBufferData(worker, real, stream);
            return true;
        case GfxCommand::GetComputeBufferData:
        {
            GfxBuffer* buffer = ReadGfxItem<GfxBuffer*>(stream);
            const uint64_t size = ReadGfxItem<uint64_t>(stream);
            const uint64_t offset = ReadGfxItem<uint64_t>(stream);
            void* data = ReadGfxItem<void*>(stream);
            real.GetComputeBufferData(buffer, data, size_t(size), size_t(uint32_t(offset)));
            worker.SignalCommandDone();
            return true;
        }
        case GfxCommand::CreateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* record = ReadGfxItem<ThreadedAsyncReadbackData*>(stream);
            record->real = real.CreateAsyncReadbackData();
            return true;
        }
        case GfxCommand::DeleteAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* record = ReadGfxItem<ThreadedAsyncReadbackData*>(stream);
            real.DeleteAsyncReadbackData(record->real);
            KESTU_DELETE(record, MemLabelIdentifier::GfxThread);
            return true;
        }
        case GfxCommand::RequestAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* record = ReadGfxItem<ThreadedAsyncReadbackData*>(stream);
            const AsyncReadbackParams request = ReadGfxItem<AsyncReadbackParams>(stream);
            const int32_t counter = ReadGfxItem<int32_t>(stream);
            real.RequestAsyncReadbackData(record->real, &request);
            record->Publish(counter);
            return true;
        }
        case GfxCommand::UpdateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* record = ReadGfxItem<ThreadedAsyncReadbackData*>(stream);
            const bool wait = ReadGfxItem<bool>(stream);
            const int32_t counter = ReadGfxItem<int32_t>(stream);
            real.UpdateAsyncReadbackData(record->real, wait);
            record->Publish(counter);
            if (wait)
                worker.SignalCommandDone();
            return true;
        }
        case GfxCommand::CreateComputeProgram:
            RunGfxCreateComputeProgram(worker, real, stream);
            return true;
        case GfxCommand::DestroyComputeProgram:
        {
            ComputeProgram** box = ReadGfxItem<ComputeProgram**>(stream);
            if (box == nullptr)
                return true;
            real.DestroyComputeProgram(*box);
            KESTU_FREE(MemLabelIdentifier::GfxThread, box);
            return true;
        }
        case GfxCommand::SetComputeProgram:
            real.SetComputeProgram(ReadGfxComputeProgram(stream));
            return true;
        case GfxCommand::DispatchComputeProgram:
        {
            ComputeProgram* program = ReadGfxComputeProgram(stream);
            const uint32_t x = ReadGfxItem<uint32_t>(stream);
            const uint32_t y = ReadGfxItem<uint32_t>(stream);
            const uint32_t z = ReadGfxItem<uint32_t>(stream);
            real.DispatchComputeProgram(program, x, y, z);
            return true;
        }
        case GfxCommand::DispatchComputeProgramIndirect:
        {
            ComputeProgram* program = ReadGfxComputeProgram(stream);
            const ComputeBufferID argumentBuffer = ReadGfxItem<ComputeBufferID>(stream);
            const uint32_t argumentOffset = ReadGfxItem<uint32_t>(stream);
            real.DispatchComputeProgramIndirect(program, argumentBuffer, argumentOffset);
            return true;
        }
        case GfxCommand::CreateComputeConstantBuffers:
            RunGfxCreateComputeConstantBuffers(worker, real, stream);
            return true;
        case GfxCommand::DestroyComputeConstantBuffers:
            RunGfxDestroyComputeConstantBuffers(real, stream);
            return true;
        case GfxCommand::UpdateComputeConstantBuffers:
            RunGfxUpdateComputeConstantBuffers(worker, real, stream);
            return true;
        case GfxCommand::UpdateComputeBindings:
        {
            const GfxComputeBindingsPayload payload = ReadGfxItem<GfxComputeBindingsPayload>(stream);
            real.UpdateComputeBindings(payload.box != nullptr ? *payload.box : nullptr, payload.kernel, payload.constantBuffers, payload.uniforms, payload.resourcesResolved != 0);
            worker.SignalCommandDone();
            return true;
        }
        default:
            return false;
    }
}
