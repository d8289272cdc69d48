// What a canvas keeps for drawing between frames: the render data its update works on (one
// render entry per canvas renderer, two for a renderer with a pop instruction, one separator per
// nested canvas, in hierarchy order) and the output of its batching (batches, draw calls with
// their property sheets, the geometry of the whole canvas and the bounds of what it draws, in
// root-canvas space).
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

class GfxBuffer;
class ShaderPropertySheet;

namespace UI
{
// The transform-change interests of the canvas classes: kinds 7 (global translation, rotation,
// scale) and 32 (sibling order).
constexpr uint32_t kCanvasTRSInterest = (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) |
                                        (1u << TransformChangeDispatch::kInterestedInGlobalRotation) |
                                        (1u << TransformChangeDispatch::kInterestedInGlobalScale);
constexpr uint32_t kCanvasSiblingInterest = 1u << TransformChangeDispatch::kInterestedInSiblingOrder;

enum CanvasRenderDataFlags : uint16_t
{
    kCanvasBatchesDirty = 1 << 1,
    kCanvasHierarchyDirty = 1 << 2,
};

// m x (p, 1) and the upper 3x3 of m x v, for affine matrices.
inline Vector3f CanvasTransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

inline Vector3f CanvasTransformVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

inline Matrix4x4f CanvasMultiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4f(a, b, out);
    return out;
}

// Canvas renderers draw up to this many sub-meshes; the rest of a mesh is ignored.
constexpr uint32_t kCanvasMaxSubMeshes = 8;
// A draw call addresses its vertices with 16-bit indices.
constexpr uint32_t kCanvasMaxDrawCallVertices = 65535;

// The empty box: every union with it gives the other box.
inline MinMaxAABB EmptyCanvasBounds()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
}

inline bool IsEmptyCanvasBounds(const MinMaxAABB& box)
{
    return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
}

inline void UniteCanvasBounds(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, other.m_Min.x), std::min(box.m_Min.y, other.m_Min.y), std::min(box.m_Min.z, other.m_Min.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, other.m_Max.x), std::max(box.m_Max.y, other.m_Max.y), std::max(box.m_Max.z, other.m_Max.z));
}

// The geometry of a mesh as a canvas renderer last took it: decoded channels, 16-bit indices and
// the sub-mesh ranges. Counted: batch jobs read it while scripts change the mesh.
class CanvasMeshData : public GfxThreadSharedObject
{
public:
    enum ColorKind : uint8_t
    {
        kNoColors = 0,
        kFloatColors = 1,
        kByteColors = 2,
        kOtherColors = 3, // present in a format that never counts as transparent
    };
    struct SubMesh
    {
        uint32_t firstByte = 0; // into indices, 2 bytes an index
        uint32_t indexCount = 0;
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        int32_t topology = 0;
    };

    explicit CanvasMeshData(MemLabelId label)
        : GfxThreadSharedObject(label), positions(label), normals(label), tangents(label), floatColors(label), byteColors(label),
          indices(label), subMeshes(label), uv{dynamic_array<Vector2f>(label), dynamic_array<Vector2f>(label), dynamic_array<Vector2f>(label),
                                                dynamic_array<Vector2f>(label)}
    {
    }

    uint32_t GetVertexCount() const { return uint32_t(positions.size()); }
    // Every alpha at most 0.001 (floats) or 0 (bytes); never for other or no colours.
    bool IsFullyTransparent() const;

    dynamic_array<Vector3f> positions;
    dynamic_array<Vector3f> normals;   // empty: none
    dynamic_array<Vector4f> tangents;  // empty: none
    dynamic_array<ColorRGBAf> floatColors;
    dynamic_array<ColorRGBA32> byteColors;
    dynamic_array<uint16_t> indices;
    dynamic_array<SubMesh> subMeshes;
    dynamic_array<Vector2f> uv[4];     // empty: none
    ColorKind colorKind = kNoColors;
};

struct CanvasRenderData;
struct CanvasBatchOutput;

// Where a canvas renderer's entry lives: the render data that owns it, the entry's index there,
// the slot's index in the owner list (both -1 when free) and the renderer's absolute depth.
struct CanvasEntrySlot
{
    CanvasRenderData* owner = nullptr;
    int32_t entryIndex = -1;
    int32_t ownerIndex = -1;
    int32_t absoluteDepth = -1;
};

