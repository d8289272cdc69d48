// An engine object carrying one text or byte blob loaded from a serialized file. Its text holds
// arbitrary bytes (zero bytes included); its length is the byte count. It is the base of
// MonoScript, which keeps its source text here.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/BasicString.h"

class TextAsset : public NamedObject
{
    REGISTER_CLASS(TextAsset, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags of the serialized "m_Script".
    static constexpr uint32_t kScriptMetaFlags = 0x4000001;

    TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;

    const basic_string& GetScriptText() const { return m_Script; }
    // Replaces the text with a copy of the given one.
    void SetScriptText(const basic_string& text);

    // The NamedObject fields, then "m_Script" (string) and alignment to 4 bytes; a reader that
    // does not find "m_Script" keeps the current text.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    basic_string m_Script;
};

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if (transfer.IsReading())
    {
        basic_string text(MemLabelIdentifier::String);
        transfer.Transfer(text, "m_Script", kScriptMetaFlags);
        if (transfer.DidReadLastProperty())
            m_Script.assign(text.data(), text.size());
    }
    else
        transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
    transfer.Align();
}
