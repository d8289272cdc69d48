// A reference resolves to whatever object owns the ID: only an object of the class counts.
#pragma once
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"

template<class T>
T* ResolveReference(int32_t instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
