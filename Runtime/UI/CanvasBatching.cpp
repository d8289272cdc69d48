#include "Runtime/UI/CanvasBatching.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
// The overlap grid never holds more cells than this on an axis: a record spanning more (or not
// finite) gets depth 0 and is stored nowhere.
constexpr int64_t kMaxCellsPerAxis = 4096;
// Beyond this the grid's cells grow instead (the depths do not depend on the cell size).
constexpr int64_t kMaxGridCells = int64_t(1) << 20;
constexpr float kClipTolerance = 1e-6f;

struct CanvasPropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName mainTexTexelSize{"_MainTex_TexelSize"};
    FastPropertyName alphaTex{"_AlphaTex"};
    FastPropertyName textureSampleAdd{"_TextureSampleAdd"};
    FastPropertyName useClipRect{"_UseClipRect"};
    FastPropertyName clipRect{"_ClipRect"};
};

// Interned on the main thread (at the first scheduling) before any job reads them.
const CanvasPropertyNames& GetCanvasPropertyNames()
{
    static const CanvasPropertyNames s_Names;
    return s_Names;
}

struct GeometryInstruction
{
    UI::CanvasMeshData* mesh;
    UI::CanvasMeshData::SubMesh subMesh;
    Matrix4x4f matrix;
    ColorRGBAf color;
    uint32_t drawCallBaseVertex;
    uint32_t drawCallVertexCount;
};

struct SortKey
{
    uint32_t record;
    int32_t depth;
    int32_t material;
    uint32_t texture;
};

// What one flatten range makes: its records in entry order, their bounds and totals.
struct FlattenRange
{
    explicit FlattenRange(MemLabelId label) : records(label) {}

    uint32_t firstEntry = 0;
    uint32_t entryCount = 0;
    dynamic_array<UI::CanvasBatchRecord> records;
    MinMaxAABB bounds = UI::EmptyCanvasBounds();
    uint64_t vertexCount = 0;
    uint64_t indexCount = 0;
};

// The geometry job's own record: it outlives the batch job (the device finishes it, maybe after
// the canvas synced) and frees itself. The device writes the mapped memory into its head.
struct CanvasGeometryJob
{
    explicit CanvasGeometryJob(MemLabelId label) : instructions(label) {}

    GeometryJobData mapped;
    JobGroupHandle batches; // written before the geometry job may start
    bool throughDevice = false;
    int32_t channelFlags = 0;
    uint32_t stride = 0;
    bool linearColors = false;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    dynamic_array<GeometryInstruction> instructions; // each holds a count on its mesh
};

struct CanvasBatchJob
{
    explicit CanvasBatchJob(MemLabelId label) : loadedMaterials(label), ranges(label), records(label) {}

    UI::CanvasRenderData* data = nullptr;
    UI::CanvasBatchOutput* output = nullptr;
    UI::CanvasBatchSettings settings;
    const CanvasPropertyNames* names = nullptr;
    dynamic_array<uint8_t> loadedMaterials; // per entry: bit k when material k is in memory
    dynamic_array<FlattenRange> ranges;
    dynamic_array<UI::CanvasBatchRecord> records;
    CanvasGeometryJob* geometry = nullptr;
};

bool RectanglesOverlap(const UI::CanvasBatchRecord& a, const Vector4f& bMin, const Vector4f& bMax)
{
    // Strict on all four sides.
    return a.rectMin.x < bMax.x && bMin.x < a.rectMax.x && a.rectMin.y < bMax.y && bMin.y < a.rectMax.y;
}

bool SameClip(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipTolerance && std::fabs(a.y - b.y) <= kClipTolerance && std::fabs(a.width - b.width) <= kClipTolerance &&
           std::fabs(a.height - b.height) <= kClipTolerance;
}

// Whether the record joins a draw call started by first.
bool JoinsDrawCall(const UI::CanvasBatchRecord& first, const UI::CanvasBatchRecord& record)
{
    return !record.separator && record.material == first.material && record.clipping == first.clipping && record.texture == first.texture &&
           record.alphaOnly == first.alphaOnly && (!first.clipping || SameClip(first.clipRect, record.clipRect));
}

bool MeshIsDrawable(const UI::CanvasMeshData& mesh, const UI::CanvasMeshData::SubMesh& subMesh)
{
    const uint64_t firstIndex = subMesh.firstByte / 2;
    return (subMesh.firstByte & 1) == 0 && firstIndex + subMesh.indexCount <= mesh.indices.size() &&
           uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= mesh.GetVertexCount() && subMesh.vertexCount <= UI::kCanvasMaxDrawCallVertices;
}

