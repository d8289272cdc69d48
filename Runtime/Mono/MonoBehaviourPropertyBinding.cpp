#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include <cstring>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
MonoBehaviourPropertyBinding* s_MonoBehaviourBinding = nullptr;
constexpr float kMonoBehaviourEnabledThreshold = 0.001f;

MonoBehaviour* MonoBehaviourBindingTarget(const BoundCurve& bind)
{
    return bind.targetObject != nullptr && bind.targetObject->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(bind.targetObject) : nullptr;
}
}

void MonoBehaviourPropertyBinding::InitializeBinding()
{
    IAnimation* animation = GetModuleInterface<IAnimation>();
    if (animation == nullptr || s_MonoBehaviourBinding != nullptr)
        return;
    s_MonoBehaviourBinding = KESTU_NEW(MonoBehaviourPropertyBinding, MemLabelIdentifier::Animation);
    animation->RegisterCustomBinding(TypeOf<MonoBehaviour>(), kBindingType, s_MonoBehaviourBinding);
}

void MonoBehaviourPropertyBinding::CleanupBinding()
{
    if (s_MonoBehaviourBinding == nullptr)
        return;
    if (IAnimation* animation = GetModuleInterface<IAnimation>())
        animation->RegisterCustomBinding(TypeOf<MonoBehaviour>(), kBindingType, nullptr);
    KESTU_DELETE(s_MonoBehaviourBinding, MemLabelIdentifier::Animation);
    s_MonoBehaviourBinding = nullptr;
}

MonoBehaviourPropertyBinding* MonoBehaviourPropertyBinding::Get()
{
    return s_MonoBehaviourBinding;
}

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    const MonoBehaviour* behaviour = MonoBehaviourBindingTarget(bind);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    if (MonoBehaviour* behaviour = MonoBehaviourBindingTarget(bind))
        behaviour->SetEnabled(value > kMonoBehaviourEnabledThreshold || value < -kMonoBehaviourEnabledThreshold);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const
{
    if (objectReferenceCurve || attribute == nullptr || std::strcmp(attribute, "m_Enabled") != 0)
        return false;
    outBinding.attribute = 0;
    return true;
}
