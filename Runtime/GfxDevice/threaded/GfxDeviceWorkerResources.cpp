// The render-thread side of textures, buffers, draws and the dynamic vertex buffer.
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

uint64_t GfxTextureArrayBlockSize(const GfxUploadTexture2DArrayPayload& payload)
{
    if (payload.hasData == 0 || payload.depth <= 0 || int64_t(payload.elementSize) <= 0)
        return 0;
    const uint64_t size = payload.elementSize * uint64_t(payload.depth);
    return size <= 0xFFFFFFFFu && size / uint64_t(payload.depth) == payload.elementSize ? size : 0;
}

uint64_t GfxTextureArrayBlockSize(const GfxUploadTextureCubeArrayPayload& payload)
{
    if (payload.hasData == 0 || payload.count <= 0 || int64_t(payload.elementSize) <= 0 || payload.elementSize > 0xFFFFFFFFu)
        return 0;
    const uint64_t size = payload.elementSize * uint64_t(payload.count) * 6u;
    return size <= 0xFFFFFFFFu ? size : 0;
}

namespace
{
// Reads an upload's block (address or copy) and hands it to the call; the block's stream space
// is released afterwards.
template<typename Call>
void RunGfxUpload(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream, uint32_t blockSize, uint32_t uploadFlags, Call call)
{
    const bool byPointer = (uploadFlags & kGfxUploadDataByPointer) != 0;
    if (!byPointer && blockSize == 0)
    {
        call(static_cast<const uint8_t*>(nullptr));
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadBufferData(stream, blockSize, byPointer));
    call(data);
    if (!byPointer)
        worker.ReleaseBufferData(stream);
}

void RunGfxUpdateBuffer(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream, bool discard)
{
    const GfxUpdateBufferPayload payload = ReadGfxItem<GfxUpdateBufferPayload>(stream);
    const uint64_t size = payload.hasData != 0 && payload.buffer != nullptr ? payload.buffer->GetSize() : 0;
    const uint32_t blockSize = size > 0xFFFFFFFFu ? 0u : uint32_t(size);
    auto call = [&](const uint8_t* data) {
        if (discard)
            real.UpdateBufferDiscard(payload.buffer, data, payload.flags);
        else
            real.UpdateBuffer(payload.buffer, data, payload.flags);
    };
    if (payload.hasData == 0)
        call(nullptr);
    else
        RunGfxUpload(worker, stream, blockSize, payload.flags, call);
}

void RunGfxUpdateBufferRanges(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const GfxUpdateBufferRangesPayload payload = ReadGfxItem<GfxUpdateBufferRangesPayload>(stream);
    if (payload.count <= 0)
        return;
    const uint64_t length = ReadGfxItem<uint64_t>(stream);
    if (length == 0)
        return;
    const uint8_t* packed = static_cast<const uint8_t*>(worker.ReadBufferData(stream, uint32_t(length), false));
    const uint32_t count = uint32_t(payload.count);
    GfxBufferUpdateRange local[124];
    GfxBufferUpdateRange* ranges = count <= 124 ? local : static_cast<GfxBufferUpdateRange*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, sizeof(GfxBufferUpdateRange) * count, 8));
    const uint8_t* bytes = packed + 8u * count;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t entry[2];
        std::memcpy(entry, packed + 8u * i, sizeof(entry));
        ranges[i].offset = entry[0];
        ranges[i].size = entry[1];
        ranges[i].source = bytes;
        bytes += entry[1];
    }
    real.UpdateBufferRanges(payload.buffer, ranges, payload.count, uint32_t(payload.firstByte), uint32_t(payload.endByte));
    if (ranges != local)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, ranges);
    worker.ReleaseBufferData(stream);
}

void RunGfxEndBufferWrite(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const GfxEndBufferWritePayload payload = ReadGfxItem<GfxEndBufferWritePayload>(stream);
    const uint8_t* data = static_cast<const uint8_t*>(worker.ReadBufferData(stream, uint32_t(payload.size), false));
    const uint64_t bufferSize = payload.buffer != nullptr ? payload.buffer->GetSize() : 0;
    if (payload.offset > bufferSize || payload.size > bufferSize - payload.offset)
        ErrorString("Illegal offset/size in BeginBufferWrite()");
    else if (void* target = real.BeginBufferWrite(payload.buffer, payload.offset, payload.size))
    {
        std::memcpy(target, data, size_t(payload.size));
        real.EndBufferWrite(payload.buffer, payload.size);
    }
    worker.ReleaseBufferData(stream);
}
}

