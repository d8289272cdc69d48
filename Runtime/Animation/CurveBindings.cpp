#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/CRC32.h"

void CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptInstanceID, const char* attribute, bool isPPtrCurve,
    GenericBinding& outBinding)
{
    outBinding = GenericBinding{};
    outBinding.path = CRC32OfText(path);
    outBinding.attribute = CRC32OfText(attribute);
    outBinding.typeID = type != nullptr ? type->classID : 0;
    outBinding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    outBinding.script = scriptInstanceID;
    if (isPPtrCurve || type == nullptr)
        return;
    if (type->classID == kAnimatorClassID)
    {
        const int32_t index = sorvel::FindHumanCurveAttribute(outBinding.attribute);
        if (index >= 0)
        {
            outBinding.attribute = uint32_t(index);
            outBinding.customType = kHumanoidCustomType;
        }
    }
}

void MakeTransformBinding(const char* path, uint32_t attribute, GenericBinding& outBinding)
{
    outBinding = GenericBinding{};
    outBinding.path = CRC32OfText(path);
    outBinding.attribute = attribute;
    outBinding.typeID = kTransformClassID;
}

int32_t GetTransformBindingValueCount(uint32_t attribute)
{
    switch (attribute)
    {
        case kBindTransformRotation:
            return 4;
        case kBindTransformPosition:
        case kBindTransformScale:
        case kBindTransformEuler:
            return 3;
        default:
            return 1;
    }
}

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.typeID == kTransformClassID;
}

bool IsHumanoidCurveBinding(const GenericBinding& binding)
{
    return binding.typeID == kAnimatorClassID && binding.customType == kHumanoidCustomType;
}
