// The key of a render pipeline state and the vertex descriptor a pipeline is made with.
#pragma once
#include <cstdint>

class GpuProgram;
class VertexDeclaration;
struct DeviceBlendState;

namespace metal
{
// Zero-filled before it is set: hashed and compared as whole bytes.
struct PipeKey
{
    static constexpr uint8_t kStreamNotBound = 255;
    const GpuProgram* vertexProgram;
    const GpuProgram* fragmentProgram;
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    // The attachment remap key the fragment function is made for.
    uint64_t remapKey;
    int16_t passFormatIndex;
    // The first Metal buffer index of vertex streams 0 to 3.
    uint16_t streamBaseIndex;
    uint8_t tessellated;
    // Per stream: 255 not bound by the draw, 0 one constant element.
    uint8_t streamStrides[4];
    uint8_t spare[7];
};
static_assert(sizeof(PipeKey) == 56, "a pipeline key is 56 bytes");
} // namespace metal

// A new vertex descriptor (owned) for the key's declaration as the vertex program reads it:
// each channel the program's input mask names becomes an attribute at the program's input slot
// for it, in buffer base + its stream; each referenced stream the draw binds gets a layout
// (stride 0: one constant 16-byte element). Without a declaration the descriptor stays empty.
void* BuildVertexDescriptorMetal(const metal::PipeKey& key, const GpuProgram& vertexProgram);