// --- flatten ---

// One range of entries into records; the range sums what it made.
void FlattenEntries(const CanvasBatchJob& job, FlattenRange& range)
{
    const UI::CanvasRenderData& data = *job.data;
    for (uint32_t e = range.firstEntry; e < range.firstEntry + range.entryCount; ++e)
    {
        const UI::CanvasRenderEntry& entry = data.entries[e];
        if (entry.separator)
        {
            UI::CanvasBatchRecord record;
            record.separator = true;
            record.matrix = entry.matrix;
            record.rectMin = entry.rectMin;
            record.rectMax = entry.rectMax;
            record.color = entry.color;
            record.inheritedAlpha = entry.inheritedAlpha;
            record.flat = entry.flat;
            range.records.push_back(record);
            continue;
        }
        const uint32_t materials = std::max<uint32_t>(1, entry.materialCount);
        for (uint32_t k = 0; k < materials; ++k)
        {
            if (entry.cull || entry.mesh == nullptr || k >= entry.materialCount || k >= entry.subMeshCount)
                continue;
            const float width = entry.canvasBounds.m_Max.x - entry.canvasBounds.m_Min.x;
            const float height = entry.canvasBounds.m_Max.y - entry.canvasBounds.m_Min.y;
            if (job.settings.cullEmptyRectangles && !(width > 0.0f && height > 0.0f))
                continue;
            if (!(entry.inheritedAlpha > 0.0f && entry.color.a > 0.0f))
                continue;
            const UI::CanvasMeshData::SubMesh& subMesh = entry.subMeshes[k];
            if (subMesh.indexCount == 0 || subMesh.vertexCount == 0 || (job.loadedMaterials[e] & (1u << k)) == 0)
                continue;
            if (!MeshIsDrawable(*entry.mesh, subMesh))
                continue;
            if (entry.cullTransparentMesh && entry.mesh->IsFullyTransparent())
                continue;
            UI::CanvasBatchRecord record;
            record.material = entry.materials[k];
            record.texture = entry.texture;
            record.alphaTexture = entry.alphaTexture;
            record.texelSize = entry.texelSize;
            record.mesh = entry.mesh;
            entry.mesh->AddRef();
            record.subMesh = subMesh;
            record.matrix = entry.matrix;
            record.rectMin = entry.rectMin;
            record.rectMax = entry.rectMax;
            record.bounds = entry.canvasBounds;
            record.color = entry.color;
            record.inheritedAlpha = entry.inheritedAlpha;
            record.clipRect = entry.clipRect;
            record.clipping = entry.clipping;
            record.alphaOnly = entry.alphaOnly;
            record.flat = entry.flat;
            range.records.push_back(record);
            range.vertexCount += subMesh.vertexCount;
            range.indexCount += subMesh.indexCount;
            UI::UniteCanvasBounds(range.bounds, record.bounds);
        }
    }
}

void FlattenJob(void* userData, uint32_t index)
{
    CanvasBatchJob& job = *static_cast<CanvasBatchJob*>(userData);
    FlattenEntries(job, job.ranges[index]);
}

// The ranges' records in range order, numbered; the bounds of the ranges that have vertices.
void CombineJob(void* userData)
{
    CanvasBatchJob& job = *static_cast<CanvasBatchJob*>(userData);
    size_t total = 0;
    for (const FlattenRange& range : job.ranges)
        total += range.records.size();
    job.records.reserve(total);
    UI::CanvasBatchOutput& output = *job.output;
    for (FlattenRange& range : job.ranges)
    {
        for (const UI::CanvasBatchRecord& record : range.records)
            job.records.push_back(record);
        if (range.vertexCount != 0)
            UI::UniteCanvasBounds(output.bounds, range.bounds);
        range.records.clear();
    }
    for (uint32_t i = 0; i < job.records.size(); ++i)
        job.records[i].index = i;
    output.recordCount = uint32_t(job.records.size());
}

// --- depths and the sort ---

struct StoredRect
{
    Vector4f rectMin;
    Vector4f rectMax;
    uint32_t record;
    int32_t depth;
};

