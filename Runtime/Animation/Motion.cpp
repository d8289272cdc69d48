#include "Runtime/Animation/Motion.h"

IMPLEMENT_REGISTER_CLASS(Motion, 207, .isAbstract = true);

Motion::Motion(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, MemLabelIdentifier::DynamicArray), m_Connections(MemLabelIdentifier::Animation)
{
}

Motion::~Motion()
{
}

void Motion::CleanupMotion()
{
    m_Users.Clear();
    m_Connections.NotifyAndDisconnect();
}
