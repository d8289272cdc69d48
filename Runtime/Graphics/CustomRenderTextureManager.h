// Initialises and updates the render textures whose content a material pass draws: once per
// frame from "PostLateUpdate/UpdateCustomRenderTextures". The textures themselves (their zones,
// modes, second buffers and dependencies) are the texture kind's own; the manager reaches them
// through ICustomRenderTexture. No such texture kind is registered in this program, so the lists
// stay empty and a frame only makes the blit material and depth state.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

class Material;
class RenderTexture;
class Texture;
struct DeviceDepthState;

// One draw of consecutive packed zones: the pass (-1: the texture's shader pass), how many zones,
// and whether the second buffer is copied into the texture first (never before the first batch).
struct CustomRenderTextureDrawBatch
{
    int32_t pass = -1;
    int32_t count = 0;
    bool swap = false;
};

struct CustomRenderTextureZone
{
    Vector4f center;  // xyz
    Vector4f size;    // xyz
    float rotation = 0.0f;
    int32_t pass = -1;
    bool swap = false;
};

// What the manager reads of a custom render texture.
struct CustomRenderTextureState
{
    PPtr<Material> material;
    int32_t shaderPass = 0;
    int32_t initializationSource = 0; // 1: the initialisation material
    PPtr<Material> initializationMaterial;
    ColorRGBAf initializationColor = ColorRGBAf(1, 1, 1, 1);
    PPtr<Texture> initializationTexture;
    int32_t initializationMode = 0; // 1: every frame
    int32_t updateMode = 0;         // 1: every frame, subject to the period
    float updatePeriod = 0.0f;
    float timeSinceLastUpdate = 0.0f;
    int32_t updateCount = 0;
    int32_t zoneSpace = 0; // 1: pixels
    dynamic_array<CustomRenderTextureZone> zones{MemLabelIdentifier::DynamicArray};
    // The packed zones the batches draw.
    dynamic_array<Vector4f> centers{MemLabelIdentifier::DynamicArray};
    dynamic_array<Vector4f> sizesAndRotations{MemLabelIdentifier::DynamicArray};
    dynamic_array<float> primitiveIDs{MemLabelIdentifier::DynamicArray};
    dynamic_array<CustomRenderTextureDrawBatch> batches{MemLabelIdentifier::DynamicArray};
    uint32_t cubeFaceMask = 0x3F;
    bool doubleBuffered = false;
    // Instance IDs of the custom render textures its materials read.
    dynamic_array<int32_t> dependencies{MemLabelIdentifier::DynamicArray};
};

class ICustomRenderTexture
{
public:
    virtual ~ICustomRenderTexture() = default;
    // The render texture itself: size, volume depth, dimension (2, 3 or 4) and instance ID.
    virtual RenderTexture& GetTexture() = 0;
    // The second buffer when double-buffered, else the texture.
    virtual RenderTexture& GetCurrentTarget() = 0;
    virtual CustomRenderTextureState& GetState() = 0;
    // The per-frame step (it may request updates), the refresh after a material change, and the
    // copy of the second buffer into the texture.
    virtual void FrameStep(float deltaTime) = 0;
    virtual void RefreshMaterials() = 0;
    virtual void CopySecondBufferToTexture() = 0;
};

// The property names the passes read, interned once.
struct CustomRenderTexturePropertyNames
{
    FastPropertyName centers, sizesAndRotations, primitiveIDs, parameters, info, self2D, self3D, selfCube;
};

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    // The frame step; without force, once per frame of the time manager.
    void UpdateAll(bool force);
    // Appended count times unless the texture updates every frame.
    void RequestUpdate(ICustomRenderTexture& texture, int32_t count);
    // Appended once unless the texture initialises every frame.
    void RequestInitialize(ICustomRenderTexture& texture);
    // After a device reset: the blit material and depth state again, then every texture's zone
    // arrays reset, its initialisation and one update requested.
    void OnGraphicsReset();

    // The lists the texture kind keeps its textures in.
    void AddTexture(ICustomRenderTexture& texture);
    void RemoveTexture(ICustomRenderTexture& texture);
    void AddInitializeEveryFrame(ICustomRenderTexture& texture);
    void AddUpdateEveryFrame(ICustomRenderTexture& texture);
    // A texture whose materials changed: refreshed at the next frame step.
    void AddMaterialChanged(ICustomRenderTexture& texture);

    bool IsInitialized() const { return m_Initialized; }
    // The blit material while it lives (held by instance ID: shutdown may destroy it first).
    Material* GetBlitMaterial() const;
    DeviceDepthState* GetDepthState() const { return m_DepthState; }
    const CustomRenderTexturePropertyNames& GetPropertyNames() const { return m_Names; }

private:
    void CreateResources();
    void ReleaseResources();
    void InitializePass(const dynamic_array<ICustomRenderTexture*>& textures);
    void UpdatePass(dynamic_array<ICustomRenderTexture*>& textures, bool sort);
    void InitializeSlice(ICustomRenderTexture& texture, int32_t slice);
    void UpdateSlice(ICustomRenderTexture& texture, int32_t slice);

    dynamic_array<ICustomRenderTexture*> m_Textures{MemLabelIdentifier::DynamicArray};
    dynamic_array<ICustomRenderTexture*> m_InitializeRequests{MemLabelIdentifier::DynamicArray};
    dynamic_array<ICustomRenderTexture*> m_InitializeEveryFrame{MemLabelIdentifier::DynamicArray};
    dynamic_array<ICustomRenderTexture*> m_UpdateEveryFrame{MemLabelIdentifier::DynamicArray};
    dynamic_array<ICustomRenderTexture*> m_UpdateRequests{MemLabelIdentifier::DynamicArray};
    uint8_t m_PendingFlip = 0;
    dynamic_array<ICustomRenderTexture*> m_Pending[2] = {dynamic_array<ICustomRenderTexture*>(MemLabelIdentifier::DynamicArray),
        dynamic_array<ICustomRenderTexture*>(MemLabelIdentifier::DynamicArray)};
    int32_t m_BlitMaterialID = 0;
    DeviceDepthState* m_DepthState = nullptr;
    bool m_Initialized = false;
    bool m_NeedsSort = false;
    CustomRenderTexturePropertyNames m_Names;
    int64_t m_LastFrame = -1;
};

// Puts the textures into dependency order: each after those in its dependency set, textures
// without dependencies first. A cycle keeps the remaining textures in their order.
void SortCustomRenderTexturesByDependency(dynamic_array<ICustomRenderTexture*>& textures);

// The process's manager (null outside start-up to shutdown) and the module's load and unload.
CustomRenderTextureManager* GetCustomRenderTextureManagerPtr();
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
// The player-loop step: UpdateAll(false) when the device exists and is in a valid state.
void UpdateCustomRenderTexturesForFrame();
