#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Material, 21);
IMPLEMENT_OBJECT_SERIALIZE(Material)

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

Material::~Material() = default;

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
}