struct CanvasRenderEntry
{
    int32_t materials[kCanvasMaxSubMeshes] = {};
    CanvasMeshData::SubMesh subMeshes[kCanvasMaxSubMeshes] = {};
    uint32_t subMeshCount = 0;
    uint32_t materialCount = 0;
    uint32_t texture = 0;
    uint32_t alphaTexture = 0;
    Vector4f texelSize = Vector4f(0, 0, 0, 0); // texel x, y, width, height
    CanvasMeshData* mesh = nullptr;            // counted
    int32_t ownIndex = 0;
    int32_t rendererInstanceID = 0;            // 0 for a separator
    Matrix4x4f matrix = Matrix4x4f::identity;  // entry space to root-canvas space
    MinMaxAABB localBounds = EmptyCanvasBounds();
    MinMaxAABB canvasBounds = EmptyCanvasBounds();
    // The root-canvas rectangle as (min x, min y, -max x, -max y) and (max x, max y, -min x, -min y).
    Vector4f rectMin = Vector4f(0, 0, 0, 0);
    Vector4f rectMax = Vector4f(0, 0, 0, 0);
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float inheritedAlpha = 1.0f;
    Rectf clipRect;
    bool clipping = false;
    bool alphaOnly = false;
    bool separator = false;
    bool flat = true;
    bool cull = false;
    bool cullTransparentMesh = false;
};

struct CanvasRenderData
{
    CanvasRenderData();
    ~CanvasRenderData();
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    // Every owner slot let go, every mesh released, the entries emptied, the totals 0.
    void ReleaseEntries();
    // The entry's rectangle forms from its root-canvas bounds.
    static void SetEntryRectangle(CanvasRenderEntry& entry, const MinMaxAABB& box);

    // Brings graphics from world space into the space of the root canvas's transform.
    Matrix4x4f rootWorldToLocal = Matrix4x4f::identity;
    dynamic_array<CanvasEntrySlot*> ownerSlots;
    dynamic_array<CanvasRenderEntry> entries;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    uint16_t flags = 0;
    // The batching that reads the entries: waited for before they change.
    CanvasBatchOutput* batchOutput = nullptr;
};

struct CanvasBatch
{
    bool nestedCanvas = false;
    int32_t material = 0;
    uint32_t firstDrawCall = 0;
    uint32_t drawCallCount = 0;
};

// A range of the canvas's buffers: 16-bit indices from a byte offset, counted from baseVertex.
struct CanvasDrawRange
{
    int32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved[3] = {};
};
static_assert(sizeof(CanvasDrawRange) == 32, "a draw range is 32 bytes");

struct CanvasDrawCall
{
    ShaderPropertySheet* properties = nullptr; // counted
    CanvasDrawRange range;
};

// The canvas's geometry: a dynamic vertex and 16-bit index buffer of the device, filled by the
// canvas's geometry job through mapped memory. Counted: batch renderers keep it alive through a
// frame after the canvas rebuilt or went.
class CanvasGeometryBuffers : public GfxThreadSharedObject
{
public:
    explicit CanvasGeometryBuffers(MemLabelId label) : GfxThreadSharedObject(label) {}
    ~CanvasGeometryBuffers() override;

    // Both buffers made for at least these sizes (each at least 1 byte), without data; false
    // without a device or when the device refuses them.
    bool Create(uint64_t vertexBytes, uint64_t indexBytes);
    // Waits for the geometry job still writing into the buffers and unmaps them (main thread).
    void FinishGeometry();

    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexBufferBytes = 0;
    uint32_t indexBufferBytes = 0;
    // The running geometry job's fence and the geometry-job frame it belongs to.
    GeometryJobFence fence = kGeometryJobNoFence;
    uint32_t fenceFrame = 0;
};

struct CanvasBatchOutput
{
    CanvasBatchOutput();
    ~CanvasBatchOutput();
    CanvasBatchOutput(const CanvasBatchOutput&) = delete;
    CanvasBatchOutput& operator=(const CanvasBatchOutput&) = delete;

    // Waits for the running batch jobs.
    void Sync();
    // Property sheets released, buffers let go, counts 0, bounds empty (after Sync).
    void Free();

    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasDrawCall> drawCalls; // the sheets beyond drawCallCount are kept for reuse
    uint32_t drawCallCount = 0;
    uint32_t recordCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // Empty while the canvas draws nothing.
    MinMaxAABB bounds = EmptyCanvasBounds();
    CanvasGeometryBuffers* buffers = nullptr; // counted
    uint32_t channelMask = 0;
    int32_t channelFlags = 0;
    uint32_t stride = 0;
    JobGroupHandle jobs;
    void* jobData = nullptr;
};
} // namespace UI
