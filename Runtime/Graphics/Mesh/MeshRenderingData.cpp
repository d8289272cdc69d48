#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

MeshRenderingData::MeshRenderingData(Mesh* mesh, Mesh* additionalStreams, GfxBuffer* stream0Replacement, GfxBuffer* extraBuffer)
    : m_Stream0Replacement(stream0Replacement), m_ExtraBuffer(extraBuffer)
{
    if (mesh != nullptr)
    {
        m_SharedData = mesh->AcquireSharedMeshData();
        m_Buffers = mesh->AcquireMeshBuffers();
    }
    if (additionalStreams != nullptr)
    {
        m_AdditionalSharedData = additionalStreams->AcquireSharedMeshData();
        m_AdditionalBuffers = additionalStreams->AcquireMeshBuffers();
    }
}

MeshRenderingData::~MeshRenderingData()
{
    for (SharedMeshData* shared : {m_SharedData, m_AdditionalSharedData})
        if (shared != nullptr)
            shared->Release();
    for (MeshBuffers* buffers : {m_Buffers, m_AdditionalBuffers})
        if (buffers != nullptr)
            buffers->Release();
}

bool SetupMeshDrawBuffers(MeshDrawBindings& bindings, GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, uint32_t flags, bool useExtraBuffer)
{
    if (data.GetSharedMeshData() == nullptr || data.GetMeshBuffers() == nullptr)
    {
        bindings = MeshDrawBindings();
        return false;
    }
    if (!Mesh::GetMeshBuffers(bindings, device, *data.GetSharedMeshData(), data.GetAdditionalSharedMeshData(), *data.GetMeshBuffers(), data.GetAdditionalMeshBuffers(),
                              channelMask, useExtraBuffer ? data.GetExtraBuffer() : nullptr, flags))
        return false;
    if (data.GetStream0Replacement() != nullptr)
    {
        bindings.streams.streams[0].buffer = data.GetStream0Replacement();
        bindings.streams.count = std::max<uint32_t>(bindings.streams.count, 1);
    }
    return true;
}

bool SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, uint32_t submesh,
                             uint32_t flags)
{
    if (!SetupMeshDrawBuffers(bindings, device, data, channelMask, flags, false) || data.GetSharedMeshData()->m_SubMeshes.empty())
        return false;
    range = Mesh::GetSubMeshDrawRange(*data.GetSharedMeshData(), submesh, IsTessellationActive(device));
    return true;
}

void DrawBuffersWithIndexBuffer(GfxDevice& device, const MeshDrawBindings& bindings, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    DrawBuffersWithIndexBuffer(device, bindings.indexBuffer, bindings.streams.streams, int32_t(bindings.streams.count), ranges, rangeCount, bindings.declaration);
}
