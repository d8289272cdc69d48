#include "Runtime/GfxDevice/threaded/GfxDeviceClientShaders.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// A name as its byte count (terminator included, 0 for no name) and the bytes, padded to 4.
void WriteGfxName(ThreadedStreamBuffer& stream, const char* name, uint32_t length)
{
    if (length == 0)
        return;
    const uint32_t padded = (length + 3u) & ~3u;
    if (uint8_t* target = static_cast<uint8_t*>(stream.GetWritePointer(padded, 4)))
    {
        std::memcpy(target, name, length - 1);
        std::memset(target + length - 1, 0, padded - length + 1);
    }
}

uint32_t GfxNameBytes(const char* name)
{
    if (name == nullptr)
        return 0;
    return uint32_t(strnlen(name, kGfxMaxObjectNameBytes - 1)) + 1;
}

const char* ReadGfxName(ThreadedStreamBuffer& stream, uint32_t length)
{
    if (length == 0)
        return nullptr;
    return static_cast<const char*>(stream.GetReadPointer((length + 3u) & ~3u, 4));
}

// The naming commands make the recording one-shot and carry {object, n} (or the texture id and
// n) and the name.
template<typename Object>
void WriteNameCommand(GfxDeviceClient& client, GfxCommand command, Object object, const char* name)
{
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    const uint32_t length = GfxNameBytes(name);
    WriteGfxCommand(stream, command);
    WriteGfxItem(stream, object);
    WriteGfxItem(stream, length);
    WriteGfxName(stream, name, length);
}

template<typename Object, typename Operation>
void RunNameCommand(ThreadedStreamBuffer& stream, Operation operation)
{
    const Object object = ReadGfxItem<Object>(stream);
    const uint32_t length = ReadGfxItem<uint32_t>(stream);
    operation(object, ReadGfxName(stream, length));
}

// An opaque parameter record: a presence word, then its bytes when the caller gave one.
void WriteGfxRecord(ThreadedStreamBuffer& stream, const void* record, uint32_t size)
{
    WriteGfxItem(stream, uint32_t(record != nullptr ? 1 : 0));
    if (record == nullptr)
        return;
    if (void* target = stream.GetWritePointer(size, 8))
        std::memcpy(target, record, size);
}

void* ReadGfxRecord(ThreadedStreamBuffer& stream, uint32_t size)
{
    if (ReadGfxItem<uint32_t>(stream) == 0)
        return nullptr;
    return const_cast<void*>(stream.GetReadPointer(size, 8));
}
}

// ---------------------------------------------------------------------------------------------
// Programs

void PrepareStageProgramValues(const GfxShadersPayload& stages, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                               dynamic_array<uint8_t>& block, const uint8_t* values[kShaderTypeCount])
{
    size_t offsets[kShaderTypeCount];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        offsets[stage] = SIZE_MAX;
        values[stage] = nullptr;
        if (stages.programs[stage] == nullptr || stages.parameters[stage] == nullptr)
            continue;
        offsets[stage] = block.size();
        PrepareGpuProgramParameterValuesWithGlobals(*stages.parameters[stage], local, global, block, 0, nullptr, nullptr);
    }
    // The block may have moved while it grew: the pointers are taken at the end.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (offsets[stage] != SIZE_MAX)
            values[stage] = block.data() + offsets[stage];
}

