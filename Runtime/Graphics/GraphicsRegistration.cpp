// Textures, their internal calls and the renderer base.
#include "Runtime/Graphics/BlitBindings.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/RendererBindings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kGraphicsModule = {
    .name = "Graphics",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<LowerResBlitTexture>("LowerResBlitTexture"),
        DeclareClass<Texture>("Texture"),
        DeclareClass<Texture2D>("Texture2D"),
        DeclareClass<Cubemap>("Cubemap"),
        DeclareClass<Texture3D>("Texture3D"),
        DeclareClass<Texture2DArray>("Texture2DArray"),
        DeclareClass<CubemapArray>("CubemapArray"),
        DeclareClass<RenderTexture>("RenderTexture"),
        DeclareClass<Renderer>("Renderer"),
    },
    .internalCalls = {&RegisterTextureBindings, &RegisterRendererBindings, &RegisterBlitBindings},
    .load = &CreateCustomRenderTextureManager,
    .unload = &DestroyCustomRenderTextureManager,
};
KESTU_REGISTER_MODULE_DECLARATION(kGraphicsModule);
