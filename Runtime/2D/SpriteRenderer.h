// The sprite renderer: so far the sprite it shows ("m_Sprite"), which animation clips may swap,
// and its tint ("m_Color"), which they may animate; nothing is drawn yet.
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
    void SetSprite(Sprite* sprite);
    // The stored reference, also when its sprite was destroyed.
    PPtr<Sprite> GetSpriteReference() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};