void GfxClientForward<&GfxDevice::SetShadersMainThread>::Call(GfxDeviceClient& client, GfxDevice& real, const GfxPassPrograms* programs,
                                                              const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    GfxClientRecordingContext& context = client.GetCurrentContext();
    GfxShadersPayload payload;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        context.stageActive[stage] = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const GfxStageProgram* value = programs != nullptr ? programs->stages[stage] : nullptr;
        if (value == nullptr || value->program == nullptr)
            continue;
        payload.programs[stage] = value->program;
        payload.parameters[stage] = value->parameters;
        context.stageActive[stage] = true;
        // One linked program serves the vertex and the fragment stage.
        if (value->program->m_Kind == 6)
            context.stageActive[kShaderVertex] = context.stageActive[kShaderFragment] = true;
    }
    context.shadersSet = true;

    if (!client.IsRecording())
    {
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&real))
        {
            dynamic_array<uint8_t> block(MemLabelIdentifier::TempAlloc);
            const uint8_t* values[kShaderTypeCount];
            PrepareStageProgramValues(payload, local, global, block, values);
            threadable->SetShadersThreadable(payload.programs, payload.parameters, values);
        }
        else
        {
            real.SetShadersMainThread(programs, local, global);
        }
        real.ClearChangedMatrices();
        return;
    }

    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::SetShadersMainThread);
    WriteGfxItem(stream, payload);
    const bool patching = client.IsRecordingDisplayList();
    dynamic_array<uint8_t> scratch(MemLabelIdentifier::TempAlloc);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (payload.programs[stage] == nullptr)
            continue;
        const GpuProgramParameters* parameters = payload.parameters[stage];
        if (parameters == nullptr)
        {
            WriteGfxItem(stream, uint32_t(0));
            continue;
        }
        // The block is prepared first: its size word must precede it. The size is the prepared
        // size, or the block's own when the prepared size fell short, so no value is cut off.
        size_t patchesBefore[kParameterPatchKindCount];
        for (int kind = 0; kind < kParameterPatchKindCount; ++kind)
            patchesBefore[kind] = context.patchInfo.patches[kind].size();
        bool usesDefaultTexture = false;
        scratch.clear();
        PrepareGpuProgramParameterValuesWithGlobals(*parameters, local, global, scratch, 0, patching ? &context.patchInfo : nullptr,
                                                    patching ? &usesDefaultTexture : nullptr);
        const uint32_t size = std::max<uint32_t>(parameters->GetPreparedSize(), uint32_t(scratch.size()));
        WriteGfxItem(stream, size);
        if (size == 0)
            continue;
        const uint32_t padded = (size + 3u) & ~3u;
        uint8_t* target = static_cast<uint8_t*>(stream.GetWritePointer(padded, 4));
        if (target == nullptr)
            continue;
        std::memcpy(target, scratch.data(), scratch.size());
        std::memset(target + scratch.size(), 0, padded - scratch.size());
        // Patch positions are offsets into the recorded bytes; a growable stream has one block.
        if (patching)
        {
            const uint64_t base = uint64_t(target - stream.GetBuffer());
            for (int kind = 0; kind < kParameterPatchKindCount; ++kind)
                for (size_t i = patchesBefore[kind]; i < context.patchInfo.patches[kind].size(); ++i)
                    context.patchInfo.patches[kind][i].position += base;
        }
        if (usesDefaultTexture)
            context.oneShot = true;
    }
    PublishGfxStream(stream);
}

bool GfxClientForward<&GfxDevice::IsShaderActive>::Call(GfxDeviceClient& client, GfxDevice&, ShaderType stage)
{
    if (stage < 0 || stage >= kShaderTypeCount)
        return false;
    return client.GetCurrentContext().stageActive[stage];
}

void GfxClientForward<&GfxDevice::DestroyGpuProgram>::Call(GfxDeviceClient& client, GfxDevice& real, GpuProgram* program)
{
    if (!client.IsThreaded() || IsRealGfxDeviceThread())
        return real.DestroyGpuProgram(program);
    client.GetCurrentContext().oneShot = true;
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::DestroyGpuProgram);
    WriteGfxItem(stream, program);
    PublishGfxStream(stream);
}

// ---------------------------------------------------------------------------------------------
// Frame statistics: the client keeps only what the main thread counts itself.

namespace
{
void CopyClientStats(const GfxDeviceStats& from, GfxDeviceStats& to)
{
    to.counters.clientDrawCalls = from.counters.clientDrawCalls;
    to.counters.clientPrimitives = from.counters.clientPrimitives;
    to.counters.clientVertices = from.counters.clientVertices;
    to.mainThreadTime = from.mainThreadTime;
}
}

void GfxClientForward<&GfxDevice::ResetFrameStats>::Call(GfxDeviceClient& client, GfxDevice& real)
{
    CopyClientStats(GfxDeviceStats(), client.m_Stats);
    if (!client.IsRecording())
        return real.ResetFrameStats();
    WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::ResetFrameStats);
}

void GfxClientForward<&GfxDevice::SaveFrameStats>::Call(GfxDeviceClient& client, GfxDevice& real)
{
    CopyClientStats(client.m_Stats, client.m_SavedStats);
    if (!client.IsRecording())
        return real.SaveFrameStats();
    WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::SaveFrameStats);
}

void GfxClientForward<&GfxDevice::RestoreFrameStats>::Call(GfxDeviceClient& client, GfxDevice& real)
{
    CopyClientStats(client.m_SavedStats, client.m_Stats);
    if (!client.IsRecording())
        return real.RestoreFrameStats();
    WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::RestoreFrameStats);
}

// ---------------------------------------------------------------------------------------------
// Debug names

