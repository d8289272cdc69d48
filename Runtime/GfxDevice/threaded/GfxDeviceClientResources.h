// The client side of textures, buffers and draws. Included by GfxDeviceClient.cpp alone, ahead of
// the operation bodies, so that these forwards replace the default one (the device taken from
// the worker for the call).
//
// Uploads, copies, sampler settings and buffer draws are written whenever a render thread exists,
// also while the main thread holds the real device: the worker then runs them once the device
// is handed back (GfxDeviceWorker::WaitForDeviceIfLent). Everything else is written only while
// recording and goes to the real device at once otherwise.
#pragma once
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"

namespace
{
// A display list must not replay what consumed its data or changed a resource for good (uploads,
// copies, surface allocation and the like): the list that records one runs once.
void MakeGfxClientRecordingOneShot(GfxDeviceClient& client)
{
    if (client.IsRecordingDisplayList())
        client.GetCurrentContext().oneShot = true;
}

// Written even while the main thread holds the device.
bool GfxClientStreamsResource(const GfxDeviceClient& client)
{
    return client.IsThreaded() || client.IsRecording();
}

// The copied size of an upload's data: nothing without data or with a size below 1.
uint32_t GfxClientUploadBlockSize(const void* data, int32_t size)
{
    return data != nullptr && size > 0 ? uint32_t(size) : 0u;
}

// The data block of an upload, pointer or copy as the flags say.
void GfxClientWriteUploadBlock(GfxDeviceClient& client, const void* data, uint32_t blockSize, uint32_t uploadFlags)
{
    if ((uploadFlags & kGfxUploadDataByPointer) != 0)
        client.WriteBufferData(data, blockSize, true);
    else if (blockSize != 0)
        client.WriteBufferData(data, blockSize, false);
    else
        PublishGfxStream(*client.GetCurrentStream());
}

bool GfxClientArrayFits(const char* operation, int32_t count)
{
    if (count <= kGfxMaxStreamArrayEntries)
        return true;
    ErrorStringMsg("%s: %d entries are more than the %d the render thread takes in one command", operation, count, kGfxMaxStreamArrayEntries);
    return false;
}
}

// ---------------------------------------------------------------------------------------------
// Texture ids, uploads, copies and sampler settings

// Texture ids come from the process-wide pool on the calling thread.
template<>
struct GfxClientForward<&GfxDevice::CreateTextureID>
{
    static TextureID Call(GfxDeviceClient& client, GfxDevice&) { return client.GfxDevice::CreateTextureID(); }
};

template<>
struct GfxClientForward<&GfxDevice::FreeTextureID>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, TextureID texture) { client.GfxDevice::FreeTextureID(texture); }
};

template<>
struct GfxClientForward<&GfxDevice::RegisterNativeTexture>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
    {
        if (!client.m_RecordingFlag)
            return real.RegisterNativeTexture(texture, nativeTexture, dimension);
        WriteGfxDefaultCommand<&GfxDevice::RegisterNativeTexture>(*client.m_CurrentStream, GfxCommand::RegisterNativeTexture, texture, nativeTexture, dimension);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UnregisterNativeTexture>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture)
    {
        if (!client.m_RecordingFlag)
            return real.UnregisterNativeTexture(texture);
        WriteGfxDefaultCommand<&GfxDevice::UnregisterNativeTexture>(*client.m_CurrentStream, GfxCommand::UnregisterNativeTexture, texture);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DeleteTexture>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture)
    {
        // No graphics job may still read the texture.
        SyncGfxDeviceJobs();
        if (!client.m_RecordingFlag)
            return real.DeleteTexture(texture);
        WriteGfxDefaultCommand<&GfxDevice::DeleteTexture>(*client.m_CurrentStream, GfxCommand::DeleteTexture, texture);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

// The copies take only ids: written whenever a render thread exists.
#define GFX_CLIENT_STREAMED_COPY(name)                                                                                  \
    template<>                                                                                                          \
    struct GfxClientForward<&GfxDevice::name>                                                                           \
    {                                                                                                                   \
        template<typename... Args>                                                                                      \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)                           \
        {                                                                                                               \
            if (!GfxClientStreamsResource(client))                                                                      \
                return real.name(arguments...);                                                                         \
            MakeGfxClientRecordingOneShot(client);                                                                      \
            WriteGfxDefaultCommand<&GfxDevice::name>(*client.m_CurrentStream, GfxCommand::name, arguments...);          \
            PublishGfxStream(*client.m_CurrentStream);                                                                  \
        }                                                                                                               \
    };
