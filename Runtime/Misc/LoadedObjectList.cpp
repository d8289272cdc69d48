#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/Transform/Transform.h"

void BuildLoadedTransformHierarchies(const LoadedObjectList& loadedObjects)
{
    for (Object* object : loadedObjects)
    {
        if (object == nullptr || !object->Is<Transform>())
            continue;
        Transform* transform = static_cast<Transform*>(object);
        // An earlier member of the same tree may have built it already.
        if (transform->GetTransformAccessNoFence().hierarchy == nullptr)
            transform->RebuildHierarchy();
    }
}
