// Copies of objects made at run time. A copy of a game object or of any of its components copies
// the whole game object with all its components and all its descendants; a copy of any other
// object (an asset) copies that object alone. Each source is written into a memory stream and
// read back into a fresh object of its class; references that point into the copied set are
// then rewritten to point at the copies, references to anything else stay. The copies are
// woken like freshly loaded objects, in class order with scripts in execution order.
//
// Main thread only. The object-creation lock is held while the copies are produced, never while
// they are serialized or woken.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Object;
class Transform;
struct Quaternionf;
struct Vector3f;

// One copied object: the instance IDs of the source and of its copy.
struct RemapPair
{
    int32_t source;
    int32_t copy;
};

// The copies of one clone, sorted by source instance ID once they are all made.
typedef dynamic_array<RemapPair> TempRemapTable;

// The reference remapping of a clone: an instance ID found in the table becomes its copy's, any
// other stays as it is.
class RemapFunctorTempRemapTable
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}

    int32_t Remap(int32_t instanceID) const;
    // The reference visitor's function over a functor passed as its user data.
    static int32_t Visit(void* functor, int32_t instanceID, uint32_t metaFlags);

private:
    const TempRemapTable& m_Table;
};

// A copy without parent, named as the source followed by "(Clone)"; null when the copy was
// destroyed while it woke.
Object* CloneObject(Object& source);
// A copy whose root transform is placed under parent (a persistent parent is reported and the
// copy made without one). With worldPositionStays the root keeps the source's world position,
// rotation and scale, otherwise its local values.
Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays);
// A copy without parent whose root transform gets the world position, then the rotation.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The same under parent. A parent whose game object is being destroyed, or that is persistent, is
// reported and the copy made without one.
Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);

// Produces and fills the copies (parent may be null) and returns the copy of the source.
Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& remap);
// Wakes every copy of the table; the copy again, or null when it was destroyed meanwhile.
Object* AwakeAndActivateClonedObjects(Object* copy, const TempRemapTable& remap);