GFX_CLIENT_STREAMED_COPY(CopyTexture)
GFX_CLIENT_STREAMED_COPY(CopyTextureElement)
GFX_CLIENT_STREAMED_COPY(CopyTextureRegion)
#undef GFX_CLIENT_STREAMED_COPY

template<>
struct GfxClientForward<&GfxDevice::UploadTexture2D>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTexture2D(texture, dimension, data, size, width, height, format, mipCount, uploadFlags, usageMode);
        MakeGfxClientRecordingOneShot(client);
        const GfxUploadTexture2DPayload payload = {texture, int32_t(dimension), size, width, height, int32_t(format), mipCount, uploadFlags, usageMode, GfxClientUploadBlockSize(data, size)};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTexture2D);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, payload.blockSize, uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadTextureSubData2D>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t uploadFlags)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTextureSubData2D(texture, data, size, mip, x, y, width, height, format, uploadFlags);
        MakeGfxClientRecordingOneShot(client);
        const GfxUploadTextureSubData2DPayload payload = {texture, size, mip, x, y, width, height, int32_t(format), uploadFlags, GfxClientUploadBlockSize(data, size)};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTextureSubData2D);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, payload.blockSize, uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadTextureCube>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTextureCube(texture, data, size, faceDataSize, edge, format, mipCount, uploadFlags);
        MakeGfxClientRecordingOneShot(client);
        const GfxUploadTextureCubePayload payload = {texture, size, faceDataSize, edge, int32_t(format), mipCount, uploadFlags, GfxClientUploadBlockSize(data, size)};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTextureCube);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, payload.blockSize, uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadTexture3D>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTexture3D(texture, data, size, width, height, depth, format, mipCount, uploadFlags);
        MakeGfxClientRecordingOneShot(client);
        const GfxUploadTexture3DPayload payload = {texture, size, width, height, depth, int32_t(format), mipCount, uploadFlags, GfxClientUploadBlockSize(data, size)};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTexture3D);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, payload.blockSize, uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadTexture2DArray>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTexture2DArray(texture, data, size, width, height, depth, format, mipCount, uploadFlags);
        MakeGfxClientRecordingOneShot(client);
        GfxUploadTexture2DArrayPayload payload = {texture, 0, uint64_t(int64_t(size)), width, height, depth, int32_t(format), mipCount, uploadFlags, data != nullptr ? 1u : 0u, 0};
        const uint64_t blockSize = GfxTextureArrayBlockSize(payload);
        if (data != nullptr && blockSize == 0 && size > 0 && depth > 0)
        {
            ErrorStringMsg("UploadTexture2DArray: %d slices of %d bytes are too large for one upload", depth, size);
            return;
        }
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTexture2DArray);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, uint32_t(blockSize), uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadTextureCubeArray>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format, int32_t mipCount, uint32_t uploadFlags)
    {
        if (!GfxClientStreamsResource(client))
            return real.UploadTextureCubeArray(texture, data, size, faceDataSize, edge, count, format, mipCount, uploadFlags);
        MakeGfxClientRecordingOneShot(client);
        GfxUploadTextureCubeArrayPayload payload = {texture, size, uint64_t(int64_t(faceDataSize)), edge, count, int32_t(format), mipCount, uploadFlags, data != nullptr ? 1u : 0u};
        const uint64_t blockSize = GfxTextureArrayBlockSize(payload);
        if (data != nullptr && blockSize == 0 && faceDataSize > 0 && count > 0)
        {
            ErrorStringMsg("UploadTextureCubeArray: %d cubes of %d-byte faces are too large for one upload", count, faceDataSize);
            return;
        }
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadTextureCubeArray);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, uint32_t(blockSize), uploadFlags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::CreateSparseTexture>
{
    static SparseTextureTileSize Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount)
    {
        if (!client.m_RecordingFlag)
            return real.CreateSparseTexture(texture, width, height, format, mipCount);
        SparseTextureTileSize result;
        // Inside a display list the answer would never come: the command waits in the list.
        if (client.RefuseSynchronousWhileRecording("CreateSparseTexture"))
            return result;
        const GfxCreateSparseTexturePayload payload = {texture, width, height, int32_t(format), mipCount, 0, &result};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::CreateSparseTexture);
        WriteGfxItem(*client.m_CurrentStream, payload);
        client.WriteSynchronous();
        return result;
    }
};

