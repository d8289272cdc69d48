// The engine classes that the delayed-call and transform child-access tests make, registered
// once per process for this binary.
#pragma once
#include "Runtime/BaseClasses/BaseObject.h"

namespace frame_test
{
// Any live object can be the target of a delayed call.
class Target : public Object
{
    REGISTER_CLASS(Target, Object);

public:
    Target(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};
}

void RegisterFrameTestClasses();
