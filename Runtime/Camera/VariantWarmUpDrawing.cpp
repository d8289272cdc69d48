#include "Runtime/Camera/VariantWarmUpDrawing.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
// Channels 0 to 5 in stream 0, resolved at engine start.
StaticVertexFormat s_WarmUpVertexFormat(63u);

VertexDeclaration* WarmUpVertexDeclaration(GfxDevice& device, uint32_t channelMask)
{
    MeshVertexFormat* format = s_WarmUpVertexFormat.GetVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(device, channelMask) : nullptr;
}

const VariantWarmUpServices kServices = {&LoadFullScreenOrthoMatrix, &WarmUpVertexDeclaration};
} // namespace

void InstallVariantWarmUpServices()
{
    SetVariantWarmUpServices(&kServices);
}

void RemoveVariantWarmUpServices()
{
    SetVariantWarmUpServices(nullptr);
}
