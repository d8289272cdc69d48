// The trail renderer: records the path of its moving transform as time-stamped points in a ring
// and draws them as one strip from the transform's current position back to the oldest living
// point. Points are recorded by a transform-change system of its own, so a trail that does not
// move costs nothing until a camera sees it; each camera pass that sees trails builds their strips
// in geometry jobs into one range of the device's shared vertex buffer (TrailGeometry.cpp).
//
// Main thread, except the transform-change callback (the renderer update manager's jobs, one
// trail per callback) and the geometry jobs, which read the parameter and point blocks through
// references of their own: the main thread unshares a block before it changes it.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/2D/LineParameters.h"
#include "Runtime/2D/LineRenderNodeData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Math/Vector3.h"

struct RendererCameraData;
struct RendererUpdateJobHeader;
struct TransformAccess;

struct TrailPoint
{
    Vector3f position;
    // The game time of the frame that added the point.
    float time;
    // m_Emitting when the point was added: a point that was not emitted has no width.
    uint8_t emitting;
};

// The ring's storage. Its modulus is the element count, which only grows (Clear and Reset empty
// it).
struct TrailPointBuffer
{
    static TrailPointBuffer* Create(MemLabelId label);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // The buffer itself while it has one owner, else a copy with count 1.
    static TrailPointBuffer* Unshare(TrailPointBuffer*& buffer);

    explicit TrailPointBuffer(MemLabelId memLabel) : label(memLabel), points(memLabel) {}

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    dynamic_array<TrailPoint> points;
};

