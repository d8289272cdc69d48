// A light's rendering state, shared by reference count between the light, the render jobs and
// the shadow jobs that read it. A record with more than one holder is never written: its owner
// swaps in a private copy first (copy-on-write). So far the fields the lighting helpers, the
// final colour and the GI read; this system registers no light class, so records exist only
// where code makes them.
#pragma once
#include <cstdint>
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedLightData : public ThreadSharedObject<SharedLightData>
{
public:
    explicit SharedLightData(MemLabelId label);
    // Every field copied; the copy holds one reference of its own, to the falloff table too.
    SharedLightData(const SharedLightData& source);
    SharedLightData& operator=(const SharedLightData&) = delete;
    ~SharedLightData();

    // The final colour. Flag bit 0 set (the graphics settings' linear intensity): the colour
    // decoded to linear space, times the colour-temperature tint when the light uses one, times
    // the intensity. Clear: colour times intensity decoded as a whole. Alpha is never decoded.
    void ComputeFinalColor(uint32_t flags);

    Vector3f GetPosition() const { return Vector3f(m_LocalToWorld.Get(0, 3), m_LocalToWorld.Get(1, 3), m_LocalToWorld.Get(2, 3)); }
    Vector3f GetDirection() const { return Vector3f(m_LocalToWorld.Get(0, 2), m_LocalToWorld.Get(1, 2), m_LocalToWorld.Get(2, 2)); }
    // The computed range for the area kinds, the range for the others.
    // Tangent of the half cone: the spot pyramid's far corners lie range x this off its axis.
    float GetSpotCone() const;
    // The apex-centred sphere through the far corners of the spot pyramid, in ranges.
    float GetSpotSphereFactor() const;
    float GetEffectiveRange() const { return m_Type == kLightRectangle || m_Type == kLightDisc ? m_AreaRange : m_Range; }

    int32_t m_Type;
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_BounceIntensity; // the indirect multiplier
    float m_Range;
    Vector2f m_AreaSize;
    float m_AreaRange;
    float m_SpotAngle; // degrees, the full cone
    // A directional cookie covers cookie size world units; the flag says the light has a cookie.
    float m_CookieSize;
    bool m_HasCookie;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    // The light draws a halo.
    bool m_DrawHalo;
    ColorRGBAf m_FinalColor;
    Matrix4x4f m_LocalToWorld; // without scale: column 2 the forward axis, column 3 the position
    Matrix4x4f m_WorldToLocal;
    // Bake output: whether the light has one, its bake type (1 mixed, 2 baked, 4 real-time) and
    // the mixed lighting mode.
    bool m_HasBakeOutput;
    int32_t m_LightmapBakeType;
    int32_t m_MixedLightingMode;
    int32_t m_OcclusionMaskChannel; // -1 none
    int32_t m_LightmappedCasterOverride;
    int32_t m_LightInstanceID;
    // What culling reads besides: the layers lit, 0 automatic, 1 important, 2 not important, the
    // shadow type (0 none) and strength.
    uint32_t m_CullingMask;
    int32_t m_RenderMode;
    int32_t m_ShadowType;
    float m_ShadowStrength;
    LightRecord m_LightRecord;
    GILightInputRecord m_GIInput;
};
