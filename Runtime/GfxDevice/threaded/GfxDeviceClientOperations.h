// The client side of asynchronous readback, compute buffers and programs, random-write targets,
// immediate mode, pixel reads, the active context and depth bias, native object queries,
// null-geometry draws, stereo back buffers, asynchronous uploads and commands, and the
// shared-data releases, dynamic batching and skinning commands. Included by GfxDeviceClient.cpp
// alone, after GfxDeviceClientResources.h, ahead of the operation bodies.
//
// Most are written while recording and go to the real device at once otherwise. The batching,
// release and skinning commands are written whenever a render thread exists, also while the main
// thread holds the device: shared data is then released on the render thread after every command
// written before it.
#pragma once
#include <algorithm>
#include <cstring>
#include <utility>
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxOperationCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadbackData.h"

// Written while recording (publishing when asked), else the real device's operation at once.
#define GFX_CLIENT_DEFAULT(operation, publish)                                                                  \
    template<>                                                                                                  \
    struct GfxClientForward<&GfxDevice::operation>                                                              \
    {                                                                                                           \
        template<typename... Args>                                                                              \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)                  \
        {                                                                                                       \
            GfxClientRecordOrCall<&GfxDevice::operation>(client, real, GfxCommand::operation, publish, arguments...); \
        }                                                                                                       \
    };

// Attributes publish nothing: the vertex that takes them does.
GFX_CLIENT_DEFAULT(ImmediateVertex, true)
GFX_CLIENT_DEFAULT(ImmediateNormal, false)
GFX_CLIENT_DEFAULT(ImmediateColor, false)
GFX_CLIENT_DEFAULT(ImmediateTexCoordAll, false)
GFX_CLIENT_DEFAULT(ImmediateTexCoord, false)
GFX_CLIENT_DEFAULT(ImmediateBegin, true)
GFX_CLIENT_DEFAULT(DrawNullGeometry, true)
GFX_CLIENT_DEFAULT(DrawNullGeometryIndirect, true)
GFX_CLIENT_DEFAULT(DrawIndexedNullGeometry, true)
GFX_CLIENT_DEFAULT(DrawIndexedNullGeometryIndirect, true)
GFX_CLIENT_DEFAULT(SetStereoBackBuffer, false)
GFX_CLIENT_DEFAULT(RestoreBackBufferTarget, false)
GFX_CLIENT_DEFAULT(NotifyVRModule, true)
GFX_CLIENT_DEFAULT(ExecuteAsyncUploads, true)
GFX_CLIENT_DEFAULT(WaitForAsyncUpload, true)
GFX_CLIENT_DEFAULT(SetAsyncCommandValue, false)
GFX_CLIENT_DEFAULT(SetComputeBufferCounterValue, false)
GFX_CLIENT_DEFAULT(CopyComputeBufferCount, false)
GFX_CLIENT_DEFAULT(CopyBuffer, false)
GFX_CLIENT_DEFAULT(SetFrameTimingUserData, false)
#undef GFX_CLIENT_DEFAULT

// Written whenever a render thread exists (publishing when asked), else the real device's
// operation at once. A display list that holds one of the one-shot ones runs once.
#define GFX_CLIENT_STREAMED(operation, publish, oneShot)                                                        \
    template<>                                                                                                  \
    struct GfxClientForward<&GfxDevice::operation>                                                              \
    {                                                                                                           \
        template<typename... Args>                                                                              \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)                  \
        {                                                                                                       \
            if (!client.m_WorkerFlag)                                                                           \
                return real.operation(arguments...);                                                            \
            if (oneShot)                                                                                        \
                MakeGfxClientRecordingOneShot(client);                                                          \
            WriteGfxDefaultCommand<&GfxDevice::operation>(*client.m_CurrentStream, GfxCommand::operation, arguments...); \
            if (publish)                                                                                        \
                PublishGfxStream(*client.m_CurrentStream);                                                      \
        }                                                                                                       \
    };

GFX_CLIENT_STREAMED(EndGeometryJobFrame, true, false)
GFX_CLIENT_STREAMED(AddSetPassCallStat, false, false)
GFX_CLIENT_STREAMED(BeginDynamicBatching, false, false)
// The vertex and index data are not copied: their owner keeps them until the worker ran it.
GFX_CLIENT_STREAMED(DynamicBatchMesh, true, false)
GFX_CLIENT_STREAMED(EndDynamicBatching, true, false)
// The caller's reference travels with the command; the render thread drops it.
GFX_CLIENT_STREAMED(ReleaseSharedMeshData, false, true)
GFX_CLIENT_STREAMED(ReleaseSharedArrayData, false, true)
GFX_CLIENT_STREAMED(ReleaseThreadSharedObject, false, true)
GFX_CLIENT_STREAMED(InitGPUSkinningPoseBuffer, true, false)
GFX_CLIENT_STREAMED(DeleteGPUSkinningPoseBuffer, true, true)
GFX_CLIENT_STREAMED(UpdateGPUSkinningPoseBuffer, true, true)
GFX_CLIENT_STREAMED(UpdateSkinPoseComputeBuffer, true, true)
#undef GFX_CLIENT_STREAMED

