#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Shaders/InstancedDrawSupport.h"
#include "Runtime/GfxDevice/InstancedPropertyWriters.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderingData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kLightProbeRows = 0x7F0;
constexpr uint32_t kOcclusionRow = 0x800;
constexpr uint32_t kLightmapRows = 0x3000;
constexpr uint32_t kMatrixRows = (1u << 14) | (1u << 15);
const SpriteInstanceAccess* s_SpriteInstanceAccess = nullptr;

// The property block a node has for a material slot, with its hash (0 without one).
const ShaderPropertySheet* InstanceBlockOf(const RenderNode& node, uint32_t slot, uint32_t& hash)
{
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) == 0)
    {
        hash = node.customPropertiesFlags;
        return static_cast<const ShaderPropertySheet*>(node.customProperties);
    }
    const int32_t index = int32_t(slot) - int32_t(node.rendererData.staticBatchFirstSubMesh);
    hash = 0;
    if (index < 0 || index >= RenderNode::GetPerMaterialPropertyCount(node))
        return nullptr;
    const RenderNodePerMaterialProperties& entry = static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[index];
    hash = entry.hash;
    return entry.block;
}

void LogUnhandledInstancedProperty(FastPropertyName name)
{
    DebugStringToFileFormat(kLogModeWarning, "", 0, 0, "Instancing: Unhandled property '%s'. Values are undefined.", name.GetName());
}

// The built-in row's values of one instance into out (components floats); false when the row has
// no source for that count and type on this path.
bool BuiltinInstanceValues(uint32_t row, uint32_t components, InstancedPropertyType type, const RenderNode& node, const InstanceRecord* records,
    const InstanceRecordLayout& layout, float* out)
{
    const bool floatType = type == kInstancedPropertyFloat;
    const bool floatOrHalf = floatType || type == kInstancedPropertyHalf;
    auto recordAt = [&](uint32_t offset, uint32_t record, float* to) { std::memcpy(to, records[offset + record].words, 16); };
    if (row == 0 && components == 1 && floatType)
    {
        std::memcpy(out, &node.rendererData.renderingLayerMask, 4);
        return true;
    }
    if (row == 1 && components == 2 && floatType)
    {
        const float fade = std::fabs(node.lodFade);
        out[0] = fade;
        out[1] = std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
        return true;
    }
    if ((row == 2 && (components == 2 || components == 6)) || (row == 3 && components == 4))
    {
        if (!floatOrHalf)
            return false;
        uint8_t flipX = 0;
        uint8_t flipY = 0;
        ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
        if (s_SpriteInstanceAccess != nullptr)
            s_SpriteInstanceAccess->readValues(node, flipX, flipY, color);
        if (row == 2)
        {
            out[0] = 1.0f - 2.0f * float(flipX);
            out[1] = 1.0f - 2.0f * float(flipY);
        }
        if (row == 3 || components == 6)
            std::memcpy(out + (row == 2 ? 2 : 0), &color, 16);
        return true;
    }
    if (row >= 4 && row <= 10 && floatOrHalf)
    {
        const uint32_t firstRecord = row - 4;
        const uint32_t recordCount = components / 4;
        if (components % 4 != 0 || firstRecord + recordCount > 7 || (recordCount != 1 && !((row == 4 && recordCount == 3) || (row == 7 && recordCount == 4))))
            return false;
        for (uint32_t r = 0; r < recordCount; ++r)
            recordAt(layout.lightProbeOffset, firstRecord + r, out + 4 * r);
        return true;
    }
    if (row == 11 && components == 4 && floatOrHalf)
    {
        recordAt(layout.occlusionOffset, 0, out);
        return true;
    }
    if ((row == 12 || row == 13) && floatType && (components == 4 || (row == 12 && components == 8)))
    {
        for (uint32_t r = 0; r < components / 4; ++r)
            recordAt(layout.lightmapOffset, row - 12 + r, out + 4 * r);
        return true;
    }
    if ((row == 14 || row == 15) && floatType && (components == 16 || (row == 14 && components == 32)))
    {
        const Matrix4x4f& world = node.rendererData.worldMatrix;
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Affine(world, inverse))
            std::memset(&inverse, 0, sizeof(inverse));
        if (row == 14)
        {
            std::memcpy(out, &world, 64);
            if (components == 32)
                std::memcpy(out + 16, &inverse, 64);
        }
        else
            std::memcpy(out, &inverse, 64);
        return true;
    }
    return false;
}

