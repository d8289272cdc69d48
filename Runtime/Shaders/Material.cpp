#include "Runtime/Shaders/Material.h"
#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/InitCleanup.h"

IMPLEMENT_REGISTER_CLASS(Material, 21);
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
// Made before anything renders; the clean-up drops the engine's reference (render nodes still
// holding one keep it alive until they go).
std::atomic<SharedMaterialData*> s_DefaultMaterialData{nullptr};

InitCleanupCallback s_DefaultMaterialNode(
    [](void*) {
        SharedMaterialData* data = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        data->propertiesValid = true;
        s_DefaultMaterialData.store(data, std::memory_order_release);
    },
    [](void*) {
        if (SharedMaterialData* data = s_DefaultMaterialData.exchange(nullptr, std::memory_order_acq_rel))
            data->Release();
    });
} // namespace

SharedMaterialData::SharedMaterialData(MemLabelId label) : ThreadSharedObject<SharedMaterialData>(label), properties(label) {}

SharedMaterialData* AcquireDefaultMaterialSharedData()
{
    SharedMaterialData* data = s_DefaultMaterialData.load(std::memory_order_acquire);
    if (data != nullptr)
        data->AddRef();
    return data;
}

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_CustomRenderQueue(-1)
    , m_SharedMaterialData(nullptr)
{
}

Material::~Material()
{
    // Render nodes that still hold the data keep it until they let go.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = ProduceObject<Material>(MemLabelIdentifier::BaseObject);
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->PostLoad(4);
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = PPtr<Shader>(shader);
    return material;
}

Shader* Material::GetShader() const
{
    // A reference resolves to whatever object owns the ID: only a shader counts.
    Object* object = PPtr<Object>(m_Shader);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : Shader::GetDefaultErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    // Data handed out keeps the shader it was built with; the next one is built afresh.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    m_SharedMaterialData = nullptr;
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    if (m_SharedMaterialData == nullptr)
    {
        m_SharedMaterialData = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        m_SharedMaterialData->shader = GetShader();
        m_SharedMaterialData->materialInstanceID = GetInstanceID();
        m_SharedMaterialData->propertiesValid = true;
    }
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::AcquireSharedMaterialDataIfReady()
{
    if (m_SharedMaterialData == nullptr)
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}
