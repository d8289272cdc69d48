// The JSON writer and reader against raw RapidJSON on a save record of about 6 KB: writing
// (DOM build and print against RapidJSON's streaming writer, and against a raw RapidJSON DOM
// built and printed), parsing (reader creation against
// an in-situ parse into RapidJSON's pooled document) and reading every value back (member
// lookups per field against FindMember on the raw document). After the run one line per case
// prints the engine's time as a ratio of the anchor's (below 1 the engine is faster).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Common/SaveRecordJson.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
typedef std::chrono::steady_clock Clock;
using Kestu::Bench::FillRecord;
using Kestu::Bench::LevelProgress;
using Kestu::Bench::SaveRecord;
using Kestu::Bench::WriteRaw;


// The same document built as a RapidJSON DOM (pooled allocator, literal member names, copied
// string values) and then printed: the anchor for the writer's own work, which also builds a
// document first and prints it afterwards.
void WriteRawDom(const SaveRecord& record, rapidjson::StringBuffer& buffer)
{
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Document::AllocatorType& a = document.GetAllocator();
    typedef rapidjson::Value V;
    const auto vector3 = [&a](const Vector3f& v) {
        V o(rapidjson::kObjectType);
        o.AddMember("x", double(v.x), a).AddMember("y", double(v.y), a).AddMember("z", double(v.z), a);
        return o;
    };
    document.AddMember("playerName", V(record.playerName.data(), rapidjson::SizeType(record.playerName.size()), a), a);
    document.AddMember("version", record.version, a);
    document.AddMember("lastSaved", int64_t(record.lastSaved), a);
    document.AddMember("musicVolume", double(record.musicVolume), a);
    document.AddMember("effectsVolume", double(record.effectsVolume), a);
    document.AddMember("vibration", record.vibration != 0, a);
    document.AddMember("lastPosition", vector3(record.lastPosition), a);
    V color(rapidjson::kObjectType);
    color.AddMember("r", double(record.themeColor.r), a).AddMember("g", double(record.themeColor.g), a);
    color.AddMember("b", double(record.themeColor.b), a).AddMember("a", double(record.themeColor.a), a);
    document.AddMember("themeColor", color, a);
    V levels(rapidjson::kArrayType);
    for (const LevelProgress& level : record.levels)
    {
        V o(rapidjson::kObjectType);
        o.AddMember("name", V(level.name.data(), rapidjson::SizeType(level.name.size()), a), a);
        o.AddMember("bestScore", level.bestScore, a);
        o.AddMember("stars", level.stars, a);
        o.AddMember("bestTime", double(level.bestTime), a);
        o.AddMember("unlocked", level.unlocked != 0, a);
        V checkpoints(rapidjson::kArrayType);
        for (int32_t checkpoint : level.checkpoints)
            checkpoints.PushBack(checkpoint, a);
        o.AddMember("checkpoints", checkpoints, a);
        levels.PushBack(o, a);
    }
    document.AddMember("levels", levels, a);
    V skins(rapidjson::kArrayType);
    for (const basic_string& skin : record.skins)
        skins.PushBack(V(skin.data(), rapidjson::SizeType(skin.size()), a), a);
    document.AddMember("skins", skins, a);
    V scores(rapidjson::kArrayType);
    for (float score : record.recentScores)
        scores.PushBack(double(score), a);
    document.AddMember("recentScores", scores, a);
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
}

// The same values read from RapidJSON's document with one FindMember per field.
typedef rapidjson::Document::ValueType RawValue;

