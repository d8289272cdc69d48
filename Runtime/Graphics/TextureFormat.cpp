#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Misc/ColorSpace.h"

void BuildTexEnvData(TexEnvData& out, const Texture* texture, bool direct)
{
    if (texture == nullptr)
    {
        out.textureID = 0;
        return;
    }
    out.textureID = direct ? texture->Texture::GetTextureID() : texture->GetTextureID();
    out.dimension = texture->GetDimension();
    out.bindingUsage = texture->GetBindingUsage();
    out.multisampled = texture->GetBindMS();
    out.texelSize = texture->Texture::GetTexelSize();
    out.width = float(direct ? texture->GetGLWidth() : texture->GetDataWidth());
    out.height = float(direct ? texture->GetGLHeight() : texture->GetDataHeight());
    out.decodeValues = GetTextureDecodeValues(texture->GetLightmapFormat(), texture->GetActiveTextureColorSpace() != 0);
}
