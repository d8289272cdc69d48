// The sprite renderer: so far the sprite it shows ("m_Sprite"), which animation clips may swap,
// its tint ("m_Color"), which they may animate, and its drawing size; nothing is drawn yet.
//
// Main thread.
#pragma once
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Color.h"

class SpriteRenderer : public Renderer
{
    REGISTER_CLASS(SpriteRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // Registers and removes the animation binding of the sprite.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null when none is set or it was destroyed.
    Sprite* GetSprite() const;
    // The shown sprite again does nothing. A renderer whose sprite did not resolve takes the
    // new sprite's size in world units (rect over pixels per unit).
    void SetSprite(Sprite* sprite);
    // The stored reference, also when its sprite was destroyed.
    PPtr<Sprite> GetSpriteReference() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    // The drawing size in world units, stored as given.
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size) { m_Size = size; }

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector2f m_Size{1.0f, 1.0f};
};
