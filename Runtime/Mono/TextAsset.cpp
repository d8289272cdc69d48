#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(TextAsset, 49);
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Script(MemLabelIdentifier::String)
{
}

TextAsset::~TextAsset() = default;

void TextAsset::SetScriptText(const basic_string& text)
{
    m_Script.assign(text.data(), text.size());
}
