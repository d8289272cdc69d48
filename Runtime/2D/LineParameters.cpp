#include "Runtime/2D/LineParameters.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"

LineParameters::LineParameters(MemLabelId memLabel)
    : label(memLabel)
    , widthCurve(memLabel)
{
    SetDefaults();
}

LineParameters* LineParameters::Create(MemLabelId label)
{
    return KESTU_NEW(LineParameters, label, label);
}

void LineParameters::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const MemLabelId ownLabel = label;
        KESTU_DELETE(this, ownLabel);
    }
}

LineParameters* LineParameters::Unshare(LineParameters*& parameters)
{
    if (parameters->refCount.load(std::memory_order_acquire) == 1)
        return parameters;
    LineParameters* copy = Create(parameters->label);
    copy->CopyValuesFrom(*parameters);
    parameters->Release();
    parameters = copy;
    return copy;
}

void LineParameters::CopyValuesFrom(const LineParameters& other)
{
    widthMultiplier = other.widthMultiplier;
    widthCurve.m_Curve.assign(other.widthCurve.m_Curve.begin(), other.widthCurve.m_Curve.end());
    widthCurve.m_PreInfinity = other.widthCurve.m_PreInfinity;
    widthCurve.m_PostInfinity = other.widthCurve.m_PostInfinity;
    widthCurve.m_RotationOrder = other.widthCurve.m_RotationOrder;
    widthCurve.InvalidateCache();
    colorGradient = other.colorGradient;
    numCornerVertices = other.numCornerVertices;
    numCapVertices = other.numCapVertices;
    alignment = other.alignment;
    textureMode = other.textureMode;
    shadowBias = other.shadowBias;
    generateLightingData = other.generateLightingData;
}

void LineParameters::SetDefaults()
{
    widthMultiplier = 1.0f;
    widthCurve.m_Curve.clear();
    widthCurve.AddKey(AnimationCurveTpl<float>::Keyframe(0.0f, 1.0f));
    widthCurve.InvalidateCache();
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
    shadowBias = 0.5f;
    generateLightingData = false;
}

void LineParameters::CheckConsistency()
{
    // NaN fails every comparison: it would pass a plain max and reach the strip builder.
    widthMultiplier = std::isfinite(widthMultiplier) ? std::max(widthMultiplier, 0.0f) : 1.0f;
    shadowBias = std::isfinite(shadowBias) ? std::max(shadowBias, 0.0f) : 0.5f;
    numCornerVertices = std::clamp(numCornerVertices, 0, kMaxCornerOrCapVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kMaxCornerOrCapVertices);
    widthCurve.RemoveInvalidKeys();
    widthCurve.InvalidateCache();
}

void ConvertLegacyLineWidths(LineParameters& parameters, float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    const float multiplier = larger > 1.0f ? larger : 1.0f;
    parameters.widthMultiplier = multiplier;
    parameters.widthCurve.m_Curve.clear();
    parameters.widthCurve.AddKey(AnimationCurveTpl<float>::Keyframe(0.0f, startWidth / multiplier));
    parameters.widthCurve.AddKey(AnimationCurveTpl<float>::Keyframe(1.0f, endWidth / multiplier));
    parameters.widthCurve.InvalidateCache();
}

void ConvertLegacyLineColors(LineParameters& parameters, const ColorRGBA32* colors, int count)
{
    GradientColorKey colorKeys[kGradientMaxNumKeys];
    GradientAlphaKey alphaKeys[kGradientMaxNumKeys];
    count = std::clamp(count, 0, kGradientMaxNumKeys);
    for (int i = 0; i < count; ++i)
    {
        const float time = count > 1 ? float(i) / float(count - 1) : 0.0f;
        colorKeys[i] = GradientColorKey{ColorRGBAf(colors[i].r / 255.0f, colors[i].g / 255.0f, colors[i].b / 255.0f, 1.0f), time};
        alphaKeys[i] = GradientAlphaKey{colors[i].a / 255.0f, time};
    }
    parameters.colorGradient.SetColorKeys(colorKeys, count);
    parameters.colorGradient.SetAlphaKeys(alphaKeys, count);
}
