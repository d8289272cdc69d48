#include "Runtime/Serialize/ReferenceCollection.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"

namespace
{
int32_t CallFunctor(void* userData, int32_t instanceID, uint32_t metaFlags)
{
    return static_cast<GenerateIDFunctor*>(userData)->GenerateInstanceID(instanceID, metaFlags);
}
}

void VisitObjectReferences(Object& object, GenerateIDFunctor& functor, bool remap)
{
    PPtrVisitTransfer transfer(&CallFunctor, &functor, remap);
    transfer.TransferObject(object);
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & MetaStrongReference) == 0)
        return instanceID;
    Object* object = DereferenceInstanceID(instanceID);
    if (object != nullptr && m_InstanceIDs.insert(instanceID).second)
        VisitObjectReferences(*object, *this, false);
    return instanceID;
}

void CollectObjectReferences(Object& object, std::set<int32_t>& instanceIDs)
{
    IDCollectorFunctor collector(instanceIDs);
    collector.GenerateInstanceID(object.GetInstanceID(), MetaStrongReference);
}
