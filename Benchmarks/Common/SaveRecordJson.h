#pragma once
// The save record the JSON rows write and read: about 6 KB of JSON with nested objects, arrays of
// records, strings and floats, and the same text through RapidJSON's streaming writer (the
// anchor). Shared by the native JSON rows and the managed JsonUtility row.
#include <rapidjson/writer.h>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FormatString.h"

namespace Kestu::Bench
{
struct LevelProgress
{
    basic_string name;
    int32_t bestScore = 0;
    int32_t stars = 0;
    float bestTime = 0.0f;
    uint8_t unlocked = 0;
    dynamic_array<int32_t> checkpoints;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(bestScore);
        TRANSFER(stars);
        TRANSFER(bestTime);
        transfer.Transfer(unlocked, "unlocked", MetaBooleanByte);
        TRANSFER(checkpoints);
    }
};

struct SaveRecord
{
    basic_string playerName;
    int32_t version = 0;
    int64_t lastSaved = 0;
    float musicVolume = 0.0f;
    float effectsVolume = 0.0f;
    uint8_t vibration = 0;
    Vector3f lastPosition;
    ColorRGBAf themeColor;
    dynamic_array<LevelProgress> levels;
    dynamic_array<basic_string> skins;
    dynamic_array<float> recentScores;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(playerName);
        TRANSFER(version);
        TRANSFER(lastSaved);
        TRANSFER(musicVolume);
        TRANSFER(effectsVolume);
        transfer.Transfer(vibration, "vibration", MetaBooleanByte);
        TRANSFER(lastPosition);
        TRANSFER(themeColor);
        TRANSFER(levels);
        TRANSFER(skins);
        TRANSFER(recentScores);
    }
};

inline void FillRecord(SaveRecord& record)
{
    record.playerName = "Player One";
    record.version = 7;
    record.lastSaved = 1700000000123ll;
    record.musicVolume = 0.8f;
    record.effectsVolume = 0.65f;
    record.vibration = 1;
    record.lastPosition = Vector3f(12.5f, -3.25f, 0.0f);
    record.themeColor = ColorRGBAf(0.2f, 0.4f, 0.9f, 1.0f);
    for (int i = 0; i < 40; ++i)
    {
        LevelProgress& level = record.levels.push_back();
        level.name = FormatString("World%d/Level%02d", i / 10 + 1, i % 10 + 1);
        level.bestScore = 1000 + i * 137;
        level.stars = i % 4;
        level.bestTime = 30.0f + float(i) * 1.37f;
        level.unlocked = i < 30;
        for (int c = 0; c < 3; ++c)
            level.checkpoints.push_back(i * 10 + c);
    }
    for (int i = 0; i < 10; ++i)
        record.skins.push_back(FormatString("skin_%d", i));
    for (int i = 0; i < 20; ++i)
        record.recentScores.push_back(float(i) * 12.75f + 0.1f);
}

// The same text through RapidJSON's streaming writer.
template<class Writer>
void WriteRaw(const SaveRecord& record, Writer& w)
{
    w.StartObject();
    w.Key("playerName"); w.String(record.playerName.data(), rapidjson::SizeType(record.playerName.size()));
    w.Key("version"); w.Int(record.version);
    w.Key("lastSaved"); w.Int64(record.lastSaved);
    w.Key("musicVolume"); w.Double(record.musicVolume);
    w.Key("effectsVolume"); w.Double(record.effectsVolume);
    w.Key("vibration"); w.Bool(record.vibration != 0);
    w.Key("lastPosition"); w.StartObject();
    w.Key("x"); w.Double(record.lastPosition.x); w.Key("y"); w.Double(record.lastPosition.y); w.Key("z"); w.Double(record.lastPosition.z);
    w.EndObject();
    w.Key("themeColor"); w.StartObject();
    w.Key("r"); w.Double(record.themeColor.r); w.Key("g"); w.Double(record.themeColor.g);
    w.Key("b"); w.Double(record.themeColor.b); w.Key("a"); w.Double(record.themeColor.a);
    w.EndObject();
    w.Key("levels"); w.StartArray();
    for (const LevelProgress& level : record.levels)
    {
        w.StartObject();
        w.Key("name"); w.String(level.name.data(), rapidjson::SizeType(level.name.size()));
        w.Key("bestScore"); w.Int(level.bestScore);
        w.Key("stars"); w.Int(level.stars);
        w.Key("bestTime"); w.Double(level.bestTime);
        w.Key("unlocked"); w.Bool(level.unlocked != 0);
        w.Key("checkpoints"); w.StartArray();
        for (int32_t checkpoint : level.checkpoints)
            w.Int(checkpoint);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.Key("skins"); w.StartArray();
    for (const basic_string& skin : record.skins)
        w.String(skin.data(), rapidjson::SizeType(skin.size()));
    w.EndArray();
    w.Key("recentScores"); w.StartArray();
    for (float score : record.recentScores)
        w.Double(score);
    w.EndArray();
    w.EndObject();
}
} // namespace Kestu::Bench
