#include "Modules/Physics2D/Box2D/b2BroadPhase.h"

#include <algorithm>

namespace kb2
{
namespace
{
// Collects the leaves overlapping one proxy's fat box.
struct PairCollector
{
    int32 queryProxyId;
    dynamic_array<b2ProxyPair>* pairs;

    bool QueryCallback(int32 proxyId)
    {
        if (proxyId != queryProxyId)
            pairs->push_back({b2Min(proxyId, queryProxyId), b2Max(proxyId, queryProxyId)});
        return true;
    }
};
} // namespace

b2BroadPhase::b2BroadPhase()
    : m_moveBuffer(MemLabelIdentifier::Physics2D), m_pairBuffer(MemLabelIdentifier::Physics2D)
{
}

int32 b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32 proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32 proxyId)
{
    for (int32& buffered : m_moveBuffer)
    {
        if (buffered == proxyId)
            buffered = e_nullProxy;
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.GetFatAABB(proxyId).Contains(aabb))
        return;
    ++m_treeMoveCount;
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::FindPairs(const int32* moved, int32 count, dynamic_array<b2ProxyPair>& pairs) const
{
    PairCollector collector{e_nullProxy, &pairs};
    for (int32 i = 0; i < count; ++i)
    {
        if (moved[i] == e_nullProxy)
            continue;
        collector.queryProxyId = moved[i];
        m_tree.Query(&collector, m_tree.GetFatAABB(moved[i]));
    }
}

void b2BroadPhase::SortUniquePairs(dynamic_array<b2ProxyPair>& pairs)
{
    std::sort(pairs.begin(), pairs.end(), [](const b2ProxyPair& a, const b2ProxyPair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });
    b2ProxyPair* end = std::unique(pairs.begin(), pairs.end(), [](const b2ProxyPair& a, const b2ProxyPair& b) {
        return a.proxyIdA == b.proxyIdA && a.proxyIdB == b.proxyIdB;
    });
    pairs.resize_uninitialized(size_t(end - pairs.begin()));
}
} // namespace kb2
