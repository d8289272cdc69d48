// Intrusive doubly linked lists: a node lives inside the object it links and can be unlinked
// without knowing its list; a list is a circular chain through a head node that links no
// object. Destroying a node or a list unlinks. Not thread-safe.
#pragma once

template<typename T>
class List;

template<typename T>
class ListNode
{
public:
    explicit ListNode(T* data = nullptr) : m_Previous(nullptr), m_Next(nullptr), m_Data(data) {}
    ~ListNode() { Unlink(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void Unlink()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = nullptr;
        m_Next = nullptr;
    }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrevious() const { return m_Previous; }
    T* GetData() const { return m_Data; }

private:
    friend class List<T>;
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
    // The first node; End() follows the last.
    ListNode<T>* First() const { return m_Head.m_Next; }
    ListNode<T>* Last() const { return m_Head.m_Previous; }
    const ListNode<T>* End() const { return &m_Head; }
    // Unlinks the node from any list first.
    void PushFront(ListNode<T>& node)
    {
        node.Unlink();
        node.m_Previous = &m_Head;
        node.m_Next = m_Head.m_Next;
        m_Head.m_Next->m_Previous = &node;
        m_Head.m_Next = &node;
    }
    void PushBack(ListNode<T>& node)
    {
        node.Unlink();
        node.m_Previous = m_Head.m_Previous;
        node.m_Next = &m_Head;
        m_Head.m_Previous->m_Next = &node;
        m_Head.m_Previous = &node;
    }
    // Moves every node of other to the end of this list, in order.
    void SpliceBack(List& other)
    {
        if (other.IsEmpty())
            return;
        ListNode<T>* first = other.m_Head.m_Next;
        ListNode<T>* last = other.m_Head.m_Previous;
        other.m_Head.m_Previous = other.m_Head.m_Next = &other.m_Head;
        first->m_Previous = m_Head.m_Previous;
        last->m_Next = &m_Head;
        m_Head.m_Previous->m_Next = first;
        m_Head.m_Previous = last;
    }
    // Unlinks every node; the objects are not touched.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.m_Next->Unlink();
    }

private:
    ListNode<T> m_Head;
};
