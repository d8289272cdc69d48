// A light's rendering state, shared by reference count between the light, the render jobs and
// the shadow jobs that read it. A record with more than one holder is never written: its owner
// swaps in a private copy first (copy-on-write), then refreshes it: SetTransform and Precalc
// after a move, ComputeFinalColor when the graphics settings' intensity flags change. This
// system registers no light class, so records exist only where code makes them.
//
// Derived values are written on the main thread, to a private record only.
#pragma once
#include <cstdint>
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/SharedObject.h"

class Transform;

class SharedLightData : public ThreadSharedObject<SharedLightData>
{
public:
    static constexpr size_t kOptionalBlockSize = 128;

    explicit SharedLightData(MemLabelId label);
    // Every field copied; the copy holds one reference of its own (to the falloff table too),
    // copies of the command buffers and its own copy of the optional block.
    SharedLightData(const SharedLightData& source);
    SharedLightData& operator=(const SharedLightData&) = delete;
    // Frees the optional block with the record's label; the falloff reference and the command
    // buffers go.
    ~SharedLightData();

    // The final colour. Flag bit 0 set (the graphics settings' linear intensity): the colour
    // decoded to linear space, times the colour-temperature tint when the light uses one, times
    // the intensity. Clear: colour times intensity decoded as a whole. Alpha is never decoded.
    void ComputeFinalColor(uint32_t flags);
    // The transform's world rotation and position without scale, and its inverse.
    void SetTransform(const Transform& transform);
    // Every derived value: the final colour with the graphics settings' linear flag, the spot
    // terms, the light record and the area range (the distance at which an area light falls to
    // 0.005 of its intensity; 0 for intensities at or below that).
    void Precalc();
    // The 128 zeroed bytes of the optional block (made on first request, label of the record).
    void* GetOrCreateOptionalBlock();
    void* GetOptionalBlock() const { return m_OptionalBlock; }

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
    // Derived: cot and 1 / cos of half the cone.
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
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
    // The shadow map: depth bias, normal bias, near plane, resolution level (-1: the quality
    // level's) and custom side (0 or less: none).
    float m_ShadowBias;
    float m_ShadowNormalBias;
    float m_ShadowNearPlane;
    int32_t m_ShadowResolution;
    int32_t m_ShadowCustomResolution;
    LightRecord m_LightRecord;
    GILightInputRecord m_GIInput;
    // The command buffers of the light's events (kLightEventCount).
    CommandBufferEventLists m_CommandBuffers;

private:
    void* m_OptionalBlock;
};