// One scheduled fill: everything the job reads besides the node queue.
struct RendererInstanceJob : InstanceDataJobBase
{
    dynamic_array<InstanceRecord> records{MemLabelIdentifier::TempJobAlloc};
    RendererInstanceNodeList nodeList;
};

void RendererInstanceDataJob(void* userData)
{
    RendererInstanceJob* job = static_cast<RendererInstanceJob*>(userData);
    job->nodeList.records = job->records.data();
    WriteRendererInstanceProperties(job->properties.data(), uint32_t(job->properties.size()), job->groupMask, job->blocks.data(), job->first, job->count,
        job->material != nullptr ? &job->material->properties : nullptr, job->nodeList);
    job->Release();
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}

// Schedules the fill of count instances of the records (which start at the batch's first
// instance) into the blocks.
void ScheduleRendererInstanceDataJob(const InstancedPropertyLayout& layout, JobGroupHandle& fence, const dynamic_array<void*>& blocks, uint32_t first,
    uint32_t count, const RendererInstanceNodeList& nodeList)
{
    RendererInstanceJob* job = KESTU_NEW(RendererInstanceJob, MemLabelIdentifier::TempJobAlloc);
    job->Take(layout, blocks.data(), first, count);
    job->records.assign(nodeList.records, nodeList.records + size_t(first + count) * nodeList.layout.recordsPerInstance);
    job->nodeList = nodeList;
    ScheduleInstanceDataJob(fence, &RendererInstanceDataJob, job);
}

// The kind of the sheet's property at index.
int32_t KindOfProperty(const ShaderPropertySheet& sheet, int index)
{
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        if (index >= sheet.GetKindBegin(kind) && index < sheet.GetKindBegin(kind + 1))
            return kind;
    return -1;
}
} // namespace

void ScheduleDrawMeshInstancedBatch(uint32_t first, uint32_t count, JobGroupHandle& fence, void* const* blocks, const InstancedPropertyLayout& layout,
    void* userData)
{
    const DrawMeshInstancedBatchData& data = *static_cast<const DrawMeshInstancedBatchData*>(userData);
    ScheduleArrayInstanceDataJob(layout, fence, blocks, first, count, *data.drawData);
}

void DrawMeshInstancedBatch(uint32_t, uint32_t count, GfxDevice& device, void* userData)
{
    DrawMeshInstancedBatchData& data = *static_cast<DrawMeshInstancedBatchData*>(userData);
    data.range.instanceCount = count;
    const MeshDrawBindings& bindings = *data.bindings;
    DrawBuffersWithIndexBuffer(device, bindings, &data.range, 1);
}