// The description and the entries are copied: the caller may reuse them at once.
template<>
struct GfxClientForward<&GfxDevice::SkinOnGPU>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const GPUSkinningDescription* description, const GPUSkinningEntry* entries, int32_t count)
    {
        if (!client.m_WorkerFlag)
            return real.SkinOnGPU(description, entries, count);
        if (description == nullptr)
        {
            ErrorString("SkinOnGPU needs a skinning description");
            return;
        }
        const int32_t carried = entries != nullptr && count > 0 ? count : 0;
        GfxSkinOnGPUPayload payload;
        payload.count = carried;
        payload.sourceBuffer = description->sourceBuffer;
        payload.sourceOffset = description->sourceOffset;
        payload.vertexCount = description->vertexCount;
        payload.vertexStride = description->vertexStride;
        payload.destinationBuffer = description->destinationBuffer;
        payload.channelFlags = description->channelFlags;
        payload.lastOfFrame = description->lastOfFrame ? 1 : 0;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::SkinOnGPU);
        WriteGfxItem(stream, payload);
        // One item per entry: a long list never needs more room than the ring has at once.
        for (int32_t i = 0; i < carried; ++i)
            WriteGfxItem(stream, entries[i]);
        PublishGfxStream(stream);
    }
};

// Written without publishing: the dispatch that follows shows it to the worker.
template<>
struct GfxClientForward<&GfxDevice::UpdateComputeResources>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const ComputeResources* resources)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateComputeResources(resources);
        if (!IsGfxComputeResourcesCarriable(resources))
            return;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UpdateComputeResources);
        WriteGfxComputeResources(*client.m_CurrentStream, *resources);
    }
};

// Creation answers on the calling thread; its second step is recorded.
template<>
struct GfxClientForward<&GfxDevice::CreateGPUSkinningPoseBuffer>
{
    static GPUSkinPoseBuffer* Call(GfxDeviceClient& client, GfxDevice& real)
    {
        GfxClientOwnershipScope ownership(client);
        return real.CreateGPUSkinningPoseBuffer();
    }
};

template<>
struct GfxClientForward<&GfxDevice::CreateAndInitGPUSkinningPoseBuffer>
{
    static GPUSkinPoseBuffer* Call(GfxDeviceClient& client, GfxDevice&) { return client.GfxDevice::CreateAndInitGPUSkinningPoseBuffer(); }
};

// A fence released already (low 31 bits set) says nothing; a put one reads released after.
template<>
struct GfxClientForward<&GfxDevice::PutGeometryJobGroupHandle>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GeometryJobFence& fence)
    {
        if (!client.m_WorkerFlag)
            return real.PutGeometryJobGroupHandle(fence);
        if ((fence & kGeometryJobNoFence) == kGeometryJobNoFence)
            return;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::PutGeometryJobGroupHandle);
        WriteGfxItem(*client.m_CurrentStream, fence);
        fence |= kGeometryJobNoFence;
    }
};

// Shared geometry buffers are reserved on the render thread: the caller gets the unresolved
// reference at once, and the worker resolves it against the buffer current when it reads the
// command that carries it (a later reservation that grows the buffer affects no earlier command).
template<>
struct GfxClientForward<&GfxDevice::ReserveSharedGeometryBuffer>
{
    static GeometryBufferReference Call(GfxDeviceClient& client, GfxDevice& real, int32_t kind, uint32_t count, uint32_t stride)
    {
        if (!client.m_WorkerFlag)
            return real.ReserveSharedGeometryBuffer(kind, count, stride);
        WriteGfxDefaultCommand<&GfxDevice::ReserveSharedGeometryBuffer>(*client.m_CurrentStream, GfxCommand::ReserveSharedGeometryBuffer, kind, count, stride);
        PublishGfxStream(*client.m_CurrentStream);
        GeometryBufferReference reference;
        reference.sharedKind = kind == kSharedGeometryVertex ? kSharedGeometryVertex : kSharedGeometryIndex;
        return reference;
    }
};

