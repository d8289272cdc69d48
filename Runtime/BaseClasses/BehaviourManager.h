// The update managers: one per update phase, each calling its behaviours once per pass in
// ascending sort key (the execution order) and, within a key, in the order they were added.
// Behaviours may be added, removed, enabled, disabled or destroyed from inside the calls a pass
// makes: a behaviour added during a pass waits in its key's pending list for the next pass, and
// one removed before its turn is not called. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Utilities/LinkedList.h"

class Behaviour;

// A behaviour's link into one manager's lists, and the lists.
typedef ListNode<Behaviour> BehaviourListNode;
typedef List<Behaviour> BehaviourList;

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

    // Hands every behaviour of the main lists to visit, keys ascending; a behaviour may leave
    // its list meanwhile (each list is walked from a local head, its nodes put back one by one).
    template<typename Visit>
    void ForEachBehaviour(Visit&& visit)
    {
        for (auto& entry : m_Lists)
        {
            BehaviourList& main = entry.second.main;
            BehaviourList iteration;
            iteration.SpliceBack(main);
            while (!iteration.IsEmpty())
            {
                BehaviourListNode& node = *iteration.First();
                main.PushBack(node);
                visit(node.GetData());
            }
        }
    }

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
