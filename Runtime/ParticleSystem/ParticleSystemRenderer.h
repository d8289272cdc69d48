// The renderer of a particle system. So far it draws nothing: it keeps the four meshes a mesh
// render mode would draw particles with.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Renderer/Renderer.h"

class ParticleSystemRenderer : public Renderer
{
    REGISTER_CLASS(ParticleSystemRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int kMaxMeshes = 4;

    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The meshes among the four slots that exist.
    int32_t GetMeshCount() const;
    // False for a slot outside 0 to 3.
    bool SetMesh(int32_t slot, const Mesh* mesh);

private:
    PPtr<Mesh> m_Meshes[kMaxMeshes];
};
