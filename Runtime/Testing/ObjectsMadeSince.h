// Test helper: the objects of a class (and its subclasses) made since the helper was made, the
// test's own and those the engine made for it on first use (a cached material of a shader the
// test installed, which a later test would otherwise find). DestroyMade destroys them.
#pragma once
#include <set>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"

class ObjectsMadeSince
{
public:
    explicit ObjectsMadeSince(const TypeRecord* type) : m_Type(type), m_Before(Live(type)) {}

    void DestroyMade()
    {
        for (int32_t id : Live(m_Type))
            if (m_Before.count(id) == 0)
                if (Object* object = InstanceIDMapFind(id))
                    DestroySingleObject(object);
    }

private:
    static std::set<int32_t> Live(const TypeRecord* type)
    {
        dynamic_array<int32_t, 0> ids(MemLabelIdentifier::TempAlloc);
        Object::FindAllDerivedObjectIDs(type, ids, false);
        return std::set<int32_t>(ids.begin(), ids.end());
    }

    const TypeRecord* m_Type;
    std::set<int32_t> m_Before;
};
