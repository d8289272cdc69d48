// Helpers of the JSON tests: text in and out of the transfers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCollector.h"

namespace jsontest
{
inline std::string Text(const basic_string& text)
{
    return std::string(text.data(), text.size());
}

// The whole text of a writer that received one field "v".
template<class T>
std::string WriteField(const T& value, uint32_t metaFlags = kNoTransferMetaFlags, uint32_t outputFlags = kJsonOutputCompact)
{
    JsonTransferWriter writer(kNoTransferFlags, outputFlags);
    writer.Transfer(value, "v", metaFlags);
    basic_string text;
    writer.OutputToString(text);
    return Text(text);
}

// Reads the field "v" of a JSON text into target; returns whether the member was read.
template<class T>
bool ReadField(const std::string& json, T& target, uint32_t metaFlags = kNoTransferMetaFlags, const FieldRenameRegistry* renames = nullptr)
{
    std::string buffer(json);
    JsonTransferReader reader(buffer.data());
    reader.SetRenameRegistry(renames);
    reader.Transfer(target, "v", metaFlags);
    return reader.DidReadLastProperty();
}
} // namespace jsontest
