#include "Runtime/Graphics/Mesh/MeshAsyncUpload.h"
#include <atomic>
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
static_assert(offsetof(MeshAsyncUpload, poolLink) == 0, "records travel through a lock-free stack by their first word");

AtomicStack* s_MeshAsyncUploadPool = nullptr;
std::atomic<int32_t> s_MeshAsyncUploadsAllocated{0};

MeshAsyncUpload* NewMeshAsyncUploadRecord()
{
    ++s_MeshAsyncUploadsAllocated;
    return KESTU_NEW(MeshAsyncUpload, MemLabelIdentifier::GfxDevice);
}

void DeleteMeshAsyncUploadRecord(MeshAsyncUpload* record)
{
    KESTU_DELETE(record, MemLabelIdentifier::GfxDevice);
    --s_MeshAsyncUploadsAllocated;
}

InitCleanupCallback s_MeshAsyncUploadPoolNode(
    [](void*) {
        s_MeshAsyncUploadPool = CreateAtomicStack();
        for (int32_t i = 0; i < MeshAsyncUploadPool::kInitialCount; ++i)
            s_MeshAsyncUploadPool->Push(reinterpret_cast<AtomicNode*>(NewMeshAsyncUploadRecord()));
    },
    [](void*) {
        if (s_MeshAsyncUploadPool == nullptr)
            return;
        while (AtomicNode* node = s_MeshAsyncUploadPool->Pop())
            DeleteMeshAsyncUploadRecord(reinterpret_cast<MeshAsyncUpload*>(node));
        DestroyAtomicStack(s_MeshAsyncUploadPool);
        s_MeshAsyncUploadPool = nullptr;
    });

void ResetMeshAsyncUploadRecord(MeshAsyncUpload& record)
{
    record.path.resize(0);
    record.name.resize(0);
    record.fileOffset = record.fileSize = 0;
    record.fileLayout.CopyLayout(VertexData());
    record.deviceLayout.CopyLayout(VertexData());
    record.vertexCount = 0;
    record.indexData = nullptr;
    record.indexSize = 2;
    record.indexCount = 0;
    record.dynamicHint = record.secondHint = false;
    record.mesh = nullptr;
    record.dropIndices = false;
    for (GfxBuffer*& buffer : record.streamBuffers)
        buffer = nullptr;
    record.indexBuffer = nullptr;
    record.needsConversion = false;
    record.readIncomplete = false;
    record.loadedData = nullptr;
    record.deviceData = nullptr;
    record.state.store(MeshAsyncUpload::kPending);
    record.command = AsyncUploadFence();
    record.indices.free_storage();
    record.triangulated.free_storage();
}

// On a job thread: the file layout converted into the device layout, and the CPU indices the
// mesh drops taken into the record.
void PrepareMeshAsyncUploadJob(void* userData)
{
    MeshAsyncUpload& record = *static_cast<MeshAsyncUpload*>(userData);
    if (record.needsConversion)
        CopyVertexChannels(record.vertexCount, record.fileLayout.GetChannelMask(), record.fileLayout.GetChannels(), record.fileLayout.GetStreams(),
                           record.loadedData, record.deviceLayout.GetChannels(), record.deviceLayout.GetStreams(), record.deviceData);
    if (record.dropIndices && record.mesh != nullptr)
    {
        record.mesh->GetIndexBuffer().swap(record.indices);
        if (record.triangulated.empty())
            record.indexData = record.indices.data();
    }
}

void DeleteMeshAsyncBuffers(GfxDevice& device, MeshAsyncUpload& record)
{
    for (GfxBuffer*& buffer : record.streamBuffers)
        if (buffer != nullptr)
        {
            device.DeleteBuffer(buffer);
            buffer = nullptr;
        }
    if (record.indexBuffer != nullptr)
        device.DeleteBuffer(record.indexBuffer);
    record.indexBuffer = nullptr;
}

GfxBuffer* MakeMeshAsyncBuffer(GfxDevice& device, const MeshAsyncUpload& record, uint64_t size, uint32_t target, uint32_t stride, const void* data)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.updateMode = record.dynamicHint ? 1 : 0;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    device.UpdateBuffer(buffer, data, 1);
    device.SetBufferName(buffer, record.name.c_str());
    return buffer;
}
} // namespace

MeshAsyncUpload* MeshAsyncUploadPool::Acquire()
{
    AtomicNode* node = s_MeshAsyncUploadPool != nullptr ? s_MeshAsyncUploadPool->Pop() : nullptr;
    MeshAsyncUpload* record = node != nullptr ? reinterpret_cast<MeshAsyncUpload*>(node) : NewMeshAsyncUploadRecord();
    record->refCount.store(1);
    return record;
}

