#include "Runtime/Graphics/Texture.h"

IMPLEMENT_REGISTER_CLASS(Texture, 27, .isAbstract = true);

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

Texture::~Texture()
{
}
