// The base of the components that draw (sprite, trail, mesh and particle renderers). Nothing is
// drawn yet: the class holds what its subclasses share once they draw, and what the animator's
// culling reads of it (its place in the renderer scene, its visible flag and its events) and the
// renderer-wide shader property overrides animated material properties go into.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/Component.h"

class ShaderPropertySheet;

class Renderer : public Kestu::Component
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

    Renderer(MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    // In the header: the subclasses, in other files, transfer their base first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Kestu::Component::Transfer(transfer);
    }

    // A renderer is in the scene while its game object is active.
    void PostLoad(int32_t mode) override;
    void Deactivate(int32_t operation) override;

    // -1 while the renderer is not in the scene.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    // Set until culling reports the renderer invisible: nothing culls renderers yet.
    bool IsVisible() const { return m_Visible; }
    // Culling's reports; each raises its event.
    virtual void BecameVisible();
    virtual void BecameInvisible();

    // The renderer-wide shader property overrides, made empty on first use (null when out of
    // memory).
    ShaderPropertySheet* GetOrCreateCustomProperties();
    // Null until made.
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    // Drops the overrides (the renderer is their only holder).
    void ReleaseCustomProperties();

private:
    int32_t m_SceneHandle;
    bool m_Visible;
    ShaderPropertySheet* m_CustomProperties;
};
