#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
StaticVertexFormat s_LineVertexFormat(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0));
StaticVertexFormat s_LineVertexWithLightingDataFormat(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) |
    ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0));
LineRenderNodeDrawFunction s_LineRenderNodeDraw = nullptr;
} // namespace

const StaticVertexFormat& GetLineVertexFormat(bool withLightingData)
{
    return withLightingData ? s_LineVertexWithLightingDataFormat : s_LineVertexFormat;
}

void SetLineRenderNodeDrawFunction(LineRenderNodeDrawFunction function)
{
    s_LineRenderNodeDraw = function;
}

LineRenderNodeDrawFunction GetLineRenderNodeDrawFunction()
{
    return s_LineRenderNodeDraw;
}
