// The inputs and output slots of a playable, in pooled records of five capacity classes, so that
// building and tearing down graphs does not allocate in steady state and most playables (up to
// three inputs) fit the smallest class.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/AtomicNode.h"

class AtomicStack;
class Playable;

struct PlayableInput
{
    float weight;
    Playable* source;       // null when unconnected
    int32_t sourceOutputPort; // -1 after a disconnection
};

// One per playable (label "Director"). The free-list link comes first.
struct PlayableConnections : AtomicNode
{
    explicit PlayableConnections(int32_t sizeClass);

    dynamic_array<PlayableInput> inputs;
    // One consumer per output port; null for a free port.
    dynamic_array<Playable*> outputs;
    // A record of class c is made with both arrays reserved to 4 << c entries.
    int32_t sizeClass;
};

class PlayableConnectionsPool
{
public:
    static constexpr int32_t kClassCount = 5;

    PlayableConnectionsPool();
    // Frees every pooled record; records in use belong to their playables.
    ~PlayableConnectionsPool();
    PlayableConnectionsPool(const PlayableConnectionsPool&) = delete;
    PlayableConnectionsPool& operator=(const PlayableConnectionsPool&) = delete;

    // A record of the class with no inputs and no outputs. Any thread.
    PlayableConnections* Acquire(int32_t sizeClass);
    // Any thread; null is ignored.
    void Release(PlayableConnections* record);
    // The record to use once an input no longer fits: below the last class a record of the next
    // class holding the same inputs and outputs (the old one goes back); in the last class the
    // same record with both capacities doubled.
    PlayableConnections* Grow(PlayableConnections* record);
    // Once per frame, main thread: after a class ran dry, it gets as many new records again as
    // it has.
    void Refill();

    int32_t GetTotalCount(int32_t sizeClass) const { return m_Total[sizeClass].load(std::memory_order_relaxed); }
    int32_t GetInUseCount(int32_t sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }

private:
    PlayableConnections* NewRecord(int32_t sizeClass);

    float m_GrowthFactor;
    std::atomic<int32_t> m_Grown;
    std::atomic<int32_t> m_Total[kClassCount];
    std::atomic<int32_t> m_InUse[kClassCount];
    AtomicStack* m_Free[kClassCount];
};
