#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(TrailRenderer, 96);
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail)
    , m_Positions(label)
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

void TrailRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorString("TrailRenderer.SetPosition index out of bounds!");
        return;
    }
    m_Positions[size_t(index)] = position;
}

bool TrailRenderer::GetPosition(int32_t index, Vector3f& position) const
{
    if (index < 0 || index >= GetPositionCount())
    {
        ErrorString("TrailRenderer.GetPosition index out of bounds!");
        return false;
    }
    position = m_Positions[size_t(index)];
    return true;
}
