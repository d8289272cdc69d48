// The update managers: one per update phase, each calling its behaviours once per pass in
// ascending sort key (the execution order) and, within a key, in the order they were added.
// Behaviours may be added, removed, enabled, disabled or destroyed from inside the calls a pass
// makes: a behaviour added during a pass waits in its key's pending list for the next pass, and
// one removed before its turn is not called. Main thread only.
#pragma once
#include <cstdint>
#include <map>

class Behaviour;

// A behaviour's link into one manager's lists. It can be unlinked without knowing which list
// holds it; destroying it unlinks it.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : m_Previous(nullptr), m_Next(nullptr), m_Behaviour(behaviour) {}
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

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
    Behaviour* GetBehaviour() const { return m_Behaviour; }

private:
    friend class BehaviourList;
    BehaviourListNode* m_Previous;
    BehaviourListNode* m_Next;
    Behaviour* m_Behaviour;
};

// A circular list with a head node.
class BehaviourList
{
public:
    BehaviourList() { m_Head.m_Previous = m_Head.m_Next = &m_Head; }
    ~BehaviourList() { Clear(); }
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    BehaviourListNode* First() const { return m_Head.m_Next; }
    // Unlinks the node from any list first.
    void PushBack(BehaviourListNode& node)
    {
        node.Unlink();
        node.m_Previous = m_Head.m_Previous;
        node.m_Next = &m_Head;
        m_Head.m_Previous->m_Next = &node;
        m_Head.m_Previous = &node;
    }
    // Moves every node of other to the end of this list, in order.
    void SpliceBack(BehaviourList& other)
    {
        if (other.IsEmpty())
            return;
        BehaviourListNode* first = other.m_Head.m_Next;
        BehaviourListNode* last = other.m_Head.m_Previous;
        other.m_Head.m_Previous = other.m_Head.m_Next = &other.m_Head;
        first->m_Previous = m_Head.m_Previous;
        last->m_Next = &m_Head;
        m_Head.m_Previous->m_Next = first;
        m_Head.m_Previous = last;
    }
    // Unlinks every node; the behaviours are not touched.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.m_Next->Unlink();
    }

private:
    BehaviourListNode m_Head;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass.
    virtual void Update() = 0;

    // Appends the node to the pending list of sortKey (made on first use, kept until the manager
    // goes); the node leaves any list it was in.
    void AddBehaviour(BehaviourListNode& node, int32_t sortKey);
    static void RemoveBehaviour(BehaviourListNode& node) { node.Unlink(); }
    // Moves every pending list onto the end of its key's main list.
    void IntegrateLists();

protected:
    typedef void (Behaviour::*UpdateMethod)();
    void CommonUpdate(UpdateMethod method);

private:
    struct Lists
    {
        BehaviourList main;    // called, in call order
        BehaviourList pending; // added since the last pass
    };
    std::map<int32_t, Lists> m_Lists;
};

// Calls Behaviour::Update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::FixedUpdate.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::LateUpdate.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Calls Behaviour::Update; made with the others, nothing in the player fills or runs it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();

// The class callbacks of Behaviour: make and delete the four managers (deleting tolerates
// managers never made).
void InitializeBehaviourManagers();
void CleanupBehaviourManagers();
