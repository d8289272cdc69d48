// A render texture whose content a material draws, for the whole texture or a list of update
// zones, optionally into a second buffer so the material can read the previous content. The
// custom render texture manager drives it through ICustomRenderTexture: the per-frame step
// (clock, zone arrays, second buffer, material change detection), the material refresh (which
// rebuilds the dependency sets between custom render textures) and the second-buffer copy.
//
// The class is made by code only: it has no serialized form or class registration here, so the
// type registry sees a RenderTexture. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture.h"

class CustomRenderTexture : public RenderTexture, public ICustomRenderTexture
{
public:
    static constexpr int32_t kMaxZonesPerDraw = 16;
    static constexpr uint32_t kSecondBufferHideFlags = 61;

    CustomRenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;
    // Leaves the manager, the other textures' dependents sets and drops the second buffer.
    void CleanupBeforeDestroy() override;

    // The manager's view.
    RenderTexture& GetTexture() override { return *this; }
    RenderTexture& GetCurrentTarget() override { return *GetRenderTarget(); }
    CustomRenderTextureState& GetState() override { return m_State; }
    void FrameStep(float deltaTime) override { Update(deltaTime); }
    void RefreshMaterials() override { RefreshMaterialsAndDependencies(); }
    void CopySecondBufferToTexture() override { CopyToDoubleBuffer(); }

    // Elapsed time, surfaces, zone arrays, second buffer; a material change refreshes and asks
    // for one update.
    void Update(float deltaTime);
    // Rebuilds the packed zone arrays and the draw list when the zones changed.
    void BuildUpdateZones();
    // Makes, keeps or releases the second buffer ("<name>_2", hide flags 61).
    void EnsureDoubleBuffer();
    bool HaveMaterialsChanged() const;
    // Stores both CRCs and rebuilds the dependency set.
    void RefreshMaterialsAndDependencies();
    // The second buffer when double-buffered and made, else the texture.
    RenderTexture* GetRenderTarget();
    // The second buffer (the update passes' target) into the texture, which the passes read, so
    // the texture holds the last drawn content.
    void CopyToDoubleBuffer();
    void RequestUpdate(int32_t count);
    void RequestInitialization();
    // Every texture this one reads, directly or through others; itself excluded.
    void GetAllDependencies(dynamic_array<int32_t>& result) const;
    const dynamic_array<int32_t>& GetDependencies() const { return m_State.dependencies; }
    const dynamic_array<int32_t>& GetDependents() const { return m_Dependents; }

    void SetMaterial(Material* material) { m_State.material = material; }
    void SetShaderPass(int32_t pass) { m_State.shaderPass = pass; }
    void SetInitializationSource(int32_t source) { m_State.initializationSource = source; }
    void SetInitializationMaterial(Material* material) { m_State.initializationMaterial = material; }
    void SetInitializationMode(int32_t mode) { m_State.initializationMode = mode; }
    void SetInitializationColor(const ColorRGBAf& color) { m_State.initializationColor = color; }
    void SetInitializationTexture(Texture* texture) { m_State.initializationTexture = texture; }
    void SetUpdateMode(int32_t mode) { m_State.updateMode = mode; }
    void SetUpdatePeriod(float seconds) { m_State.updatePeriod = seconds; }
    void SetUpdateZoneSpace(int32_t space);
    void SetUpdateZones(const CustomRenderTextureZone* zones, size_t count);
    void SetWrapUpdateZones(bool wrap);
    void SetCubeFaceMask(uint32_t mask) { m_State.cubeFaceMask = mask; }
    void SetDoubleBuffered(bool doubleBuffered) { m_State.doubleBuffered = doubleBuffered; }
    RenderTexture* GetDoubleBuffer() const { return m_SecondBuffer; }
    uint32_t GetMaterialCRC() const { return m_MaterialCRC; }
    uint32_t GetInitializationMaterialCRC() const { return m_InitializationMaterialCRC; }

private:
    void AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, float primitiveID, int32_t pass, bool swap);
    void AddWrappedCopies(const CustomRenderTextureZone& zone, float primitiveID);
    void ReleaseSecondBuffer();
    void AddDependency(CustomRenderTexture& texture);
    void AddMaterialDependencies(Material& material);
    void ClearDependencies();

    // The manager's fields: materials, pass, modes, clock, zones, packed arrays, draw list,
    // face mask, double-buffered flag and the dependency set (sorted instance IDs).
    CustomRenderTextureState m_State;
    uint32_t m_MaterialCRC = 0;
    uint32_t m_InitializationMaterialCRC = 0;
    bool m_ZonesDirty = true;
    RenderTexture* m_SecondBuffer = nullptr;
    bool m_WrapUpdateZones = false;
    // Sorted instance IDs of the custom render textures that read this one.
    dynamic_array<int32_t> m_Dependents{MemLabelIdentifier::DynamicArray};
};

// A registered custom render texture, known to the manager, reset and finished as created.
CustomRenderTexture* CreateCustomRenderTexture(MemLabelId label = MemLabelIdentifier::Texture);
// The exact class of the object, or null.
CustomRenderTexture* AsCustomRenderTexture(Object* object);
