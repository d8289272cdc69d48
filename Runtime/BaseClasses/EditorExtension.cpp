#include "Runtime/BaseClasses/EditorExtension.h"

IMPLEMENT_REGISTER_CLASS(EditorExtension, 18, .isAbstract = true);

EditorExtension::~EditorExtension()
{
}
