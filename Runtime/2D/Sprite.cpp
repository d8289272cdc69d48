#include "Runtime/2D/Sprite.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Sprite, 213);
IMPLEMENT_OBJECT_SERIALIZE(Sprite)

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

Sprite::~Sprite() = default;

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}
