// Sprite renderers as render nodes and their draws: the node builders the culling calls for
// renderer type 3, the record a sprite node points to, the per-node draws (through the dynamic
// vertex buffer with colour and flips baked in, or from the sprite's static buffers with a
// deformed first stream), the run draw that batches small sprites, and the clean-up that lets go
// of the node's references when the queue is cleared.
//
// The job builder runs on job workers (reads only, never uploads or loads); everything else on
// the thread that records rendering commands.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Math/Color.h"

class GfxBuffer;
class SpriteMeshBuffers;
class SpriteMeshData;
class SpriteRenderer;
struct SceneNode;

// From the queue's block memory, 48 bytes; one reference held on each of buffers and mesh.
struct SpriteNodeData
{
    SpriteMeshBuffers* buffers;
    SpriteMeshData* mesh;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    int32_t maskInteraction;
    // The renderer's deformed vertex buffer, drawn in place of the first stream; null to draw
    // through the dynamic vertex buffer.
    GfxBuffer* deformedBuffer;
};
static_assert(sizeof(SpriteNodeData) == 48, "sprite nodes take 48 bytes of block memory");

// The warning of a sprite mesh that cannot be drawn, once per node build.
constexpr const char* kIncompleteSpriteMeshWarning = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

// Limits of a dynamic batch of sprites.
constexpr uint32_t kSpriteBatchMaxVertices = 300;
constexpr uint32_t kSpriteBatchMaxChannelVertices = 900;
constexpr uint32_t kSpriteBatchMaxCombinedVertices = 65535;
constexpr uint32_t kSpriteBatchMaxIndices = 32000;

// Run flags of a sprite node: 3 from the builders without a deformed buffer, 1 from the
// renderer's own fill, 0 with a deformed buffer (no run callback).
constexpr uint32_t kSpriteRunFlagsBuilt = 3;
constexpr uint32_t kSpriteRunFlagsRendererFill = 1;

// How a node is made: by the main-thread builder (prepares and uploads, loads materials), by
// the job builder (only tests readiness), or by the renderer's own fill (prepares, silent mesh
// test, run flags 1).
enum SpriteNodeBuildKind : int32_t
{
    kSpriteNodeBuildMainThread = 0,
    kSpriteNodeBuildJob = 1,
    kSpriteNodeBuildRendererFill = 2,
};

// Interns "_RendererColor" and "_Flip" and registers the builders for renderer type 3; the
// clean-up unregisters them.
void InitializeSpriteDrawing();
void CleanupSpriteDrawing();

// Fills the state's node for the renderer; the index filled, -1 when there is nothing to draw,
// or for the job build -2 when the renderer is not ready. Does not advance the state.
int32_t AddSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillState& state, SpriteNodeBuildKind build);

// The builders of renderer type 3 (RenderNodeQueue.h's fill contract). The job builder hands a
// renderer whose render data or materials are not ready to the main thread.
void SpriteBuildNodesMainThread(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void* typeState);
void SpriteBuildNodesJob(RenderNodeJobState& state, void* typeState);

// The draws. The device's pass is set; the world matrix is the caller's for the static draw
// (the dynamic draw bakes the flips into positions the world matrix then places).
void SpriteDrawDynamic(const RenderNode& node, int32_t materialIndex);
void SpriteDrawStatic(const RenderNode& node, int32_t materialIndex);
void SpriteDrawRun(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching);

// The geometry of an instanced run of sprite nodes (a RenderNodeInstancedPrepareCallback over
// the node's SpriteNodeData): the static buffers and range of the static draw; false without a
// vertex format or vertices.
bool PrepareSpriteInstancedGeometry(const void* customData, uint32_t channelMask, uint32_t submesh, MeshDrawBindings& bindings, DrawBuffersRange& range,
    uint32_t& extra);

// Whether the node draws as a sprite renderer (its single draw is one of the sprite draws).
bool IsSpriteRenderNode(const RenderNode& node);

// Among bits 3 to 11 of the mask every bit from the lowest set one to the highest set one.
uint32_t WidenSpriteBatchChannels(uint32_t shaderChannelMask);

// Drops the node data's references (freeing each at count 0).
void SpriteNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
