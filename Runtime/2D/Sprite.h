// A sprite asset: so far only its name; its texture, rectangle and mesh come with 2D drawing.
#pragma once
#include "Runtime/BaseClasses/NamedObject.h"

class Sprite : public NamedObject
{
    REGISTER_CLASS(Sprite, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
