// A transform laid out in a parent rectangle (canvas user interface). It holds the anchored
// position, which transform replacement and merging set.
#pragma once
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
class RectTransform : public Transform
{
    REGISTER_CLASS(RectTransform, Transform);

public:
    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;

    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    void SetAnchoredPosition(const Vector2f& position) { m_AnchoredPosition = position; }

private:
    Vector2f m_AnchoredPosition;
};
}
