// The sprite renderer: so far the sprite it shows ("m_Sprite"); nothing is drawn yet.
//
// Main thread.
#pragma once
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Renderer.h"

class SpriteRenderer : public Renderer
{
    REGISTER_CLASS(SpriteRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Null when none is set or it was destroyed.
    Sprite* GetSprite() const;
    void SetSprite(Sprite* sprite);

private:
    PPtr<Sprite> m_Sprite;
};
