// Canvas batching: the render entries of a canvas become a few draw calls. A job flattens the
// entries into one record per drawn sub-mesh, gives each record a depth on an overlap grid (records
// that overlap keep their hierarchy order, the others may draw together), sorts by depth,
// material and texture, cuts batches and draw calls with their six shader properties, and writes
// the canvas's vertices and 16-bit indices into its geometry buffers.
//
// The main thread schedules and waits (CanvasBatchOutput::Sync) before it reads the output or
// changes the render data; the job reads only the render data and what scheduling copied.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/UI/UIStructs.h"

namespace UI
{
struct CanvasBatchSettings
{
    bool cullEmptyRectangles = true; // not for world canvases
    float bucketSize = 0.1f;         // overlap cells as a fraction of the canvas size
    int32_t minimumCellSize = 120;
    int32_t channelFlags = 0;        // 1, 2, 4: texture coordinates 1-3; 8 normal; 16 tangent
    uint32_t entryCount = 0;         // 0: draw nothing (group alpha 0)
    bool linearColors = false;       // colours from sRGB to linear
};

// The canvas vertex: position, [normal], [tangent], colour, uv0, [uv1], [uv2], [uv3].
uint32_t GetCanvasVertexStride(int32_t channelFlags);
uint32_t GetCanvasChannelMask(int32_t channelFlags);

// Starts the batch jobs of one canvas (after Sync): buffers sized for the render data's totals,
// the previous output reset. The render data must stay unchanged until the output is synced.
void ScheduleCanvasBatchJobs(CanvasRenderData& data, CanvasBatchOutput& output, const CanvasBatchSettings& settings);

// sRGB to linear: v / 12.92 up to 0.04045, ((v + 0.055) / 1.055)^2.4 below 1, 1 at 1, v^2.2 above.
float CanvasSRGBToLinear(float value);

// Batch compatibility for the overlap grid and the sort (exposed for tests): the records share
// a draw call only when they match in material, clipping (and clip rectangle within 1e-6),
// texture and alpha-only flag.
struct CanvasBatchRecord
{
    int32_t material = 0;
    uint32_t texture = 0;
    uint32_t alphaTexture = 0;
    Vector4f texelSize = Vector4f(0, 0, 0, 0);
    CanvasMeshData* mesh = nullptr; // counted while the job runs
    CanvasMeshData::SubMesh subMesh;
    uint32_t index = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Vector4f rectMin = Vector4f(0, 0, 0, 0);
    Vector4f rectMax = Vector4f(0, 0, 0, 0);
    MinMaxAABB bounds = EmptyCanvasBounds();
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float inheritedAlpha = 1.0f;
    Rectf clipRect;
    bool alphaOnly = false;
    bool clipping = false;
    bool separator = false;
    bool flat = true;
};
bool AreCanvasRecordsBatchCompatible(const CanvasBatchRecord& stored, const CanvasBatchRecord& next);
} // namespace UI