bool RunGfxResourceCommand(GfxDeviceWorker& worker, GfxDevice& real, int32_t id, ThreadedStreamBuffer& stream)
{
    switch (GfxCommand(id))
    {
        case GfxCommand::RegisterNativeTexture:
            RunGfxDefaultCommand<&GfxDevice::RegisterNativeTexture>(real, stream);
            return true;
        case GfxCommand::UnregisterNativeTexture:
            RunGfxDefaultCommand<&GfxDevice::UnregisterNativeTexture>(real, stream);
            return true;
        case GfxCommand::DeleteTexture:
            RunGfxDefaultCommand<&GfxDevice::DeleteTexture>(real, stream);
            return true;
        // Written also while the main thread held the device: they wait until it is back.
        case GfxCommand::CopyTexture:
            worker.WaitForDeviceIfLent();
            RunGfxDefaultCommand<&GfxDevice::CopyTexture>(real, stream);
            return true;
        case GfxCommand::CopyTextureElement:
            worker.WaitForDeviceIfLent();
            RunGfxDefaultCommand<&GfxDevice::CopyTextureElement>(real, stream);
            return true;
        case GfxCommand::CopyTextureRegion:
            worker.WaitForDeviceIfLent();
            RunGfxDefaultCommand<&GfxDevice::CopyTextureRegion>(real, stream);
            return true;
        case GfxCommand::SetTextureParams:
            worker.WaitForDeviceIfLent();
            RunGfxDefaultCommand<&GfxDevice::SetTextureParams>(real, stream);
            return true;
        case GfxCommand::UploadTexture2D:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTexture2DPayload p = ReadGfxItem<GfxUploadTexture2DPayload>(stream);
            RunGfxUpload(worker, stream, p.blockSize, p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTexture2D(p.texture, TextureDimension(p.dimension), data, p.size, p.width, p.height, GraphicsFormat(p.format), p.mipCount, p.uploadFlags, p.usageMode);
            });
            return true;
        }
        case GfxCommand::UploadTextureSubData2D:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTextureSubData2DPayload p = ReadGfxItem<GfxUploadTextureSubData2DPayload>(stream);
            RunGfxUpload(worker, stream, p.blockSize, p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTextureSubData2D(p.texture, data, p.size, p.mip, p.x, p.y, p.width, p.height, GraphicsFormat(p.format), p.uploadFlags);
            });
            return true;
        }
        case GfxCommand::UploadTextureCube:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTextureCubePayload p = ReadGfxItem<GfxUploadTextureCubePayload>(stream);
            RunGfxUpload(worker, stream, p.blockSize, p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTextureCube(p.texture, data, p.size, p.faceDataSize, p.edge, GraphicsFormat(p.format), p.mipCount, p.uploadFlags);
            });
            return true;
        }
        case GfxCommand::UploadTexture3D:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTexture3DPayload p = ReadGfxItem<GfxUploadTexture3DPayload>(stream);
            RunGfxUpload(worker, stream, p.blockSize, p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTexture3D(p.texture, data, p.size, p.width, p.height, p.depth, GraphicsFormat(p.format), p.mipCount, p.uploadFlags);
            });
            return true;
        }
        case GfxCommand::UploadTexture2DArray:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTexture2DArrayPayload p = ReadGfxItem<GfxUploadTexture2DArrayPayload>(stream);
            RunGfxUpload(worker, stream, uint32_t(GfxTextureArrayBlockSize(p)), p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTexture2DArray(p.texture, data, int32_t(p.elementSize), p.width, p.height, p.depth, GraphicsFormat(p.format), p.mipCount, p.uploadFlags);
            });
            return true;
        }
        case GfxCommand::UploadTextureCubeArray:
        {
            worker.WaitForDeviceIfLent();
            const GfxUploadTextureCubeArrayPayload p = ReadGfxItem<GfxUploadTextureCubeArrayPayload>(stream);
            RunGfxUpload(worker, stream, uint32_t(GfxTextureArrayBlockSize(p)), p.uploadFlags, [&](const uint8_t* data) {
                real.UploadTextureCubeArray(p.texture, data, p.size, int32_t(p.elementSize), p.edge, p.count, GraphicsFormat(p.format), p.mipCount, p.uploadFlags);
            });
            return true;
        }
        case GfxCommand::CreateSparseTexture:
        {
            const GfxCreateSparseTexturePayload p = ReadGfxItem<GfxCreateSparseTexturePayload>(stream);
            const SparseTextureTileSize size = real.CreateSparseTexture(p.texture, p.width, p.height, GraphicsFormat(p.format), p.mipCount);
            if (p.result != nullptr)
                *p.result = size;
            worker.SignalCommandDone();
            return true;
        }
        case GfxCommand::UploadSparseTextureTile:
        {
            const GfxUploadSparseTilePayload p = ReadGfxItem<GfxUploadSparseTilePayload>(stream);
            RunGfxUpload(worker, stream, uint32_t(p.size), 0, [&](const uint8_t* data) {
                real.UploadSparseTextureTile(p.texture, p.tileX, p.tileY, p.mip, data, p.size, p.rowPitch);
            });
            return true;
        }
        case GfxCommand::SetTextures:
        case GfxCommand::SetStageBuffers:
        {
            const ShaderType stage = ShaderType(ReadGfxItem<int32_t>(stream));
            const int32_t count = ReadGfxItem<int32_t>(stream);
            if (GfxCommand(id) == GfxCommand::SetTextures)
                real.SetTextures(stage, count, ReadGfxArray<GfxTextureBinding>(stream, count));
            else
                real.SetStageBuffers(stage, count, ReadGfxArray<GfxBufferBinding>(stream, count));
            return true;
        }
        case GfxCommand::UpdateBuffer:
            RunGfxUpdateBuffer(worker, real, stream, false);
            return true;
        case GfxCommand::UpdateBufferDiscard:
            RunGfxUpdateBuffer(worker, real, stream, true);
            return true;
        case GfxCommand::UpdateBufferRanges:
            RunGfxUpdateBufferRanges(worker, real, stream);
            return true;
        case GfxCommand::EndBufferWrite:
            RunGfxEndBufferWrite(worker, real, stream);
            return true;
        case GfxCommand::DeleteBuffer:
            real.DeleteBuffer(ReadGfxItem<GfxBuffer*>(stream));
            return true;
        case GfxCommand::UpdateConstantBuffer:
        {
            const GfxConstantBufferPayload p = ReadGfxItem<GfxConstantBufferPayload>(stream);
            RunGfxUpload(worker, stream, uint32_t(p.size), 0, [&](const uint8_t* data) {
                real.UpdateConstantBuffer(int32_t(p.bufferID), data, int32_t(p.size));
            });
            return true;
        }
        case GfxCommand::SetConstantBuffers:
        {
            const int32_t count = int32_t(ReadGfxItem<int64_t>(stream));
            const uint64_t* previousKeys = ReadGfxArray<uint64_t>(stream, count);
            const uint64_t* keys = ReadGfxArray<uint64_t>(stream, count);
            real.SetConstantBuffers(previousKeys, keys, count, ReadGfxItem<int32_t>(stream));
            return true;
        }
        case GfxCommand::UpdateConstantBuffersFromJob:
        {
            GfxConstantBuffersFromJobPayload p = ReadGfxItem<GfxConstantBuffersFromJobPayload>(stream);
            const int32_t count = int32_t(std::clamp<int64_t>(p.count, 0, kGfxMaxStreamArrayEntries));
            void* const* blocks = ReadGfxArray<void*>(stream, count);
            const int32_t* bufferIDs = ReadGfxArray<int32_t>(stream, count);
            const int64_t* sizes = ReadGfxArray<int64_t>(stream, count);
            // The job that fills the blocks may still run.
            if (p.fence.IsValid())
                SyncJobGroupHandle(p.fence);
            for (int32_t i = 0; i < count && blocks != nullptr && bufferIDs != nullptr && sizes != nullptr; ++i)
            {
                real.UpdateConstantBuffer(bufferIDs[i], blocks[i], int32_t(sizes[i]));
                KESTU_FREE(MemLabelIdentifier::TempJobAlloc, blocks[i]);
            }
            return true;
        }
        case GfxCommand::DrawItemBatch:
        {
            const GfxDrawItemBatch batch = ReadGfxItem<GfxDrawItemBatch>(stream);
            real.DrawItemBatch(&batch);
            return true;
        }
        case GfxCommand::DrawBuffers:
        {
            worker.WaitForDeviceIfLent();
            const GfxDrawBuffersPayload p = ReadGfxItem<GfxDrawBuffersPayload>(stream);
            const VertexStreamSource* streams = ReadGfxArray<VertexStreamSource>(stream, p.streamCount);
            const DrawBuffersRange* ranges = ReadGfxArray<DrawBuffersRange>(stream, p.rangeCount);
            real.DrawBuffers(p.indexBuffer, GfxDrawBuffersIndexStride(p), streams, p.streamCount, ranges, p.rangeCount, p.declaration);
            return true;
        }
        case GfxCommand::DrawBuffersIndirect:
        {
            worker.WaitForDeviceIfLent();
            const GfxDrawBuffersIndirectPayload p = ReadGfxItem<GfxDrawBuffersIndirectPayload>(stream);
            const VertexStreamSource* streams = ReadGfxArray<VertexStreamSource>(stream, p.streamCount);
            real.DrawBuffersIndirect(p.indexBuffer, streams, p.streamCount, p.declaration, GfxPrimitiveType(p.topology), p.argumentBuffer, p.argumentOffset);
            return true;
        }
        case GfxCommand::ReleaseDynamicVBOChunk:
            RunThreadedDynamicVBOChunk(worker, real, stream);
            return true;
        case GfxCommand::DrawDynamicVBOChunk:
        {
            VertexDeclaration* declaration = ReadGfxItem<VertexDeclaration*>(stream);
            DynamicVBO* vbo = GetDynamicVBO(real);
            if (vbo != nullptr && real.IsValidState())
                vbo->DrawChunk(declaration);
            return true;
        }
        case GfxCommand::ReleaseDynamicVBOBuffers:
            if (DynamicVBO* vbo = GetDynamicVBO(real))
                vbo->ReleaseAllBuffers();
            return true;
        default:
            return false;
    }
}