template<>
struct GfxClientForward<&GfxDevice::UploadSparseTextureTile>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size, int32_t rowPitch)
    {
        if (!client.m_RecordingFlag)
            return real.UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, rowPitch);
        MakeGfxClientRecordingOneShot(client);
        const GfxUploadSparseTilePayload payload = {texture, tileX, tileY, mip, int32_t(GfxClientUploadBlockSize(data, size)), rowPitch};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UploadSparseTextureTile);
        WriteGfxItem(*client.m_CurrentStream, payload);
        GfxClientWriteUploadBlock(client, data, uint32_t(payload.size), 0);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetTextures>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ShaderType stage, int32_t count, const GfxTextureBinding* bindings)
    {
        if (!client.m_RecordingFlag)
            return real.SetTextures(stage, count, bindings);
        if (!GfxClientArrayFits("SetTextures", count))
            return;
        count = bindings != nullptr ? std::max(count, 0) : 0;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SetTextures);
        WriteGfxItem(*client.m_CurrentStream, int32_t(stage));
        WriteGfxItem(*client.m_CurrentStream, count);
        WriteGfxArray(*client.m_CurrentStream, bindings, count);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetStageBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, ShaderType stage, int32_t count, const GfxBufferBinding* bindings)
    {
        if (!client.m_RecordingFlag)
            return real.SetStageBuffers(stage, count, bindings);
        if (!GfxClientArrayFits("SetStageBuffers", count))
            return;
        count = bindings != nullptr ? std::max(count, 0) : 0;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SetStageBuffers);
        WriteGfxItem(*client.m_CurrentStream, int32_t(stage));
        WriteGfxItem(*client.m_CurrentStream, count);
        WriteGfxArray(*client.m_CurrentStream, bindings, count);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetTextureParams>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const GfxTextureParams& params)
    {
        if (!GfxClientStreamsResource(client))
            return real.SetTextureParams(texture, params);
        WriteGfxDefaultCommand<&GfxDevice::SetTextureParams>(*client.m_CurrentStream, GfxCommand::SetTextureParams, texture, params);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

// ---------------------------------------------------------------------------------------------
// Buffers and draws

namespace
{
GfxClientBufferStaging& GfxClientStagingOf(GfxBuffer& buffer)
{
    if (buffer.clientStaging == nullptr)
        buffer.clientStaging = KESTU_NEW(GfxClientBufferStaging, MemLabelIdentifier::GfxThread);
    return *buffer.clientStaging;
}

void GfxClientFreeStagingBlock(GfxClientBufferStaging& staging)
{
    if (staging.block != nullptr)
        KESTU_FREE(MemLabelIdentifier::GfxThread, staging.block);
    staging = GfxClientBufferStaging();
}

// UpdateBuffer and UpdateBufferDiscard: the record, then the buffer's whole size as data.
void GfxClientWriteBufferUpdate(GfxDeviceClient& client, GfxCommand command, GfxBuffer* buffer, const void* data, uint32_t flags)
{
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    const GfxUpdateBufferPayload payload = {buffer, flags, data != nullptr && buffer != nullptr ? 1u : 0u};
    WriteGfxCommand(stream, command);
    WriteGfxItem(stream, payload);
    if (payload.hasData == 0)
    {
        PublishGfxStream(stream);
        return;
    }
    const uint64_t size = buffer->GetSize();
    if (size > 0xFFFFFFFFu)
        ErrorString("UpdateBuffer: the buffer is too large to stream; its update is dropped");
    GfxClientWriteUploadBlock(client, data, size > 0xFFFFFFFFu ? 0u : uint32_t(size), flags);
}
}

template<>
struct GfxClientForward<&GfxDevice::UpdateBuffer>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, const void* data, uint32_t flags)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateBuffer(buffer, data, flags);
        GfxClientWriteBufferUpdate(client, GfxCommand::UpdateBuffer, buffer, data, flags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UpdateBufferDiscard>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, const void* data, uint32_t flags)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateBufferDiscard(buffer, data, flags);
        GfxClientWriteBufferUpdate(client, GfxCommand::UpdateBufferDiscard, buffer, data, flags);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UpdateBufferRanges>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int32_t count, uint32_t firstByte, uint32_t endByte)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateBufferRanges(buffer, ranges, count, firstByte, endByte);
        if (ranges == nullptr || count < 0)
            count = 0;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        const GfxUpdateBufferRangesPayload payload = {buffer, 0, count, firstByte, endByte};
        WriteGfxCommand(stream, GfxCommand::UpdateBufferRanges);
        WriteGfxItem(stream, payload);
        if (count == 0)
        {
            PublishGfxStream(stream);
            return;
        }
        // The ranges and their bytes are packed into one copied block: an 8-byte entry per range
        // (offset, size), then the bytes of every range back to back.
        uint64_t length = 8u * uint64_t(count);
        for (int32_t i = 0; i < count; ++i)
            length += ranges[i].size;
        if (length > 0xFFFFFFFFu)
        {
            ErrorString("UpdateBufferRanges: the ranges are too large to stream; the update is dropped");
            WriteGfxItem(stream, uint64_t(0));
            PublishGfxStream(stream);
            return;
        }
        WriteGfxItem(stream, length);
        uint8_t local[1999];
        uint8_t* packed = length <= sizeof(local) ? local : static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size_t(length)));
        uint8_t* bytes = packed + 8u * uint32_t(count);
        for (int32_t i = 0; i < count; ++i)
        {
            const uint32_t entry[2] = {ranges[i].offset, ranges[i].size};
            std::memcpy(packed + 8u * uint32_t(i), entry, sizeof(entry));
            if (ranges[i].size != 0)
                std::memcpy(bytes, ranges[i].source, ranges[i].size);
            bytes += ranges[i].size;
        }
        client.WriteBufferData(packed, uint32_t(length), false);
        if (packed != local)
            KESTU_FREE(MemLabelIdentifier::TempAlloc, packed);
    }
};

