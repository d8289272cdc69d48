// What a render node keeps of its mesh for the frame that draws it: references to the mesh's
// geometry and device-buffer records (and to those of an optional additional-streams mesh), so
// edits of the mesh after the snapshot do not reach the draw. It keeps no pointer to the meshes:
// a snapshot outlives them.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;
class Mesh;
class MeshBuffers;
class SharedMeshData;
struct MeshDrawBindings;

class MeshRenderingData
{
public:
    // One reference to each present record; null meshes give an empty snapshot.
    explicit MeshRenderingData(Mesh* mesh, Mesh* additionalStreams = nullptr, GfxBuffer* stream0Replacement = nullptr, GfxBuffer* extraBuffer = nullptr);
    // Releases the references (the records free themselves at zero, on whichever thread).
    ~MeshRenderingData();
    MeshRenderingData(const MeshRenderingData&) = delete;
    MeshRenderingData& operator=(const MeshRenderingData&) = delete;

    SharedMeshData* GetSharedMeshData() const { return m_SharedData; }
    MeshBuffers* GetMeshBuffers() const { return m_Buffers; }
    SharedMeshData* GetAdditionalSharedMeshData() const { return m_AdditionalSharedData; }
    MeshBuffers* GetAdditionalMeshBuffers() const { return m_AdditionalBuffers; }
    GfxBuffer* GetStream0Replacement() const { return m_Stream0Replacement; }
    GfxBuffer* GetExtraBuffer() const { return m_ExtraBuffer; }

private:
    SharedMeshData* m_SharedData = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    SharedMeshData* m_AdditionalSharedData = nullptr;
    MeshBuffers* m_AdditionalBuffers = nullptr;
    GfxBuffer* m_Stream0Replacement;
    GfxBuffer* m_ExtraBuffer;
};

// The snapshot's bindings for the channels (Mesh::GetMeshBuffers on its records, the extra
// buffer only when asked); with something bound and a stream-0 replacement, stream 0 becomes
// the replacement.
bool SetupMeshDrawBuffers(MeshDrawBindings& bindings, GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, uint32_t flags, bool useExtraBuffer);
// SetupMeshDrawBuffers without the extra buffer, then the submesh's draw range (clamped to the
// last; strips as triangles under tessellation); false when nothing is bound or there is no
// submesh.
bool SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, const MeshRenderingData& data, uint32_t channelMask, uint32_t submesh,
                             uint32_t flags = 0);
// DrawBuffersWithIndexBuffer with a mesh draw's bindings: its index buffer, streams and
// declaration.
void DrawBuffersWithIndexBuffer(GfxDevice& device, const MeshDrawBindings& bindings, const DrawBuffersRange* ranges, int32_t rangeCount);
