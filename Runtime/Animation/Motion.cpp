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

void Motion::AddConnection(ConnectionCallback callback, void* userData)
{
    m_Connections.push_back(Connection{callback, userData});
}

void Motion::RemoveConnection(ConnectionCallback callback, void* userData)
{
    for (size_t i = 0; i < m_Connections.size(); ++i)
        if (m_Connections[i].callback == callback && m_Connections[i].userData == userData)
        {
            m_Connections.erase(m_Connections.begin() + i);
            return;
        }
}

void Motion::NotifyConnections(int32_t value)
{
    for (size_t i = m_Connections.size(); i-- > 0;)
        if (i < m_Connections.size())
            m_Connections[i].callback(m_Connections[i].userData, value);
}

void Motion::CleanupMotion()
{
    m_Users.clear();
    NotifyConnections(1);
    m_Connections.clear();
}
