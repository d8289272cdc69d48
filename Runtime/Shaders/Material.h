// Materials: a shader and the property values drawn with it. So far the least of it: the
// material's shader reference, the creation of a material for a shader from code, and the
// shader change. Saved properties, keywords and passes come with the serialized shader.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"

class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    // A new material (label BaseObject, a run-time instance ID, reset and post-loaded) with the
    // hide flags, named after the shader (empty without one), drawing with the shader.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);

    // The material's shader; the default error shader when it has none (null while that does
    // not exist).
    Shader* GetShader() const;
    // Stores the shader's reference (none for null).
    void SetShader(Shader* shader);

    // After the base: "m_Shader" (PPtr<Shader>).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    PPtr<Shader> m_Shader;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
}
