#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(SpriteRenderer, 212);
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode)
{
}

SpriteRenderer::~SpriteRenderer() = default;

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TRANSFER(m_Sprite);
}

Sprite* SpriteRenderer::GetSprite() const
{
    return m_Sprite;
}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    m_Sprite = sprite;
}
