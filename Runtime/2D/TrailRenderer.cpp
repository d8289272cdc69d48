#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(TrailRenderer, 96);
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail)
{
}

TrailRenderer::~TrailRenderer() = default;

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TRANSFER(m_Time);
    TRANSFER(m_MinVertexDistance);
    TRANSFER(m_StartWidth);
    TRANSFER(m_EndWidth);
    TRANSFER(m_ColorGradient);
    TRANSFER(m_Emitting);
    transfer.Align();
}