void DrawMeshInstancedFromSheet(const InstancedPropertyLayout& layout, const ShaderPropertySheet& sheet, const InstancedDrawProbeValues& probes,
    const MeshRenderingData& data, uint32_t submesh, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetNormalizationBackface(false);
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    if (!SetupMeshDrawForSubMesh(bindings, range, *device, data, channelMask, submesh))
        return;
    const int matrices = sheet.FindPropertyOfKind(FastPropertyName("kestu_ObjectToWorldArray"), kShaderPropertyMatrix);
    const uint32_t total = matrices >= 0 ? GetShaderPropertyCount(sheet.GetDescriptor(matrices)) : 0;
    if (total == 0 || layout.GetMaxInstances() <= 0)
        return;
    const InstanceDrawData drawData(&sheet, probes.shL0L1, probes.shL2, probes.probeOcclusion, probes.occlusionChannel);

    // The instanced arrays as they lie in the source, its textures and buffers; nothing else.
    ShaderPropertySheet instancing(MemLabelIdentifier::TempAlloc);
    instancing.SetFloat(GetBaseInstanceIDPropertyName(), 0.0f);
    for (int index = 0; index < sheet.GetPropertyCount(); ++index)
    {
        const FastPropertyName name = sheet.GetName(index);
        const int32_t kind = KindOfProperty(sheet, index);
        const int32_t layoutKind = layout.FindPropertyKind(name);
        const uint8_t* value = sheet.GetValueBytes() + GetShaderPropertyOffset(sheet.GetDescriptor(index));
        if (kind <= kShaderPropertyMatrix && layoutKind >= 0 && layoutKind <= int32_t(kInstancedPropertyMatrix))
            instancing.SetArrayProperty(name, kind, value, int32_t(GetShaderPropertyCount(sheet.GetDescriptor(index))));
        else if (kind == kShaderPropertyTexture)
            instancing.CopyTexturePropertyFrom(sheet, name);
        else if (kind == kShaderPropertyBuffer)
        {
            ComputeBufferID buffer;
            std::memcpy(&buffer, value, sizeof(buffer));
            instancing.SetBuffer(name, buffer);
        }
    }
    device->SetShaderPropertiesCopied(instancing);

    // Every batch is uploaded from the start of the buffers: the base instance stays 0.
    DrawMeshInstancedBatchData batch{&drawData, &bindings, range};
    DrawInstancedBatchesWithCallbacks(layout, total, &ScheduleDrawMeshInstancedBatch, &DrawMeshInstancedBatch, &batch);
}

InstanceRecordLayout GetInstanceRecordLayout(uint32_t builtinMask)
{
    InstanceRecordLayout layout;
    uint32_t records = 1;
    layout.lightProbeOffset = records;
    if ((builtinMask & kLightProbeRows) != 0)
        records += 7;
    layout.occlusionOffset = records;
    if ((builtinMask & kOcclusionRow) != 0)
        records += 1;
    layout.lightmapOffset = records;
    if ((builtinMask & kLightmapRows) != 0)
        records += 2;
    layout.recordsPerInstance = records;
    return layout;
}

void SplitInstancedRuns(const RenderNodeQueue& queue, const InstanceRecord* records, uint32_t recordsPerInstance, uint32_t n, uint32_t instanceLimit,
    dynamic_array<InstancedDrawRun>& runs)
{
    runs.clear();
    if (n == 0)
        return;
    const RenderNode* nodes = queue.GetNodes().data();
    auto meshOf = [&](uint32_t instance) { return nodes[records[size_t(instance) * recordsPerInstance].words[0]].rendererKindValue; };
    auto submeshOf = [&](uint32_t instance) { return records[size_t(instance) * recordsPerInstance].words[1]; };
    InstancedDrawRun current{0, 0, 0, 1};
    for (uint32_t i = 1; i < n; ++i)
    {
        const bool full = i - current.firstInstance + current.batchOffset == instanceLimit;
        const bool sameGeometry = meshOf(i) == meshOf(current.firstInstance) && submeshOf(i) == submeshOf(current.firstInstance);
        if (sameGeometry && !full)
            continue;
        current.instanceCount = i - current.firstInstance;
        runs.push_back(current);
        const uint32_t offset = full ? 0 : current.batchOffset + current.instanceCount;
        current = InstancedDrawRun{i, 0, offset, uint8_t(sameGeometry ? 0 : 1)};
    }
    current.instanceCount = n - current.firstInstance;
    runs.push_back(current);
}

bool PrepareMeshInstancedGeometry(const void* customData, uint32_t channelMask, uint32_t submesh, MeshDrawBindings& bindings, DrawBuffersRange& range,
    uint32_t&)
{
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(customData);
    GfxDevice* device = GetGfxDevice();
    return data != nullptr && device != nullptr && SetupMeshDrawForSubMesh(bindings, range, *device, *data, channelMask, submesh);
}

