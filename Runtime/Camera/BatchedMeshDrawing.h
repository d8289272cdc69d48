// The mesh renderer's run callback: a run of mesh render nodes that share a material pass drawn
// with as few device draws as it can. Static-batch nodes of one combined mesh become one
// multi-range draw, small compatible meshes one dynamic batch (their vertices transformed into
// world space by geometry jobs), the rest one draw per node. Instanced runs never get here: the
// draw batcher hands them to the instanced batches itself.
//
// Runs on the thread that drives the device.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

class GfxDevice;
class Matrix4x4f;
class SharedMeshData;
struct MeshDrawBindings;
struct RenderNode;
struct RenderNodeRunItem;
struct SubMesh;

// Limits of the runs.
constexpr uint32_t kStaticBatchRunIndexLimit = 0x60000;
constexpr uint32_t kDynamicBatchRunVertexLimit = 65536;
constexpr uint32_t kDynamicBatchRunIndexLimit = 32000;
constexpr uint32_t kDynamicBatchMeshVertexLimit = 300;
constexpr uint32_t kDynamicBatchMeshChannelVertexLimit = 900;

// A RenderNodeRunCallback for nodes whose data is a MeshRenderingData.
void DrawMeshNodesBatched(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t requestedChannels, bool dynamicBatching);

// Whether a submesh is small enough to join a dynamic batch: the geometry has CPU indices
// (16-bit) and vertices, at most 300 vertices and 900 vertices x requested channels, base vertex 0.
bool CanDynamicBatchSubMesh(const SharedMeshData& shared, uint32_t channelMask, uint32_t vertexCount, uint32_t baseVertex);

// Draws a run of static-batch entries of one combined mesh (its submesh table) with the first
// node's bindings and world matrix: submeshes that follow each other in the index buffer join one
// range (triangle lists only; other types draw a range each), all ranges in one device draw.
// Returns the ranges drawn.
uint32_t DrawStaticBatchRun(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes, uint32_t subMeshCount, const MeshDrawBindings& binding,
    const RenderNodeRunItem* entries, int32_t count);

// Draws a run of mesh nodes prepared by DrawMeshNodesBatched as dynamic batches: commonChannels
// are the run's channels under the widened request, channelFormats the first mesh's formats.
// Meshes whose vertex layout the batch cannot read are left out with one warning.
void DrawDynamicBatchNodes(GfxDevice& device, const RenderNode* nodes, const RenderNodeRunItem* entries, int32_t count, uint32_t requestedChannels, uint32_t commonChannels,
    const VertexChannelFormats& channelFormats, GfxPrimitiveType primitiveType);

// The request widened over colour and texture coordinates (bits 3-11): every bit from the
// lowest requested one to the highest.
uint32_t WidenBatchChannels(uint32_t requestedChannels);
