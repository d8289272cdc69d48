// The particle renderers' scene callbacks, render preparation and draws (see the .cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"

class BaseRenderer;
struct DeviceStencilState;
class ParticleSystemRenderer;
struct DrawBuffersRange;
struct RenderNode;
struct RenderNodeRunItem;
struct RendererCameraData;
struct RendererUpdateJobHeader;

// Quads one draw range covers: 16-bit indices address 65,536 vertices.
constexpr uint32_t kParticleMaxQuadsPerDraw = 16384;
constexpr const char* kParticleMesh32BitIndicesWarning = "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.";
constexpr const char* kParticleTooMuchVertexMemoryWarning = "Particle system %s needs more vertex memory than one render allows; it is not drawn";

// What a particle render node carries: a copy of the frame data and the render mode.
struct ParticleRenderNodeData
{
    ParticleRendererFrameData frame;
    int32_t renderMode;
};

// The three sprite-mask interaction stencil states the draws bind (null before the device).
void CreateMaskInteractionStencilStates();
void ClearMaskInteractionStencilStates();
const DeviceStencilState* GetParticleMaskInteractionStencilState(int32_t interaction);

// The fills, the preparation and the renderer update of the particle renderer type.
void InitializeParticleRendererScene();
void CleanupParticleRendererScene();

// The system's local-to-world matrix the bounds are carried by: for view-facing particles each
// axis column scaled up to the longest one.
Matrix4x4f ParticleBoundsMatrix(const Matrix4x4f& localToWorld, int32_t renderAlignment);
// The node's batch key (arithmetic modulo 2^32): nodes of one batch share their vertex layout,
// trail lighting and sprite texture.
uint32_t ParticleBatchKey(uint32_t layoutKey, uint32_t trailLightingKey, uint32_t spriteTexture);
// The node's run flags: 1 (batchable) for quads and for meshes with 16-bit indices, plus 12
// (procedural instancing) for instanced meshes.
uint32_t ParticleBatchingFlags(int32_t renderMode, int32_t meshIndexFormat, bool instancing);
// Every visible particle renderer of the list, once per camera render: frame data reset, quads
// reserved in the frame's transient buffers, one geometry job scheduled.
void PrepareParticleRenderers(BaseRenderer* const* renderers, size_t count, const RendererCameraData& camera);
// (4k, 4k + 1, 4k + 2, 4k, 4k + 2, 4k + 3) for k below quadCount.
void WriteParticleQuadIndices(uint16_t* indices, uint32_t quadCount);
// The node has quads to draw: a quad mode, particles and both buffers.
bool ParticleNodeDraws(const ParticleRendererFrameData& frame, int32_t renderMode);
// The ranges of one node (at most kParticleMaxQuadsPerDraw quads each, one index range shared),
// appended; null when the node draws nothing.
DrawBuffersRange* BuildParticleDrawRanges(const ParticleRendererFrameData& frame, int32_t renderMode, dynamic_array<DrawBuffersRange>& ranges);
// The material of a particle renderer its trails draw with.
constexpr int32_t kParticleTrailMaterialIndex = 1;
// The trail strip of the item's node when the item draws with the trail material and the node
// has particles and trail vertices: appended, firstTrail set by the first; its vertex count, or 0.
uint32_t CollectTrailRange(const RenderNode* nodes, const RenderNodeRunItem& item, const ParticleRendererFrameData*& firstTrail, dynamic_array<DrawBuffersRange>& ranges);
// The node's draw and run callbacks for its geometry (mesh particles or quads) and mask
// interaction: the members for 1 (visible inside) and 2 (outside) bind that stencil state first;
// any other value draws without the stencil test.
void SelectParticleDrawCallbacks(RenderNode& node, int32_t maskInteraction, bool meshes = false);
// The range of a node's non-instanced mesh particles in the frame's shared buffers.
DrawBuffersRange MeshParticleDrawRange(const ParticleRendererFrameData& frame);
// A run of particle nodes: trails first (one strip draw for the run), then one device call per stretch of nodes sharing buffers and layout.
void DrawParticleNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching);
void DrawParticleNode(const RenderNode& node, int32_t materialIndex);
// The same for mesh particles: one call for the non-instanced meshes of a run, and one per mesh
// and node for instanced ones (after their instance records are in).
void DrawMeshParticleNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching);
