#include "Runtime/Graphics/TextureBindings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetDataWidth();
}

int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetDataHeight();
}

ScriptingBool Texture_get_isReadable(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).IsReadable();
}

// The script's wrap mode is the U axis's.
int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Texture>(self).GetWrapModeU();
}

void Texture_get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* value)
{
    *value = CoreBindingReceiver<Texture>(self).GetTexelSize();
}
} // namespace

void RegisterTextureBindings()
{
    AddCoreBinding("KestuEngine.Texture::GetDataWidth", &Texture_GetDataWidth);
    AddCoreBinding("KestuEngine.Texture::GetDataHeight", &Texture_GetDataHeight);
    AddCoreBinding("KestuEngine.Texture::get_isReadable", &Texture_get_isReadable);
    AddCoreBinding("KestuEngine.Texture::get_wrapMode", &Texture_get_wrapMode);
    AddCoreBinding("KestuEngine.Texture::get_texelSize_Injected", &Texture_get_texelSize_Injected);
}
