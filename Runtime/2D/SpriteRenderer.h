// The sprite renderer: draws one sprite at its game object's transform, tinted, optionally
// mirrored, whole (simple) or stretched to a size (sliced, tiled). It derives its local bounds
// from these, keeps a property block with the sprite's texture, and becomes one render node per
// visible frame. Sliced and tiled renderers own their generated geometry (the 9-slice render
// data); simple ones share the sprite's.
//
// Main thread, except UpdateTransformInfos (the renderer update manager's jobs).
#pragma once
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteSlicedMesh.h"
#include "Runtime/2D/TilingParams.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Math/Color.h"

struct DeviceStencilState;
struct TransformAccess;

// The record of one sprite update pass, made by the type's begin callbacks and freed by its end
// callback: the manager's header, then the scene's bounds array, which the pass writes each
// renderer's world bounds into (null when a renderer outside the scene is updated alone), and
// two fields that start at -1 and 0.
struct SpriteUpdateJobData
{
    RendererUpdateJobHeader header;
    AABB* sceneBounds;
    int32_t reservedIndex;
    uint64_t reservedBits;
};

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    REGISTER_CLASS(SpriteRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint32_t kSizeMetaFlags = 0x200000;
    static constexpr uint32_t kWasSpriteAssignedMetaFlags = 0x800001;
    static constexpr uint32_t kSpriteSortPointMetaFlags = 0x800000;
    static constexpr const char* kManyMaterialsWarning =
        "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.";
    static constexpr const char* kTightMeshTilingWarning =
        "Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change the Mesh Type in the "
        "Sprite's import setting to Full Rect";
    static constexpr const char* kInsertTwiceWarning = "Attempt to insert 9Slice RenderData twice";

    // Shadow bits cleared, zero local bounds, its 9-slice render data made and listed.
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // The update manager's type entry, the mask-interaction stencil states with the device and
    // the device's resource lists, the animation binding.
    static void InitializeClass();
    static void CleanupClass();
    // Fills the three stencil states by mask interaction from the current device (none without).
    static void CreateMaskInteractionStates();
    // Before the device lets its resources go: every listed 9-slice render data drops its GPU
    // copy (the generated geometry stays and uploads again at the next draw) and the three
    // stencil states are forgotten.
    static void ReleaseGraphicsResources();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;

    // SpriteUser.
    void OnSpriteDestroyed() override;
    void OnSpriteRenderDataChanged() override;

    // Null when none is set or it was destroyed.
    Sprite* GetSprite() const;
    // Nothing for the ID already stored. A renderer whose sprite did not resolve takes the new
    // sprite's size in units as its size.
    void SetSprite(int32_t spriteInstanceID);
    void SetSprite(Sprite* sprite) { SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0); }
    // The stored reference, also when its sprite was destroyed.
    PPtr<Sprite> GetSpriteReference() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    const Vector2f& GetSize() const { return m_Size; }
    // Stored as given; the generated geometry follows.
    void SetSize(const Vector2f& size);
    int32_t GetDrawMode() const { return m_DrawMode; }
    // A change keeps the drawn size by rescaling the transform in x and y.
    void SetDrawMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetSpriteTileMode(int32_t mode);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    void SetSpriteSortPoint(int32_t point) { m_SpriteSortPoint = point; }
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // Zero without a resolved sprite; the sprite's bounds (with the flips) in simple mode; the
    // box of m_Size around the pivot, z -0.1 to 0.1, when nonSimple.
    AABB GetLocalAABB(bool nonSimple) const;
    void GetTilingProperty(TilingParams& property) const;
    // Resolves m_Sprite again; on a change relinks the user node and, with updateBounds, stores
    // the new local bounds.
    void RefreshSprite(bool updateBounds);
    // The block's "_MainTex", "_MainTex_TexelSize" and "_MaskInteractionEnabled".
    void SetupProperties();
    // The sliced or tiled geometry and the bounds after a change of sprite, size or mode.
    void Generate9SliceRenderData();
    void SendTilingPropertyChange();
    // onlyQuery: whether the geometry is ready (a pending generation is scheduled); otherwise it
    // is made ready: the generation is waited for and the buffers uploaded.
    bool PrepareRenderData(bool onlyQuery);
    // The render data to draw: the generated one when it holds one indexed draw range, else the
    // sprite's.
    SpriteRenderData* GetRenderDataForDrawing();
    SpriteRenderData& GetNineSliceRenderData() { return *m_NineSliceRenderData; }
    // Whether a prepared generation waits to be scheduled.
    bool IsSliceJobPending() const { return m_SliceJobPending; }

    // The stencil state for a mask interaction (null outside 0 to 2 or without a device).
    static const DeviceStencilState* GetMaskInteractionStencilState(int32_t interaction);
    // Every live 9-slice render data.
    static size_t GetNineSliceRenderDataCount();

    // The memory label of the update passes' records.
    static constexpr MemLabelId kUpdateJobDataLabel = MemLabelIdentifier::Renderer;
    // The update manager's callback for renderer type 3, on a SpriteUpdateJobData: world matrix,
    // previous world matrix and world bounds of each changed renderer; the odd-negative-scale bit
    // is never kept.
    static void UpdateTransformInfos(RendererUpdateJobHeader* job, const uint32_t* jobIndex, const TransformAccess* transforms,
        const uint64_t* changedMasks, uint32_t count);

private:
    void AdjustScaleForDrawModeChange();
    void ReplaceNineSliceRenderData();
    void StoreLocalBounds();
    void ScheduleSliceJobIfPending();
    // Waits for a scheduled generation and drops a pending one.
    void DropSliceJob();

    SpriteUserLink m_UserLink;
    Sprite* m_CachedSprite = nullptr;
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    int32_t m_SpriteSortPoint = 0;
    SpriteRenderData* m_NineSliceRenderData = nullptr;
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    int32_t m_PreviousDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
    bool m_SliceJobPending = false;
    SliceJobData m_SliceJob;
    JobGroupHandle m_SliceJobHandle;
};

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TRANSFER(m_Sprite);
    TRANSFER(m_Color);
    transfer.Align();
    TRANSFER(m_FlipX);
    TRANSFER(m_FlipY);
    transfer.Align();
    TRANSFER(m_DrawMode);
    transfer.Transfer(m_Size, "m_Size", kSizeMetaFlags);
    TRANSFER(m_AdaptiveModeThreshold);
    TRANSFER(m_SpriteTileMode);
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kWasSpriteAssignedMetaFlags);
    transfer.Align();
    TRANSFER(m_MaskInteraction);
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", kSpriteSortPointMetaFlags);
}
