#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include <cstring>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
MonoBehaviourPropertyBinding* s_MonoBehaviourBinding = nullptr;

MonoBehaviour* MonoBehaviourBindingTarget(const CurveTarget& target)
{
    return target.targetObject != nullptr && target.targetObject->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(target.targetObject) : nullptr;
}
}

void MonoBehaviourPropertyBinding::InitializeBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_MonoBehaviourBinding != nullptr)
        return;
    s_MonoBehaviourBinding = KESTU_NEW(MonoBehaviourPropertyBinding, MemLabelIdentifier::Animation);
    animation->RegisterCustomBinding(TypeOf<MonoBehaviour>(), kBindingType, s_MonoBehaviourBinding);
}

void MonoBehaviourPropertyBinding::CleanupBinding()
{
    if (s_MonoBehaviourBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(TypeOf<MonoBehaviour>(), kBindingType, nullptr);
    KESTU_DELETE(s_MonoBehaviourBinding, MemLabelIdentifier::Animation);
    s_MonoBehaviourBinding = nullptr;
}

MonoBehaviourPropertyBinding* MonoBehaviourPropertyBinding::Get()
{
    return s_MonoBehaviourBinding;
}

float MonoBehaviourPropertyBinding::ReadFloat(const CurveTarget& target) const
{
    const MonoBehaviour* behaviour = MonoBehaviourBindingTarget(target);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::WriteFloat(const CurveTarget& target, float value) const
{
    if (MonoBehaviour* behaviour = MonoBehaviourBindingTarget(target))
        behaviour->SetEnabled(IsAnimatedBoolTrue(value));
}

bool MonoBehaviourPropertyBinding::MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (isPPtrCurve || attribute == nullptr || std::strcmp(attribute, "m_Enabled") != 0)
        return false;
    binding.attribute = 0;
    return true;
}

const TypeRecord* MonoBehaviourPropertyBinding::BindTarget(Object& targetObject, const GenericBinding&, CurveTarget&) const
{
    return targetObject.Is<MonoBehaviour>() ? &NonObjectTypes::Float : nullptr;
}
