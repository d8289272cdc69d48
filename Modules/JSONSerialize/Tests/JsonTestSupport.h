// Helpers of the JSON tests: text in and out of the transfers, and a log recorder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace jsontest
{
// Records the log reports made while it lives.
class LogRecorder
{
public:
    struct Report
    {
        std::string message;
        std::string file;
        int32_t line;
        int32_t mode;
    };

    LogRecorder() { GlobalCallbacks::Get().logMessage.Register(nullptr, &Record, this); }
    ~LogRecorder() { GlobalCallbacks::Get().logMessage.Unregister(&Record, this); }

    std::vector<Report> reports;

private:
    static void Record(void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<LogRecorder*>(self)->reports.push_back({entry.message, entry.file, entry.line, entry.mode});
    }
};

inline std::string Text(const basic_string& text)
{
    return std::string(text.data(), text.size());
}

// The whole text of a writer that received one field "v".
template<class T>
std::string WriteField(const T& value, uint32_t metaFlags = kNoTransferMetaFlags, uint32_t outputFlags = kJsonOutputCompact)
{
    JsonTransferWriter writer;
    writer.Transfer(value, "v", metaFlags);
    basic_string text;
    writer.OutputToString(text, outputFlags);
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