void RenderInstancedBatches(const InstancedPropertyLayout& layout, RenderNodeQueue& queue, const InstanceRecord* records, uint32_t recordCount,
    uint32_t channelMask, RenderNodeInstancedPrepareCallback prepare)
{
    GfxDevice* device = GetGfxDevice();
    const InstanceRecordLayout recordLayout = GetInstanceRecordLayout(layout.GetBuiltinMask());
    const uint32_t e = recordLayout.recordsPerInstance;
    const uint32_t n = records != nullptr ? recordCount / e : 0;
    if (device == nullptr || n == 0 || prepare == nullptr || layout.GetMaxInstances() <= 0)
        return;
    const size_t nodeCount = queue.GetNodeCount();
    for (uint32_t i = 0; i < n; ++i)
        if (records[size_t(i) * e].words[0] >= nodeCount)
        {
            ErrorStringMsg("Instanced draw skipped: instance %u names render node %u of %u", i, records[size_t(i) * e].words[0], unsigned(nodeCount));
            return;
        }
    const RenderNode* nodes = queue.GetNodes().data();
    const RenderNode& firstNode = nodes[records[0].words[0]];
    if ((layout.GetBuiltinMask() & kMatrixRows) != 0)
        device->SetNormalizationBackface((uint32_t(firstNode.rendererData.transformType) & kOddNegativeScaleTransform) != 0);
    else
        device->SetWorldMatrixAndType(firstNode.rendererData.worldMatrix, firstNode.rendererData.transformType);

    const uint32_t limit = uint32_t(layout.GetMaxInstances());
    dynamic_array<InstancedDrawRun> runs(MemLabelIdentifier::TempAlloc);
    SplitInstancedRuns(queue, records, e, n, limit, runs);

    const FastPropertyName baseInstanceName = GetBaseInstanceIDPropertyName();
    ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
    sheet.SetFloat(baseInstanceName, 0.0f);
    InstancedBatchBuffers buffers(layout);
    MeshDrawBindings bindings;
    DrawBuffersRange range;
    uint32_t extra = 0;
    bool drawable = false;
    for (const InstancedDrawRun& run : runs)
    {
        const InstanceRecord* runRecords = records + size_t(run.firstInstance) * e;
        if (run.batchOffset == 0)
        {
            const uint32_t batchCount = std::min(limit, n - run.firstInstance);
            PrepareInstancedConstantBuffers(layout, *device, buffers, batchCount);
            RendererInstanceNodeList nodeList;
            nodeList.records = runRecords;
            nodeList.layout = recordLayout;
            nodeList.queue = &queue;
            JobGroupHandle fence;
            ScheduleRendererInstanceDataJob(layout, fence, buffers.blocks, 0, batchCount, nodeList);
            queue.AddFence(fence);
            device->UpdateConstantBuffersFromJob(fence, buffers.blocks.data(), buffers.bufferIDs.data(), buffers.sizes.data(), int32_t(buffers.blocks.size()));
        }
        if (run.newGeometry)
        {
            bindings = MeshDrawBindings();
            range = DrawBuffersRange();
            drawable = prepare(nodes[runRecords[0].words[0]].rendererKindData, channelMask, runRecords[0].words[1], bindings, range, extra);
        }
        if (!drawable)
            continue;
        sheet.SetFloat(baseInstanceName, float(run.batchOffset) + 0.5f);
        device->SetShaderPropertiesCopied(sheet);
        range.instanceCount = run.instanceCount;
        range.baseInstance = run.batchOffset;
        DrawBuffersWithIndexBuffer(*device, bindings, &range, 1);
    }
    RestoreInstancedConstantBuffers(layout, *device, buffers);
}

void SetSpriteInstanceAccess(const SpriteInstanceAccess* access)
{
    s_SpriteInstanceAccess = access;
}

