// What a mesh render node keeps of its mesh for the frame that draws it: the mesh and its
// optional additional-streams mesh. Meshes are not shared by count here, so both must outlive
// the render node queue that holds the snapshot.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Mesh;
struct MeshDrawBindings;

class MeshRenderingData
{
public:
    explicit MeshRenderingData(Mesh* mesh, Mesh* additionalStreams = nullptr) : m_Mesh(mesh), m_AdditionalStreams(additionalStreams) {}
    ~MeshRenderingData() = default;
    MeshRenderingData(const MeshRenderingData&) = delete;
    MeshRenderingData& operator=(const MeshRenderingData&) = delete;

    Mesh* GetMesh() const { return m_Mesh; }
    Mesh* GetAdditionalStreams() const { return m_AdditionalStreams; }
    // The bindings for the channels and the submesh's draw range (strips as triangles under
    // tessellation); false without a mesh, bindings or submesh.
    bool SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, uint32_t channelMask, uint32_t submesh) const;

private:
    Mesh* m_Mesh;
    Mesh* m_AdditionalStreams;
};
