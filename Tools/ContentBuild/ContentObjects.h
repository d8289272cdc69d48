// Tearing down the objects a build or a test load made.
#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"

// Destroys the objects given by instance ID (those already gone are skipped): game objects with
// their components, as the engine destroys them, since a component's clean-up may read its game
// object and its neighbours; then the rest one by one.
inline void DestroyContentObjects(const std::vector<int32_t>& instanceIDs)
{
    for (int32_t instanceID : instanceIDs)
        if (Object* object = InstanceIDMapFind(instanceID); object != nullptr && object->Is<GameObject>())
            DestroyObjectHighLevelInternal(object);
    for (int32_t instanceID : instanceIDs)
        DestroySingleObject(InstanceIDMapFind(instanceID));
}
