// Two-way links between engine objects: an object used by others holds an ObjectLinkList, an
// object that uses exactly one other holds an ObjectLinkNode, and two kinds of objects that use
// each other many-to-many each hold a list linked to the other. Every link carries the position
// of its reciprocal, so linking, unlinking and removing one link never search; the links are
// kept in no particular order. No lock: the owners use them from one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Object;
class MessageIdentifier;
struct MessageData;
class ObjectLinkList;

// The owner stands first in both kinds of peers, so a link leads to its peer's owner whichever
// kind the peer is.
struct ObjectLinkPeer
{
    explicit ObjectLinkPeer(Object* owner) : m_Owner(owner) {}
    Object* GetOwner() const { return m_Owner; }

protected:
    Object* m_Owner;
};

class ObjectLinkNode : public ObjectLinkPeer
{
public:
    explicit ObjectLinkNode(Object* owner) : ObjectLinkPeer(owner), m_List(nullptr), m_Index(-1) {}
    // Unlinks, so no list keeps a link to a freed node.
    ~ObjectLinkNode() { Clear(); }
    ObjectLinkNode(const ObjectLinkNode&) = delete;
    ObjectLinkNode& operator=(const ObjectLinkNode&) = delete;

    // Removes the node's link from its list; an unlinked node is left alone.
    void Clear();

    ObjectLinkList* GetList() const { return m_List; }
    // The position of the node's link in its list; -1 when unlinked.
    int32_t GetIndex() const { return m_Index; }

private:
    friend class ObjectLinkList;
    ObjectLinkList* m_List;
    int32_t m_Index;
};

class ObjectLinkList : public ObjectLinkPeer
{
public:
    struct Link
    {
        ObjectLinkPeer* peer;
        // The position of the reciprocal link in the peer list, or -1 when the peer is a node.
        int32_t backIndex;
    };

    ObjectLinkList(Object* owner, MemLabelId label) : ObjectLinkPeer(owner), m_Links(label) {}
    // Unlinks every peer, so none keeps a link to a freed list.
    ~ObjectLinkList() { Clear(); }
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;

    // Moves the node here (also from this same list: its link goes to the end).
    void AddNode(ObjectLinkNode& node);
    // Links the two lists to each other once more: each gets one link to the other.
    void AddList(ObjectLinkList& other);
    // Moves the last link into the position and repairs its reciprocal. The position must exist.
    void RemoveAt(size_t position);
    // Unlinks every peer and frees the links.
    void Clear();
    // Sets the capacity to exactly count when it is below it.
    void Reserve(size_t count);

    // Sends the message to the owner of every peer, last link first. A receiver may unlink
    // itself or others meanwhile: links appended during the walk are not visited, and a link
    // moved into a lower position still ahead is delivered to again there.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    // With a message data record that carries no argument.
    void SendMessage(const MessageIdentifier& message);

    size_t GetLinkCount() const { return m_Links.size(); }
    size_t GetCapacity() const { return m_Links.capacity(); }
    const Link& GetLink(size_t position) const { return m_Links[position]; }

private:
    dynamic_array<Link> m_Links;
};
