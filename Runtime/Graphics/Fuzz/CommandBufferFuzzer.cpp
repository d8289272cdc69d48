// Fuzz target of the command-buffer interpreter: the input's first bytes choose the queue type and
// the buffer's resource lists (render textures, textures, materials, property sheets, node
// entries) from a small set of live objects, zero and unknown instance IDs; the rest is the
// command stream. The buffer is executed on the recording device (answers only). Every kind, list
// index, array count and byte count must be checked against the lists and the stream's end: no
// read past the stream, no use of an object of the wrong class; reports of refused data are
// expected.
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
constexpr int kCandidateCount = 8;
int32_t s_Candidates[kCandidateCount];
ShaderPropertySheet* s_Sheet = nullptr;
ShaderPassContext* s_Context = nullptr;

int32_t MakeRenderTexture(int32_t colorFormat)
{
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    RenderTextureDesc desc;
    desc.width = desc.height = 8;
    desc.colorFormat = colorFormat;
    texture->SetRenderTextureDesc(desc);
    texture->Create();
    return texture->GetInstanceID();
}

int32_t MakeMesh()
{
    Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
    const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(corners, 3);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0);
    return mesh->GetInstanceID();
}

// A byte of the header: zero past the input's end.
uint8_t HeaderByte(const uint8_t* data, size_t size, size_t& position)
{
    return position < size ? data[position++] : 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    GfxDeviceRecorder* device = new GfxDeviceRecorder();
    device->SetRecording(false);
    SetGfxDevice(device);
    RenderTexture::InitializeClass();
    RenderSurfaceTextureMap::Create();
    CreateRenderBufferManager();
    s_Context = new ShaderPassContext();
    s_Sheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
    s_Candidates[0] = 0;
    s_Candidates[1] = MakeRenderTexture(0);
    s_Candidates[2] = MakeRenderTexture(3);
    s_Candidates[3] = Material::ProduceNamed(0, "Fuzz")->GetInstanceID();
    s_Candidates[4] = MakeMesh();
    s_Candidates[5] = -7;
    s_Candidates[6] = 123456;
    s_Candidates[7] = MakeRenderTexture(1);
    return 0;
}

// Header: queue byte (bit 0: an asynchronous queue), then five list lengths (each modulo 4), then
// one byte per list entry (a candidate; node entries take four: renderer, mesh, material index,
// flags). The stream follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t position = 0;
    const int32_t queueType = (HeaderByte(data, size, position) & 1) != 0 ? 0 : kCommandQueueGraphics;
    uint8_t counts[5];
    for (uint8_t& count : counts)
        count = HeaderByte(data, size, position) % 4;
    RenderingCommandBuffer* buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Fuzz");
    dynamic_array<int32_t>* idLists[3] = {&buffer->GetRenderTextureIDs(), &buffer->GetTextureIDs(), &buffer->GetMaterialIDs()};
    for (int list = 0; list < 3; ++list)
        for (uint8_t i = 0; i < counts[list]; ++i)
            idLists[list]->push_back(s_Candidates[HeaderByte(data, size, position) % kCandidateCount]);
    for (uint8_t i = 0; i < counts[3]; ++i)
        buffer->AddPropertySheet(HeaderByte(data, size, position) % 2 != 0 ? s_Sheet : nullptr);
    for (uint8_t i = 0; i < counts[4]; ++i)
    {
        CommandBufferNodeEntry entry;
        entry.rendererID = s_Candidates[HeaderByte(data, size, position) % kCandidateCount];
        entry.meshID = s_Candidates[HeaderByte(data, size, position) % kCandidateCount];
        entry.materialIndex = int8_t(HeaderByte(data, size, position));
        entry.flags = HeaderByte(data, size, position);
        buffer->GetNodeEntries().push_back(entry);
    }
    dynamic_array<uint8_t>& stream = buffer->GetCommandStream();
    if (position < size)
        stream.assign(data + position, data + size);

    RenderNodeQueue queue(MemLabelIdentifier::Renderer);
    buffer->Execute(*s_Context, queue, 0, queueType);
    queue.Clear(false);
    buffer->Release();
    GetRenderBufferManager().Cleanup();
    s_Context->properties.Clear(false);
    RenderTexture::SetActive(nullptr);
    ClearLogMessageOnceSet();
    return 0;
}
