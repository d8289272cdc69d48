// The reflection probe component: the settings of one probe, the texture it presents (a baked
// cubemap, one the author chose, or a render texture rendered at run time from its position),
// the creation of its run-time render textures, and its registration with the reflection probes
// manager, which schedules and performs every run-time render.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;
class Texture;
struct ProbeTextureSet;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeFlat = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnLoad = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshOnRequest = 2,
};

enum ReflectionProbeTimeSlicing : int32_t
{
    kReflectionProbeAllFacesOneFrame = 0,
    kReflectionProbeOneFacePerFrame = 1,
    kReflectionProbeWholeUpdateOneFrame = 2,
};

class ReflectionProbe : public Behaviour
{
    REGISTER_CLASS(ReflectionProbe, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags the stored form records on the four enumerations.
    static constexpr uint32_t kEnumFieldMeta = 0x800000;

    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void Reset() override;
    void CheckConsistency() override;
    // Realtime probes ask for a whole update (always outside play, OnLoad ones in play) and
    // give up HDR where the device cannot render the HDR format.
    void PostLoad(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Serialized version 2: the behaviour's fields, then 23 fields.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The instance ID of the texture the probe presents (0 for none or an unknown mode).
    int32_t GetCurrentTextureInstanceID() const;
    Vector4f GetCurrentDecodeValues() const;
    // Half the box size, each component non-negative.
    Vector3f GetExtents() const;
    // The game object's position plus the box offset (not rotated).
    Vector3f GetBoxCenter() const;
    AABB GetBounds() const { return AABB(GetBoxCenter(), GetExtents()); }
    bool UsesHDR() const;

    // A new run-time render texture for the probe, its size clamped to the probe limits with a
    // warning.
    RenderTexture* CreateRenderTexture(bool withMips);
    // Destroys the realtime texture and lets go of the texture set; the manager's record of the
    // probe takes the texture presented now.
    void ReleaseRealtimeTextures();

    // The run-time state the manager drives.
    bool IsUpdateInFlight() const { return m_UpdateInFlight; }
    void SetUpdateInFlight(bool inFlight) { m_UpdateInFlight = inFlight; }
    int32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    void SetLastUpdateFrame(int32_t frame) { m_LastUpdateFrame = frame; }
    int32_t GetRenderID() const { return m_RenderID; }
    void SetRenderID(int32_t id) { m_RenderID = id; }
    int64_t GetDataIndex() const { return m_DataIndex; }
    void SetDataIndex(int64_t index) { m_DataIndex = index; }
    bool AreSettingsDirty() const { return m_SettingsDirty; }
    void SetSettingsDirty(bool dirty) { m_SettingsDirty = dirty; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    void SetRealtimeTexture(RenderTexture* texture) { m_RealtimeTexture = texture; }
    ProbeTextureSet* GetTextureSet() const { return m_TextureSet; }
    void SetTextureSet(ProbeTextureSet* set) { m_TextureSet = set; }
    // The texture an update request asked to receive the result, when it still exists.
    RenderTexture* GetTargetTexture() const;
    void SetTargetTextureID(int32_t instanceID) { m_TargetTexture = PPtr<RenderTexture>(instanceID); }
    bool IsRenderedOnce() const { return m_RenderedOnce; }
    void SetRenderedOnce(bool rendered) { m_RenderedOnce = rendered; }

    // Stored settings.
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    uint32_t m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    int16_t m_Importance;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

private:
    bool m_UpdateInFlight;
    int32_t m_LastUpdateFrame;
    int32_t m_RenderID;
    int64_t m_DataIndex;
    bool m_SettingsDirty;
    RenderTexture* m_RealtimeTexture;
    ProbeTextureSet* m_TextureSet;
    PPtr<RenderTexture> m_TargetTexture;
    bool m_RenderedOnce;
};

// The decode values of a probe texture at the intensity: plain colour for none.
Vector4f GetReflectionTextureDecodeValues(const Texture* texture, float intensity);
// Whether probe render textures carry mip levels on this device.
bool ShouldProbeTexturesHaveMips();

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Type, "m_Type", kEnumFieldMeta);
    transfer.Transfer(m_Mode, "m_Mode", kEnumFieldMeta);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kEnumFieldMeta);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kEnumFieldMeta);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kEnumFieldMeta);
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    CameraCullingMaskBits cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Older data stored the intensity in linear space.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}
