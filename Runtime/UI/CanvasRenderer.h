// The canvas renderer: through it one user-interface graphic hands its mesh, materials, textures,
// colour and clipping to the canvas it belongs to. It never draws: setters store the latest state
// and mark what changed; once a frame the canvas update copies the dirty parts into the canvas's
// render entries (Sync), from which the batches are built. A renderer with a pop instruction has
// a second entry, drawn after everything its children add, with its pop materials.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/UI/UIStructs.h"

class Material;
class Mesh;
class Texture;
class Transform;

namespace UI
{
class Canvas;

enum CanvasRendererDirty : uint16_t
{
    kRendererWorldTransformDirty = 0x001,
    kRendererTransformDirty = 0x002,
    kRendererMeshBoundsDirty = 0x004,
    kRendererMaterialsDirty = 0x008,
    kRendererClippingDirty = 0x010,
    kRendererMeshDirty = 0x020,
    kRendererColorDirty = 0x040,
    kRendererInheritedAlphaDirty = 0x080,
    kRendererEntryCreated = 0x100,
    kRendererCullDirty = 0x200,
    kRendererSyncWhileInactive = 0x400,
    kRendererBatchesDirty = 0x800,
};

class CanvasRenderer : public Kestu::Component
{
    REGISTER_CLASS(CanvasRenderer, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    // The three change systems and the two message handlers; the clean-up undoes them.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void Deactivate(int32_t operation) override;

    // The component's field, then "m_CullTransparentMesh" (no alignment).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Script state. Each setter marks only what its value affects.
    void SetMesh(Mesh* mesh);
    void Clear();
    int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    void SetMaterialCount(int32_t count);
    // False (logged) for an index outside the material count.
    bool SetMaterial(const Material* material, int32_t index);
    int32_t GetPopMaterialCount() const { return int32_t(m_PopMaterials.size()); }
    void SetPopMaterialCount(int32_t count);
    bool SetPopMaterial(const Material* material, int32_t index);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void SetHasPopInstruction(bool value);
    void SetTexture(const Texture* texture);
    void SetAlphaTexture(const Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    bool GetCull() const { return m_Cull; }
    void SetCull(bool cull);
    bool GetCullTransparentMesh() const { return m_CullTransparentMesh; }
    void SetCullTransparentMesh(bool cull) { m_CullTransparentMesh = cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool IsClipping() const { return m_Clipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    // The instance ID of material index (0 outside the count) of the ordinary or the pop list.
    int32_t GetMaterialID(int32_t index, bool pop) const
    {
        const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
        return index >= 0 && index < int32_t(materials.size()) ? materials[size_t(index)] : 0;
    }
    // The ordinary entry's depth in its top-level canvas; -1 without entry.
    int32_t GetAbsoluteDepth() const { return m_Slots[0].absoluteDepth; }
    // After the pending changes of all renderers: a transform or mesh-bounds change is waiting.
    bool HasMoved();

    // For the canvas's batching.
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    // The renderer's canvas: the first canvas on its game object or an ancestor.
    Canvas* ResolveCanvas() const;
    // A new ordinary (pop false) or pop entry at the end of the render data's entries.
    void AttachEntry(Canvas& canvas, CanvasRenderData& data, bool pop);
    bool HasEntry() const { return m_Slots[0].owner != nullptr; }
    const CanvasEntrySlot& GetSlot(bool pop) const { return m_Slots[pop ? 1 : 0]; }
    CanvasEntrySlot& GetSlot(bool pop) { return m_Slots[pop ? 1 : 0]; }
    // Copies the dirty state into the entries; nothing while the game object is inactive unless
    // the renderer asked to sync anyway.
    void Sync();
    // Both entries let go (their render data marked hierarchy- and batch-dirty).
    void ReleaseEntries();
    void MarkDirty(uint16_t flags);
    // Leaves its canvas: out of the dirty set, its contribution to the totals forgotten.
    void DetachFromCanvas();
    // The hierarchy change of one renderer (its parent or sibling order changed).
    void OnHierarchyChanged();
    // Registered transforms of all renderers that moved or changed sibling order since the last
    // call: their entries and canvases are marked.
    static void ProcessPendingChanges();
    // Marks the canvas and its ancestors hierarchy-dirty, stopping after the first that holds
    // render entries.
    static void MarkCanvasAndAncestorsHierarchyDirty(Canvas* canvas);

private:
    void SetCanvas(Canvas* canvas);
    void UpdateAccounting();
    void SetRegistered(bool registered);
    bool SetMaterialIn(dynamic_array<int32_t>& materials, const Material* material, int32_t index);
    void CopyMaterialsInto(CanvasRenderEntry& entry, bool pop) const;
    Transform* GetRendererTransform() const;

    ColorRGBAf m_Color;
    CanvasMeshData* m_Mesh; // counted
    MinMaxAABB m_LocalBounds;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    uint32_t m_Texture;
    Vector4f m_TexelSize; // texel x, y, width, height
    bool m_AlphaOnly;
    uint32_t m_AlphaTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_CullTransparentMesh;
    bool m_Clipping;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    uint32_t m_VertexContribution;
    uint32_t m_IndexContribution;
    bool m_Registered;
    CanvasEntrySlot m_Slots[2];
};

// Copies a mesh's geometry for a canvas renderer; null for a mesh without vertices. 32-bit
// indices are narrowed (an index past 65535 is out of every draw call and clamped later).
CanvasMeshData* CreateCanvasMeshData(const Mesh& mesh);
} // namespace UI

template<class TransferFunction>
void UI::CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh");
}
