// Handles of the director's objects. Scripts and other subsystems never keep a pointer to a
// playable, an output or a graph: they keep {node, version}, and a node's version moves on by 2
// whenever its object goes away, so an old handle stays safe to test after the object is gone,
// also once the node serves a new object. Nodes are pooled and only freed at shutdown.
#pragma once
#include <cstdint>
#include "Runtime/Threads/AtomicNode.h"

class AtomicStack;
class Playable;
class PlayableOutput;
class PlayableGraph;

// The record a handle points at. The free-list link comes first, as the lock-free stack needs.
struct DirectorHandleNode : AtomicNode
{
    uint32_t version;
    // The playable, output or graph; null while the node is free or its object was released.
    void* target;
};

// {node, version}. Valid while the node's version equals the handle's version with its lowest
// bit cleared; the lowest bit is never part of a comparison.
template<class T>
struct DirectorHandle
{
    DirectorHandleNode* node;
    uint32_t version;

    bool IsValid() const { return node != nullptr && node->version == (version & ~1u); }
    bool IsNull() const { return node == nullptr && version == 0; }
    // The object, or null when the handle is no longer valid.
    T* Resolve() const { return IsValid() ? static_cast<T*>(node->target) : nullptr; }
    bool operator==(const DirectorHandle& other) const { return node == other.node && version == other.version; }
};

typedef DirectorHandle<Playable> HPlayable;
typedef DirectorHandle<PlayableOutput> HPlayableOutput;
typedef DirectorHandle<PlayableGraph> HPlayableGraph;

// The null handle, {null, 0}.
template<class T>
constexpr DirectorHandle<T> NullDirectorHandle()
{
    return DirectorHandle<T>{nullptr, 0};
}

// A lock-free pool of handle nodes (label "Director"): any thread may acquire and release.
class DirectorHandleNodePool
{
public:
    DirectorHandleNodePool();
    // Frees the nodes in the pool; nodes still held elsewhere are not the pool's.
    ~DirectorHandleNodePool();
    DirectorHandleNodePool(const DirectorHandleNodePool&) = delete;
    DirectorHandleNodePool& operator=(const DirectorHandleNodePool&) = delete;

    // A free node, or a new one with version 0 and no target.
    DirectorHandleNode* Acquire();
    // Version + 2, target cleared, back into the pool.
    void Release(DirectorHandleNode* node);
    // Pushes count new nodes of that version.
    void Prefill(int32_t count, uint32_t version);

private:
    AtomicStack* m_Free;
};

// Version + 2 and target cleared: every handle taken so far fails from now on. The 32-bit
// version would come round to an old value after 2^31 releases of one node.
void InvalidateDirectorHandleNode(DirectorHandleNode& node);
