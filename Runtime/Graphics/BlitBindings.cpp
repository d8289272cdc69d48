#include "Runtime/Graphics/BlitBindings.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"

namespace
{
// A texture wrapper whose native texture is gone raises, as any destroyed receiver does; a null
// wrapper is null.
template<class T>
bool ResolveTexture(ScriptingObjectPtr wrapper, T*& native)
{
    native = ScriptingObjectToNative<T>(wrapper);
    return wrapper == nullptr || native != nullptr;
}

void Graphics_Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    Texture* sourceTexture = nullptr;
    RenderTexture* destinationTexture = nullptr;
    if (!ResolveTexture(source, sourceTexture) || !ResolveTexture(destination, destinationTexture))
        RaiseNullReferenceExceptionEmpty();
    if (ShaderPassContext* passContext = GetGlobalShaderPassContext())
        Blit(*passContext, sourceTexture, destinationTexture, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), kBlitBindDestination);
}

void Graphics_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass)
{
    Texture* sourceTexture = nullptr;
    RenderTexture* destinationTexture = nullptr;
    if (!ResolveTexture(source, sourceTexture) || !ResolveTexture(destination, destinationTexture))
        RaiseNullReferenceExceptionEmpty();
    Material& blitMaterial = CoreBindingReceiver<Material>(material);
    if (ShaderPassContext* passContext = GetGlobalShaderPassContext())
        BlitWithMaterial(*passContext, sourceTexture, destinationTexture, 0, blitMaterial, pass, kBlitBindDestination, -1, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f));
}
} // namespace

void RegisterBlitBindings()
{
    AddCoreBinding("KestuEngine.Graphics::Blit2", &Graphics_Blit2);
    AddCoreBinding("KestuEngine.Graphics::Internal_BlitMaterial", &Graphics_Internal_BlitMaterial);
}
