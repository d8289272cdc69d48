#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"

bool VertexChannelsInfoLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    uint64_t wordsA[7];
    uint64_t wordsB[7];
    std::memcpy(wordsA, &a, sizeof(wordsA));
    std::memcpy(wordsB, &b, sizeof(wordsB));
    for (int i = 6; i >= 0; --i)
        if (wordsA[i] != wordsB[i])
            return wordsA[i] < wordsB[i];
    return false;
}

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& key)
{
    std::memset(streamUsed, 0, sizeof(streamUsed));
    for (const VertexChannelInfo& channel : key.channels)
    {
        const bool present = channel.stream != 0 || channel.offset != 0 || channel.format != 0 || channel.dimension != 0;
        if (present && channel.stream < kVertexStreamCount)
            streamUsed[channel.stream] = 1;
    }
}

bool IsThreadedVertexDeclarationCacheMode(int32_t threadingMode)
{
    return threadingMode >= 2 && threadingMode <= 5;
}

VertexDeclarationCache::VertexDeclarationCache(bool threaded) : m_Threaded(threaded)
{
}

VertexDeclarationCache::~VertexDeclarationCache()
{
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& key)
{
    if (m_Threaded)
        return m_DoubleCache.Get(key, [this](const VertexChannelsInfo& k) { return CreateVertexDecl(k); });
    auto it = m_Map.lower_bound(key);
    if (it != m_Map.end() && !m_Map.key_comp()(key, it->first))
        return it->second;
    VertexDeclaration* declaration = CreateVertexDecl(key);
    m_Map.emplace_hint(it, key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    if (m_Threaded)
    {
        m_DoubleCache.ForEachValue([this](VertexDeclaration* declaration) { DestroyVertexDecl(declaration); });
        m_DoubleCache.ClearTable();
    }
    // The map's declarations are destroyed too, so that none outlives its device.
    for (auto& entry : m_Map)
        DestroyVertexDecl(entry.second);
    m_Map.clear();
}

void VertexDeclarationMRU::Reset()
{
    std::memset(m_Declarations, 0, sizeof(m_Declarations));
    std::memset(m_Keys, 0, sizeof(m_Keys));
    std::memset(m_Order, kEmpty, sizeof(m_Order));
}

VertexDeclaration* VertexDeclarationMRU::Get(GfxDevice& device, const VertexChannelsInfo& key)
{
    int slot = -1;
    int position = 0;
    for (; position < 4; ++position)
    {
        const uint8_t entry = m_Order[position];
        if (entry == kEmpty)
        {
            slot = position;
            break;
        }
        if (m_Keys[entry] == key)
        {
            for (int p = position; p > 0; --p)
                m_Order[p] = m_Order[p - 1];
            m_Order[0] = entry;
            return m_Declarations[entry];
        }
    }
    if (slot < 0)
        slot = m_Order[3];
    m_Keys[slot] = key;
    m_Declarations[slot] = device.GetVertexDeclaration(&key);
    for (int p = 3; p > 0; --p)
        m_Order[p] = m_Order[p - 1];
    m_Order[0] = uint8_t(slot);
    return m_Declarations[slot];
}