namespace
{
// Naming makes the recording one-shot: a list must not rename an object each time it runs.
template<auto Operation, typename Object>
void CallNameOperation(GfxDeviceClient& client, GfxDevice& real, GfxCommand command, Object object, const char* name, bool publish)
{
    client.GetCurrentContext().oneShot = true;
    if (!client.IsRecording())
        return (real.*Operation)(object, name);
    WriteNameCommand(client, command, object, name);
    if (publish)
        PublishGfxStream(*client.GetCurrentStream());
}
}

void GfxClientForward<&GfxDevice::SetTextureName>::Call(GfxDeviceClient& client, GfxDevice& real, TextureID texture, const char* name)
{
    CallNameOperation<&GfxDevice::SetTextureName>(client, real, GfxCommand::SetTextureName, texture, name, false);
}

void GfxClientForward<&GfxDevice::SetRenderSurfaceName>::Call(GfxDeviceClient& client, GfxDevice& real, RenderSurfaceBase* surface, const char* name)
{
    // The real device names its own surface, whoever owns the record.
    if (!client.IsRecording())
        surface = GetRealRenderSurface(surface);
    CallNameOperation<&GfxDevice::SetRenderSurfaceName>(client, real, GfxCommand::SetRenderSurfaceName, surface, name, false);
}

void GfxClientForward<&GfxDevice::SetBufferName>::Call(GfxDeviceClient& client, GfxDevice& real, GfxBuffer* buffer, const char* name)
{
    CallNameOperation<&GfxDevice::SetBufferName>(client, real, GfxCommand::SetBufferName, buffer, name, false);
}

void GfxClientForward<&GfxDevice::SetGpuProgramName>::Call(GfxDeviceClient& client, GfxDevice& real, GpuProgram* program, const char* name)
{
    CallNameOperation<&GfxDevice::SetGpuProgramName>(client, real, GfxCommand::SetGpuProgramName, program, name, true);
}

// ---------------------------------------------------------------------------------------------
// Property sheets

void GfxClientForward<&GfxDevice::SetShaderPropertiesCopied>::Call(GfxDeviceClient& client, GfxDevice& real, const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!client.IsRecording())
        return real.SetShaderPropertiesCopied(properties);
    // The sheet as it is now: later changes of the caller's sheet stay on this thread.
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    const size_t size = properties.GetFlatSize();
    WriteGfxCommand(stream, GfxCommand::SetShaderPropertiesCopied);
    WriteGfxItem(stream, uint64_t(size));
    if (size <= stream.GetMaxChunkSize())
    {
        // Framed as an inline data block, but serialized in place.
        PublishGfxStream(stream);
        if (void* target = stream.GetWritePointer(uint32_t(size + 3u) & ~3u, 4))
            properties.WriteFlat(target);
        return;
    }
    dynamic_array<uint8_t> block(MemLabelIdentifier::TempAlloc);
    block.resize_uninitialized(size);
    properties.WriteFlat(block.data());
    client.WriteBufferData(block.data(), uint32_t(size), false);
}

void GfxClientForward<&GfxDevice::SetShaderPropertiesShared>::Call(GfxDeviceClient& client, GfxDevice& real, const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!client.IsRecording())
        return real.SetShaderPropertiesShared(properties);
    // Each run of the command drops the reference taken here once: a list must not run it again.
    client.GetCurrentContext().oneShot = true;
    properties.AddRef();
    WriteGfxCommand(*client.GetCurrentStream(), GfxCommand::SetShaderPropertiesShared);
    WriteGfxItem(*client.GetCurrentStream(), &properties);
}

// ---------------------------------------------------------------------------------------------
// Native plugin events

void GfxClientForward<&GfxDevice::IssuePluginEventAndData>::Call(GfxDeviceClient& client, GfxDevice& real, NativePluginEventAndDataCallback callback,
                                                                 int32_t eventID, void* data, uint64_t dataSize)
{
    if (!client.IsRecording())
        return real.IssuePluginEventAndData(callback, eventID, data, 0);
    // The plugin's size reaches the stream only through the data-block writer, which copies a
    // block too large for one item in pieces: no size makes an item that never fits.
    if (data == nullptr)
        dataSize = 0;
    if (dataSize > UINT32_MAX)
    {
        ErrorStringMsg("IssuePluginEventAndData: %llu bytes of data can't be copied for the render thread; the event is not sent", (unsigned long long)dataSize);
        return;
    }
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::IssuePluginEventAndData);
    WriteGfxItem(stream, callback);
    WriteGfxItem(stream, eventID);
    WriteGfxItem(stream, dataSize);
    if (dataSize != 0)
        client.WriteBufferData(data, uint32_t(dataSize), false);
    else
        WriteGfxItem(stream, data);
    PublishGfxStream(stream);
}