bool CheckSpriteRendererForInstancing(const InstanceRecord* firstInstance, const RenderNode* nodes)
{
    const RenderNode& node = nodes[firstInstance[0].words[0]];
    if (s_SpriteInstanceAccess != nullptr && s_SpriteInstanceAccess->isSpriteNode(node) && node.rendererKindData != nullptr)
        return true;
    DebugStringToFileFormat(kLogModeWarning, "", 0, node.instanceID,
        "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.");
    return false;
}

void WriteRendererInstanceProperties(const InstancedProperty* properties, uint32_t propertyCount, uint32_t groupMask, void* const* blocks, uint32_t first,
    uint32_t count, const ShaderPropertySheet* materialSheet, const RendererInstanceNodeList& nodeList)
{
    static const ShaderPropertySheet s_NoValues(MemLabelIdentifier::TempAlloc);
    const ShaderPropertySheet& defaults = materialSheet != nullptr ? *materialSheet : s_NoValues;
    const RenderNode* nodes = nodeList.queue->GetNodes().data();
    const uint32_t e = nodeList.layout.recordsPerInstance;
    float values[32];
    for (uint32_t k = 0; k < propertyCount; ++k)
    {
        const InstancedProperty& property = properties[k];
        const uint32_t row = property.builtin;
        const uint32_t components = MergeInstancedGroup(properties, propertyCount, k, groupMask);
        const InstancedPropertyType type = property.GetType();
        if (!IsInstancedValueWritable(type, components))
        {
            LogUnsupportedInstancedProperty(property.name);
            continue;
        }
        uint8_t* base = static_cast<uint8_t*>(blocks[property.bufferIndex]) + property.offset;
        if (row != kInstancedPropertyNotBuiltin)
        {
            // The sprite rows read sprite node data: a batch led by another kind writes nothing.
            if ((row == 2 || row == 3) && count != 0 && !CheckSpriteRendererForInstancing(nodeList.records + size_t(first) * e, nodes))
                continue;
            for (uint32_t i = 0; i < count; ++i)
            {
                const InstanceRecord* records = nodeList.records + size_t(first + i) * e;
                const RenderNode& node = nodes[records[0].words[0]];
                if (!BuiltinInstanceValues(row, components, type, node, records, nodeList.layout, values))
                {
                    LogUnhandledInstancedProperty(property.name);
                    break;
                }
                WriteInstancedValue(base + size_t(i) * property.stride, type, components, values);
            }
            continue;
        }
        // Ordinary properties: one lookup per run of instances whose blocks share a hash.
        const int32_t kind = int32_t(property.GetShape());
        uint32_t i = 0;
        while (i < count)
        {
            const InstanceRecord* records = nodeList.records + size_t(first + i) * e;
            uint32_t hash = 0;
            const ShaderPropertySheet* block = InstanceBlockOf(nodes[records[0].words[0]], records[0].words[1], hash);
            const InstancePropertySource source = FindInstancePropertySource(property.name, kind, block, defaults);
            do
            {
                const InstanceRecord* own = nodeList.records + size_t(first + i) * e;
                uint32_t ownHash = 0;
                const ShaderPropertySheet* ownBlock = InstanceBlockOf(nodes[own[0].words[0]], own[0].words[1], ownHash);
                if (i != 0 && ownHash != hash)
                    break;
                std::memset(values, 0, sizeof(values));
                const ShaderPropertySheet* from = source.result == kInstancePropertyFromInstance ? ownBlock : source.result == kInstancePropertyFromDefault ? &defaults : nullptr;
                if (from != nullptr && size_t(source.valueOffset) + components * 4 <= from->GetValueByteCount())
                    std::memcpy(values, from->GetValueBytes() + source.valueOffset, components * 4);
                WriteInstancedValue(base + size_t(i) * property.stride, type, components, values);
                ++i;
            } while (i < count);
        }
    }
}
