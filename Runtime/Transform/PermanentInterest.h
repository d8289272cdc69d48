// Shared by both change dispatchers: the permanent interests a transform carries because of its
// own class and the classes of its game object's other components.
#pragma once
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"

template <typename Mask, typename InterestOfType>
Mask CollectPermanentInterest(const Transform* transform, InterestOfType interestOf)
{
    Mask interest = 0;
    if (transform == nullptr)
        return interest;
    interest |= interestOf(transform->GetType()->typeIndex);
    if (const GameObject* gameObject = transform->GetGameObjectPtr())
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const TypeRecord* type = gameObject->GetComponentAtIndex(i).GetType();
            if (!type->IsDerivedFrom(TypeOf<Transform>()))
                interest |= interestOf(type->typeIndex);
        }
    }
    return interest;
}
