// Fuzz target of the JSON reader: any bytes are parsed, and a parsed object is read into every
// value form. What was read is written back, and the writer's text must parse again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/JSONSerialize/Fuzz/JsonFuzzForms.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
// A writable copy of text with its terminator, for the in-place parse.
char* CopyText(const void* data, size_t size)
{
    char* text = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;
    return text;
}

void ReadWriteRead(char* text, uint32_t transferFlags, uint32_t outputFlags)
{
    basic_string error(MemLabelIdentifier::TempAlloc);
    JsonTransferReader* reader = CreateJsonTransferReader(text, error, transferFlags);
    if (reader == nullptr)
        return;
    JsonFuzzForms forms;
    forms.Transfer(*reader);
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);

    JsonTransferWriter writer(transferFlags, outputFlags);
    forms.Transfer(writer);
    basic_string written(MemLabelIdentifier::TempAlloc);
    writer.OutputToString(written);

    char* again = CopyText(written.data(), written.size());
    reader = CreateJsonTransferReader(again, error, transferFlags);
    if (reader == nullptr)
        abort(); // the reader refused the writer's own text
    forms.Transfer(*reader);
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, again);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bits of the first byte pick omitted fields and indented output, so both get a turn.
    const uint8_t selector = size > 0 ? data[0] : 0;
    const uint32_t transferFlags = (selector & 1u) != 0 ? kTransferOmitOptionalFields : kNoTransferFlags;
    const uint32_t outputFlags = (selector & 2u) != 0 ? kJsonOutputIndented : kJsonOutputCompact;
    char* text = CopyText(data, size);
    ReadWriteRead(text, transferFlags, outputFlags);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, text);
    return 0;
}
