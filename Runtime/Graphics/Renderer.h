// The base of the components that draw (sprite, trail, mesh and particle renderers): a component
// with a BaseRenderer part, through which culling and the render loops see it. While it is
// enabled and its game object is active it has a node in the renderer scene (its scene handle is
// the node's index, -1 while it has none); the scene tells it when it becomes visible or
// invisible, and it passes that on as object events and script messages. It also holds the
// renderer-wide shader property overrides animated material properties go into.
//
// The visible flag starts set: a renderer counts as visible until culling reports it unseen.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Containers/DynamicArray.h"

class ShaderPropertySheet;

class Renderer : public Kestu::Component, public BaseRenderer
{
    REGISTER_CLASS(Renderer, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    // The object events a renderer raises; its destruction raises kWillDestroyEvent (2).
    enum RendererEvent : int32_t
    {
        kBecameVisibleEvent = 0,
        kBecameInvisibleEvent = 1,
    };

    // Meta flags of the serialized "m_Enabled".
    static constexpr uint32_t kEnabledMetaFlags = 1;

    // type: the subclass's renderer type.
    Renderer(MemLabelId label, ObjectCreationMode mode, RendererType type = kRendererUnknown);
    // The renderer-wide property block is released, then the materials, the BaseRenderer part
    // and the component part go, in that order.
    ~Renderer() override;

    // In the header: the subclasses, in other files, transfer their base first. The component's
    // fields, then "m_Enabled" and alignment to 4 bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Kestu::Component::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
    }

    // Loading, creation and activation pass here: an enabled renderer of an active game object
    // enters the scene.
    void PostLoad(int32_t mode) override;
    // Leaves the scene, or withdraws an addition the scene still holds queued.
    void Deactivate(int32_t operation) override;
    void SupportedMessagesDidChange(uint32_t supportedMessages) override;
    bool SupportsEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // The BaseRenderer operations a component fills.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeFillState& state) override;
    // The game object's layer.
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    // The material's instance ID; 0 outside the list.
    int32_t GetMaterialID(int32_t index) const override;

    // -1 while the renderer has no node in the scene.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    // Adds or removes the renderer so that its node exists exactly while it is enabled and its
    // game object is active.
    void UpdateSceneMembership();
    // UpdateSceneMembership, then the node's copies of the renderer's flags are refreshed.
    void RefreshSceneState();

    bool IsVisible() const { return (m_RendererData.flags & BaseRendererData::kVisibleBit) != 0; }
    // The scene's reports: each sets or clears the visible flag, raises its event and sends
    // "OnBecameVisible" or "OnBecameInvisible" to the game object.
    virtual void BecameVisible();
    virtual void BecameInvisible();

    // The renderer-wide shader property overrides, made empty on first use (null when out of
    // memory).
    ShaderPropertySheet* GetOrCreateCustomProperties();
    // Null until made.
    ShaderPropertySheet* GetCustomProperties() const { return m_RendererProperties; }
    // Drops the renderer's reference on the overrides.
    void ReleaseCustomProperties();

private:
    friend class RendererScene;
    // The scene moved the renderer's node.
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }
    void AddToScene();
    void RemoveFromScene();
    // The node's bits that follow the renderer: shadow casting, dynamic occludee and whether the
    // game object handles "OnWillRenderObject".
    void WriteSceneNodeFlags();

    // Material instance IDs, one per material slot.
    dynamic_array<int32_t> m_Materials;
    int32_t m_SceneHandle;
    bool m_Enabled;
    ShaderPropertySheet* m_RendererProperties;
    // Where the last light-probe walk ended: the next one starts there.
    int32_t m_LastLightProbeTetrahedron;
};