template<>
struct GfxClientForward<&GfxDevice::DrawBuffersFromGeometryJob>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const GeometryBufferReference& vertices, uint32_t vertexStride, const GeometryBufferReference& indices, uint32_t indexStride, GeometryJobFence fence, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
    {
        if (!client.m_WorkerFlag)
            return real.DrawBuffersFromGeometryJob(vertices, vertexStride, indices, indexStride, fence, ranges, rangeCount, declaration);
        if (!GfxClientArrayFits("DrawBuffersFromGeometryJob", rangeCount))
            return;
        const int32_t count = ranges != nullptr ? std::max(rangeCount, 0) : 0;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DrawBuffersFromGeometryJob);
        WriteGfxItem(stream, vertices);
        WriteGfxItem(stream, uint64_t(vertexStride));
        WriteGfxItem(stream, indices);
        WriteGfxItem(stream, uint64_t(indexStride));
        WriteGfxItem(stream, fence);
        WriteGfxItem(stream, uint64_t(count));
        WriteGfxItem(stream, declaration);
        WriteGfxArray(stream, ranges, count);
        PublishGfxStream(stream);
    }
};

// The job records are copied, at most 256 to a command; the render thread maps the buffers and
// starts the jobs.
template<>
struct GfxClientForward<&GfxDevice::ScheduleGeometryJobs>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GeometryJobFunc function, const GeometryJobInstruction* instructions, uint32_t count)
    {
        if (!client.m_WorkerFlag)
            return real.ScheduleGeometryJobs(function, instructions, count);
        if (instructions == nullptr || count == 0)
            return;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        for (uint32_t first = 0; first < count; first += uint32_t(kGfxMaxStreamArrayEntries))
        {
            const int32_t part = int32_t(std::min<uint32_t>(count - first, uint32_t(kGfxMaxStreamArrayEntries)));
            WriteGfxCommand(stream, GfxCommand::ScheduleGeometryJobs);
            WriteGfxItem(stream, function);
            WriteGfxItem(stream, uint64_t(part));
            WriteGfxArray(stream, instructions + first, part);
        }
        PublishGfxStream(stream);
    }
};

// Recorded when some given reference still has to be mapped (on the render thread); with every
// given reference mapped already, or none given, the jobs start from the calling thread.
template<>
struct GfxClientForward<&GfxDevice::ScheduleDynamicVBOGeometryJobs>
{
    static bool NeedsMapping(const GeometryBufferReference& reference)
    {
        const bool given = reference.buffer != nullptr || reference.sharedKind != kSharedGeometryNone;
        return given && reference.writePointer == nullptr;
    }
    static bool Call(GfxDeviceClient& client, GfxDevice& real, GeometryJobFence fence, GeometryJobForEachFunc jobFunction, GeometryJobFunc combineFunction, GeometryJobPrepareFunc prepareFunction, void* jobData, uint32_t jobCount, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk)
    {
        if (!client.m_WorkerFlag || (!NeedsMapping(vertexChunk) && !NeedsMapping(indexChunk)))
            return real.ScheduleDynamicVBOGeometryJobs(fence, jobFunction, combineFunction, prepareFunction, jobData, jobCount, vertexChunk, indexChunk);
        WriteGfxDefaultCommand<&GfxDevice::ScheduleDynamicVBOGeometryJobs>(*client.m_CurrentStream, GfxCommand::ScheduleDynamicVBOGeometryJobs, fence, jobFunction, combineFunction, prepareFunction, jobData, jobCount, vertexChunk, indexChunk);
        PublishGfxStream(*client.m_CurrentStream);
        // The render thread maps the chunks and starts the jobs later.
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Immediate mode, depth bias and stereo

template<>
struct GfxClientForward<&GfxDevice::ImmediateEnd>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.BeforeDrawCall();
        GfxClientRecordOrCall<&GfxDevice::ImmediateEnd>(client, real, GfxCommand::ImmediateEnd, true);
    }
};

// The client's own copy answers GetGlobalDepthBias before the worker ran the setter.
template<>
struct GfxClientForward<&GfxDevice::SetGlobalDepthBias>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, float bias, float slopeBias)
    {
        client.GfxDevice::SetGlobalDepthBias(bias, slopeBias);
        if (!client.m_RecordingFlag)
            return real.SetGlobalDepthBias(bias, slopeBias);
        WriteGfxDefaultCommand<&GfxDevice::SetGlobalDepthBias>(*client.m_CurrentStream, GfxCommand::SetGlobalDepthBias, bias, slopeBias);
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetGlobalDepthBias>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, float& bias, float& slopeBias) { client.GfxDevice::GetGlobalDepthBias(bias, slopeBias); }
};

// The client's own stereo operations see the new mode before the worker runs the call; the
// current mode writes nothing.
template<>
struct GfxClientForward<&GfxDevice::SetSinglePassStereo>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t mode)
    {
        if (mode == client.m_State.singlePassStereo)
            return;
        client.GfxDevice::SetSinglePassStereo(mode);
        client.m_State.stateDirty = true;
        if (!client.m_RecordingFlag)
            return real.SetSinglePassStereo(mode);
        WriteGfxDefaultCommand<&GfxDevice::SetSinglePassStereo>(*client.m_CurrentStream, GfxCommand::SetSinglePassStereo, mode);
    }
};

