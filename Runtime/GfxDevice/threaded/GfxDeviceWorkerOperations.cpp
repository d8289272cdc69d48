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
    if (payload.nameLength != 0)
        stream.GetReadPointer(uint32_t((payload.nameLength + 3u) & ~uint64_t(3)), 4);
    const uint32_t size = uint32_t(payload.codeSize);
    const uint8_t* code = size != 0 ? static_cast<const uint8_t*>(worker.ReadBufferData(stream, size, false)) : nullptr;
    ComputeProgram* program = real.CreateComputeProgram(code, size);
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
    const int32_t kept = count < 0 ? 0 : count > kMaxConstantBuffers ? kMaxConstantBuffers : count;
    ComputeBufferID ids[kMaxConstantBuffers] = {};
    uint32_t sizes[kMaxConstantBuffers] = {};
    uint32_t masks[kMaxConstantBuffers] = {};
    bool present[kMaxConstantBuffers] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        const ComputeBufferID id = ReadGfxItem<ComputeBufferID>(stream);
        const uint32_t size = ReadGfxItem<uint32_t>(stream);
        const uint32_t mask = ReadGfxItem<uint32_t>(stream);
        const uint32_t hasData = ReadGfxItem<uint32_t>(stream);
        if (i >= kept)
            continue;
        ids[i] = id;
        sizes[i] = size;
        masks[i] = mask;
        present[i] = hasData != 0;
    }
    const uint64_t total = ReadGfxItem<uint64_t>(stream);
    const uint8_t* block = total != 0 ? static_cast<const uint8_t*>(worker.ReadBufferData(stream, uint32_t(total), false)) : nullptr;
    const uint8_t* data[kMaxConstantBuffers] = {};
    uint64_t at = 0;
    for (int32_t i = 0; i < kept; ++i)
        if (present[i] && block != nullptr && at + sizes[i] <= total)
        {
            data[i] = block + at;
            at += sizes[i];
        }
    real.UpdateComputeConstantBuffers(kept, ids, data, sizes, masks);
    if (block != nullptr)
        worker.ReleaseBufferData(stream);
}

ComputeProgram* ReadGfxComputeProgram(ThreadedStreamBuffer& stream)
{
    ComputeProgram** box = ReadGfxItem<ComputeProgram**>(stream);
    return box != nullptr ? *box : nullptr;
}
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
            real.UpdateComputeBindings(payload.box != nullptr ? *payload.box : nullptr, payload.parameters, payload.resources, payload.flags);
            worker.SignalCommandDone();
            return true;
        }
        default:
            return false;
    }
}
