#include "Runtime/Animation/Animator.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(Animator, 95);
IMPLEMENT_OBJECT_SERIALIZE(Animator)

using namespace sorvel;

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ValuesAllocator(MemLabelIdentifier::Animation)
    , m_ValuesConstant(nullptr)
    , m_Values(nullptr)
{
}

Animator::~Animator()
{
    ReleaseValues();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (AnimatorOverrideController* overrides = dynamic_cast<AnimatorOverrideController*>(controller))
    {
        if (overrides->GetController() == nullptr)
        {
            ErrorStringMsg("Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.",
                overrides->GetName());
            return;
        }
    }
    m_Controller = controller;
    ReleaseValues();
}

void Animator::ReleaseValues()
{
    DestroyValueArray(m_Values, m_ValuesAllocator);
    m_Values = nullptr;
    m_ValuesConstant = nullptr;
}

ValueArray* Animator::GetValues(const ControllerConstant*& constant)
{
    const RuntimeAnimatorController* controller = m_Controller;
    constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    if (constant == nullptr || constant->m_Values.IsNull() || constant->m_DefaultValues.IsNull())
    {
        ReleaseValues();
        constant = nullptr;
        return nullptr;
    }
    if (constant != m_ValuesConstant)
    {
        ReleaseValues();
        m_Values = CreateValueArray(*constant->m_Values, m_ValuesAllocator);
        if (m_Values == nullptr)
        {
            constant = nullptr;
            return nullptr;
        }
        ValueArrayCopy(*constant->m_DefaultValues, *m_Values);
        m_ValuesConstant = constant;
    }
    return m_Values;
}

Animator::ParameterStatus Animator::FindWritable(int32_t id, uint32_t type, uint32_t otherType, ValueArray*& values, uint32_t& index)
{
    const ControllerConstant* constant = nullptr;
    values = GetValues(constant);
    if (values == nullptr)
        return kAnimatorHasNoController;
    const int32_t position = FindValueIndex(*constant->m_Values, uint32_t(id));
    if (id == 0 || position < 0)
        return kParameterMissing;
    const ValueConstant& value = constant->m_Values->m_ValueArray[uint32_t(position)];
    if (value.m_Type != type && value.m_Type != otherType)
        return kParameterTypeMismatch;
    const uint32_t count = type == kFloatValueType ? values->m_FloatCount : values->m_BoolCount;
    if (value.m_Index >= count)
        return kParameterMissing;
    index = value.m_Index;
    return kParameterDone;
}

Animator::ParameterStatus Animator::SetFloat(int32_t id, float value)
{
    ValueArray* values = nullptr;
    uint32_t index = 0;
    const ParameterStatus status = FindWritable(id, kFloatValueType, kFloatValueType, values, index);
    if (status == kParameterDone)
        values->m_FloatValues[index] = value;
    return status;
}

Animator::ParameterStatus Animator::SetBool(int32_t id, bool value)
{
    ValueArray* values = nullptr;
    uint32_t index = 0;
    const ParameterStatus status = FindWritable(id, kBoolValueType, kBoolValueType, values, index);
    if (status == kParameterDone)
        values->m_BoolValues[index] = value;
    return status;
}

Animator::ParameterStatus Animator::GetBool(int32_t id, bool& value)
{
    ValueArray* values = nullptr;
    uint32_t index = 0;
    const ParameterStatus status = FindWritable(id, kBoolValueType, kTriggerValueType, values, index);
    if (status == kParameterDone)
        value = values->m_BoolValues[index];
    return status;
}

Animator::ParameterStatus Animator::SetTrigger(int32_t id)
{
    ValueArray* values = nullptr;
    uint32_t index = 0;
    const ParameterStatus status = FindWritable(id, kTriggerValueType, kTriggerValueType, values, index);
    if (status == kParameterDone)
        values->m_BoolValues[index] = true;
    return status;
}

Animator::ParameterStatus Animator::ResetTrigger(int32_t id)
{
    ValueArray* values = nullptr;
    uint32_t index = 0;
    const ParameterStatus status = FindWritable(id, kTriggerValueType, kTriggerValueType, values, index);
    if (status == kParameterDone)
        values->m_BoolValues[index] = false;
    return status;
}

dynamic_array<Animator::ParameterDescription> Animator::GetParameters() const
{
    dynamic_array<ParameterDescription> parameters(MemLabelIdentifier::Animation);
    const RuntimeAnimatorController* controller = m_Controller;
    const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    if (constant == nullptr || constant->m_Values.IsNull() || constant->m_DefaultValues.IsNull())
        return parameters;
    const ValueArray& defaults = *constant->m_DefaultValues;
    for (uint32_t i = 0; i < constant->m_Values->m_Count; ++i)
    {
        const ValueConstant& value = constant->m_Values->m_ValueArray[i];
        ParameterDescription& parameter = parameters.push_back();
        parameter.name = controller->StringFromID(value.m_ID);
        parameter.type = int32_t(value.m_Type);
        if (value.m_Type == kFloatValueType && value.m_Index < defaults.m_FloatCount)
            parameter.defaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntValueType && value.m_Index < defaults.m_IntCount)
            parameter.defaultInt = defaults.m_IntValues[value.m_Index];
        else if ((value.m_Type == kBoolValueType || value.m_Type == kTriggerValueType) && value.m_Index < defaults.m_BoolCount)
            parameter.defaultBool = defaults.m_BoolValues[value.m_Index];
    }
    return parameters;
}

void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_PlayRequest = PlayRequest{true, stateNameHash, layer, normalizedTime};
}