const RawValue* Member(const RawValue& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    RawValue::ConstMemberIterator it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

void ReadRawInt(const RawValue& object, const char* name, int32_t& target)
{
    if (const RawValue* v = Member(object, name))
        target = v->IsInt() ? v->GetInt() : 0;
}

void ReadRawFloat(const RawValue& object, const char* name, float& target)
{
    if (const RawValue* v = Member(object, name))
        target = v->IsNumber() ? float(v->GetDouble()) : 0.0f;
}

void ReadRawString(const RawValue& object, const char* name, basic_string& target)
{
    if (const RawValue* v = Member(object, name))
        if (v->IsString())
            target.assign(v->GetString(), v->GetStringLength());
}

void ReadRaw(const RawValue& root, SaveRecord& record)
{
    ReadRawString(root, "playerName", record.playerName);
    ReadRawInt(root, "version", record.version);
    if (const RawValue* v = Member(root, "lastSaved"))
        record.lastSaved = v->IsInt64() ? v->GetInt64() : 0;
    ReadRawFloat(root, "musicVolume", record.musicVolume);
    ReadRawFloat(root, "effectsVolume", record.effectsVolume);
    if (const RawValue* v = Member(root, "vibration"))
        record.vibration = v->IsBool() && v->GetBool();
    if (const RawValue* v = Member(root, "lastPosition"))
    {
        ReadRawFloat(*v, "x", record.lastPosition.x);
        ReadRawFloat(*v, "y", record.lastPosition.y);
        ReadRawFloat(*v, "z", record.lastPosition.z);
    }
    if (const RawValue* v = Member(root, "themeColor"))
    {
        ReadRawFloat(*v, "r", record.themeColor.r);
        ReadRawFloat(*v, "g", record.themeColor.g);
        ReadRawFloat(*v, "b", record.themeColor.b);
        ReadRawFloat(*v, "a", record.themeColor.a);
    }
    if (const RawValue* v = Member(root, "levels"); v != nullptr && v->IsArray())
    {
        record.levels.resize_initialized(v->Size());
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i)
        {
            const RawValue& node = (*v)[i];
            LevelProgress& level = record.levels[i];
            ReadRawString(node, "name", level.name);
            ReadRawInt(node, "bestScore", level.bestScore);
            ReadRawInt(node, "stars", level.stars);
            ReadRawFloat(node, "bestTime", level.bestTime);
            if (const RawValue* u = Member(node, "unlocked"))
                level.unlocked = u->IsBool() && u->GetBool();
            if (const RawValue* c = Member(node, "checkpoints"); c != nullptr && c->IsArray())
            {
                level.checkpoints.resize_initialized(c->Size());
                for (rapidjson::SizeType k = 0; k < c->Size(); ++k)
                    level.checkpoints[k] = (*c)[k].IsInt() ? (*c)[k].GetInt() : 0;
            }
        }
    }
    if (const RawValue* v = Member(root, "skins"); v != nullptr && v->IsArray())
    {
        record.skins.resize_initialized(v->Size());
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i)
            if ((*v)[i].IsString())
                record.skins[i].assign((*v)[i].GetString(), (*v)[i].GetStringLength());
    }
    if (const RawValue* v = Member(root, "recentScores"); v != nullptr && v->IsArray())
    {
        record.recentScores.resize_initialized(v->Size());
        for (rapidjson::SizeType i = 0; i < v->Size(); ++i)
            record.recentScores[i] = (*v)[i].IsNumber() ? float((*v)[i].GetDouble()) : 0.0f;
    }
}

// Made after the engine starts and gone before it stops.
SaveRecord* s_Record = nullptr;

const SaveRecord& Record()
{
    return *s_Record;
}

std::string& Text()
{
    static std::string text;
    return text;
}

const char* const kEngine = "kestu";
const char* const kAnchor = "rapidjson";

void Store(benchmark::State& state, const char* caseName, const char* side, Clock::time_point start)
{
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Kestu::Bench::RecordMeasuredTime(state, caseName, side, ns, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_JsonWrite_SaveRecord(benchmark::State& state)
{
    const SaveRecord& record = Record();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        JsonTransferWriter writer;
        const_cast<SaveRecord&>(record).Transfer(writer);
        basic_string text(MemLabelIdentifier::TempAlloc);
        writer.OutputToString(text);
        benchmark::DoNotOptimize(text.data());
    }
    // The same run is the engine side of both cases, so both take the median of its repetitions.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Kestu::Bench::RecordMeasuredTime(state, "write save record", kEngine, ns, 1);
    Kestu::Bench::RecordMeasuredTime(state, "write save record via DOM", kEngine, ns, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_RapidJsonWriterRaw(benchmark::State& state)
{
    const SaveRecord& record = Record();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        WriteRaw(record, writer);
        basic_string text(buffer.GetString(), buffer.GetSize(), MemLabelIdentifier::TempAlloc);
        benchmark::DoNotOptimize(text.data());
    }
    Store(state, "write save record", kAnchor, start);
}

void BM_RapidJsonDomWriteRaw(benchmark::State& state)
{
    const SaveRecord& record = Record();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        WriteRawDom(record, buffer);
        basic_string text(buffer.GetString(), buffer.GetSize(), MemLabelIdentifier::TempAlloc);
        benchmark::DoNotOptimize(text.data());
    }
    Store(state, "write save record via DOM", kAnchor, start);
}

void BM_JsonParse(benchmark::State& state)
{
    const std::string& text = Text();
    std::string buffer(text);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), text.data(), text.size() + 1);
        basic_string error;
        JsonTransferReader* reader = CreateJsonTransferReader(buffer.data(), error);
        benchmark::DoNotOptimize(reader);
        KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    }
    Store(state, "parse", kEngine, start);
}