// The shared default bodies on the client itself (nothing, or no answer): profiling markers,
// timer queries and the GPU recorder, after-draw notices, compute uniforms, and the asynchronous
// command polls (the queue asks the real device directly). The graphics-job wait too: the fences
// it waits for are the client's own, so it needs no round trip and may run while a list records.
#define GFX_CLIENT_OWN_BODY(operation)                                                                          \
    template<>                                                                                                  \
    struct GfxClientForward<&GfxDevice::operation>                                                              \
    {                                                                                                           \
        template<typename... Args>                                                                              \
        static decltype(auto) Call(GfxDeviceClient& client, GfxDevice&, Args&&... arguments)                  \
        {                                                                                                       \
            return client.GfxDevice::operation(std::forward<Args>(arguments)...);                               \
        }                                                                                                       \
    };
GFX_CLIENT_OWN_BODY(BeginProfileEvent)
GFX_CLIENT_OWN_BODY(EndProfileEvent)
GFX_CLIENT_OWN_BODY(ProfileControl)
GFX_CLIENT_OWN_BODY(BeginTimerQueries)
GFX_CLIENT_OWN_BODY(EndTimerQueries)
GFX_CLIENT_OWN_BODY(BeginGpuRecorder)
GFX_CLIENT_OWN_BODY(EndGpuRecorder)
GFX_CLIENT_OWN_BODY(SetGpuRecorderEnabled)
GFX_CLIENT_OWN_BODY(GetGpuRecorderSampleCount)
GFX_CLIENT_OWN_BODY(AfterDrawCall)
GFX_CLIENT_OWN_BODY(SetComputeUniform)
GFX_CLIENT_OWN_BODY(PollAsyncCommand)
GFX_CLIENT_OWN_BODY(ReleaseAsyncCommand)
GFX_CLIENT_OWN_BODY(SyncAsyncJobs)
// The tier lives in the capabilities record;
// the chunk buffers and compute skinning and blend shapes are built from the client's own
// (recorded) operations; texture ids of surfaces are assigned where the surfaces are created.
GFX_CLIENT_OWN_BODY(SetActiveGraphicsTier)

// The back-buffer surfaces: the real device's when it runs on this thread (a presenting device
// changes them from frame to frame), the client's copies while a worker runs or a list records.
template<>
struct GfxClientForward<&GfxDevice::GetBackBufferColorSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient& client, GfxDevice& real, int32_t displayIndex)
    {
        if (client.m_WorkerFlag || client.m_RecordingFlag)
            return client.GfxDevice::GetBackBufferColorSurface(displayIndex);
        return real.GetBackBufferColorSurface(displayIndex);
    }
};
template<>
struct GfxClientForward<&GfxDevice::GetBackBufferDepthSurface>
{
    static RenderSurfaceBase* Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (client.m_WorkerFlag || client.m_RecordingFlag)
            return client.GfxDevice::GetBackBufferDepthSurface();
        return real.GetBackBufferDepthSurface();
    }
};
GFX_CLIENT_OWN_BODY(GetChunkBuffer)
GFX_CLIENT_OWN_BODY(SkinOnGPUCompute)
GFX_CLIENT_OWN_BODY(ApplyBlendShapesCompute)
GFX_CLIENT_OWN_BODY(AssignTextureIDToRenderSurface)
#undef GFX_CLIENT_OWN_BODY

// The real device brackets plugin work itself, on the thread that runs the plugin's events.
template<>
struct GfxClientForward<&GfxDevice::BeforePluginRender>
{
    static void Call(GfxDeviceClient&, GfxDevice&) {}
};

template<>
struct GfxClientForward<&GfxDevice::AfterPluginRender>
{
    static void Call(GfxDeviceClient&, GfxDevice&) {}
};

// ---------------------------------------------------------------------------------------------
// Asynchronous commands: each bracket takes a reference on the entry for the worker, which drops
// it after the real call, so the entry outlives every command that names it.

template<GfxCommand Command, void (GfxDevice::*Operation)(AsyncCommandEntry*, bool), bool Publish>
struct GfxClientAsyncBracket
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, AsyncCommandEntry* entry, bool flag)
    {
        if (!client.IsRecording())
            return (real.*Operation)(entry, flag);
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, Command);
        WriteGfxItem(stream, entry);
        WriteGfxItem(stream, flag);
        if (entry != nullptr)
            entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        if (Publish)
            PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::BeginAsyncCommand> : GfxClientAsyncBracket<GfxCommand::BeginAsyncCommand, &GfxDevice::BeginAsyncCommand, true>
{
};
template<>
struct GfxClientForward<&GfxDevice::EndAsyncCommand> : GfxClientAsyncBracket<GfxCommand::EndAsyncCommand, &GfxDevice::EndAsyncCommand, false>
{
};

// ---------------------------------------------------------------------------------------------
// Random-write targets

