// The base of the asset classes that carry a name (meshes, textures, clips, materials, fonts,
// sprites ...). The name is a ConstantString: free for well-known names, shared otherwise.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/BasicString.h"

class NamedObject : public EditorExtension
{
    REGISTER_CLASS(NamedObject, EditorExtension);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Meta flags of the serialized "m_Name" field.
    static constexpr uint32_t kNameMetaFlags = 0x80001;

    NamedObject(MemLabelId label, ObjectCreationMode mode);
    ~NamedObject() override;

    // Never null.
    const char* GetName() const override { return m_Name.c_str(); }
    // An equal text changes nothing; another is stored with the object's own label.
    void SetName(const char* name) override;

    // The serialized form: "m_Name" (string). A name read from a file is stored with the label
    // String.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ConstantString m_Name;
};

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    if (transfer.IsReading())
    {
        basic_string name(MemLabelIdentifier::String);
        transfer.Transfer(name, "m_Name", kNameMetaFlags);
        if (transfer.DidReadLastProperty())
            m_Name.assign(name.c_str(), MemLabelIdentifier::String);
        return;
    }
    basic_string name(core::kBorrowText, m_Name.c_str(), MemLabelIdentifier::String);
    transfer.Transfer(name, "m_Name", kNameMetaFlags);
}
