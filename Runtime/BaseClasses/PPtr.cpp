#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"

Object* LoadObjectForInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObject(instanceID) : nullptr;
}

Object* DereferenceInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = InstanceIDMapFind(instanceID))
        return object;
    return LoadObjectForInstanceID(instanceID);
}

Object* FindObjectForInstanceIDThreaded(int32_t instanceID, uint32_t options)
{
    if ((options & kInstanceIDLookupLoadingThread) == 0)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = InstanceIDMapFind(instanceID);
    UnlockObjectCreation();
    if (object != nullptr)
        return object;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindCompletedThreadedObject(instanceID) : nullptr;
}

Object* ReadObjectForInstanceID(int32_t instanceID, uint32_t options)
{
    if ((options & kInstanceIDLookupLoadingThread) == 0)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObjectThreaded(instanceID, kLockNone) : nullptr;
}

bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier)
{
    identifier = SerializedObjectIdentifier();
    PersistentManager* manager = GetPersistentManagerPtr();
    if (instanceID == 0 || manager == nullptr)
        return false;
    if (manager->InstanceIDToSerializedObjectIdentifierForWriting(instanceID, identifier))
        return true;
    identifier = SerializedObjectIdentifier();
    return false;
}

void SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID)
{
    instanceID = 0;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->SerializedObjectIdentifierToInstanceID(identifier, instanceID);
}
