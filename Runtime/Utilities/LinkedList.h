// Intrusive doubly linked lists: a node lives inside the object it links and can be unlinked
// without knowing its list; the list is a circular chain through a head node that links no
// object. Destroying a node or a list unlinks. Not thread-safe.
#pragma once

template<typename T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Previous(nullptr), m_Next(nullptr), m_Data(data) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    // Links the node in front of position (at the end of the list when position is its head).
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Next = &position;
        m_Previous = position.m_Previous;
        m_Previous->m_Next = this;
        position.m_Previous = this;
    }

    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrevious() const { return m_Previous; }
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }

private:
    template<typename> friend class List;
    ListNode* m_Previous;
    ListNode* m_Next;
    T* m_Data;
};

template<typename T>
class List
{
public:
    List() { m_Head.m_Previous = m_Head.m_Next = &m_Head; }
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    // The first node; End() after the last.
    ListNode<T>* Begin() const { return m_Head.m_Next; }
    const ListNode<T>* End() const { return &m_Head; }
    void PushBack(ListNode<T>& node) { node.InsertBefore(m_Head); }
    // Unlinks every node.
    void Clear()
    {
        ListNode<T>* node = m_Head.m_Next;
        while (node != &m_Head)
        {
            ListNode<T>* next = node->m_Next;
            node->m_Previous = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        m_Head.m_Previous = m_Head.m_Next = &m_Head;
    }

private:
    ListNode<T> m_Head;
};
