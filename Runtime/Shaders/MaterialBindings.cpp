// The material's internal calls: creation bound to the script object under construction,
// property values by name id, keywords, the shader.
#include "Runtime/Shaders/MaterialBindings.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
FastPropertyName NameOf(int32_t nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

void Material_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shaderObject)
{
    Shader* shader = ScriptingObjectToNative<Shader>(shaderObject);
    if (shader == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("shader"));
    BindScriptingWrapperToObject(self, Material::CreateMaterial(shader, 0));
}

void Material_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr sourceObject)
{
    Material* source = ScriptingObjectToNative<Material>(sourceObject);
    if (source == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("source"));
    BindScriptingWrapperToObject(self, Material::CreateMaterialCopy(source, 0));
}

void Material_CreateWithString(ScriptingObjectPtr self)
{
    ErrorString("Trying to create a material from string - this is no longer supported.");
    BindScriptingWrapperToObject(self, Material::CreateMaterial(Shader::GetDefaultErrorShader(), 0));
}

ScriptingBool Material_HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return CoreBindingReceiver<Material>(self).HasProperty(NameOf(nameID));
}

// A null keyword names nothing: the call changes nothing.
void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = CoreBindingReceiver<Material>(self);
    if (keyword != nullptr)
        material.EnableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = CoreBindingReceiver<Material>(self);
    if (keyword != nullptr)
        material.DisableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

ScriptingBool Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = CoreBindingReceiver<Material>(self);
    return keyword != nullptr && material.IsKeywordEnabled(ScriptingStringToUTF8(keyword).c_str());
}

void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t nameID, float value)
{
    CoreBindingReceiver<Material>(self).SetFloat(NameOf(nameID), value);
}

float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return CoreBindingReceiver<Material>(self).GetFloat(NameOf(nameID));
}

void Material_SetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    CoreBindingReceiver<Material>(self).SetColor(NameOf(nameID), *value);
}

void Material_GetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* value)
{
    *value = CoreBindingReceiver<Material>(self).GetColor(NameOf(nameID));
}

ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t nameID)
{
    Texture* texture = CoreBindingReceiver<Material>(self).GetTexture(NameOf(nameID));
    return texture != nullptr ? GetOrCreateScriptingWrapper(reinterpret_cast<Object*>(texture)) : nullptr;
}

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
{
    Shader* shader = CoreBindingReceiver<Material>(self).GetShader();
    return shader != nullptr ? GetOrCreateScriptingWrapper(shader) : nullptr;
}

int32_t Material_get_renderQueue(ScriptingObjectPtr self)
{
    Material& material = CoreBindingReceiver<Material>(self);
    if (material.GetCustomRenderQueue() >= 0)
        return material.GetCustomRenderQueue();
    const Shader* shader = material.GetShader();
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return runtime != nullptr ? runtime->GetQueue() : 2000;
}

// -1 gives the queue back to the shader; other values are kept within 0 to 5000.
void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue)
{
    CoreBindingReceiver<Material>(self).SetCustomRenderQueue(queue < 0 ? -1 : queue > 5000 ? 5000 : queue);
}
} // namespace

void RegisterMaterialBindings()
{
    AddCoreBinding("KestuEngine.Material::CreateWithShader", &Material_CreateWithShader);
    AddCoreBinding("KestuEngine.Material::CreateWithMaterial", &Material_CreateWithMaterial);
    AddCoreBinding("KestuEngine.Material::CreateWithString", &Material_CreateWithString);
    AddCoreBinding("KestuEngine.Material::HasProperty", &Material_HasProperty);
    AddCoreBinding("KestuEngine.Material::EnableKeyword", &Material_EnableKeyword);
    AddCoreBinding("KestuEngine.Material::DisableKeyword", &Material_DisableKeyword);
    AddCoreBinding("KestuEngine.Material::IsKeywordEnabled", &Material_IsKeywordEnabled);
    AddCoreBinding("KestuEngine.Material::SetFloatImpl", &Material_SetFloatImpl);
    AddCoreBinding("KestuEngine.Material::GetFloatImpl", &Material_GetFloatImpl);
    AddCoreBinding("KestuEngine.Material::SetColorImpl_Injected", &Material_SetColorImpl_Injected);
    AddCoreBinding("KestuEngine.Material::GetColorImpl_Injected", &Material_GetColorImpl_Injected);
    AddCoreBinding("KestuEngine.Material::GetTextureImpl", &Material_GetTextureImpl);
    AddCoreBinding("KestuEngine.Material::get_shader", &Material_get_shader);
    AddCoreBinding("KestuEngine.Material::get_renderQueue", &Material_get_renderQueue);
    AddCoreBinding("KestuEngine.Material::set_renderQueue", &Material_set_renderQueue);
}
