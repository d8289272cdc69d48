// A property sheet that render loops refill for every draw or pass: a new property goes to a
// pending list in constant time (its value bytes are appended at once) and the pending entries
// are sorted into the kind ranges once, by CommitPending, before the sheet is handed to the
// device. While entries are pending, the names, descriptors and kind boundaries describe only the
// committed properties. Only floats, vectors and matrices are added this way, one element each.
#pragma once
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingEntry
    {
        int32_t kind;
        FastPropertyName name;
        uint32_t descriptor;
    };

    // Where a deferred addition's value lives: its byte offset in the values, and the committed
    // property's index (-1 for a pending or new entry).
    struct DeferredSlot
    {
        int32_t valueOffset;
        int32_t index;
    };

    explicit DynamicPropertySheet(MemLabelId label = MemLabelIdentifier::Shader);

    bool HasDynamicProperties() const override { return !m_Pending.empty(); }

    // The committed property, else the pending entry, else a new pending entry whose value bytes
    // are appended (not set: the caller writes them); kShaderPropertyFlagAlwaysAdd skips both
    // searches, kShaderPropertyFlagColor marks the property a colour. An offset of -1 (logged)
    // when the value cannot be added.
    DeferredSlot GetOrAddPropertyDeferred(FastPropertyName name, int32_t kind, uint32_t valueBytes, uint32_t flags);
    // The first pending entry of that kind and name, or -1.
    int FindPending(FastPropertyName name, int32_t kind) const;
    // Merges the pending entries into the kind ranges, each after the committed ones of its kind
    // in the order it was added; the list is emptied, its storage kept. Values do not move.
    void CommitPending();
    void SetVectorDeferred(FastPropertyName name, const Vector4f& value, uint32_t flags = kShaderPropertyFlagNone);

    const dynamic_array<PendingEntry>& GetPending() const { return m_Pending; }

private:
    // The public form, with the pending entry's index (-1 for a committed property or a failure).
    DeferredSlot AddDeferred(FastPropertyName name, int32_t kind, uint32_t valueBytes, uint32_t flags, int& pending);

    dynamic_array<PendingEntry> m_Pending;
};