class OverlapGrid
{
public:
    OverlapGrid(const MinMaxAABB& bounds, float cellSize, MemLabelId label) : m_Cells(label), m_Label(label)
    {
        m_CellSize = std::max(1.0f, cellSize);
        const bool finite = std::isfinite(bounds.m_Min.x) && std::isfinite(bounds.m_Min.y) && std::isfinite(bounds.m_Max.x) && std::isfinite(bounds.m_Max.y);
        if (!finite)
            return;
        for (;;)
        {
            m_OriginX = int64_t(std::floor(double(bounds.m_Min.x) / m_CellSize));
            m_OriginY = int64_t(std::floor(double(bounds.m_Min.y) / m_CellSize));
            m_Width = int64_t(std::ceil(double(bounds.m_Max.x) / m_CellSize)) - m_OriginX + 1;
            m_Height = int64_t(std::ceil(double(bounds.m_Max.y) / m_CellSize)) - m_OriginY + 1;
            if (m_Width * m_Height <= kMaxGridCells)
                break;
            m_CellSize *= 2.0f;
        }
        m_Cells.resize_initialized(size_t(m_Width * m_Height), dynamic_array<StoredRect>(label));
    }

    void Clear()
    {
        for (dynamic_array<StoredRect>& cell : m_Cells)
            cell.clear();
    }

    // The cell range of a rectangle; false when it covers no cell, is not finite or too wide.
    bool CellRange(const UI::CanvasBatchRecord& record, int64_t& x0, int64_t& x1, int64_t& y0, int64_t& y1) const
    {
        const float minX = record.rectMin.x, minY = record.rectMin.y, maxX = record.rectMax.x, maxY = record.rectMax.y;
        if (m_Cells.empty() || !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
            return false;
        const double fx0 = std::floor(double(minX) / m_CellSize), fx1 = std::ceil(double(maxX) / m_CellSize);
        const double fy0 = std::floor(double(minY) / m_CellSize), fy1 = std::ceil(double(maxY) / m_CellSize);
        if (!(fx1 - fx0 <= double(kMaxCellsPerAxis) && fy1 - fy0 <= double(kMaxCellsPerAxis)))
            return false;
        x0 = std::max(int64_t(fx0), m_OriginX);
        x1 = std::min(int64_t(fx1), m_OriginX + m_Width);
        y0 = std::max(int64_t(fy0), m_OriginY);
        y1 = std::min(int64_t(fy1), m_OriginY + m_Height);
        return x0 < x1 && y0 < y1;
    }

    dynamic_array<StoredRect>& Cell(int64_t x, int64_t y) { return m_Cells[size_t((y - m_OriginY) * m_Width + (x - m_OriginX))]; }

private:
    dynamic_array<dynamic_array<StoredRect>> m_Cells;
    MemLabelId m_Label;
    float m_CellSize = 1.0f;
    int64_t m_OriginX = 0, m_OriginY = 0, m_Width = 0, m_Height = 0;
};

int32_t GridDepth(OverlapGrid& grid, const dynamic_array<UI::CanvasBatchRecord>& records, const UI::CanvasBatchRecord& record)
{
    int64_t x0, x1, y0, y1;
    if (!grid.CellRange(record, x0, x1, y0, y1))
        return 0;
    int32_t depth = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
        {
            // The highest overlapping depth, and whether the record batches with every
            // overlapping record there.
            int32_t highest = -1;
            bool compatible = true;
            for (const StoredRect& stored : grid.Cell(x, y))
            {
                if (stored.depth < highest || !RectanglesOverlap(record, stored.rectMin, stored.rectMax))
                    continue;
                const bool batches = UI::AreCanvasRecordsBatchCompatible(records[stored.record], record);
                compatible = stored.depth == highest ? compatible && batches : batches;
                highest = stored.depth;
            }
            if (highest >= 0)
                depth = std::max(depth, compatible ? highest : highest + 1);
        }
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            grid.Cell(x, y).push_back(StoredRect{record.rectMin, record.rectMax, record.index, depth});
    return depth;
}

void SortRecords(CanvasBatchJob& job)
{
    dynamic_array<UI::CanvasBatchRecord>& records = job.records;
    const UI::CanvasBatchOutput& output = *job.output;
    float b = 120.0f;
    if (!records.empty() && !UI::IsEmptyCanvasBounds(output.bounds))
    {
        const float extent = std::fabs(std::max(output.bounds.m_Max.x - output.bounds.m_Min.x, output.bounds.m_Max.y - output.bounds.m_Min.y));
        b = std::trunc(std::min(extent * job.settings.bucketSize, 2147483520.0f));
    }
    const float cellSize = std::max(float(job.settings.minimumCellSize), b);
    OverlapGrid grid(output.bounds, cellSize, MemLabelIdentifier::Renderer);

    dynamic_array<SortKey> keys(MemLabelIdentifier::Renderer);
    keys.resize_uninitialized(records.size());
    int32_t base = 0, highest = 0;
    bool afterRun = false;
    for (uint32_t i = 0; i < records.size(); ++i)
    {
        const UI::CanvasBatchRecord& record = records[i];
        int32_t depth;
        if (record.flat && !record.separator)
        {
            if (afterRun)
            {
                grid.Clear();
                base = highest + 1;
                afterRun = false;
            }
            depth = GridDepth(grid, records, record) + base;
            highest = std::max(highest, depth);
        }
        else
        {
            depth = ++highest;
            afterRun = true;
        }
        keys[i] = SortKey{i, depth, record.material, record.texture};
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.texture != b.texture)
            return a.texture < b.texture;
        return a.record < b.record;
    });
    dynamic_array<UI::CanvasBatchRecord> sorted(MemLabelIdentifier::Renderer);
    sorted.reserve(records.size());
    for (const SortKey& key : keys)
        sorted.push_back(records[key.record]);
    records.swap(sorted);
}