#define GFX_CLIENT_RANDOM_WRITE(operation, set)                                                                 \
    template<>                                                                                                  \
    struct GfxClientForward<&GfxDevice::operation>                                                              \
    {                                                                                                           \
        template<typename... Args>                                                                              \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)                  \
        {                                                                                                       \
            client.m_RandomWriteTargets = set;                                                                  \
            GfxClientRecordOrCall<&GfxDevice::operation>(client, real, GfxCommand::operation, false, arguments...); \
        }                                                                                                       \
    };
GFX_CLIENT_RANDOM_WRITE(SetRandomWriteTargetTexture, true)
GFX_CLIENT_RANDOM_WRITE(SetRandomWriteTargetBuffer, true)
GFX_CLIENT_RANDOM_WRITE(ClearRandomWriteTargets, false)
#undef GFX_CLIENT_RANDOM_WRITE

template<>
struct GfxClientForward<&GfxDevice::HasRandomWriteTargets>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&) { return GetGraphicsCaps().maxRandomWriteTargets > 0 && client.m_RandomWriteTargets; }
};

// ---------------------------------------------------------------------------------------------
// Compute buffers

template<>
struct GfxClientForward<&GfxDevice::AllocateComputeBufferID>
{
    static ComputeBufferID Call(GfxDeviceClient& client, GfxDevice&) { return client.GfxDevice::AllocateComputeBufferID(); }
};

template<>
struct GfxClientForward<&GfxDevice::FreeComputeBufferID>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, ComputeBufferID id) { client.GfxDevice::FreeComputeBufferID(id); }
};

// The data is copied: the caller may free it right after the call.
template<>
struct GfxClientForward<&GfxDevice::SetComputeBufferData>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, const void* data, size_t size, size_t offset)
    {
        if (!client.m_RecordingFlag)
            return real.SetComputeBufferData(buffer, data, size, offset);
        if (data == nullptr || size > 0xFFFFFFFFu)
        {
            ErrorStringMsg("SetComputeBufferData: %zu bytes from %s cannot be sent to the render thread", size, data == nullptr ? "no data" : "one call");
            return;
        }
        MakeGfxClientRecordingOneShot(client);
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::SetComputeBufferData);
        WriteGfxItem(stream, buffer);
        WriteGfxItem(stream, uint64_t(size));
        WriteGfxItem(stream, uint64_t(offset));
        if (size != 0)
            client.WriteBufferData(data, uint32_t(size), false);
        else
            PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetComputeBufferData>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, void* data, size_t size, size_t offset)
    {
        if (client.RefuseSynchronousWhileRecording("GetComputeBufferData"))
            return;
        if (!client.m_RecordingFlag)
            return real.GetComputeBufferData(buffer, data, size, offset);
        WriteGfxCommand(*client.m_MainStream, GfxCommand::GetComputeBufferData);
        WriteGfxItem(*client.m_MainStream, buffer);
        WriteGfxItem(*client.m_MainStream, uint64_t(size));
        WriteGfxItem(*client.m_MainStream, uint64_t(offset));
        WriteGfxItem(*client.m_MainStream, data);
        client.WriteSynchronous();
    }
};

// ---------------------------------------------------------------------------------------------
// Asynchronous readback: the client's record at once, the real one made and driven by whoever
// owns the device.

// A command that hands one client record to the render thread (which creates or frees what it
// names): the list that records it runs once.
template<typename Record>
void GfxClientWriteRecordCommand(GfxDeviceClient& client, GfxCommand command, Record* record)
{
    MakeGfxClientRecordingOneShot(client);
    WriteGfxCommand(*client.GetCurrentStream(), command);
    WriteGfxItem(*client.GetCurrentStream(), record);
    PublishGfxStream(*client.GetCurrentStream());
}

template<>
struct GfxClientForward<&GfxDevice::CreateAsyncReadbackData>
{
    static GfxAsyncReadbackData* Call(GfxDeviceClient& client, GfxDevice& real)
    {
        ThreadedAsyncReadbackData* record = KESTU_NEW(ThreadedAsyncReadbackData, MemLabelIdentifier::GfxThread);
        if (!client.m_RecordingFlag)
        {
            record->real = real.CreateAsyncReadbackData();
            return record;
        }
        GfxClientWriteRecordCommand(client, GfxCommand::CreateAsyncReadbackData, record);
        return record;
    }
};

template<>
struct GfxClientForward<&GfxDevice::DeleteAsyncReadbackData>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxAsyncReadbackData* data)
    {
        ThreadedAsyncReadbackData* record = static_cast<ThreadedAsyncReadbackData*>(data);
        if (record == nullptr)
            return;
        if (!client.m_RecordingFlag)
        {
            real.DeleteAsyncReadbackData(record->real);
            KESTU_DELETE(record, MemLabelIdentifier::GfxThread);
            return;
        }
        GfxClientWriteRecordCommand(client, GfxCommand::DeleteAsyncReadbackData, record);
    }
};

