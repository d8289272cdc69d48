#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystemRenderer, 199);
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererParticleSystem)
{
}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
}

int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (const PPtr<Mesh>& mesh : m_Meshes)
        count += static_cast<Mesh*>(mesh) != nullptr ? 1 : 0;
    return count;
}

bool ParticleSystemRenderer::SetMesh(int32_t slot, const Mesh* mesh)
{
    if (slot < 0 || slot >= kMaxMeshes)
        return false;
    m_Meshes[slot] = mesh;
    return true;
}
