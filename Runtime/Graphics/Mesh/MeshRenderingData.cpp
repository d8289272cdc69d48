#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

bool MeshRenderingData::SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, uint32_t channelMask, uint32_t submesh) const
{
    if (m_Mesh == nullptr || m_Mesh->GetSubMeshCount() == 0 || !m_Mesh->SetupBuffers(bindings, device, channelMask, m_AdditionalStreams))
        return false;
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    range = m_Mesh->GetSubMeshDrawRange(submesh, tessellation);
    return true;
}
