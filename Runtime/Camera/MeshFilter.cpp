#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(MeshFilter, 33, .initialize = &MeshFilter::InitializeClass);
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
void MeshFilterHearsComponentAdded(Object* receiver, int32_t, MessageData*)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void SendFilterChanged(GameObject& gameObject)
{
    gameObject.SendMessageAny(kOnMeshFilterChanged, nullptr);
}
} // namespace

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode), m_Mesh(0) {}

MeshFilter::~MeshFilter() = default;

void MeshFilter::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<MeshFilter>(), kOnDidAddComponent, &MeshFilterHearsComponentAdded, nullptr);
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
}

void MeshFilter::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh = PPtr<Mesh>(meshInstanceID);
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendFilterChanged(*gameObject);
}

void MeshFilter::WillDestroyComponent()
{
    Kestu::Component::WillDestroyComponent();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    if (renderer != nullptr && renderer->GetSharedMesh() != 0)
        renderer->SetSharedMesh(0);
    SendFilterChanged(*gameObject);
}
