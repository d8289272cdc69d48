// The components of one class on the game objects of the transforms a change system reports.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

// Calls fn(T&) for each component of class T on the game objects of the reported transforms;
// transforms whose game object is gone are passed over.
template<class T, class Fn>
void ForEachComponentOfTransforms(const TransformAccess* transforms, uint32_t count, Fn&& fn)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = transforms[i].hierarchy->transforms[transforms[i].index];
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Kestu::Component& component = gameObject->GetComponentAtIndex(c);
            if (component.Is<T>())
                fn(static_cast<T&>(component));
        }
    }
}
