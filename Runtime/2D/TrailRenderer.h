// The trail renderer: so far its colour gradient, widths, lifetime, minimum vertex distance,
// whether it emits and its points; no trail is built or drawn yet, so nothing adds points.
//
// Main thread.
#pragma once
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Containers/DynamicArray.h"

class TrailRenderer : public Renderer
{
    REGISTER_CLASS(TrailRenderer, Renderer);
    DECLARE_OBJECT_SERIALIZE()

public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    // "m_Time", "m_MinVertexDistance", "m_StartWidth", "m_EndWidth", "m_ColorGradient", "m_Emitting".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Gradient& GetColorGradient() const { return m_ColorGradient; }
    void SetColorGradient(const Gradient& gradient) { m_ColorGradient = gradient; }
    float GetTime() const { return m_Time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    float GetStartWidth() const { return m_StartWidth; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool emitting) { m_Emitting = emitting; }

    int32_t GetPositionCount() const { return int32_t(m_Positions.size()); }
    // An index outside the points logs "TrailRenderer.SetPosition index out of bounds!" and
    // changes nothing; GetPosition's likewise, answering false.
    void SetPosition(int32_t index, const Vector3f& position);
    bool GetPosition(int32_t index, Vector3f& position) const;
    void ClearPositions() { m_Positions.clear(); }

private:
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    Gradient m_ColorGradient;
    bool m_Emitting = true;
    dynamic_array<Vector3f> m_Positions;
};
