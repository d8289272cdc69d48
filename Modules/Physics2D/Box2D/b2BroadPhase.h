// The broad phase: fat boxes in the library's dynamic tree, and kb2's own move buffer of proxy
// ids that moved or were created since the last pair search (-1 marks one destroyed since).
// A proxy move first tests whether the new box still lies inside the fat box; only proxies that
// left it reach the tree's MoveProxy and the move buffer.
#pragma once
#include <cstdint>

#include "Modules/Physics2D/Box2D/StockCollision.h"
#include "Runtime/Containers/DynamicArray.h"

namespace kb2
{
// A pair of proxy ids, smaller first.
struct b2ProxyPair
{
    int32 proxyIdA;
    int32 proxyIdB;
};

class b2BroadPhase
{
public:
    enum { e_nullProxy = -1 };

    b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    // The fat box around aabb enters the tree; the proxy is buffered as moved.
    int32 CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32 proxyId);
    // Nothing when aabb lies inside the proxy's fat box; otherwise the tree re-inserts the proxy
    // (its fat box stretched along the displacement) and the proxy is buffered as moved.
    void MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Buffers the proxy so that the next pair search looks at it again.
    void TouchProxy(int32 proxyId) { BufferMove(proxyId); }

    const b2AABB& GetFatAABB(int32 proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32 proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32 proxyIdA, int32 proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32 GetProxyCount() const { return m_proxyCount; }
    int32 GetTreeHeight() const { return m_tree.GetHeight(); }
    const dynamic_array<int32>& GetMoveBuffer() const { return m_moveBuffer; }
    // How many proxy moves reached the tree (left their fat boxes) since the broad phase was made.
    uint64_t GetTreeMoveCount() const { return m_treeMoveCount; }

    // The pairs of overlapping fat boxes that involve a buffered proxy, each once, sorted by
    // (proxy A, proxy B), handed to callback->AddPair(userDataA, userDataB); then the move buffer
    // is emptied.
    template<typename T>
    void UpdatePairs(T* callback);
    // Appends to pairs, for each proxy id of moved[0, count) but the null ones, every tree leaf
    // whose fat box overlaps the proxy's as (smaller id, larger id): neither sorted nor unique.
    void FindPairs(const int32* moved, int32 count, dynamic_array<b2ProxyPair>& pairs) const;
    // Sorts the pairs and removes repeats.
    static void SortUniquePairs(dynamic_array<b2ProxyPair>& pairs);
    void ClearMoveBuffer() { m_moveBuffer.clear(); }

    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const { m_tree.Query(callback, aabb); }
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const { m_tree.RayCast(callback, input); }

private:
    void BufferMove(int32 proxyId) { m_moveBuffer.push_back(proxyId); }

    b2DynamicTree m_tree;
    int32 m_proxyCount = 0;
    dynamic_array<int32> m_moveBuffer;
    dynamic_array<b2ProxyPair> m_pairBuffer;
    uint64_t m_treeMoveCount = 0;
};

template<typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    m_pairBuffer.clear();
    FindPairs(m_moveBuffer.data(), int32(m_moveBuffer.size()), m_pairBuffer);
    SortUniquePairs(m_pairBuffer);
    m_moveBuffer.clear();
    for (const b2ProxyPair& pair : m_pairBuffer)
        callback->AddPair(m_tree.GetUserData(pair.proxyIdA), m_tree.GetUserData(pair.proxyIdB));
}
} // namespace kb2
