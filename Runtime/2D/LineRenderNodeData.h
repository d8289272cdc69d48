// What trail and line renderers hand their render nodes: where the geometry job writes the
// node's vertices, and the two shared vertex formats those vertices use (24 bytes: position,
// colour, uv; 52 bytes with lighting data: position, normal, tangent, colour, uv).
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class StaticVertexFormat;
struct RenderNode;

constexpr uint32_t kLineVertexStride = 24;
constexpr uint32_t kLineVertexWithLightingDataStride = 52;

// From the frame's node memory.
struct LineRenderNodeData
{
    // The geometry job writing the vertices, and its buffer record.
    GeometryJobFence fence = kGeometryJobNoFence;
    GeometryBufferReference vertexBuffer;
    // Byte offset of this node's vertices in the job's vertex buffer.
    int32_t vertexByteOffset = 0;
    // 52-byte vertices with normal and tangent.
    bool withLightingData = false;
    int32_t vertexCount = 0;
};

// The shared format of the 52-byte vertices with the flag, else of the 24-byte ones (resolved
// once the device exists).
const StaticVertexFormat& GetLineVertexFormat(bool withLightingData);

// The single draw of a line node (identity world matrix, one triangle strip from the node's
// vertices), installed by the drawing layer that owns it; null until then.
typedef void (*LineRenderNodeDrawFunction)(const RenderNode& node, int32_t materialIndex);
void SetLineRenderNodeDrawFunction(LineRenderNodeDrawFunction function);
LineRenderNodeDrawFunction GetLineRenderNodeDrawFunction();