void GfxClientForward<&GfxDevice::IssuePluginEvent>::Call(GfxDeviceClient& client, GfxDevice& real, NativePluginEventAndDataCallback callback, void* value)
{
    if (!client.IsRecording())
        return real.IssuePluginEvent(callback, value);
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::IssuePluginEvent);
    WriteGfxItem(stream, callback);
    WriteGfxRecord(stream, value, kGfxPluginEventRecordSize);
    PublishGfxStream(stream);
}

void GfxClientForward<&GfxDevice::IssuePluginCustomTextureUpdate>::Call(GfxDeviceClient& client, GfxDevice& real, NativePluginEventAndDataCallback callback,
                                                                        TextureID texture, const void* parameters)
{
    if (!client.IsRecording())
        return real.IssuePluginCustomTextureUpdate(callback, texture, parameters);
    ThreadedStreamBuffer& stream = *client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::IssuePluginCustomTextureUpdate);
    WriteGfxItem(stream, callback);
    WriteGfxItem(stream, texture);
    WriteGfxRecord(stream, parameters, kGfxPluginTextureUpdateRecordSize);
    PublishGfxStream(stream);
}

// ---------------------------------------------------------------------------------------------
// Display lists

bool GfxDeviceClient::RefuseSynchronousWhileRecording(const char* operation) const
{
    if (m_RecordingDepth == 0)
        return false;
    ErrorStringMsg("%s can't be called while a display list is recorded: it would wait for the render thread forever", operation);
    return true;
}

bool GfxDeviceClient::BeginRecordingDisplayList()
{
    if (m_RecordingDepth != 0)
    {
        ErrorString("BeginRecordingDisplayList: a display list is already being recorded (nested recordings are not supported)");
        return false;
    }
    GfxClientRecordingContext& context = m_Contexts[1];
    context.Reset();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        context.stageActive[stage] = m_Contexts[0].stageActive[stage];
    m_RecordingStream->ResetState();
    context.stream = m_RecordingStream;
    m_RecordingDepth = 1;
    m_CurrentStream = m_RecordingStream;
    m_RecordingFlag = true;
    return true;
}

bool GfxDeviceClient::EndRecordingDisplayList(GfxDisplayList*& list, const ShaderPropertySheet* properties)
{
    list = nullptr;
    if (m_RecordingDepth == 0)
    {
        ErrorString("EndRecordingDisplayList: no display list is being recorded");
        return false;
    }
    GfxClientRecordingContext& context = m_Contexts[1];
    WriteGfxCommand(*m_RecordingStream, GfxCommand::DisplayListEnd);
    const bool oneShot = context.oneShot;
    ThreadedDisplayList* made = KESTU_NEW(ThreadedDisplayList, MemLabelIdentifier::GfxDevice, m_RecordingStream->GetBuffer(),
                                          m_RecordingStream->GetWriteOffset(), context);
    context.Reset();
    m_RecordingDepth = 0;
    m_RecordingFlag = m_WorkerFlag;
    m_CurrentStream = m_MainStream;
    // Recording draws nothing by itself: the commands take effect now.
    made->Call(properties);
    if (oneShot)
    {
        made->Release();
        return false;
    }
    list = made;
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties)
{
    if (m_RecordingFlag)
    {
        // The render thread drops this reference after the call.
        list.AddRef();
        WriteGfxCommand(*m_CurrentStream, GfxCommand::CallDisplayList);
        WriteGfxItem(*m_CurrentStream, &list);
        list.WritePatchValues(*m_CurrentStream, GetBuiltinParamValues(), properties);
        PublishGfxStream(*m_CurrentStream);
    }
    else
    {
        list.PatchInPlace(GetBuiltinParamValues(), properties);
        m_Worker->RunDisplayList(list);
    }
    GfxClientRecordingContext& context = GetCurrentContext();
    if (list.GetShadersSet())
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            context.stageActive[stage] = list.GetStageActive()[stage];
    SetStencilRef(list.GetStencilRef());
}

void GfxDeviceWorker::RunDisplayList(ThreadedDisplayList& list)
{
    ThreadedStreamBuffer stream(list.GetData().data(), uint32_t(list.GetData().size()));
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    while (!RunCommand(stream))
    {
    }
    m_CurrentStream = previous;
}

// ---------------------------------------------------------------------------------------------
// The worker's side