// The five packed colours of old trail data.
struct DeprecatedTrailColors
{
    ColorRGBA32 colors[5] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
        ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    static const char* GetTypeString() { return "DeprecatedColors"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

class TrailRenderer : public Renderer
{
    REGISTER_CLASS(TrailRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr const char* kAddPointSystemName = "gTrailRendererAddPointSystem";
    static constexpr const char* kWidthMultiplierPath = "m_Parameters.widthMultiplier";
    static constexpr const char* kSetPositionOutOfBounds = "TrailRenderer.SetPosition index out of bounds!";
    static constexpr const char* kGetPositionOutOfBounds = "TrailRenderer.GetPosition index out of bounds!";
    // A trail on an object that never stops keeps at most this many living points: the oldest
    // goes first. Without a cap a long lifetime grows the ring and the strip's vertex count
    // without bound.
    static constexpr int32_t kMaxPoints = 16384;
    // What DestroyObjectDelayed is given when an emptied trail destroys its game object.
    static constexpr float kAutodestructDelay = -100.0f;

    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    // The add-point system, the renderer type's update, node fills and geometry preparation, and
    // the width multiplier's animation binding.
    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetAddPointSystem();
    // How an emptied autodestructing trail asks for its game object to go: the delayed-call
    // manager's delayed destruction, installed by its owner (nothing is destroyed without one).
    typedef void (*DestroyRequest)(Object* object, float delay);
    static void SetDestroyRequest(DestroyRequest request);
    // The time scripts read as the current time (0 without a time manager): what points are
    // stamped with and aged by.
    static float GetGameTime();

    // The renderer's fields, then "m_Time", "m_Parameters", "m_MinVertexDistance",
    // "m_Autodestruct", "m_Emitting"; data of version 1 converts its widths and colours.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    void Reset() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;

    // Parameters. Every setter unshares the block first.
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWriting() { return *LineParameters::Unshare(m_Parameters); }
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool emitting) { m_Emitting = emitting; }
    float GetWidthMultiplier() const { return m_Parameters->widthMultiplier; }
    void SetWidthMultiplier(float multiplier) { GetParametersForWriting().widthMultiplier = multiplier; }
    // The first (last) key's value times the multiplier, not the curve evaluated at 0 (1); 0
    // for a curve without keys.
    float GetStartWidth() const;
    float GetEndWidth() const;
    // With more than one key the last key's value becomes width / multiplier, else a key at
    // time 1 is added. A multiplier of 0 stores 0: every width is 0 then anyway.
    void SetEndWidth(float width);
    void SetColorGradient(const Gradient& gradient) { GetParametersForWriting().colorGradient = gradient; }

    // Points.
    int32_t GetPositionCount() const { return m_PointCount; }
    // Index 0 is the oldest point. An index outside the points logs kSetPositionOutOfBounds
    // (kGetPositionOutOfBounds) and changes nothing (gives the zero vector); SetPosition marks
    // the bounds dirty either way.
    void SetPosition(int32_t index, const Vector3f& position);
    Vector3f GetPosition(int32_t index);
    // Every point goes; the armed flag stays.
    void Clear();
    // A point when none is recorded or the position lies farther than the minimum vertex
    // distance from the newest one.
    void AddPointIfFarEnough(const Vector3f& position, float now);
    void AddPoint(const Vector3f& position, float now);
    // Drops the oldest point while the one after it (or it, alone) has expired. An emptied
    // armed trail with m_Autodestruct destroys its game object when allowed and the world plays.
    void RemoveExpiredPoints(float now, bool allowAutodestruct);

    // Inspection.
    const TrailPointBuffer& GetPointBuffer() const { return *m_Points; }
    int32_t GetOldestSlot() const { return m_OldestSlot; }
    int32_t GetHeadSlot() const { return m_HeadSlot; }
    bool AreBoundsDirty() const { return m_BoundsDirty; }
    bool IsAutodestructArmed() const { return m_AutodestructArmed; }
    // Empty: minimum above maximum.
    const Vector3f& GetPointBoundsMin() const { return m_PointBoundsMin; }
    const Vector3f& GetPointBoundsMax() const { return m_PointBoundsMax; }
    // What the node of the current pass draws.
    const LineRenderNodeData& GetDrawRecord() const { return m_DrawRecord; }
    // Drawn alone (outside the camera's culled lists): the geometry of this trail only, for the
    // camera that renders; nothing is drawn while no camera renders.
    void InvokeRendererTypeCallbacks() override;

    // Renderer type 5's transform-change callback.
    static void UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t* jobIndex, const TransformAccess* transforms,
        const uint64_t* changedMasks, uint32_t count);
    // Renderer type 5's camera-pass callback: expiry, vertex counts, one vertex range and one
    // geometry job per trail with points.
    static void PrepareGeometry(BaseRenderer* const* renderers, size_t count, const RendererCameraData& camera);

private:
    friend struct TrailGeometryAccess;
    void ResetPoints();
    void RecomputePointBounds();
    void GrowPointBounds(const Vector3f& position);
    void UpdatePendingTransform();
    void SetAddPointInterest(bool interested);

    LineParameters* m_Parameters;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;
    bool m_Emitting = true;
    TrailPointBuffer* m_Points;
    int32_t m_HeadSlot = 0;
    int32_t m_OldestSlot = 0;
    int32_t m_PointCount = 0;
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    bool m_BoundsDirty = true;
    bool m_AutodestructArmed = false;
    // The world matrix of an earlier transform update is held: the first move after the trail
    // emptied records where it started.
    bool m_HasPreviousPosition = false;
    LineRenderNodeData m_DrawRecord;
};

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsReading())
        LineParameters::Unshare(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    bool legacy = false;
    if constexpr (TransferFunction::IsReading())
        legacy = transfer.IsVersionSmallerOrEqual(1);
    if (legacy)
    {
        if constexpr (TransferFunction::IsReading())
        {
            float startWidth = 1.0f;
            float endWidth = 1.0f;
            DeprecatedTrailColors deprecated;
            transfer.Transfer(startWidth, "m_StartWidth");
            transfer.Transfer(endWidth, "m_EndWidth");
            transfer.Transfer(deprecated, "m_Colors");
            transfer.Transfer(*m_Parameters, "m_Parameters");
            ConvertLegacyLineWidths(*m_Parameters, startWidth, endWidth);
            ConvertLegacyLineColors(*m_Parameters, deprecated.colors, 5);
        }
    }
    else
        transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    if constexpr (TransferFunction::IsReading())
        if (!m_Autodestruct)
            m_AutodestructArmed = false;
}
