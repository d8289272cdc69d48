#include "Runtime/Transform/RectTransform.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(UI, RectTransform, 224);

UI::RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchoredPosition()
{
}

UI::RectTransform::~RectTransform()
{
}
