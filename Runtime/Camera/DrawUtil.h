// Draw submission helpers: procedural draws without vertex buffers (command-buffer procedural
// draws), immediate draws of a mesh or one of its submeshes under a world matrix, and the draw
// callbacks of mesh and line/trail render nodes. Each checks what the device can do, logs what it
// refuses (errors without a file name) and keeps the device's frame statistics.
//
// Called on the thread that records rendering for the current device; no state of their own.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class Mesh;
class Matrix4x4f;
class RenderNodeQueue;
struct MeshDrawBindings;
struct RenderNode;
struct RenderNodeRunItem;

// A quads draw emulated with the shared quads index buffer takes at most this many quads when
// the device has no 32-bit indices.
constexpr int32_t kMaxProceduralQuadsWith16BitIndices = 16384;

// n vertices of topology t, k instances, from no vertex buffer (the program computes the
// vertices). Quads on a device without them draw n / 4 quads through the shared quads index
// buffer; fewer than 4 quad vertices, and counts of 0 or less, draw nothing.
void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount);
// The same with the arguments in the device's argument buffer at the byte offset.
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);

// One submesh (clamped to the last) with the mesh's bindings; nothing for an empty range.
void DrawMeshSubMesh(const MeshDrawBindings& bindings, const Mesh& mesh, int32_t subMeshIndex);
// Uploads what is pending, binds the streams the channels need (and the additional-streams
// mesh's behind them) and draws the submesh when that bound anything.
void DrawMeshWithBindings(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams = nullptr);
// Under the world matrix and transform type: the submesh, or every submesh in order for -1. The
// device's world matrix is put back afterwards.
void DrawMeshImmediate(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& worldMatrix, int32_t transformType);
// The same with transform type 1.
void DrawMeshImmediateDefault(uint32_t shaderChannelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& worldMatrix);

// Mesh render nodes: the node data is a MeshRenderingData.
void MeshRenderNodeDraw(const RenderNode* nodes, int32_t nodeIndex, uint32_t shaderChannelMask, int32_t subsetIndex);
// Destroys the node's mesh snapshot (its memory is the queue's).
void MeshRenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

// Line and trail render nodes: the node data is a LineRenderNodeData. One triangle strip per
// node from its vertices in the geometry job's buffer, identity world matrix.
void LineRenderNodeDraw(const RenderNode* nodes, int32_t nodeIndex, uint32_t shaderChannelMask, int32_t subsetIndex);
// A run of line nodes in one device draw (the buffer, stride and format of the first node),
// identity world matrix; a run callback of the render loop (dynamic batching does not apply).
void LineRenderNodeDrawBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching);
