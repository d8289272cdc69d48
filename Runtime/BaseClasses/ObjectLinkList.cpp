#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/MessageHandler.h"

void ObjectLinkNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(size_t(m_Index));
    m_List = nullptr;
    m_Index = -1;
}

void ObjectLinkList::AddNode(ObjectLinkNode& node)
{
    node.Clear();
    node.m_List = this;
    node.m_Index = int32_t(m_Links.size());
    m_Links.push_back(Link{&node, -1});
}

void ObjectLinkList::AddList(ObjectLinkList& other)
{
    const int32_t ownCount = int32_t(m_Links.size());
    const int32_t otherCount = int32_t(other.m_Links.size());
    m_Links.push_back(Link{&other, otherCount});
    other.m_Links.push_back(Link{this, ownCount});
}

void ObjectLinkList::RemoveAt(size_t position)
{
    const int32_t index = int32_t(position);
    const int32_t last = int32_t(m_Links.size()) - 1;
    if (index != last)
    {
        const Link moved = m_Links[size_t(last)];
        m_Links[position] = moved;
        if (moved.backIndex == -1)
            static_cast<ObjectLinkNode*>(moved.peer)->m_Index = index;
        else
            static_cast<ObjectLinkList*>(moved.peer)->m_Links[size_t(moved.backIndex)].backIndex = index;
    }
    m_Links.pop_back();
}

void ObjectLinkList::Clear()
{
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        const Link link = m_Links[i];
        if (link.backIndex == -1)
        {
            ObjectLinkNode* node = static_cast<ObjectLinkNode*>(link.peer);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else if (link.peer != this)
            // May move a link of the peer that points back here; its back index in this list
            // is repaired by that removal, so the later links stay correct.
            static_cast<ObjectLinkList*>(link.peer)->RemoveAt(size_t(link.backIndex));
    }
    m_Links.free_storage();
}

void ObjectLinkList::Reserve(size_t count)
{
    if (m_Links.capacity() < count)
        m_Links.reserve_exact(count);
}

void ObjectLinkList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    int32_t remaining = int32_t(m_Links.size());
    while (remaining > 0)
    {
        const int32_t i = remaining - 1;
        SendMessageToObjectIfSupported(m_Links[size_t(i)].peer->GetOwner(), message, &data);
        const int32_t count = int32_t(m_Links.size());
        remaining = count < i ? count : i;
    }
}

void ObjectLinkList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}