// --- batches and draw calls ---

ShaderPropertySheet* TakeSheet(UI::CanvasBatchOutput& output, uint32_t slot)
{
    if (slot < output.drawCalls.size())
    {
        ShaderPropertySheet*& sheet = output.drawCalls[slot].properties;
        if (sheet != nullptr && sheet->GetRefCount() == 1)
        {
            sheet->Clear(true);
            return sheet;
        }
        if (sheet != nullptr)
            sheet->Release();
        sheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        return sheet;
    }
    output.drawCalls.push_back();
    output.drawCalls.back().properties = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
    return output.drawCalls.back().properties;
}

void SetDrawCallProperties(ShaderPropertySheet& sheet, const CanvasPropertyNames& names, const UI::CanvasBatchRecord& first)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    sheet.SetTextureWithID(names.mainTex, first.texture, kTexDim2D);
    sheet.SetVector(names.mainTexTexelSize, first.texelSize);
    sheet.SetTextureWithID(names.alphaTex, first.alphaTexture, kTexDim2D);
    sheet.SetVector(names.textureSampleAdd, first.alphaOnly ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
    sheet.SetFloat(names.useClipRect, first.clipping ? 1.0f : 0.0f);
    const Rectf& clip = first.clipRect;
    sheet.SetVector(names.clipRect, first.clipping ? Vector4f(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height)
                                                   : Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity));
}

ColorRGBAf InstructionColor(const UI::CanvasBatchRecord& record, bool linear)
{
    ColorRGBAf color = record.color;
    if (linear)
        color = ColorRGBAf(UI::CanvasSRGBToLinear(color.r), UI::CanvasSRGBToLinear(color.g), UI::CanvasSRGBToLinear(color.b), color.a);
    color.a = record.color.a * record.inheritedAlpha;
    return color;
}

void BuildBatches(CanvasBatchJob& job)
{
    UI::CanvasBatchOutput& output = *job.output;
    const dynamic_array<UI::CanvasBatchRecord>& records = job.records;
    uint32_t V = 0, I = 0;
    uint32_t drawCalls = 0;
    output.bounds = UI::EmptyCanvasBounds();
    size_t i = 0;
    while (i < records.size())
    {
        if (records[i].separator)
        {
            UI::CanvasBatch batch;
            batch.nestedCanvas = true;
            output.batches.push_back(batch);
            ++i;
            continue;
        }
        UI::CanvasBatch batch;
        batch.material = records[i].material;
        batch.firstDrawCall = drawCalls;
        while (i < records.size() && !records[i].separator && records[i].material == batch.material)
        {
            const UI::CanvasBatchRecord& first = records[i];
            ShaderPropertySheet* sheet = TakeSheet(output, drawCalls);
            SetDrawCallProperties(*sheet, *job.names, first);
            UI::CanvasDrawRange& range = output.drawCalls[drawCalls].range;
            range = UI::CanvasDrawRange();
            range.firstIndexByte = 2 * I;
            range.baseVertex = V;
            dynamic_array<GeometryInstruction>& instructions = job.geometry->instructions;
            const size_t firstInstruction = instructions.size();
            while (i < records.size() && JoinsDrawCall(first, records[i]) &&
                   uint64_t(range.vertexCount) + records[i].subMesh.vertexCount <= UI::kCanvasMaxDrawCallVertices)
            {
                const UI::CanvasBatchRecord& record = records[i];
                GeometryInstruction instruction;
                instruction.mesh = record.mesh;
                instruction.subMesh = record.subMesh;
                instruction.matrix = record.matrix;
                instruction.color = InstructionColor(record, job.settings.linearColors);
                instruction.drawCallBaseVertex = range.baseVertex;
                instruction.drawCallVertexCount = 0;
                instructions.push_back(instruction);
                V += record.subMesh.vertexCount;
                I += record.subMesh.indexCount;
                range.vertexCount += record.subMesh.vertexCount;
                range.indexCount += record.subMesh.indexCount;
                UI::UniteCanvasBounds(output.bounds, record.bounds);
                ++i;
            }
            for (size_t n = firstInstruction; n < instructions.size(); ++n)
                instructions[n].drawCallVertexCount = range.vertexCount;
            ++drawCalls;
            ++batch.drawCallCount;
        }
        output.batches.push_back(batch);
    }
    output.drawCallCount = drawCalls;
    output.vertexCount = V;
    output.indexCount = I;
    job.geometry->vertexCount = V;
    job.geometry->indexCount = I;
}

