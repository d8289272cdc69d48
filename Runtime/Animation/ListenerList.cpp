#include "Runtime/Animation/ListenerList.h"

ListenerConnection::~ListenerConnection()
{
    if (m_List != nullptr)
        m_List->Remove(*this);
}

void ListenerConnection::SetSubject(ListenerList* list)
{
    if (m_List != nullptr)
        m_List->Remove(*this);
    if (list != nullptr)
        list->Add(*this);
}

ListenerList::ListenerList(MemLabelId label) : m_Connections(label)
{
}

ListenerList::~ListenerList()
{
    for (ListenerConnection* connection : m_Connections)
        connection->m_List = nullptr;
    // A list destroyed by one of its own callbacks ends the passes over it.
    for (Pass* pass = m_Passes; pass != nullptr; pass = pass->outer)
    {
        for (ListenerConnection* connection : *pass->entries)
            if (connection != nullptr && connection->m_List == this)
                connection->m_List = nullptr;
        pass->entries->clear();
    }
}

void ListenerList::Add(ListenerConnection& connection)
{
    if (connection.m_List != nullptr)
        connection.m_List->Remove(connection);
    connection.m_List = this;
    m_Connections.push_back(&connection);
}

void ListenerList::Remove(ListenerConnection& connection)
{
    if (connection.m_List != this)
        return;
    connection.m_List = nullptr;
    StrikeFromPasses(connection);
    for (size_t i = 0; i < m_Connections.size(); ++i)
        if (m_Connections[i] == &connection)
        {
            m_Connections.erase(m_Connections.begin() + i);
            return;
        }
}

void ListenerList::StrikeFromPasses(ListenerConnection& connection)
{
    for (Pass* pass = m_Passes; pass != nullptr; pass = pass->outer)
        for (ListenerConnection*& entry : *pass->entries)
            if (entry == &connection)
                entry = nullptr;
}

void ListenerList::Notify(int32_t value)
{
    dynamic_array<ListenerConnection*> entries(MemLabelIdentifier::TempAlloc);
    entries.assign(m_Connections.begin(), m_Connections.end());
    RunPass(entries, value, false);
}

void ListenerList::NotifyAndDisconnect()
{
    dynamic_array<ListenerConnection*> entries(MemLabelIdentifier::TempAlloc);
    entries.assign(m_Connections.begin(), m_Connections.end());
    m_Connections.free_storage();
    RunPass(entries, 1, true);
}

void ListenerList::RunPass(dynamic_array<ListenerConnection*>& entries, int32_t value, bool disconnect)
{
    Pass pass{&entries, m_Passes};
    m_Passes = &pass;
    // By index: a callback may strike later entries, or destroy the list (which empties them).
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ListenerConnection* connection = entries[i];
        if (connection == nullptr || connection->m_Callback == nullptr)
            continue;
        connection->m_Callback(connection->m_UserData, value);
        if (entries.empty())
            return; // the list went away and with it every pass over it
        // Still struck-free: neither destroyed nor moved (to another list or back into this one).
        if (disconnect && entries[i] == connection)
        {
            connection->m_List = nullptr;
            connection->m_Callback = nullptr;
            StrikeFromPasses(*connection);
        }
    }
    m_Passes = pass.outer;
}
