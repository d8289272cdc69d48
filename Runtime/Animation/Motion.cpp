#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

IMPLEMENT_REGISTER_CLASS(Motion, 207, .isAbstract = true);

Motion::Motion(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(MemLabelIdentifier::Animation), m_Connections(MemLabelIdentifier::Animation)
{
}

Motion::~Motion()
{
}

void Motion::AddUser(Object& user)
{
    for (int32_t id : m_Users)
        if (id == user.GetInstanceID())
            return;
    m_Users.push_back(user.GetInstanceID());
}

void Motion::RemoveUser(Object& user)
{
    for (size_t i = 0; i < m_Users.size(); ++i)
        if (m_Users[i] == user.GetInstanceID())
        {
            m_Users.erase(m_Users.begin() + i);
            return;
        }
}

void Motion::NotifyUsers(const MessageIdentifier& message)
{
    // By index from the end: a handler may unlink users (itself included) meanwhile.
    for (size_t i = m_Users.size(); i-- > 0;)
    {
        if (i >= m_Users.size())
            continue;
        if (Object* user = InstanceIDMapFind(m_Users[i]))
        {
            MessageData data;
            SendMessageToObjectIfSupported(user, message, &data);
        }
    }
}

void Motion::CleanupMotion()
{
    m_Users.clear();
    m_Connections.NotifyAndDisconnect();
}
