// Drawing runs of render nodes with GPU instancing: the instances of a run are cut into draws of
// one mesh and submesh, their per-instance values are written by jobs into the instancing
// constant buffers in batches of at most the layout's instance limit, and each draw goes to the
// device as one instanced draw whose "kestu_BaseInstanceID" says where its instances start in
// the batch.
//
// On the thread that records rendering; the value writers run on job workers and read only the
// node queue (kept alive by the fences it holds), the records and the material's sheet.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Math/Color.h"

class GfxDevice;
class RenderNodeQueue;
class ShaderPropertySheet;
struct MeshDrawBindings;

// One 16-byte instance record. An instance's first record holds the node index (into the queue)
// and the submesh; light-probe, probe-occlusion and lightmap records follow as the layout needs.
struct InstanceRecord
{
    uint32_t words[4] = {};
};

// How many records one instance takes for a layout's built-in mask, and where its blocks start.
struct InstanceRecordLayout
{
    uint32_t recordsPerInstance = 1;
    uint32_t lightProbeOffset = 1;
    uint32_t occlusionOffset = 1;
    uint32_t lightmapOffset = 1;
};
InstanceRecordLayout GetInstanceRecordLayout(uint32_t builtinMask);

// A stretch of instances drawn with one call; batchOffset is where its first instance lies in the
// batch of instances uploaded together.
struct InstancedDrawRun
{
    uint32_t firstInstance;
    uint32_t instanceCount;
    uint32_t batchOffset;
    uint8_t newGeometry;
};

// Cuts n instances into runs: a run ends where the mesh ID (the first node's renderer-kind value)
// or the submesh changes, or where the batch is full (instanceLimit instances).
void SplitInstancedRuns(const RenderNodeQueue& queue, const InstanceRecord* records, uint32_t recordsPerInstance, uint32_t n, uint32_t instanceLimit,
    dynamic_array<InstancedDrawRun>& runs);

// The mesh renderer's geometry set-up for a run (a RenderNodeInstancedPrepareCallback): the
// submesh of the node's MeshRenderingData.
bool PrepareMeshInstancedGeometry(const void* customData, uint32_t channelMask, uint32_t submesh, MeshDrawBindings& bindings, DrawBuffersRange& range,
    uint32_t& extra);

// Draws the instances of recordCount records (the layout's records per instance each) through the
// layout of the applied instanced pass. The fill jobs' fences go to the queue.
void RenderInstancedBatches(const InstancedPropertyLayout& layout, RenderNodeQueue& queue, const InstanceRecord* records, uint32_t recordCount,
    uint32_t channelMask, RenderNodeInstancedPrepareCallback prepare);

// Light-probe values a property-array draw gives for all its instances: SHAr-SHAb (3 float4),
// SHBr-SHC (4 float4) and probe occlusion (float4), each optional, and the component of the
// per-instance "kestu_ProbesOcclusion" vectors that goes into SHC's w (-1 none). The command
// buffer gives none.
struct InstancedDrawProbeValues
{
    const float* shL0L1 = nullptr;
    const float* shL2 = nullptr;
    const float* probeOcclusion = nullptr;
    int32_t occlusionChannel = -1;
};

// One submesh of a mesh drawn once per element of the sheet's matrix array
// "kestu_ObjectToWorldArray" (none without it, at most 1023), in batches of the layout's instance
// limit, the per-instance values taken from the sheet's arrays.
class MeshRenderingData;
void DrawMeshInstancedFromSheet(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet, const InstancedDrawProbeValues& probes,
    const MeshRenderingData& data, uint32_t submesh, uint32_t channelMask);

// The two batch callbacks of a property-array draw of one mesh range; userData is this record.
struct InstanceDrawData;
struct JobGroupHandle;
struct DrawMeshInstancedBatchData
{
    const InstanceDrawData* drawData;
    const MeshDrawBindings* bindings;
    DrawBuffersRange range;
};
// Schedules the array writer for the batch with the record's draw data.
void ScheduleDrawMeshInstancedBatch(uint32_t first, uint32_t count, JobGroupHandle& fence, void* const* blocks, const InstancedPropertyLayout& layout,
    void* userData);
// Draws the record's range with the batch's instance count.
void DrawMeshInstancedBatch(uint32_t first, uint32_t count, GfxDevice& device, void* userData);

// The values of one batch written for the renderer path: instance i is the node of the records'
// instance i (records starting at the batch's first instance); ordinary properties come from the
// node's property block, else the material's sheet, else zeros.
struct RendererInstanceNodeList
{
    const InstanceRecord* records = nullptr;
    InstanceRecordLayout layout;
    const RenderNodeQueue* queue = nullptr;
};
// What the sprite rows read of sprite renderers' nodes; the sprite layer, above, installs it.
// isSpriteNode: whether the node is a sprite renderer's; readValues: a sprite node's flips (0 or
// 1) and renderer colour. Without it no node is a sprite renderer's.
struct SpriteInstanceAccess
{
    bool (*isSpriteNode)(const RenderNode& node);
    void (*readValues)(const RenderNode& node, uint8_t& flipX, uint8_t& flipY, ColorRGBAf& color);
};
void SetSpriteInstanceAccess(const SpriteInstanceAccess* access);
// Whether the batch's first instance is a sprite renderer's node, whose data the sprite rows
// (flip, renderer colour) read; otherwise warns with the node's instance ID.
bool CheckSpriteRendererForInstancing(const InstanceRecord* firstInstance, const RenderNode* nodes);
void WriteRendererInstanceProperties(const InstancedProperty* properties, uint32_t propertyCount, uint32_t groupMask, void* const* blocks, uint32_t first,
    uint32_t count, const ShaderPropertySheet* materialSheet, const RendererInstanceNodeList& nodeList);
