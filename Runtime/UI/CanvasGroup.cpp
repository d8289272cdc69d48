#include "Runtime/UI/CanvasGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(UI, CanvasGroup, 225);
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasGroup)

UI::CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

UI::CanvasGroup::~CanvasGroup() = default;

void UI::CanvasGroup::Reset()
{
    Behaviour::Reset();
    m_Alpha = 1.0f;
    m_Interactable = true;
    m_BlocksRaycasts = true;
    m_IgnoreParentGroups = false;
}

void UI::CanvasGroup::AnnounceChange()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr && gameObject->IsActive() ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    MessageData data;
    SendMessageToTransformHierarchy(*transform, kOnCanvasGroupChanged, &data);
}

void UI::CanvasGroup::SetAlpha(float alpha)
{
    // A value that is no number would reach every colour below the group.
    if (alpha == m_Alpha || std::isnan(alpha))
        return;
    m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (GetEnabled())
        AnnounceChange();
}

void UI::CanvasGroup::SetFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    if (GetEnabled())
        AnnounceChange();
}

void UI::CanvasGroup::PostLoad(int32_t mode)
{
    Behaviour::PostLoad(mode);
    if ((mode & (1 | 4)) != (1 | 4))
        AnnounceChange();
}

void UI::CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = std::isnan(m_Alpha) ? 1.0f : std::clamp(m_Alpha, 0.0f, 1.0f);
}

void UI::CanvasGroup::AddToManager()
{
    AnnounceChange();
}

void UI::CanvasGroup::RemoveFromManager()
{
    AnnounceChange();
}

float UI::ComputeInheritedAlpha(const Transform& start, const Transform* stop, float startValue)
{
    float product = 1.0f;
    for (const Transform* at = &start; at != nullptr; at = at->GetParent())
    {
        const GameObject* gameObject = at->GetGameObjectPtr();
        const CanvasGroup* group = gameObject != nullptr ? gameObject->QueryComponent<CanvasGroup>() : nullptr;
        if (group != nullptr && group->GetEnabled())
        {
            product *= group->GetAlpha();
            if (group->GetIgnoreParentGroups())
                return product;
        }
        if (at == stop)
            break;
    }
    return product * startValue;
}

void UI::SanitizeReadGroupAlpha(int32_t instanceID, float& alpha)
{
    if (!std::isnan(alpha))
        return;
    ErrorStringObject("CanvasGroup: the stored alpha is no number; it reads as 1.", instanceID);
    alpha = 1.0f;
}