bool RunGfxShaderCommand(GfxDeviceWorker& worker, GfxDevice& real, GfxCommand command, ThreadedStreamBuffer& stream, bool& endsLoop)
{
    switch (command)
    {
        case GfxCommand::SetShadersMainThread:
        {
            const GfxShadersPayload payload = ReadGfxItem<GfxShadersPayload>(stream);
            const uint8_t* values[kShaderTypeCount] = {};
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
            {
                if (payload.programs[stage] == nullptr)
                    continue;
                const uint32_t size = ReadGfxItem<uint32_t>(stream);
                // The values are used in place: they stay until the read position moves on.
                if (size != 0)
                    values[stage] = static_cast<const uint8_t*>(stream.GetReadPointer((size + 3u) & ~3u, 4));
            }
            if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&real))
                threadable->SetShadersThreadable(payload.programs, payload.parameters, values);
            real.ClearChangedMatrices();
            return true;
        }
        case GfxCommand::SetShaderPropertiesCopied:
        {
            const uint64_t size = ReadGfxItem<uint64_t>(stream);
            const void* block = worker.ReadBufferData(stream, uint32_t(size), false);
            ShaderPropertySheet sheet(MemLabelIdentifier::GfxThread);
            if (sheet.AttachFlat(block, size_t(size)))
                real.SetShaderPropertiesCopied(sheet);
            worker.ReleaseBufferData(stream);
            return true;
        }
        case GfxCommand::SetShaderPropertiesShared:
            if (const ShaderPropertySheet* sheet = ReadGfxItem<const ShaderPropertySheet*>(stream))
            {
                real.SetShaderPropertiesShared(*sheet);
                sheet->Release();
            }
            return true;
        case GfxCommand::SetTextureName:
            RunNameCommand<TextureID>(stream, [&real](TextureID texture, const char* name) { real.SetTextureName(texture, name); });
            return true;
        case GfxCommand::SetRenderSurfaceName:
            RunNameCommand<RenderSurfaceBase*>(stream, [&real](RenderSurfaceBase* surface, const char* name) { real.SetRenderSurfaceName(GetRealRenderSurface(surface), name); });
            return true;
        case GfxCommand::SetBufferName:
            RunNameCommand<GfxBuffer*>(stream, [&real](GfxBuffer* buffer, const char* name) { real.SetBufferName(buffer, name); });
            return true;
        case GfxCommand::SetGpuProgramName:
            RunNameCommand<GpuProgram*>(stream, [&real](GpuProgram* program, const char* name) { real.SetGpuProgramName(program, name); });
            return true;
        case GfxCommand::IssuePluginEventAndData:
        {
            const NativePluginEventAndDataCallback callback = ReadGfxItem<NativePluginEventAndDataCallback>(stream);
            const int32_t eventID = ReadGfxItem<int32_t>(stream);
            const uint64_t size = ReadGfxItem<uint64_t>(stream);
            if (size == 0)
            {
                real.IssuePluginEventAndData(callback, eventID, ReadGfxItem<void*>(stream), 0);
                return true;
            }
            const void* copy = worker.ReadBufferData(stream, uint32_t(size), false);
            real.IssuePluginEventAndData(callback, eventID, const_cast<void*>(copy), 0);
            worker.ReleaseBufferData(stream);
            return true;
        }
        case GfxCommand::IssuePluginEvent:
        {
            const NativePluginEventAndDataCallback callback = ReadGfxItem<NativePluginEventAndDataCallback>(stream);
            uint8_t* record = static_cast<uint8_t*>(ReadGfxRecord(stream, kGfxPluginEventRecordSize));
            // The record's second field is a render surface: the plugin gets the real one.
            if (record != nullptr)
            {
                RenderSurfaceBase* surface = nullptr;
                std::memcpy(&surface, record + 8, sizeof(surface));
                surface = GetRealRenderSurface(surface);
                std::memcpy(record + 8, &surface, sizeof(surface));
            }
            real.IssuePluginEvent(callback, record);
            return true;
        }
        case GfxCommand::IssuePluginCustomTextureUpdate:
        {
            const NativePluginEventAndDataCallback callback = ReadGfxItem<NativePluginEventAndDataCallback>(stream);
            const TextureID texture = ReadGfxItem<TextureID>(stream);
            real.IssuePluginCustomTextureUpdate(callback, texture, ReadGfxRecord(stream, kGfxPluginTextureUpdateRecordSize));
            return true;
        }
        case GfxCommand::CallDisplayList:
        {
            ThreadedDisplayList* list = ReadGfxItem<ThreadedDisplayList*>(stream);
            if (list == nullptr)
                return true;
            list->ReadPatchValues(stream);
            worker.RunDisplayList(*list);
            list->Release();
            return true;
        }
        case GfxCommand::DisplayListEnd:
            endsLoop = true;
            return true;
        default:
            return false;
    }
}
