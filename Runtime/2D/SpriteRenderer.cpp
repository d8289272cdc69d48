#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(SpriteRenderer, 212, .initialize = &SpriteRenderer::InitializeClass, .cleanup = &SpriteRenderer::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSprite)
{
    // Sprites neither cast nor receive shadows.
    m_RendererData.flags &= ~(BaseRendererData::kCastShadowsMask | BaseRendererData::kReceiveShadowsBit);
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::InitializeClass()
{
    SpriteRendererAnimationBinding::InitializeBinding();
}

void SpriteRenderer::CleanupClass()
{
    SpriteRendererAnimationBinding::CleanupBinding();
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TRANSFER(m_Sprite);
    TRANSFER(m_Color);
}

Sprite* SpriteRenderer::GetSprite() const
{
    return m_Sprite;
}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    const int32_t instanceID = sprite != nullptr ? sprite->GetInstanceID() : 0;
    if (instanceID == m_Sprite.GetInstanceID())
        return;
    const Sprite* previous = m_Sprite;
    if (previous == nullptr && sprite != nullptr && sprite->GetPixelsToUnits() != 0.0f)
    {
        const Rectf& rect = sprite->GetRect();
        m_Size = Vector2f(rect.width / sprite->GetPixelsToUnits(), rect.height / sprite->GetPixelsToUnits());
    }
    m_Sprite = sprite;
}
