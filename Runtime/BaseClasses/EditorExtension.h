// The base of every scene object and asset class. Adds nothing to Object.
#pragma once
#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    REGISTER_CLASS(EditorExtension, Object);

public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override;
};