template<>
struct GfxClientForward<&GfxDevice::RequestAsyncReadbackData>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxAsyncReadbackData* data, const AsyncReadbackParams* request)
    {
        ThreadedAsyncReadbackData* record = static_cast<ThreadedAsyncReadbackData*>(data);
        if (record == nullptr)
            return;
        if (!client.m_RecordingFlag)
        {
            real.RequestAsyncReadbackData(record->real, request);
            record->status = record->real != nullptr ? record->real->LoadStatus() : GfxAsyncReadbackData::kStatusFailed;
            return;
        }
        ++record->requestCounter;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::RequestAsyncReadbackData);
        WriteGfxItem(stream, record);
        WriteGfxItem(stream, request != nullptr ? *request : AsyncReadbackParams());
        WriteGfxItem(stream, record->requestCounter);
        PublishGfxStream(stream);
        record->status = 1;
    }
};

template<>
struct GfxClientForward<&GfxDevice::UpdateAsyncReadbackData>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxAsyncReadbackData* data, bool wait)
    {
        ThreadedAsyncReadbackData* record = static_cast<ThreadedAsyncReadbackData*>(data);
        if (record == nullptr)
            return;
        if (!client.m_RecordingFlag)
        {
            real.UpdateAsyncReadbackData(record->real, wait);
            record->status = record->real != nullptr ? record->real->LoadStatus() : GfxAsyncReadbackData::kStatusFailed;
            return;
        }
        record->TakePublished();
        if (record->status != 1)
            return;
        // A display list never answers: a waiting poll there only asks.
        const bool waits = wait && !client.IsRecordingDisplayList();
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::UpdateAsyncReadbackData);
        WriteGfxItem(stream, record);
        WriteGfxItem(stream, waits);
        WriteGfxItem(stream, record->requestCounter);
        if (!waits)
        {
            PublishGfxStream(stream);
            return;
        }
        client.WriteSynchronous();
        record->TakePublished();
    }
};

// ---------------------------------------------------------------------------------------------
// Compute programs: the client hands out a box at once; the worker fills it with the real
// program, and every later command carries the box.

template<>
struct GfxClientForward<&GfxDevice::CreateComputeProgram>
{
    static ComputeProgram* Call(GfxDeviceClient& client, GfxDevice& real, const uint8_t* code, size_t size, const char* name)
    {
        ComputeProgram** box = static_cast<ComputeProgram**>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GfxThread, sizeof(ComputeProgram*), 8));
        *box = nullptr;
        if (!client.m_RecordingFlag)
        {
            *box = real.CreateComputeProgram(code, size, name);
            return reinterpret_cast<ComputeProgram*>(box);
        }
        const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
        if (size > 0xFFFFFFFFu || (code == nullptr && size != 0) || nameLength >= 0xFFFFu)
        {
            ErrorStringMsg("CreateComputeProgram: %zu bytes of code cannot be sent to the render thread", size);
            return reinterpret_cast<ComputeProgram*>(box);
        }
        MakeGfxClientRecordingOneShot(client);
        GfxCreateComputeProgramPayload payload;
        payload.box = box;
        payload.nameLength = name != nullptr ? nameLength + 1 : 0;
        payload.codeSize = size;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::CreateComputeProgram);
        WriteGfxItem(*client.m_CurrentStream, payload);
        if (payload.nameLength != 0)
        {
            const uint32_t padded = uint32_t((payload.nameLength + 3u) & ~uint64_t(3));
            if (void* target = client.m_CurrentStream->GetWritePointer(padded, 4))
            {
                std::memset(target, 0, padded);
                std::memcpy(target, name, nameLength);
            }
        }
        if (size != 0)
            client.WriteBufferData(code, uint32_t(size), false);
        else
            PublishGfxStream(*client.m_CurrentStream);
        return reinterpret_cast<ComputeProgram*>(box);
    }
};

inline ComputeProgram** GfxClientComputeBox(ComputeProgram* program)
{
    return reinterpret_cast<ComputeProgram**>(program);
}

