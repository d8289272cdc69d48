// Ordered set-up and tear-down of build units. A unit's static constructor links a node into
// one global list (nothing else may run that early); the engine's first start-up step runs
// every initialise function in ascending order value and its last shutdown step runs the
// clean-ups in reverse. Equal orders run by node address.
//
//     static InitCleanupCallback s_Node(&InitializeThing, &CleanupThing, 0);
//
// Orders in use: 0 for most units; -1000000 for thread-local slot keys, whose clean-up deletes
// and re-creates the key after every other clean-up has run.
#pragma once
#include <cstdint>

class InitCleanupCallback;

// The list a node links into. Engine nodes use the global list; tests use lists of their own.
struct InitCleanupList
{
    InitCleanupCallback* head = nullptr;
};

class InitCleanupCallback
{
public:
    typedef void (*Function)(void* userData);

    // Links the node at the head of the global list, not yet initialised.
    InitCleanupCallback(Function initialize, Function cleanup, int32_t order = 0, void* userData = nullptr);
    InitCleanupCallback(InitCleanupList& list, Function initialize, Function cleanup, int32_t order = 0, void* userData = nullptr);
    // Unlinks the node (at process exit for static nodes).
    ~InitCleanupCallback();
    InitCleanupCallback(const InitCleanupCallback&) = delete;
    InitCleanupCallback& operator=(const InitCleanupCallback&) = delete;

    int32_t GetOrder() const { return m_Order; }
    bool IsInitialized() const { return m_Initialized; }

private:
    friend void ExecuteInitializations(InitCleanupList& list);
    friend void ExecuteCleanups(InitCleanupList& list);
    void Link(InitCleanupList& list);

    int32_t m_Order;
    void* m_UserData;
    Function m_Initialize;
    Function m_Cleanup;
    bool m_Initialized;
    InitCleanupCallback* m_Next;
    InitCleanupCallback* m_Previous;
    InitCleanupList* m_List;
};

InitCleanupList& GetGlobalInitCleanupList();

// Runs the initialise function of every node not initialised yet, in ascending order, and
// marks every node initialised (with or without a function). Calling it again runs only nodes
// registered since.
void ExecuteInitializations();
void ExecuteInitializations(InitCleanupList& list);
// Runs, in reverse order, the clean-up function of every initialised node and marks every node
// not initialised.
void ExecuteCleanups();
void ExecuteCleanups(InitCleanupList& list);
