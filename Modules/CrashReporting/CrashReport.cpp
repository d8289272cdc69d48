#include "Modules/CrashReporting/CrashReport.h"
#include <algorithm>
#include "Modules/JSONSerialize/RapidJson.h"

namespace
{
void AssignCut(basic_string& target, const char* text, size_t limit)
{
    const size_t length = text != nullptr ? strlen(text) : 0;
    target.assign(text != nullptr ? text : "", std::min(length, limit));
}

void WriteString(JsonCompactWriter& writer, const char* key, const basic_string& value)
{
    writer.Key(key);
    writer.String(value.c_str(), rapidjson::SizeType(value.size()));
}

void WriteFrame(JsonCompactWriter& writer, const CrashReportFrame& frame)
{
    writer.StartObject();
    WriteString(writer, "image_uuid", frame.imageUUID);
    WriteString(writer, "image_name", frame.imageName);
    writer.Key("image_base_address");
    writer.Int64(int64_t(frame.imageBaseAddress));
    WriteString(writer, "pdb_name", frame.pdbName);
    writer.Key("is_user_image");
    writer.Bool(frame.isUserImage);
    writer.Key("absolute_pc");
    writer.Int64(int64_t(frame.absolutePC));
    writer.Key("relative_pc");
    writer.Int64(int64_t(frame.relativePC));
    writer.Key("managed");
    writer.Bool(frame.managed);
    WriteString(writer, "managed_frame_desc", frame.managedFrameDesc);
    writer.EndObject();
}

void WriteNativeCrash(JsonCompactWriter& writer, const CrashReportNativeCrash& crash)
{
    writer.Key("native_crash");
    writer.StartObject();
    WriteString(writer, "signal_name", crash.signalName);
    WriteString(writer, "signal_code", crash.signalCode);
    writer.Key("signal_address");
    writer.Int64(int64_t(crash.signalAddress));
    writer.Key("signal_pc");
    writer.Int64(int64_t(crash.signalPC));
    writer.Key("threads");
    writer.StartArray();
    for (const CrashReportThread& thread : crash.threads)
    {
        writer.StartObject();
        writer.Key("number");
        writer.Uint(thread.number);
        WriteString(writer, "name", thread.name);
        writer.Key("crashed");
        writer.Bool(thread.crashed);
        writer.Key("frames");
        writer.StartArray();
        for (const CrashReportFrame& frame : thread.frames)
            WriteFrame(writer, frame);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}
}

bool CrashReportThread::AddFrame(const CrashReportFrame& frame)
{
    if (frames.size() >= kMaxFrames)
        return false;
    frames.push_back(frame);
    return true;
}

bool CrashReportNativeCrash::AddThread(const CrashReportThread& thread)
{
    if (threads.size() >= kMaxThreads)
        return false;
    threads.push_back(thread);
    return true;
}

CrashReportLogMessage::CrashReportLogMessage(const char* text, int64_t timestamp_, uint32_t frame_, int16_t type_)
    : timestamp(timestamp_), frame(frame_), type(type_)
{
    AssignCut(message, text, kMaxMessageLength);
}

void CrashReport::SetManagedException(const char* type, const char* message, const char* stackTrace)
{
    AssignCut(managedException.type, type, SIZE_MAX);
    AssignCut(managedException.message, message, CrashReportManagedException::kMaxMessageLength);
    AssignCut(managedException.stackTrace, stackTrace, CrashReportManagedException::kMaxStackTraceLength);
}

basic_string CrashReport::ToJson() const
{
    JsonStringBuffer buffer;
    JsonCompactWriter writer(buffer);
    writer.StartObject();
    if (hasManagedException)
    {
        writer.Key("managed_exception");
        writer.StartObject();
        WriteString(writer, "type", managedException.type);
        WriteString(writer, "message", managedException.message);
        WriteString(writer, "stack_trace", managedException.stackTrace);
        writer.EndObject();
    }
    if (hasNativeCrash)
        WriteNativeCrash(writer, nativeCrash);
    writer.Key("log_messages");
    writer.StartArray();
    for (const CrashReportLogMessage& entry : logMessages)
    {
        writer.StartObject();
        WriteString(writer, "message", entry.message);
        writer.Key("ts");
        writer.Int64(entry.timestamp);
        writer.Key("frame");
        writer.Uint(entry.frame);
        writer.Key("type");
        writer.Int(entry.type);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("user_metadata");
    writer.StartArray();
    for (const CrashReportUserMetadata& pair : userMetadata)
    {
        writer.StartObject();
        WriteString(writer, "key", pair.key);
        WriteString(writer, "value", pair.value);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return basic_string(buffer.GetString(), buffer.GetSize(), MemLabelIdentifier::CrashReporter);
}