template<>
struct GfxClientForward<&GfxDevice::DestroyComputeProgram>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ComputeProgram*& program)
    {
        ComputeProgram** box = GfxClientComputeBox(program);
        program = nullptr;
        if (box == nullptr)
            return;
        if (!client.m_RecordingFlag)
        {
            real.DestroyComputeProgram(*box);
            KESTU_FREE(MemLabelIdentifier::GfxThread, box);
            return;
        }
        GfxClientWriteRecordCommand(client, GfxCommand::DestroyComputeProgram, box);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetComputeProgram>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ComputeProgram* program)
    {
        ComputeProgram** box = GfxClientComputeBox(program);
        if (box == nullptr)
            return;
        if (!client.m_RecordingFlag)
            return real.SetComputeProgram(*box);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SetComputeProgram);
        WriteGfxItem(*client.m_CurrentStream, box);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DispatchComputeProgram>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
    {
        ComputeProgram** box = GfxClientComputeBox(program);
        if (box == nullptr)
            return;
        if (!client.m_RecordingFlag)
            return real.DispatchComputeProgram(*box, x, y, z);
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DispatchComputeProgram);
        WriteGfxItem(stream, box);
        WriteGfxItem(stream, x);
        WriteGfxItem(stream, y);
        WriteGfxItem(stream, z);
        PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DispatchComputeProgramIndirect>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ComputeProgram* program, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
    {
        ComputeProgram** box = GfxClientComputeBox(program);
        if (box == nullptr)
            return;
        if (!client.m_RecordingFlag)
            return real.DispatchComputeProgramIndirect(*box, argumentBuffer, argumentOffset);
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DispatchComputeProgramIndirect);
        WriteGfxItem(stream, box);
        WriteGfxItem(stream, argumentBuffer);
        WriteGfxItem(stream, argumentOffset);
        PublishGfxStream(stream);
    }
};

// The real device fills the caller's records while the caller waits.
template<>
struct GfxClientForward<&GfxDevice::UpdateComputeBindings>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ComputeProgram* program, ComputeShaderKernel* kernel, ComputeShaderCBList* constantBuffers,
                     ComputeProgramParamList* uniforms, bool resourcesResolved)
    {
        ComputeProgram** box = GfxClientComputeBox(program);
        if (box == nullptr || client.RefuseSynchronousWhileRecording("UpdateComputeBindings"))
            return;
        if (!client.m_RecordingFlag)
            return real.UpdateComputeBindings(*box, kernel, constantBuffers, uniforms, resourcesResolved);
        GfxComputeBindingsPayload payload;
        payload.box = box;
        payload.kernel = kernel;
        payload.constantBuffers = constantBuffers;
        payload.uniforms = uniforms;
        payload.resourcesResolved = resourcesResolved ? 1 : 0;
        WriteGfxCommand(*client.m_MainStream, GfxCommand::UpdateComputeBindings);
        WriteGfxItem(*client.m_MainStream, payload);
        client.WriteSynchronous();
    }
};

// Constant buffers: the real device chooses their 32-bit ids, so creation waits for it. One call
// takes at most 16 buffers (the render thread unpacks them into fixed arrays).
constexpr int32_t kGfxMaxComputeConstantBuffers = 16;

inline bool GfxClientConstantBufferCountFits(const char* operation, int32_t count)
{
    if (count <= kGfxMaxComputeConstantBuffers)
        return true;
    ErrorStringMsg("%s: %d constant buffers are more than the %d one call takes", operation, count, kGfxMaxComputeConstantBuffers);
    return false;
}

template<>
struct GfxClientForward<&GfxDevice::CreateComputeConstantBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t count, const uint32_t* sizes, ComputeBufferID* ids)
    {
        if (count <= 0 || sizes == nullptr || ids == nullptr || !GfxClientConstantBufferCountFits("CreateComputeConstantBuffers", count))
            return;
        std::fill(ids, ids + count, ComputeBufferID(0));
        if (client.RefuseSynchronousWhileRecording("CreateComputeConstantBuffers"))
            return;
        if (!client.m_RecordingFlag)
            return real.CreateComputeConstantBuffers(count, sizes, ids);
        ThreadedStreamBuffer& stream = *client.m_MainStream;
        WriteGfxCommand(stream, GfxCommand::CreateComputeConstantBuffers);
        WriteGfxItem(stream, count);
        WriteGfxItem(stream, ids);
        for (int32_t i = 0; i < count; ++i)
            WriteGfxItem(stream, sizes[i]);
        client.WriteSynchronous();
    }
};

template<>
struct GfxClientForward<&GfxDevice::DestroyComputeConstantBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t count, const ComputeBufferID* ids)
    {
        if (count <= 0 || ids == nullptr || !GfxClientConstantBufferCountFits("DestroyComputeConstantBuffers", count))
            return;
        if (!client.m_RecordingFlag)
            return real.DestroyComputeConstantBuffers(count, ids);
        MakeGfxClientRecordingOneShot(client);
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DestroyComputeConstantBuffers);
        WriteGfxItem(stream, count);
        for (int32_t i = 0; i < count; ++i)
            WriteGfxItem(stream, ids[i]);
        PublishGfxStream(stream);
    }
};

