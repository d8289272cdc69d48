#include "Runtime/Graphics/Renderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Renderer, 25, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
{
}

Renderer::~Renderer() = default;