// --- geometry ---

void WriteGeometry(CanvasGeometryJob& job)
{
    const int32_t flags = job.channelFlags;
    const uint32_t stride = job.stride;
    const bool normals = (flags & 8) != 0, tangents = (flags & 16) != 0;
    // The buffers were mapped for the renderers' totals, which the written counts never pass.
    if (job.mapped.vertices == nullptr || job.mapped.indices == nullptr || uint64_t(stride) * job.vertexCount > job.mapped.vertexBytes ||
        uint64_t(2) * job.indexCount > job.mapped.indexBytes)
        return;
    uint8_t* out = static_cast<uint8_t*>(job.mapped.vertices);
    uint16_t* indexOut = static_cast<uint16_t*>(job.mapped.indices);
    uint32_t cursor = 0;
    const bool linear = job.linearColors;
    for (const GeometryInstruction& instruction : job.instructions)
    {
        const UI::CanvasMeshData& mesh = *instruction.mesh;
        const uint32_t first = instruction.subMesh.firstVertex;
        for (uint32_t v = 0; v < instruction.subMesh.vertexCount; ++v)
        {
            const uint32_t source = first + v;
            uint8_t* at = out;
            const Vector3f position = UI::CanvasTransformPoint(instruction.matrix, mesh.positions[source]);
            memcpy(at, &position, 12);
            at += 12;
            if (normals)
            {
                const Vector3f n = UI::CanvasTransformVector(instruction.matrix, mesh.normals.empty() ? Vector3f(0, 0, -1) : mesh.normals[source]);
                memcpy(at, &n, 12);
                at += 12;
            }
            if (tangents)
            {
                const Vector4f t = mesh.tangents.empty() ? Vector4f(1, 0, 0, -1) : mesh.tangents[source];
                const Vector3f xyz = UI::CanvasTransformVector(instruction.matrix, Vector3f(t.x, t.y, t.z));
                const Vector4f written(xyz.x, xyz.y, xyz.z, t.w);
                memcpy(at, &written, 16);
                at += 16;
            }
            ColorRGBAf color(1, 1, 1, 1);
            if (mesh.colorKind == UI::CanvasMeshData::kFloatColors)
            {
                const ColorRGBA32 packed = ConvertToColorRGBA32(mesh.floatColors[source]);
                color = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
            }
            else if (!mesh.byteColors.empty())
            {
                const ColorRGBA32 c = mesh.byteColors[source];
                color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            }
            if (linear)
                color = ColorRGBAf(UI::CanvasSRGBToLinear(color.r), UI::CanvasSRGBToLinear(color.g), UI::CanvasSRGBToLinear(color.b), color.a);
            const ColorRGBAf& tint = instruction.color;
            const ColorRGBA32 packed = ConvertToColorRGBA32(ColorRGBAf(color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a));
            memcpy(at, &packed, 4);
            at += 4;
            for (int32_t set = 0; set < 4; ++set)
            {
                if (set > 0 && (flags & (1 << (set - 1))) == 0)
                    continue;
                const Vector2f uv = mesh.uv[set].empty() ? Vector2f(0, 0) : mesh.uv[set][source];
                memcpy(at, &uv, 8);
                at += 8;
            }
            out += stride;
        }
        // Indices count from the draw call's base vertex, clamped into the draw call.
        const int64_t offset = int64_t(cursor) - int64_t(first) - int64_t(instruction.drawCallBaseVertex);
        const int64_t last = int64_t(instruction.drawCallVertexCount) - 1;
        const uint16_t* indices = mesh.indices.data() + instruction.subMesh.firstByte / 2;
        for (uint32_t n = 0; n < instruction.subMesh.indexCount; ++n)
            *indexOut++ = uint16_t(std::clamp<int64_t>(int64_t(indices[n]) + offset, 0, std::max<int64_t>(last, 0)));
        cursor += instruction.subMesh.vertexCount;
    }
}

