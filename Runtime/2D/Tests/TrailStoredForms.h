// The older stored forms of trails and their line parameters, laid out with trees of their own:
// version 1 of "TrailRenderer" (separate widths and five packed colours) and versions 1 and 2 of
// "LineParameters" (widths and two colours; no shadow bias). For the conversion tests and the
// fuzz target's seeds.
#pragma once
#include <cstdint>
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/SerializeTraits.h"

namespace trailtest
{
struct StoredLineParametersV1
{
    float startWidth = 1, endWidth = 1;
    ColorRGBA32 startColor{255, 255, 255, 255}, endColor{255, 255, 255, 255};
    int32_t corners = 0, caps = 0, alignment = 0, textureMode = 0;
    bool lighting = false;
    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        transfer.Transfer(corners, "numCornerVertices");
        transfer.Transfer(caps, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(lighting, "generateLightingData");
        transfer.Align();
    }
};

struct StoredLineParametersV2
{
    float widthMultiplier = 2;
    AnimationCurveTpl<float> widthCurve;
    Gradient colorGradient;
    int32_t corners = 5, caps = 0, alignment = 0, textureMode = 0;
    bool lighting = false;
    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(widthCurve, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
        transfer.Transfer(corners, "numCornerVertices");
        transfer.Transfer(caps, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(lighting, "generateLightingData");
        transfer.Align();
    }
};

struct StoredTrailV1
{
    float time = 2;
    float startWidth = 1, endWidth = 1;
    DeprecatedTrailColors colors;
    StoredLineParametersV2 parameters;
    float minVertexDistance = 0.1f;
    bool autodestruct = false, emitting = true;
    static const char* GetTypeString() { return "TrailRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        transfer.Transfer(parameters, "m_Parameters");
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(autodestruct, "m_Autodestruct");
        transfer.Transfer(emitting, "m_Emitting");
    }
};

} // namespace trailtest