template<>
struct GfxClientForward<&GfxDevice::BeginBufferWrite>
{
    static void* Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, uint64_t offset, uint64_t size)
    {
        if (!client.m_RecordingFlag)
            return real.BeginBufferWrite(buffer, offset, size);
        if (buffer == nullptr)
            return nullptr;
        if (offset == 0 && size == 0)
            size = buffer->GetSize();
        GfxClientBufferStaging& staging = GfxClientStagingOf(*buffer);
        GfxClientFreeStagingBlock(staging);
        if (size == 0)
            return nullptr;
        staging.block = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GfxThread, size_t(size), 32));
        staging.offset = offset;
        staging.size = size;
        return staging.block;
    }
};

template<>
struct GfxClientForward<&GfxDevice::EndBufferWrite>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, uint64_t bytesWritten)
    {
        if (!client.m_RecordingFlag)
            return real.EndBufferWrite(buffer, bytesWritten);
        if (buffer == nullptr || buffer->clientStaging == nullptr)
            return;
        GfxClientBufferStaging& staging = *buffer->clientStaging;
        // Never more than was staged: the rest of the block does not exist.
        const uint64_t count = std::min(bytesWritten, staging.size);
        if (count != 0 && count <= 0xFFFFFFFFu && staging.block != nullptr)
        {
            const GfxEndBufferWritePayload payload = {buffer, staging.offset, count};
            WriteGfxCommand(*client.m_CurrentStream, GfxCommand::EndBufferWrite);
            WriteGfxItem(*client.m_CurrentStream, payload);
            client.WriteBufferData(staging.block, uint32_t(count), false);
        }
        GfxClientFreeStagingBlock(staging);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DeleteBuffer>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer)
    {
        if (buffer != nullptr && buffer->clientStaging != nullptr)
        {
            // A write still in progress is abandoned: no EndBufferWrite can come for a deleted
            // buffer, so its block goes with the record.
            GfxClientFreeStagingBlock(*buffer->clientStaging);
            KESTU_DELETE(buffer->clientStaging, MemLabelIdentifier::GfxThread);
            buffer->clientStaging = nullptr;
        }
        if (!client.m_RecordingFlag)
            return real.DeleteBuffer(buffer);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::DeleteBuffer);
        WriteGfxItem(*client.m_CurrentStream, buffer);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::UpdateConstantBuffer>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t bufferID, const void* data, int32_t size)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateConstantBuffer(bufferID, data, size);
        const GfxConstantBufferPayload payload = {bufferID, data != nullptr && size > 0 ? size : 0};
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::UpdateConstantBuffer);
        WriteGfxItem(*client.m_CurrentStream, payload);
        if (payload.size != 0)
            client.WriteBufferData(data, uint32_t(payload.size), false);
        else
            PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetConstantBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount)
    {
        if (!client.m_RecordingFlag)
            return real.SetConstantBuffers(previousKeys, keys, count, instanceCount);
        if (!GfxClientArrayFits("SetConstantBuffers", count))
            return;
        const int32_t written = previousKeys != nullptr && keys != nullptr ? std::max(count, 0) : 0;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::SetConstantBuffers);
        WriteGfxItem(stream, int64_t(written));
        WriteGfxArray(stream, previousKeys, written);
        WriteGfxArray(stream, keys, written);
        WriteGfxItem(stream, instanceCount);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DrawBuffers>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
    {
        if (!GfxClientStreamsResource(client))
            return real.DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
        if (!GfxClientArrayFits("DrawBuffers", streamCount) || !GfxClientArrayFits("DrawBuffers", rangeCount))
            return;
        const int32_t writtenRanges = ranges != nullptr ? std::max(rangeCount, 0) : 0;
        const GfxDrawBuffersPayload payload = {indexBuffer, writtenRanges != 0 ? int32_t(ranges[0].topology) : 0, streams != nullptr ? std::max(streamCount, 0) : 0,
                                               writtenRanges, indexStride, declaration};
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DrawBuffers);
        WriteGfxItem(stream, payload);
        WriteGfxArray(stream, streams, payload.streamCount);
        WriteGfxArray(stream, ranges, payload.rangeCount);
        PublishGfxStream(stream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::DrawBuffersIndirect>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
    {
        if (!GfxClientStreamsResource(client))
            return real.DrawBuffersIndirect(indexBuffer, streams, streamCount, declaration, topology, argumentBuffer, argumentOffset);
        if (!GfxClientArrayFits("DrawBuffersIndirect", streamCount))
            return;
        const GfxDrawBuffersIndirectPayload payload = {indexBuffer, streams != nullptr ? std::max(streamCount, 0) : 0, 0, declaration, int32_t(topology), argumentBuffer, argumentOffset, 0};
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        WriteGfxCommand(stream, GfxCommand::DrawBuffersIndirect);
        WriteGfxItem(stream, payload);
        WriteGfxArray(stream, streams, payload.streamCount);
        PublishGfxStream(stream);
    }
};