void SortJob(void* userData)
{
    SortRecords(*static_cast<CanvasBatchJob*>(userData));
}

// Writes the geometry, drops the meshes' counts and frees the record.
void WriteGeometryAndFinish(CanvasGeometryJob* job)
{
    WriteGeometry(*job);
    for (GeometryInstruction& instruction : job->instructions)
        instruction.mesh->Release();
    KESTU_DELETE(job, MemLabelIdentifier::Renderer);
}

// The device's geometry job: the batch job first.
void GeometryJob(void* userData)
{
    CanvasGeometryJob* job = reinterpret_cast<CanvasGeometryJob*>(static_cast<GeometryJobData*>(userData));
    WaitForJobGroupHandle(job->batches);
    WriteGeometryAndFinish(job);
}

void BatchJob(void* userData)
{
    CanvasBatchJob& job = *static_cast<CanvasBatchJob*>(userData);
    BuildBatches(job);
    // Every drawn record became an instruction: its mesh count now belongs to the geometry job.
    for (UI::CanvasBatchRecord& record : job.records)
        record.mesh = nullptr;
    CanvasGeometryJob* geometry = job.geometry;
    job.geometry = nullptr;
    if (!geometry->throughDevice)
        WriteGeometryAndFinish(geometry);
}

// Flatten in ranges of at least this many entries (at most 16 ranges, the job system's rule).
constexpr int32_t kFlattenEntriesPerRange = 1024;
constexpr int32_t kMaxFlattenRanges = 16;
} // namespace

float UI::CanvasSRGBToLinear(float value)
{
    return GammaToLinearSpace(value);
}

bool UI::AreCanvasRecordsBatchCompatible(const CanvasBatchRecord& stored, const CanvasBatchRecord& next)
{
    if (!next.flat || next.separator || stored.material != next.material || stored.clipping != next.clipping || stored.texture != next.texture ||
        stored.alphaOnly != next.alphaOnly)
        return false;
    return !(stored.clipping && next.clipping) || SameClip(stored.clipRect, next.clipRect);
}

uint32_t UI::GetCanvasVertexStride(int32_t channelFlags)
{
    uint32_t stride = 24;
    if (channelFlags & 8)
        stride += 12;
    if (channelFlags & 16)
        stride += 16;
    for (int32_t bit : {1, 2, 4})
        if (channelFlags & bit)
            stride += 8;
    return stride;
}

uint32_t UI::GetCanvasChannelMask(int32_t channelFlags)
{
    uint32_t mask = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0);
    if (channelFlags & 8)
        mask |= ChannelBit(kShaderChannelNormal);
    if (channelFlags & 16)
        mask |= ChannelBit(kShaderChannelTangent);
    for (int32_t set = 1; set < 4; ++set)
        if (channelFlags & (1 << (set - 1)))
            mask |= ChannelBit(kShaderChannelTexCoord0 + set);
    return mask;
}

// --- render data and output ---

UI::CanvasRenderData::CanvasRenderData() : ownerSlots(MemLabelIdentifier::Renderer), entries(MemLabelIdentifier::Renderer)
{
}

UI::CanvasRenderData::~CanvasRenderData()
{
    ReleaseEntries();
}

void UI::CanvasRenderData::ReleaseEntries()
{
    for (CanvasEntrySlot* slot : ownerSlots)
        if (slot != nullptr && slot->owner == this)
            *slot = CanvasEntrySlot();
    ownerSlots.clear();
    for (CanvasRenderEntry& entry : entries)
        if (entry.mesh != nullptr)
            entry.mesh->Release();
    entries.clear();
    vertexTotal = 0;
    indexTotal = 0;
}

void UI::CanvasRenderData::SetEntryRectangle(CanvasRenderEntry& entry, const MinMaxAABB& box)
{
    entry.rectMin = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
    entry.rectMax = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
}

UI::CanvasGeometryBuffers::~CanvasGeometryBuffers()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    FinishGeometry();
    for (GfxBuffer* buffer : {vertexBuffer, indexBuffer})
        if (buffer != nullptr)
        {
            // A job of an earlier frame may still be collected with this buffer mapped.
            GetGeometryJobTasks().FinishJobsWritingTo(*device, buffer);
            device->DeleteBuffer(buffer);
        }
}

