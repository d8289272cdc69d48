// What a sprite render node carries to its draw: the record a sprite renderer's node points to
// and the clean-up that lets go of its references when the node queue is cleared.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Math/Color.h"

class GfxBuffer;
class SpriteMeshBuffers;
class SpriteMeshData;

// From the queue's block memory, 48 bytes; one reference held on each of buffers and mesh.
struct SpriteNodeData
{
    SpriteMeshBuffers* buffers;
    SpriteMeshData* mesh;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    int32_t maskInteraction;
    // The renderer's deformed vertex buffer; none here.
    GfxBuffer* deformedBuffer;
};
static_assert(sizeof(SpriteNodeData) == 48, "sprite nodes take 48 bytes of block memory");

// Drops the node data's references (freeing each at count 0).
void SpriteNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