// The count and dirty mask, per buffer its id, size, offset into the data and bind point, then
// the data block copied whole.
template<>
struct GfxClientForward<&GfxDevice::UpdateComputeConstantBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t count, const ComputeBufferID* ids, uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data,
                     const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints)
    {
        if (count <= 0 || ids == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr ||
            !GfxClientConstantBufferCountFits("UpdateComputeConstantBuffers", count))
            return;
        if (!client.m_RecordingFlag)
            return real.UpdateComputeConstantBuffers(count, ids, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
        const uint32_t total = data != nullptr ? dataSize : 0u;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::UpdateComputeConstantBuffers);
        WriteGfxItem(stream, count);
        WriteGfxItem(stream, dirtyMask);
        for (int32_t i = 0; i < count; ++i)
        {
            WriteGfxItem(stream, ids[i]);
            WriteGfxItem(stream, sizes[i]);
            WriteGfxItem(stream, offsets[i]);
            WriteGfxItem(stream, bindPoints[i]);
        }
        WriteGfxItem(stream, uint64_t(total));
        if (total == 0)
        {
            PublishGfxStream(stream);
            return;
        }
        client.WriteBufferData(data, total, false);
    }
};

// ---------------------------------------------------------------------------------------------
// Pixels back to the caller: the worker reads into the caller's memory while the caller waits.

template<>
struct GfxClientForward<&GfxDevice::CaptureScreenshot>
{
    // The caller's result byte goes with the payload; the worker stores the real answer in it.
    template<typename Payload>
    static bool ReadPixels(GfxDeviceClient& client, GfxCommand command, Payload& payload)
    {
        bool result = false;
        payload.result = &result;
        WriteGfxCommand(*client.m_MainStream, command);
        WriteGfxItem(*client.m_MainStream, payload);
        client.WriteSynchronous();
        return result;
    }
    static bool Call(GfxDeviceClient& client, GfxDevice& real, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
    {
        if (client.RefuseSynchronousWhileRecording("CaptureScreenshot"))
            return false;
        if (!client.m_RecordingFlag)
            return real.CaptureScreenshot(x, y, width, height, rgba32);
        GfxCaptureScreenshotPayload payload{x, y, width, height, rgba32, nullptr};
        return ReadPixels(client, GfxCommand::CaptureScreenshot, payload);
    }
};

template<>
struct GfxClientForward<&GfxDevice::ReadbackImage>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real, ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY)
    {
        if (client.RefuseSynchronousWhileRecording("ReadbackImage"))
            return false;
        if (!client.m_RecordingFlag)
            return real.ReadbackImage(image, x, y, width, height, destinationX, destinationY);
        GfxReadbackImagePayload payload{image, x, y, width, height, destinationX, destinationY, nullptr};
        return GfxClientForward<&GfxDevice::CaptureScreenshot>::ReadPixels(client, GfxCommand::ReadbackImage, payload);
    }
};

template<>
struct GfxClientForward<&GfxDevice::GrabIntoRenderTexture>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        if (!client.m_RecordingFlag)
            return real.GrabIntoRenderTexture(GfxClientRealArgument(color), GfxClientRealArgument(depth), x, y, width, height);
        GfxGrabPayload payload;
        payload.color = color.object;
        payload.depth = depth.object;
        payload.x = x;
        payload.y = y;
        payload.width = width;
        payload.height = height;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::GrabIntoRenderTexture);
        WriteGfxItem(*client.m_CurrentStream, payload);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetActiveContext>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, void* context)
    {
        if (client.RefuseSynchronousWhileRecording("SetActiveContext"))
            return;
        if (!client.m_RecordingFlag)
        {
            real.SetActiveContext(context);
            client.m_BackBufferColorSurface = real.GetBackBufferColorSurface(0);
            client.m_BackBufferDepthSurface = real.GetBackBufferDepthSurface();
            return;
        }
        WriteGfxCommand(*client.m_MainStream, GfxCommand::SetActiveContext);
        WriteGfxItem(*client.m_MainStream, context);
        client.WriteSynchronous();
    }
};

// ---------------------------------------------------------------------------------------------
// Native object queries: the real device on the calling thread, after everything written before
// (two round trips to the worker; native plugins alone ask).

template<auto Operation>
struct GfxClientNativeQuery
{
    template<typename... Args>
    static void* Call(GfxDeviceClient& client, GfxDevice& real, Args... arguments)
    {
        client.AcquireThreadOwnership();
        void* answer = (real.*Operation)(arguments...);
        client.ReleaseThreadOwnership();
        return answer;
    }
};

template<>
struct GfxClientForward<&GfxDevice::GetNativeGfxDevice> : GfxClientNativeQuery<&GfxDevice::GetNativeGfxDevice>
{
};
template<>
struct GfxClientForward<&GfxDevice::GetNativeTexturePointer> : GfxClientNativeQuery<&GfxDevice::GetNativeTexturePointer>
{
};
template<>
struct GfxClientForward<&GfxDevice::GetNativeBufferPointer>
{
    static void* Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer)
    {
        return buffer != nullptr ? GfxClientNativeQuery<&GfxDevice::GetNativeBufferPointer>::Call(client, real, buffer) : nullptr;
    }
};