// While recording, the blocks come from TempJobAlloc: the render thread frees them once it has
// updated the buffers from them (UpdateConstantBuffersFromJob).
template<>
struct GfxClientForward<&GfxDevice::AllocateConstantBufferUpdateMemory>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, void** blocks, const int32_t* sizes, int32_t count)
    {
        if (!client.m_RecordingFlag)
            return real.AllocateConstantBufferUpdateMemory(blocks, sizes, count);
        for (int32_t i = 0; i < count; ++i)
            blocks[i] = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, size_t(std::max(sizes[i], 0)), 16);
    }
};

// The command takes the job's fence over; the entries go in commands of at most
// kGfxMaxStreamArrayEntries, the first carrying the fence (the render thread runs them in order).
template<>
struct GfxClientForward<&GfxDevice::UpdateConstantBuffersFromJob>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, JobGroupHandle& fence, void* const* blocks, const int32_t* bufferIDs, const int32_t* sizes, int32_t count)
    {
        if (!client.m_RecordingFlag)
            return real.UpdateConstantBuffersFromJob(fence, blocks, bufferIDs, sizes, count);
        if (blocks == nullptr || bufferIDs == nullptr || sizes == nullptr)
            count = 0;
        ThreadedStreamBuffer& stream = *client.m_CurrentStream;
        int32_t first = 0;
        do
        {
            const int32_t pieceCount = std::min(std::max(count - first, 0), kGfxMaxStreamArrayEntries);
            GfxConstantBuffersFromJobPayload payload = {};
            if (first == 0)
                payload.fence = fence;
            payload.count = pieceCount;
            int64_t pieceSizes[kGfxMaxStreamArrayEntries];
            for (int32_t i = 0; i < pieceCount; ++i)
                pieceSizes[i] = sizes[first + i];
            WriteGfxCommand(stream, GfxCommand::UpdateConstantBuffersFromJob);
            WriteGfxItem(stream, payload);
            if (pieceCount != 0)
            {
                WriteGfxArray(stream, blocks + first, pieceCount);
                WriteGfxArray(stream, bufferIDs + first, pieceCount);
                WriteGfxArray(stream, pieceSizes, pieceCount);
            }
            PublishGfxStream(stream);
            first += pieceCount;
        } while (first < count);
        fence.Clear();
    }
};

template<>
struct GfxClientForward<&GfxDevice::DrawItemBatch>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const GfxDrawItemBatch* batch)
    {
        if (!client.m_RecordingFlag)
            return real.DrawItemBatch(batch);
        if (batch == nullptr)
            return;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::DrawItemBatch);
        WriteGfxItem(*client.m_CurrentStream, *batch);
        PublishGfxStream(*client.m_CurrentStream);
    }
};
