#include "Runtime/Shaders/DynamicPropertySheet.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

DynamicPropertySheet::DynamicPropertySheet(MemLabelId label)
    : ShaderPropertySheet(label)
    , m_Pending(label)
{
}

int DynamicPropertySheet::FindPending(FastPropertyName name, int32_t kind) const
{
    const PendingEntry* entries = m_Pending.data();
    for (size_t i = 0, count = m_Pending.size(); i < count; ++i)
        if (entries[i].name.index == name.index && entries[i].kind == kind)
            return int(i);
    return -1;
}

DynamicPropertySheet::DeferredSlot DynamicPropertySheet::GetOrAddPropertyDeferred(FastPropertyName name, int32_t kind, uint32_t valueBytes,
                                                                                  uint32_t flags)
{
    int pending;
    return AddDeferred(name, kind, valueBytes, flags, pending);
}

DynamicPropertySheet::DeferredSlot DynamicPropertySheet::AddDeferred(FastPropertyName name, int32_t kind, uint32_t valueBytes, uint32_t flags,
                                                                     int& pending)
{
    pending = -1;
    if (kind < kShaderPropertyFloat || kind > kShaderPropertyMatrix || valueBytes != GetShaderPropertyElementSize(kind))
    {
        ErrorStringMsg("Property (%s) of kind %d with %u value bytes cannot be added deferred", name.GetName(), kind, valueBytes);
        return DeferredSlot{-1, -1};
    }
    EnsureOwnStorage();
    if ((flags & kShaderPropertyFlagAlwaysAdd) == 0)
    {
        const int index = FindPropertyOfKind(name, kind);
        if (index >= 0)
        {
            if ((flags & kShaderPropertyFlagColor) != 0)
                m_Descriptors[size_t(index)] |= kShaderPropertyColorBit;
            return DeferredSlot{int32_t(GetShaderPropertyOffset(m_Descriptors[size_t(index)])), index};
        }
        pending = FindPending(name, kind);
        if (pending >= 0)
        {
            if ((flags & kShaderPropertyFlagColor) != 0)
                m_Pending[size_t(pending)].descriptor |= kShaderPropertyColorBit;
            return DeferredSlot{int32_t(GetShaderPropertyOffset(m_Pending[size_t(pending)].descriptor)), -1};
        }
    }
    const int32_t offset = GrowValues(valueBytes, name);
    if (offset < 0)
        return DeferredSlot{-1, -1};
    pending = int(m_Pending.size());
    PendingEntry& entry = m_Pending.push_back();
    entry.kind = kind;
    entry.name = name;
    entry.descriptor = ((flags & kShaderPropertyFlagColor) != 0 ? kShaderPropertyColorBit : 0u) | (1u << kShaderPropertyCountShift) |
                       uint32_t(offset);
    return DeferredSlot{offset, -1};
}

void DynamicPropertySheet::SetVectorDeferred(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    int pending;
    const DeferredSlot slot = AddDeferred(name, kShaderPropertyVector, sizeof(Vector4f), flags, pending);
    if (slot.valueOffset < 0)
        return;
    // A property marked as a colour once stays one, committed or pending.
    const uint32_t descriptor = slot.index >= 0 ? m_Descriptors[size_t(slot.index)] : m_Pending[size_t(pending)].descriptor;
    Vector4f stored = value;
    if ((descriptor & kShaderPropertyColorBit) != 0 && StoresLinearColors())
        stored = Vector4f(GammaToLinearSpace(value.x), GammaToLinearSpace(value.y), GammaToLinearSpace(value.z), value.w);
    std::memcpy(m_Values.data() + slot.valueOffset, &stored, sizeof(stored));
}

void DynamicPropertySheet::CommitPending()
{
    if (m_Pending.empty())
        return;
    int32_t pendingOfKind[3] = {0, 0, 0};
    for (const PendingEntry& entry : m_Pending)
        ++pendingOfKind[entry.kind];
    const int32_t added = pendingOfKind[0] + pendingOfKind[1] + pendingOfKind[2];
    const size_t committed = size_t(GetPropertyCount());
    m_Names.resize_uninitialized(committed + size_t(added));
    m_Descriptors.resize_uninitialized(committed + size_t(added));

    // Each kind's block moves up by the pending entries of the kinds below it, the highest kind
    // first and each block from its last element, so nothing is overwritten before it moved.
    int32_t shift[kShaderPropertyKindCount] = {0, pendingOfKind[0], pendingOfKind[0] + pendingOfKind[1], added, added};
    for (int32_t kind = kShaderPropertyKindCount - 1; kind >= 1; --kind)
    {
        if (shift[kind] == 0)
            continue;
        for (int32_t i = m_KindBegin[kind + 1] - 1; i >= m_KindBegin[kind]; --i)
        {
            m_Names[size_t(i + shift[kind])] = m_Names[size_t(i)];
            m_Descriptors[size_t(i + shift[kind])] = m_Descriptors[size_t(i)];
        }
    }
    // The first free position after each kind's committed properties, in the new layout.
    int32_t next[3];
    for (int32_t kind = 0; kind < 3; ++kind)
        next[kind] = m_KindBegin[kind + 1] + shift[kind];
    m_KindBegin[1] += pendingOfKind[0];
    m_KindBegin[2] += pendingOfKind[0] + pendingOfKind[1];
    for (int32_t kind = 3; kind <= kShaderPropertyKindCount; ++kind)
        m_KindBegin[kind] += added;
    for (const PendingEntry& entry : m_Pending)
    {
        const size_t at = size_t(next[entry.kind]++);
        m_Names[at] = entry.name;
        m_Descriptors[at] = entry.descriptor;
    }
    m_Pending.clear();
}
