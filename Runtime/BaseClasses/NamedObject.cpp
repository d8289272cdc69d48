#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(NamedObject, 130, .isAbstract = true);
IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

NamedObject::NamedObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
}

NamedObject::~NamedObject()
{
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}
