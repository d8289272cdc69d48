// Sampled values into bound targets and current values out of them, and the class a stored
// binding names.
#include <cstdint>
#include <cstring>
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"

namespace
{
constexpr int32_t kAnimatedPostLoadMode = 16;

// Half rounds up; the largest float below 1 keeps a negative value's truncation one lower.
int32_t RoundToInt(float value)
{
    // In double: in float, -2.5 + 0.5 - 0.99999994 rounds to -3.
    double shifted = double(value) + 0.5;
    if (shifted < 0.0)
        shifted -= double(0.99999994f);
    if (!(shifted > -2147483648.0))
        return INT32_MIN;
    if (!(shifted < 2147483648.0))
        return INT32_MAX;
    return int32_t(shifted);
}

// The managed object of a script target, found again at each access: the collector may move it.
ScriptingObjectPtr ManagedInstance(const CurveTarget& target)
{
    return target.targetObject != nullptr ? target.targetObject->GetScriptingHandle().Resolve() : nullptr;
}

// The value's address, or null when a script target's instance is gone.
void* ValueAddress(const CurveTarget& target)
{
    if (target.managedOffset < 0)
        return target.valueAddress;
    ScriptingObjectPtr instance = ManagedInstance(target);
    return instance != nullptr ? reinterpret_cast<uint8_t*>(instance) + target.managedOffset : nullptr;
}

template<class T>
bool StoreIfChanged(void* address, T value)
{
    T previous;
    std::memcpy(&previous, address, sizeof(T));
    std::memcpy(address, &value, sizeof(T));
    return std::memcmp(&previous, &value, sizeof(T)) != 0;
}
} // namespace

const TypeRecord* TypeFromStoredClassID(int32_t classID)
{
    return classID == -1 ? nullptr : FindOrCreateUnregisteredType(classID);
}

bool CurveTarget::WriteFloat(float value) const
{
    switch (bindType)
    {
        case kBindFloat:
        case kBindBool:
        case kBindInt:
        case kBindEnum:
        {
            void* address = ValueAddress(*this);
            if (address == nullptr)
                return false;
            if (bindType == kBindFloat)
                return StoreIfChanged(address, value);
            if (bindType == kBindBool)
                return StoreIfChanged(address, uint8_t(IsAnimatedBoolTrue(value) ? 1 : 0));
            return StoreIfChanged(address, RoundToInt(value));
        }
        case kBindGameObjectActive:
            if (targetObject != nullptr)
                static_cast<GameObject*>(targetObject)->SetSelfActive(IsAnimatedBoolTrue(value));
            return false;
        default:
            if (customBinding != nullptr)
                customBinding->WriteFloat(*this, value);
            return false;
    }
}

float CurveTarget::ReadFloat() const
{
    switch (bindType)
    {
        case kBindFloat:
        case kBindBool:
        case kBindInt:
        case kBindEnum:
        {
            const void* address = ValueAddress(*this);
            if (address == nullptr)
                return 0.0f;
            if (bindType == kBindFloat)
            {
                float value;
                std::memcpy(&value, address, sizeof(value));
                return value;
            }
            if (bindType == kBindBool)
                return *static_cast<const uint8_t*>(address) != 0 ? 1.0f : 0.0f;
            int32_t value;
            std::memcpy(&value, address, sizeof(value));
            return float(value);
        }
        case kBindGameObjectActive:
            return targetObject != nullptr && static_cast<GameObject*>(targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default:
            return customBinding != nullptr ? customBinding->ReadFloat(*this) : 0.0f;
    }
}

bool CurveTarget::WriteObjectReference(int32_t instanceID) const
{
    if (bindType != kBindScriptObjectReference)
    {
        if (customBinding != nullptr)
            customBinding->WriteObjectReference(*this, instanceID);
        return false;
    }
    ScriptingObjectPtr instance = ManagedInstance(*this);
    if (instance == nullptr || managedOffset < 0)
        return false;
    // An ID that names nothing loadable writes null.
    ScriptingObjectPtr value = GetScriptingWrapperForInstanceID(instanceID);
    ScriptingObjectPtr previous;
    std::memcpy(&previous, reinterpret_cast<uint8_t*>(instance) + managedOffset, sizeof(previous));
    // A managed reference stored from native code goes through the collector's write barrier.
    ScriptingObjectSetFieldReference(instance, managedOffset, value);
    return previous != value;
}

int32_t CurveTarget::ReadObjectReference() const
{
    if (bindType != kBindScriptObjectReference)
        return customBinding != nullptr ? customBinding->ReadObjectReference(*this) : 0;
    ScriptingObjectPtr instance = ManagedInstance(*this);
    if (instance == nullptr || managedOffset < 0)
        return 0;
    ScriptingObjectPtr value;
    std::memcpy(&value, reinterpret_cast<uint8_t*>(instance) + managedOffset, sizeof(value));
    return ScriptingObjectGetInstanceID(value);
}

void NotifyObjectReferenceChanged(Object& object)
{
    object.PostLoad(kAnimatedPostLoadMode);
}

void WriteObjectReferenceTargets(const CurveTarget* targets, const int32_t* instanceIDs, size_t count, void (*notify)(Object& object))
{
    Object* changed = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        if (targets[i].targetObject == nullptr || !targets[i].WriteObjectReference(instanceIDs[i]))
            continue;
        if (changed != nullptr && changed != targets[i].targetObject)
            notify(*changed);
        changed = targets[i].targetObject;
    }
    if (changed != nullptr)
        notify(*changed);
}
