// The JSON write direction of the transfer framework. Named field transfers write JSON text
// whose shape follows the order of the calls: each field written into an object becomes a
// member (name, value), each field written into an array its next element. The text is written
// as the fields come, compact or indented as chosen when the writer is made.
//
//     JsonTransferWriter writer;
//     writer.Transfer(position, "position");       // {"position":{"x":1.0,"y":2.0,"z":3.0}}
//     writer.OutputToString(text);
//
// A field's value starts as an empty object and takes the form of the first leaf or array
// written into it; a later leaf or array replaces what the field held so far.
// A writer belongs to the thread that made it; its memory is that thread's TempAlloc.
#pragma once
#include <cstdint>
#include "Modules/JSONSerialize/JsonTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"

class JsonTransferWriter
{
public:
    // The root is an empty object and the current node; outputFlags choose the text's layout.
    explicit JsonTransferWriter(uint32_t transferFlags = kNoTransferFlags, uint32_t outputFlags = kJsonOutputCompact);
    ~JsonTransferWriter();
    JsonTransferWriter(const JsonTransferWriter&) = delete;
    JsonTransferWriter& operator=(const JsonTransferWriter&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    uint32_t GetFlags() const { return m_Flags; }

    // One named field: left out entirely when it carries MetaOmittable and the transfer flags
    // ask for that; otherwise its form is written as the current node's next member or element.
    template<class T>
    void Transfer(const T& value, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        if (!BeginField(name, metaFlags))
            return;
        TransferBody(value);
        EndField();
    }

    // An array member of count elements, each an object whose members writeElement(index) adds.
    template<class WriteElement>
    void TransferElements(const char* name, uint32_t metaFlags, int32_t count, WriteElement writeElement)
    {
        if (!BeginField(name, metaFlags))
            return;
        SetArrayValue();
        for (int32_t i = 0; i < count; ++i)
        {
            BeginField("data", kNoTransferMetaFlags);
            writeElement(i);
            EndField();
        }
        EndField();
    }

    // The same, with a type name the text form has no place for.
    template<class T>
    void TransferWithTypeString(const T& value, const char* name, const char*, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        Transfer(value, name, metaFlags);
    }

    // The meta flags in effect: those of the field being written and of all enclosing fields.
    uint32_t GetMetaFlags() const { return m_Fields[m_Depth - 1].metaFlags; }
    void AddMetaFlag(uint32_t metaFlags) { m_Fields[m_Depth - 1].metaFlags |= metaFlags; }

    // A versioned type's version leads its object as "serializedVersion".
    void SetVersion(int version) { WriteSerializedVersion(version); }
    static constexpr bool IsVersion(int) { return false; }
    static constexpr bool IsVersionSmallerOrEqual(int) { return false; }
    static constexpr bool DidReadLastProperty() { return true; }
    // Members are named: positions, byte order and references need nothing.
    void Align() {}
    static constexpr bool IsSwappingBytes() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }

    // The current node becomes a string holding a copy of the text (up to its first NUL).
    void SetStringValue(const char* text);
    void TransferStringData(const basic_string& text);
    // One named text field of length bytes (up to a NUL within them), written as a string
    // field with that text is; the text is escaped straight into the output.
    void TransferText(const char* text, size_t length, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    // The same for UTF-16 text, which is converted to UTF-8.
    void TransferUTF16Text(const uint16_t* text, size_t length, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    // Adds "serializedVersion" with the version as decimal text (a JSON string); versioned
    // value types call it first, so the member leads their object.
    void WriteSerializedVersion(int version);

    // The text written so far, with the open objects and arrays closed, into out (replacing
    // its text, keeping its label).
    void OutputToString(basic_string& out) const;

    // The leaf forms: each fills the current node.
    void TransferBody(bool value) { SetBoolValue(value); }
    void TransferBody(int8_t value) { SetIntValue(value); }
    void TransferBody(uint8_t value);
    void TransferBody(int16_t value) { SetIntValue(value); }
    void TransferBody(uint16_t value) { SetUIntValue(value); }
    void TransferBody(int32_t value) { SetIntValue(value); }
    void TransferBody(uint32_t value) { SetUIntValue(value); }
    void TransferBody(int64_t value);
    void TransferBody(uint64_t value);
    void TransferBody(float value) { SetDoubleValue(double(value)); }
    void TransferBody(double value) { SetDoubleValue(value); }
    void TransferBody(const basic_string& value) { TransferStringData(value); }
    // Packed colours are objects of four byte members here ("r", "g", "b", "a"), not the
    // binary forms' one "rgba" word.
    void TransferBody(const ColorRGBA32& value);

    // Arrays: a JSON array of the elements' forms, in index order.
    template<class T>
    void TransferBody(const dynamic_array<T>& array)
    {
        SetArrayValue();
        for (const T& element : array)
            Transfer(element, "data");
    }

    // Compound values: an object of the members their one transfer function writes.
    template<class T>
        requires(kSerializeSort<T> == SerializeSort::kCompound)
    void TransferBody(const T& value)
    {
        SerializeTraits<T>::Transfer(const_cast<T&>(value), *this);
    }

private:
    enum NodeForm : uint8_t
    {
        kObjectNode,
        kArrayNode,
        kLeafNode,
    };
    // The root and the fields being written, innermost last. A field opened while its parent
    // holds a leaf has no place in the text: it is written, then cut off when it ends.
    struct OpenField
    {
        uint32_t metaFlags;
        uint32_t childCount;
        size_t fieldStart; // where the field's separator and name begin
        size_t valueStart; // where its value begins
        NodeForm form;
        bool dropped;
    };

    bool BeginField(const char* name, uint32_t metaFlags);
    void EndField();
    // The same, for the writer's own calls (no call through the library's symbol table).
    inline bool OpenNextField(const char* name, uint32_t metaFlags);
    inline void CloseField();
    // The current node becomes an empty array.
    void SetArrayValue();
    inline void SetTextValue(const char* text, size_t length);
    void SetDoubleValue(double value);
    void SetHexValue(const void* eightBytes);
    void SetBoolValue(bool value);
    void SetIntValue(int64_t value);
    void SetUIntValue(uint64_t value);
    // Room for maxLength more bytes of text; Commit(end) ends the text at end.
    char* Reserve(size_t maxLength)
    {
        if (m_TextCapacity - m_TextSize < maxLength)
            GrowText(maxLength);
        return m_Text + m_TextSize;
    }
    void Commit(const char* end) { m_TextSize = size_t(end - m_Text); }
    void GrowText(size_t maxLength);
    void PushField(const OpenField& field)
    {
        if (m_Depth == m_FieldCapacity)
            GrowFields();
        m_Fields[m_Depth++] = field;
    }
    void GrowFields();
    // The current node's value is cut off, to be replaced by a leaf of at most maxLength bytes.
    inline char* BeginLeaf(size_t maxLength);
    // The separator before the current node's next member or element (and its indentation).
    inline char* PutSeparator(char* p, OpenField& parent) const;
    inline char* PutClosing(char* p, const OpenField& field, size_t depth) const;
    char* PutLongName(const char* name, bool first);
    char* PutFieldPrefix(const char* name, OpenField& parent);

    uint32_t m_Flags;
    bool m_Indented;
    // The text written so far.
    char* m_Text;
    size_t m_TextSize;
    size_t m_TextCapacity;
    // The open fields, the root first: in the writer itself for the usual depths of nesting.
    static constexpr size_t kInlineFieldDepth = 16;
    OpenField* m_Fields;
    size_t m_Depth;
    size_t m_FieldCapacity;
    OpenField m_InlineFields[kInlineFieldDepth];
};