bool UI::CanvasGeometryBuffers::Create(uint64_t vertexBytes, uint64_t indexBytes)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return false;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = std::max<uint64_t>(1, vertexBytes);
    vertexDesc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    vertexDesc.updateMode = 1;
    GfxBufferDesc indexDesc;
    indexDesc.size = std::max<uint64_t>(1, indexBytes);
    indexDesc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    indexDesc.updateMode = 1;
    vertexBuffer = device->CreateBuffer(vertexDesc);
    indexBuffer = device->CreateBuffer(indexDesc);
    if (vertexBuffer == nullptr || indexBuffer == nullptr)
    {
        ErrorString("The device refused a canvas's geometry buffers; the canvas is not drawn.");
        return false;
    }
    // Storage for the geometry jobs' writes: a device gives a created buffer none before this.
    device->UpdateBuffer(vertexBuffer, nullptr, 0);
    device->UpdateBuffer(indexBuffer, nullptr, 0);
    vertexBufferBytes = uint32_t(vertexDesc.size);
    indexBufferBytes = uint32_t(indexDesc.size);
    return true;
}

void UI::CanvasGeometryBuffers::FinishGeometry()
{
    if (IsGeometryJobFenceConsumed(fence))
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    // A fence of an earlier frame was finished at that frame's end.
    if (device != nullptr && fenceFrame == GetGeometryJobTasks().GetFrame())
        device->PutGeometryJobGroupHandle(fence);
    fence = kGeometryJobNoFence;
}

UI::CanvasBatchOutput::CanvasBatchOutput() : batches(MemLabelIdentifier::Renderer), drawCalls(MemLabelIdentifier::Renderer)
{
}

UI::CanvasBatchOutput::~CanvasBatchOutput()
{
    Free();
    for (CanvasDrawCall& call : drawCalls)
        if (call.properties != nullptr)
            call.properties->Release();
    drawCalls.clear();
}

void UI::CanvasBatchOutput::Sync()
{
    if (jobData == nullptr)
        return;
    SyncJobGroupHandle(jobs);
    if (buffers != nullptr)
        buffers->FinishGeometry();
    KESTU_DELETE(static_cast<CanvasBatchJob*>(jobData), MemLabelIdentifier::Renderer);
    jobData = nullptr;
}

void UI::CanvasBatchOutput::Free()
{
    Sync();
    for (CanvasDrawCall& call : drawCalls)
        if (call.properties != nullptr)
        {
            call.properties->Release();
            call.properties = nullptr;
        }
    drawCalls.clear();
    batches.clear();
    drawCallCount = recordCount = vertexCount = indexCount = 0;
    bounds = EmptyCanvasBounds();
    if (buffers != nullptr)
        buffers->Release();
    buffers = nullptr;
}

