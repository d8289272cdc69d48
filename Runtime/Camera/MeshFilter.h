// The component that names the mesh its game object shows. It keeps the game object's mesh
// renderer pointing at that mesh: after loading, when a component is added, and when the filter
// goes away. It neither loads nor keeps the mesh alive itself.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class MeshFilter : public Kestu::Component
{
    REGISTER_CLASS(MeshFilter, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    // The "OnDidAddComponent" handler and the former field name "m_LodMesh".
    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void PostLoad(int32_t mode) override;
    void WillDestroyComponent() override;

    // The mesh's instance ID (0: none).
    int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    void SetSharedMesh(int32_t meshInstanceID);
    // Pushes the mesh into the game object's mesh renderer (when it differs) and sends
    // "OnMeshFilterChanged" to the game object's components; nothing without a game object.
    void AssignMeshToRenderer();

private:
    PPtr<Mesh> m_Mesh;
};

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