void MeshAsyncUploadPool::AddReference(MeshAsyncUpload* record)
{
    record->refCount.fetch_add(1, std::memory_order_relaxed);
}

void MeshAsyncUploadPool::Release(MeshAsyncUpload* record)
{
    if (record == nullptr || record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ResetMeshAsyncUploadRecord(*record);
    if (s_MeshAsyncUploadPool == nullptr)
        DeleteMeshAsyncUploadRecord(record);
    else
        s_MeshAsyncUploadPool->Push(reinterpret_cast<AtomicNode*>(record));
}

int32_t MeshAsyncUploadPool::GetAllocatedCount()
{
    return s_MeshAsyncUploadsAllocated.load();
}

JobGroupHandle MeshAsyncReadCallback(bool success, const AsyncUploadCallbackArgs& args)
{
    MeshAsyncUpload& record = *static_cast<MeshAsyncUpload*>(args.userData);
    if (!success)
    {
        record.state.store(MeshAsyncUpload::kFailed, std::memory_order_release);
        record.semaphore.Signal();
        MeshAsyncUploadPool::Release(&record);
        return JobGroupHandle{};
    }
    // The upload callback decides a short read: it runs next in every case.
    if (args.staging == nullptr || args.bytesRead != record.fileSize || (record.needsConversion && args.extra == nullptr))
    {
        record.readIncomplete = true;
        return JobGroupHandle{};
    }
    record.loadedData = static_cast<const uint8_t*>(args.staging);
    record.deviceData = record.needsConversion ? static_cast<uint8_t*>(args.extra) : static_cast<uint8_t*>(args.staging);
    JobGroupHandle job;
    // Without workers the preparation runs here, on the read manager's thread.
    if (!IsJobQueueCreated() || GetJobQueueWorkerCount() == 0)
        PrepareMeshAsyncUploadJob(&record);
    else
        ScheduleJob(job, &PrepareMeshAsyncUploadJob, &record);
    return job;
}

int32_t MeshAsyncUploadCallback(GfxDevice& device, const AsyncUploadCallbackArgs& args)
{
    MeshAsyncUpload& record = *static_cast<MeshAsyncUpload*>(args.userData);
    bool made = !record.readIncomplete;
    for (int32_t s = 0; s < kVertexStreamCount && made; ++s)
    {
        const StreamInfo& stream = record.deviceLayout.GetStream(s);
        if (stream.channelMask == 0 || record.vertexCount == 0)
            continue;
        record.streamBuffers[s] = MakeMeshAsyncBuffer(device, record, uint64_t(record.vertexCount) * stream.stride, GfxBufferDesc::kGfxBufferTargetVertex,
                                                      stream.stride, record.deviceData + stream.offset);
        made = record.streamBuffers[s] != nullptr;
    }
    if (made && record.indexCount != 0 && record.indexData != nullptr)
    {
        record.indexBuffer = MakeMeshAsyncBuffer(device, record, uint64_t(record.indexCount) * record.indexSize, GfxBufferDesc::kGfxBufferTargetIndex,
                                                 record.indexSize, record.indexData);
        made = record.indexBuffer != nullptr;
    }
    if (!made)
        DeleteMeshAsyncBuffers(device, record);
    // After a failure the mesh takes its indices back.
    if (made)
        record.indices.free_storage();
    record.triangulated.free_storage();
    record.indexData = nullptr;
    record.state.store(made ? MeshAsyncUpload::kFinished : MeshAsyncUpload::kFailed, std::memory_order_release);
    record.semaphore.Signal();
    MeshAsyncUploadPool::Release(&record);
    return kAsyncUploadFinished;
}

void Mesh::PostLoadThreaded()
{
    NamedObject::PostLoadThreaded();
    // Collision meshes belong to a physics module this program does not have; without a device
    // there is nothing to upload to.
    if (m_StreamData.path.empty() || m_AsyncUpload != nullptr || !IsGfxDeviceCreated())
        return;
    // The job that takes the dropped indices then works on the mesh's own record.
    UnshareMeshData();
    MeshAsyncUpload* record = MeshAsyncUploadPool::Acquire();
    m_AsyncUpload = record;
    record->path.assign(m_StreamData.path.c_str());
    record->fileOffset = m_StreamData.offset;
    record->fileSize = m_StreamData.size;
    record->name.assign(GetName());
    record->fileLayout.CopyLayout(m_SharedData->m_VertexData);
    VertexChannelFormats formats;
    uint32_t changed = 0;
    AdjustVertexFormatsForDevice(GetGraphicsCaps(), m_SharedData->m_VertexData, formats, changed);
    record->deviceLayout.CopyLayout(m_SharedData->m_VertexData);
    if (changed != 0)
        record->deviceLayout.UpdateLayout(m_SharedData->m_VertexData.GetVertexCount(), m_SharedData->m_VertexData.GetChannelMask(), 0, m_SharedData->m_VertexData.GetChannelOrder(), formats);
    record->vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    record->indexSize = GetIndexSize();
    record->indexCount = uint32_t(m_SharedData->indexData.size() / record->indexSize);
    record->indexData = m_SharedData->indexData.data();
    record->dynamicHint = (m_ChangeFlags & kDynamicUsageHint) != 0;
    record->secondHint = (m_ChangeFlags & kSecondUsageHint) != 0;
    record->mesh = this;
    // A readable mesh keeps what scripts read.
    record->dropIndices = !m_KeepIndices && !m_IsReadable;
    m_SharedData->m_VertexData.CopyLayout(record->deviceLayout);

    // The region comes from the file: it must hold exactly the stored layout's bytes and lie
    // inside the resource file before anything is read or sized from it.
    const uint64_t expected = record->fileLayout.GetDataSize();
    const uint64_t deviceBytes = record->deviceLayout.GetDataSize();
    const uint64_t fileLength = GetFileLengthAtPath(record->path.c_str());
    if (expected == 0 || expected != m_StreamData.size || uint64_t(m_StreamData.offset) + m_StreamData.size > fileLength || deviceBytes > UINT32_MAX - expected)
    {
        ErrorStringMsg("Mesh '%s': its streamed data (%u bytes at offset %u of '%s', a file of %llu bytes) does not hold the %llu bytes its %u vertices take",
                       GetName(), m_StreamData.size, m_StreamData.offset, record->path.c_str(), (unsigned long long)fileLength, (unsigned long long)expected,
                       record->vertexCount);
        record->state.store(MeshAsyncUpload::kFailed, std::memory_order_release);
        return;
    }
    // Quad and strip submeshes draw from triangle lists behind the indices, as in an upload from
    // memory; the indices themselves are not streamed.
    if ((m_ChangeFlags & kIndicesChanged) != 0 && MakeTriangulatedIndices(record->triangulated))
    {
        record->indexData = record->triangulated.data();
        record->indexCount = uint32_t(record->triangulated.size() / record->indexSize);
    }
    MeshAsyncUploadPool::AddReference(record);
    record->state.store(MeshAsyncUpload::kPending);
    record->needsConversion = changed != 0;
    record->command = GetAsyncUploadManager().QueueUpload(record->path.c_str(), record->fileOffset, record->fileSize,
                                                          record->needsConversion ? uint32_t(deviceBytes) : 0, &MeshAsyncReadCallback, &MeshAsyncUploadCallback, record);
}

AsyncUploadFence Mesh::GetAsyncUploadCommand() const
{
    return m_AsyncUpload != nullptr ? m_AsyncUpload->command : AsyncUploadFence();
}

bool Mesh::CompleteAsyncUpload()
{
    MeshAsyncUpload* record = m_AsyncUpload;
    if (record->command.IsValid() && !GetAsyncUploadManager().IsFinished(record->command) && IsGfxDeviceCreated())
    {
        int32_t timeSliceMs = 0;
        AsyncUploadBufferSettings staging;
        GetAsyncUploadSettings(timeSliceMs, staging);
        GetGfxDevice()->WaitForAsyncUpload(record->command, staging);
    }
    while (record->state.load(std::memory_order_acquire) == MeshAsyncUpload::kPending)
        record->semaphore.Wait();
    const bool finished = record->state.load(std::memory_order_acquire) == MeshAsyncUpload::kFinished;
    if (finished)
    {
        ReleaseBuffers();
        // ReleaseBuffers made the record the mesh's own: the new buffers are held by it alone.
        for (int32_t s = 0; s < kVertexStreamCount; ++s)
            m_Buffers->SetBuffer(s, record->streamBuffers[s], record->deviceLayout.GetStream(s).stride);
        m_Buffers->SetBuffer(MeshBuffers::kIndexSlot, record->indexBuffer);
        m_Buffers->vertexFormat = m_SharedData->m_VertexData.GetVertexCount() != 0 ? GetMeshVertexFormatManager().GetVertexFormat(m_SharedData->m_VertexData.GetChannels()) : nullptr;
        m_ChangeFlags &= uint8_t(~(kVerticesChanged | kIndicesChanged));
    }
    else
    {
        ErrorStringObject("Failed loading async data for mesh", GetInstanceID());
        // Through the writable accessor: a snapshot taken meanwhile keeps its own indices.
        if (!record->indices.empty() && m_SharedData->indexData.empty())
            GetIndexBuffer().swap(record->indices);
    }
    m_AsyncUpload = nullptr;
    MeshAsyncUploadPool::Release(record);
    return finished;
}
