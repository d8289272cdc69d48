// Material and shader property names interned to 32-bit handles: comparing two names is
// comparing two ints. Ordinary names take ordinals, dense from 0 (always the empty name) in the
// order the process first sees them, valid until engine shutdown. The names of the built-in
// shader values take tagged handles instead, which carry their index into the device's block of
// built-in values: 0x40000000, 0x80000000 or 0xC0000000 OR the vector, matrix or texture
// environment index (an alias or an array's name gives its primary name's handle); a handle is
// built-in when, taken as unsigned, it is at least 0x40000000 and not -1.
//
// Handles initialised before start-up (static initialisers) are queued with their texts and keep
// their value until the registry starts (the shader module's order-0 start-up callback), which
// gives them their ids in queue order right after the empty name took 0. Queued handles and texts
// must live until then. After start-up any thread may intern and look names up.
#pragma once
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"

struct FastPropertyName
{
    // -1: not initialised.
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Interns the name and takes its handle, which depends on the text alone; "<noninit>" gives
    // -1 and registers nothing. A null text counts as "" (callers that may hold one map it to -1
    // themselves, as the scripting interface does).
    void Init(const char* name);
    // The interned text (a built-in's primary name); "<noninit>" for -1 and for handles nothing
    // was given (an ordinal not handed out, a built-in index beyond its table). Never null.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && uint32_t(index) >= 0x40000000u; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

// The 28-bit hash animation bindings name material properties by: the CRC-32 of zlib over the
// text without its terminator, AND 0x0FFFFFFF ("" gives 0).
uint32_t ComputePropertyNameHash(const char* text);
// The handle of an interned name with that hash, the last in byte order of the texts when several
// have it; -1 when none does (only names interned so far are found).
void FindPropertyNameByHash(FastPropertyName& out, uint32_t hash);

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
