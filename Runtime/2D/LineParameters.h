// The look of a line or trail strip: width curve and multiplier, colour gradient, corner and cap
// vertices, alignment, texture mode, shadow bias and whether vertices carry lighting data. One
// block is shared by its renderer and the geometry jobs that build its strip: every change goes
// through Unshare first, so a job always reads the block as it was when it was scheduled.
//
// The count changes atomically; everything else is written by the main thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct LineParameters
{
    static constexpr int32_t kMaxCornerOrCapVertices = 90;

    // Count 1 and the defaults.
    static LineParameters* Create(MemLabelId label);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block with its own label.
    void Release();
    // The block itself while it has one owner, else a deep copy with count 1 (one reference of
    // the old block dropped). The pointer is replaced in place.
    static LineParameters* Unshare(LineParameters*& parameters);

    // Width multiplier 1, one width key (0, 1), white opaque gradient, no corner or cap
    // vertices, view alignment, stretched texture, shadow bias 0.5, no lighting data.
    void SetDefaults();
    // The multiplier and the shadow bias at least 0; corner and cap vertices within 0..90.
    // Non-finite values become the defaults.
    void CheckConsistency();

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    AnimationCurveTpl<float> widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    // 0: the strip widens across the camera's view; otherwise within the transform's XY plane.
    int32_t alignment = 0;
    // 0 and 2 stretch u over the length or the points, 1 and 3 repeat it per unit or segment.
    int32_t textureMode = 0;
    float shadowBias = 0.5f;
    bool generateLightingData = false;

    // The defaults, count 1.
    explicit LineParameters(MemLabelId memLabel);
    LineParameters(const LineParameters&) = delete;
    LineParameters& operator=(const LineParameters&) = delete;
    // Every field but the label and the count.
    void CopyValuesFrom(const LineParameters& other);
};

// Old data: two widths become the multiplier (the larger above 1, else 1, the start width
// winning a tie) and a curve of keys at 0 and 1; the packed colours become colour and alpha keys
// spread evenly over 0..1.
void ConvertLegacyLineWidths(LineParameters& parameters, float startWidth, float endWidth);
void ConvertLegacyLineColors(LineParameters& parameters, const ColorRGBA32* colors, int count);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    bool oldest = false;
    if constexpr (TransferFunction::IsReading())
        oldest = transfer.IsVersionSmallerOrEqual(1);
    if (oldest)
    {
        if constexpr (TransferFunction::IsReading())
        {
            float startWidth = 1.0f;
            float endWidth = 1.0f;
            ColorRGBA32 colors[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(colors[0], "m_StartColor");
            transfer.Transfer(colors[1], "m_EndColor");
            ConvertLegacyLineWidths(*this, startWidth, endWidth);
            ConvertLegacyLineColors(*this, colors, 2);
        }
    }
    else
    {
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(widthCurve, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
    }
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    bool withoutBias = false;
    if constexpr (TransferFunction::IsReading())
        withoutBias = transfer.IsVersionSmallerOrEqual(2);
    if (withoutBias)
        shadowBias = 0.0f;
    else
        transfer.Transfer(shadowBias, "shadowBias");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        widthCurve.InvalidateCache();
}