void UI::ScheduleCanvasBatchJobs(CanvasRenderData& data, CanvasBatchOutput& output, const CanvasBatchSettings& settings)
{
    output.Sync();
    output.batches.clear();
    output.drawCallCount = output.recordCount = output.vertexCount = output.indexCount = 0;
    output.bounds = EmptyCanvasBounds();
    output.channelMask = GetCanvasChannelMask(settings.channelFlags);
    output.stride = GetCanvasVertexStride(settings.channelFlags);
    output.channelFlags = settings.channelFlags;

    // Buffers: kept while only the canvas holds them; sized in 64 bits, refused past 2 GB.
    const uint64_t vertexBytes = uint64_t(output.stride) * data.vertexTotal;
    const uint64_t indexBytes = uint64_t(2) * data.indexTotal;
    if (vertexBytes > uint64_t(INT32_MAX) || indexBytes > uint64_t(INT32_MAX))
    {
        ErrorStringMsg("A canvas holds more geometry than one buffer can take (%u vertices, %u indices); it is not drawn.", data.vertexTotal,
            data.indexTotal);
        return;
    }
    // The pair is kept while only the canvas holds it and it is large enough.
    CanvasGeometryBuffers* buffers = output.buffers;
    if (buffers != nullptr &&
        (buffers->GetRefCount() != 1 || buffers->vertexBufferBytes < vertexBytes || buffers->indexBufferBytes < indexBytes || buffers->vertexBuffer == nullptr))
    {
        buffers->Release();
        output.buffers = buffers = nullptr;
    }
    if (buffers == nullptr && (vertexBytes != 0 || indexBytes != 0))
    {
        output.buffers = buffers = KESTU_NEW(CanvasGeometryBuffers, MemLabelIdentifier::Geometry, MemLabelIdentifier::Geometry);
        buffers->Create(vertexBytes, indexBytes);
    }
    if (settings.entryCount == 0 || data.vertexTotal == 0 || data.indexTotal == 0)
        return;

    CanvasBatchJob* job = KESTU_NEW(CanvasBatchJob, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    job->data = &data;
    job->output = &output;
    job->settings = settings;
    job->names = &GetCanvasPropertyNames();
    CanvasGeometryJob* geometry = KESTU_NEW(CanvasGeometryJob, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    geometry->channelFlags = settings.channelFlags;
    geometry->stride = output.stride;
    geometry->linearColors = settings.linearColors;
    GfxDevice* device = GetUncheckedGfxDevice();
    // Read back only while the record is still ours: without the device the batch job frees it.
    const bool throughDevice = device != nullptr && buffers != nullptr && buffers->vertexBuffer != nullptr && buffers->indexBuffer != nullptr;
    geometry->throughDevice = throughDevice;
    job->geometry = geometry;
    // Materials are looked up here: the instance-ID map is the main thread's.
    const uint32_t count = std::min<uint32_t>(settings.entryCount, uint32_t(data.entries.size()));
    job->loadedMaterials.resize_initialized(count, 0);
    for (uint32_t e = 0; e < count; ++e)
    {
        const CanvasRenderEntry& entry = data.entries[e];
        for (uint32_t k = 0; k < entry.materialCount && k < kCanvasMaxSubMeshes; ++k)
            if (entry.materials[k] != 0 && InstanceIDMapFind(entry.materials[k]) != nullptr)
                job->loadedMaterials[e] |= uint8_t(1u << k);
        for (uint32_t k = 0; k < entry.subMeshCount && k < entry.materialCount; ++k)
            if (entry.subMeshes[k].vertexCount > kCanvasMaxDrawCallVertices)
            {
                const Object* renderer = entry.rendererInstanceID != 0 ? InstanceIDMapFind(entry.rendererInstanceID) : nullptr;
                DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, entry.rendererInstanceID,
                    "Canvas element '%s' has more than 65535 vertices and is not drawn", renderer != nullptr ? renderer->GetName() : "");
                break;
            }
    }
    JobRange ranges[kMaxFlattenRanges];
    const int32_t rangeCount = IsJobQueueCreated() ? ConfigureJobRanges(ranges, int32_t(count), kFlattenEntriesPerRange) : 1;
    if (!IsJobQueueCreated())
        ranges[0] = JobRange{0, int64_t(count), 1};
    job->ranges.resize_initialized(size_t(rangeCount), FlattenRange(MemLabelIdentifier::Renderer));
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        job->ranges[r].firstEntry = uint32_t(ranges[r].first);
        job->ranges[r].entryCount = uint32_t(ranges[r].count);
    }
    output.jobData = job;
    if (!IsJobQueueCreated())
    {
        // No workers: the same steps on this thread.
        FlattenJob(job, 0);
        CombineJob(job);
        SortJob(job);
        BatchJob(job);
    }
    else
    {
        // Flatten ranges, combine, sort, batches: each waits for the one before. The batch job's
        // handle is what waiting for the canvas's jobs means.
        JobGroupHandle flattened, sorted;
        ScheduleJobForEach(flattened, &FlattenJob, job, uint32_t(rangeCount), &CombineJob);
        ScheduleJobDepends(sorted, &SortJob, job, flattened);
        // The geometry job is scheduled below, so its record still lives when it is told what to wait for.
        if (throughDevice)
            geometry->batches = JobGroupHandle();
        ScheduleJobDepends(output.jobs, &BatchJob, job, sorted);
        if (throughDevice)
            geometry->batches = output.jobs;
    }
    if (!throughDevice)
        return;
    // The geometry job writes through the device's geometry jobs into the buffers mapped for
    // the renderers' totals; it waits for the batch job first.
    GeometryJobInstruction instruction;
    instruction.fence = GetGeometryJobTasks().CreateFence(true);
    instruction.data = &geometry->mapped;
    instruction.vertexBuffer = buffers->vertexBuffer;
    instruction.vertexBytes = uint32_t(vertexBytes);
    instruction.indexBuffer = buffers->indexBuffer;
    instruction.indexBytes = uint32_t(indexBytes);
    buffers->fence = instruction.fence;
    buffers->fenceFrame = GetGeometryJobTasks().GetFrame();
    device->ScheduleGeometryJobs(&GeometryJob, &instruction, 1);
}
