// The post-load queue's transform step.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/Transform.h"

void BuildTransformHierarchies(const PostLoadQueue& queue)
{
    for (size_t i = 0; i < queue.GetBucketSize(PostLoadQueue::kTransformBucket); ++i)
    {
        Object* object = InstanceIDMapFind(queue.GetBucketInstanceID(PostLoadQueue::kTransformBucket, i));
        if (object == nullptr || !object->Is<Transform>())
            continue;
        Transform* transform = static_cast<Transform*>(object);
        if (transform->GetTransformAccessNoFence().hierarchy == nullptr)
            transform->RebuildHierarchy();
    }
}
