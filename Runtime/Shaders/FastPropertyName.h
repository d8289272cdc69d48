// Material and shader property names interned to small integer ids: comparing two names is
// comparing two ints. Ids are handed out in the order names are first seen and stay valid for
// the life of the process (until engine shutdown). The names of the built-in shader values take
// tagged ids instead, which carry their index into the device's built-in values: 0x40000000,
// 0x80000000 or 0xC0000000 OR the vector, matrix or texture index (an alias gives the same id
// as its name). Any thread.
#pragma once
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"

struct FastPropertyName
{
    // -1: not initialised.
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Interns the name (null counts as "") and takes its id; "<noninit>" gives -1.
    void Init(const char* name);
    // The interned text (a built-in's primary name); "<noninit>" for -1 and for ids the table
    // never gave.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

// The node the container opened is the string itself: the interned name is written, and the
// text read is interned.
template<>
struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        if (!transfer.IsReading())
        {
            basic_string text(core::kBorrowText, data.GetName(), MemLabelIdentifier::TempAlloc);
            transfer.TransferStringBody(text);
            return;
        }
        basic_string text(MemLabelIdentifier::TempAlloc);
        transfer.TransferStringBody(text);
        if (transfer.DidReadLastProperty())
            data.Init(text.c_str());
    }
};
