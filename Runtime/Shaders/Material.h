// Materials: a shader and the property values drawn with it, and their built state that render
// nodes and the render thread share (SharedMaterialData). So far the least of it: the material's
// shader reference, the creation of a material for a shader from code, the shader change, and
// the shared state render nodes take (with the default empty material's, for a missing
// material). Saved properties, keywords and passes come with the serialized shader.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SharedObject.h"

// Reference counted; changed only on the main thread and then only while nobody else holds it.
class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    // Allocated with this label; the count starts at 1.
    explicit SharedMaterialData(MemLabelId label = MemLabelIdentifier::Material);
    virtual ~SharedMaterialData() {}

    // The shader the properties were built from (may be the error shader).
    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKeyHash = 0;
    bool propertiesValid = false;
    bool enableInstancing = false;
    bool hashesDirty = false;
    int32_t materialInstanceID = 0;
};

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

    // The built state with one more reference for the caller, built on first use. Main thread.
    SharedMaterialData* AcquireSharedMaterialData();
    // The ready-only form: one more reference when the material is ready (its state is built),
    // else null; never builds. Job threads too, while the main thread leaves the material alone.
    SharedMaterialData* AcquireSharedMaterialDataIfReady();
    bool IsReady() const { return m_SharedMaterialData != nullptr; }
    // The material's render queue override; -1 for none.
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }

    // After the base: "m_Shader" (PPtr<Shader>).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    SharedMaterialData* m_SharedMaterialData;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
}

// The default empty material's data with one more reference for the caller: what a renderer
// draws a missing material with. From engine start to shutdown; null outside. Any thread.
SharedMaterialData* AcquireDefaultMaterialSharedData();