void BM_RapidJsonParseInsituRaw(benchmark::State& state)
{
    const std::string& text = Text();
    std::string buffer(text);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), text.data(), text.size() + 1);
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseNanAndInfFlag>(buffer.data());
        benchmark::DoNotOptimize(document.IsObject());
    }
    Store(state, "parse", kAnchor, start);
}

void BM_JsonReadValues(benchmark::State& state)
{
    const std::string& text = Text();
    std::string buffer(text);
    SaveRecord record;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), text.data(), text.size() + 1);
        basic_string error;
        JsonTransferReader* reader = CreateJsonTransferReader(buffer.data(), error);
        record.Transfer(*reader);
        KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
        benchmark::DoNotOptimize(record.levels.data());
    }
    Store(state, "parse and read values", kEngine, start);
}

void BM_RapidJsonReadValuesRaw(benchmark::State& state)
{
    const std::string& text = Text();
    std::string buffer(text);
    SaveRecord record;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), text.data(), text.size() + 1);
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseNanAndInfFlag>(buffer.data());
        ReadRaw(document, record);
        benchmark::DoNotOptimize(record.levels.data());
    }
    Store(state, "parse and read values", kAnchor, start);
}

// Both writers must print the same text, and both readers must get the record back.
bool CheckContent()
{
    JsonTransferWriter writer;
    const_cast<SaveRecord&>(Record()).Transfer(writer);
    basic_string text;
    writer.OutputToString(text);
    Text().assign(text.data(), text.size());

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> raw(buffer);
    WriteRaw(Record(), raw);
    rapidjson::StringBuffer domBuffer;
    WriteRawDom(Record(), domBuffer);
    if (Text() != buffer.GetString() || Text() != domBuffer.GetString())
    {
        printf("the writers disagree:\n%s\n%s\n%s\n", Text().c_str(), buffer.GetString(), domBuffer.GetString());
        return false;
    }

    std::string copy(Text());
    basic_string error;
    JsonTransferReader* reader = CreateJsonTransferReader(copy.data(), error);
    if (reader == nullptr)
        return false;
    SaveRecord read;
    read.Transfer(*reader);
    KESTU_DELETE(reader, MemLabelIdentifier::TempAlloc);
    rapidjson::Document document;
    copy = Text();
    document.ParseInsitu<rapidjson::kParseNanAndInfFlag>(copy.data());
    SaveRecord rawRead;
    ReadRaw(document, rawRead);
    const bool same = read.levels.size() == 40 && rawRead.levels.size() == 40 && read.levels[39].bestScore == Record().levels[39].bestScore &&
        rawRead.levels[39].bestTime == Record().levels[39].bestTime && read.recentScores[19] == Record().recentScores[19] && read.vibration == 1;
    if (!same)
        printf("the readers did not get the record back\n");
    return same;
}
} // namespace

BENCHMARK(BM_JsonWrite_SaveRecord);
BENCHMARK(BM_RapidJsonWriterRaw);
BENCHMARK(BM_RapidJsonDomWriteRaw);
BENCHMARK(BM_JsonParse);
BENCHMARK(BM_RapidJsonParseInsituRaw);
BENCHMARK(BM_JsonReadValues);
BENCHMARK(BM_RapidJsonReadValuesRaw);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    s_Record = new SaveRecord();
    FillRecord(*s_Record);
    if (!CheckContent())
        return 1;
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        printf("document %zu bytes\n", Text().size());
        reporter.PrintMeasuredRatios(kEngine);
    });
    delete s_Record;
    return Kestu::Bench::FinishBenchmarks();
}
