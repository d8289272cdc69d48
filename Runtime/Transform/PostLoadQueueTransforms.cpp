// The post-load queue's transform step: declared with the queue, defined here above the
// transform layer.
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Transform/Transform.h"

void PostLoadQueue::BuildTransformHierarchies()
{
    for (const Entry& entry : m_Buckets[kTransformBucket])
    {
        Object* object = InstanceIDMapFind(entry.instanceID);
        if (object == nullptr || !object->Is<Transform>())
            continue;
        Transform* transform = static_cast<Transform*>(object);
        if (transform->GetTransformAccessNoFence().hierarchy == nullptr)
            transform->RebuildHierarchy();
    }
}
