// The mixer writer, checked through the files the content builder writes and the engine loads: the
// mixer with its groups, snapshot and constant, a source routed to one of its groups, the same
// bytes from every build, and the descriptions it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

using testfiles::ReadWholeFile;
using testfiles::WriteWholeFile;

namespace
{
// The game's mixer: Master > Music and SFX (at -6 dB, pitch 0.5), both volumes exposed; a scene
// whose source plays into Music.
const char* const kGameMixer = R"({
    "assets": [{"name": "Game", "class": "AudioMixerController", "fields": {
        "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master", "volume": -6, "pitch": 0.5}],
        "snapshot": "Start",
        "exposedParameters": [{"name": "MusicVolume", "group": "Music"}, {"name": "SFXPitch", "group": "SFX", "parameter": "pitch"}],
        "m_EnableSuspend": false
    }}],
    "scenes": [{"name": "S", "objects": [
        {"name": "Speaker", "components": [{"class": "AudioSource", "fields": {"OutputAudioMixerGroup": {"asset": "Game/Music"}}}]}
    ]}]
})";

class MixerBuild
{
public:
    MixerBuild() { EXPECT_EQ(0, mkdir(out.c_str(), 0755)); }
    bool Build(const std::string& description, bool typeTrees = true)
    {
        WriteWholeFile(folder / "game.json", description);
        ContentBuildSettings settings;
        settings.typeTrees = typeTrees;
        settings.outputFolder = out;
        settings.descriptionFiles = {folder / "game.json"};
        return BuildPlayerContent(settings);
    }
    // Every object of a built file, by class name and object name.
    std::map<std::string, Object*> Load(const char* file)
    {
        const std::string path = out + "/" + file;
        EXPECT_EQ(0, GetPersistentManager().LoadFileCompletely(path.c_str()));
        dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
        EXPECT_TRUE(GetPersistentManager().GetAllFileIDs(path.c_str(), ids));
        std::map<std::string, Object*> objects;
        for (int64_t id : ids)
            if (Object* object = files.LoadObject(path, id))
            {
                const NamedObject* named = dynamic_cast<NamedObject*>(object);
                objects[std::string(object->GetType()->className) + ":" + (named != nullptr ? named->GetName() : "")] = object;
            }
        return objects;
    }

    ControllerFiles files;
    TemporaryFolder folder{"kestu-mixer-writer"};
    std::string out = folder / "Data";
};
} // namespace

// Read through the stored type trees and, without them, through the classes' own layout.
class MixerWriterFiles : public ::testing::TestWithParam<bool>
{
};
INSTANTIATE_TEST_SUITE_P(MixerWriter, MixerWriterFiles, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "TypeTrees" : "NoTypeTrees"; });

TEST_P(MixerWriterFiles, GameMixerLoadsWithGroupsSnapshotConstantAndARoutedSource)
{
    MixerBuild build;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(build.Build(kGameMixer, GetParam()));
    std::map<std::string, Object*> assets = build.Load("sharedassets0.assets");
    EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    AudioMixer* mixer = dynamic_cast<AudioMixer*>(assets["AudioMixer:Game"]);
    AudioMixerGroup* master = dynamic_cast<AudioMixerGroup*>(assets["AudioMixerGroup:Master"]);
    AudioMixerGroup* music = dynamic_cast<AudioMixerGroup*>(assets["AudioMixerGroup:Music"]);
    AudioMixerGroup* sfx = dynamic_cast<AudioMixerGroup*>(assets["AudioMixerGroup:SFX"]);
    AudioMixerSnapshot* snapshot = dynamic_cast<AudioMixerSnapshot*>(assets["AudioMixerSnapshot:Start"]);
    ASSERT_TRUE(mixer != nullptr && master != nullptr && music != nullptr && sfx != nullptr && snapshot != nullptr);

    EXPECT_EQ(master, mixer->GetMasterGroup());
    EXPECT_EQ(nullptr, mixer->GetOutputGroup());
    EXPECT_EQ(snapshot, mixer->GetStartSnapshot());
    ASSERT_EQ(1u, mixer->GetSnapshots().size());
    EXPECT_EQ(snapshot, static_cast<AudioMixerSnapshot*>(mixer->GetSnapshots()[0]));
    EXPECT_FALSE(mixer->GetEnableSuspend());
    EXPECT_EQ(mixer, snapshot->GetAudioMixer());
    std::vector<int32_t> children;
    for (const PPtr<AudioMixerGroup>& child : master->GetChildren())
        children.push_back(child.GetInstanceID());
    EXPECT_EQ((std::vector<int32_t>{music->GetInstanceID(), sfx->GetInstanceID()}), children);
    EXPECT_TRUE(music->GetChildren().empty());

    const audiomixer::AudioMixerConstant* constant = mixer->GetConstant();
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(3u, constant->groupCount);
    const AudioMixerGroup* groups[] = {master, music, sfx};
    const char* names[] = {"Master", "Music", "SFX"};
    const int32_t parents[] = {-1, 0, 0};
    for (uint32_t g = 0; g < 3; ++g)
    {
        EXPECT_EQ(mixer, groups[g]->GetAudioMixer());
        EXPECT_EQ(int32_t(g), constant->FindGroup(groups[g]->GetGroupID())) << g;
        EXPECT_STREQ(names[g], constant->GetGroupName(g));
        EXPECT_EQ(parents[g], constant->groups[g].parentConstantIndex);
        EXPECT_EQ(g, constant->groups[g].volumeIndex);
        EXPECT_EQ(3 + g, constant->groups[g].pitchIndex);
        EXPECT_EQ(audiomixer::kEffectEmbeddedFader, constant->effects[g].type);
        EXPECT_EQ(g, constant->effects[g].groupConstantIndex);
    }
    EXPECT_NE(master->GetGroupID(), music->GetGroupID());
    EXPECT_EQ(0, constant->FindSnapshot("Start"));
    ASSERT_EQ(6u, constant->GetParameterCount());
    EXPECT_EQ((std::vector<float>{0, 0, -6, 1, 1, 0.5f}), std::vector<float>(&constant->snapshots[0].values[0], &constant->snapshots[0].values[0] + 6));
    ASSERT_EQ(0, constant->FindExposedParameter("MusicVolume"));
    ASSERT_EQ(1, constant->FindExposedParameter("SFXPitch"));
    EXPECT_EQ(1u, constant->exposedParameterIndices[0]);
    EXPECT_EQ(5u, constant->exposedParameterIndices[1]);
    EXPECT_EQ(-1, constant->FindExposedParameter("SFXVolume"));

    std::map<std::string, Object*> scene = build.Load("level0");
    AudioSource* source = nullptr;
    for (const auto& entry : scene)
        if (AudioSource* found = dynamic_cast<AudioSource*>(entry.second))
            source = found;
    ASSERT_NE(nullptr, source);
    // The scene names the group in the shared assets file as the player's data folder holds it.
    SerializedObjectIdentifier group;
    ASSERT_TRUE(GetPersistentManager().InstanceIDToSerializedObjectIdentifierForWriting(music->GetInstanceID(), group));
    EXPECT_EQ(GetPersistentManager().GetInstanceIDFromPathAndLocalID("sharedassets0.assets", group.localIdentifierInFile),
        source->m_OutputAudioMixerGroup.GetInstanceID());
}

// The GUIDs come from the names: a second build writes the same bytes.
TEST(MixerWriter, EveryBuildWritesTheSameBytes)
{
    MixerBuild build;
    ASSERT_TRUE(build.Build(kGameMixer));
    const std::string first = ReadWholeFile(build.out + "/sharedassets0.assets");
    ASSERT_TRUE(build.Build(kGameMixer));
    EXPECT_EQ(first, ReadWholeFile(build.out + "/sharedassets0.assets"));
}

// Every refusal names the JSON path of the value at fault.
TEST(MixerWriter, RefusesDescriptionsThatDoNotMakeAMixer)
{
    struct Case
    {
        const char* fields;
        const char* error;
    };
    const Case cases[] = {
        {R"({"snapshot": "S"})", "$.assets[0].fields: a mixer takes \"groups\": the first is its master group"},
        {R"({"groups": []})", "$.assets[0].fields.groups: a mixer has at least its master group"},
        {R"({"groups": [{"name": "M", "volume": 1, "gain": 2}]})", "$.assets[0].fields.groups[0].gain: unknown key \"gain\""},
        {R"({"groups": [{"name": "M", "parent": "M"}]})", "$.assets[0].fields.groups[0].parent: mixer 'Game': the first group is the master group and has no parent"},
        {R"({"groups": [{"name": "M"}, {"name": "A"}]})", "$.assets[0].fields.groups[1]: mixer 'Game': group 'A' names its \"parent\", a group listed before it"},
        {R"({"groups": [{"name": "M"}, {"name": "A", "parent": "B"}, {"name": "B", "parent": "M"}]})",
            "$.assets[0].fields.groups[1].parent: mixer 'Game': no group 'B' is listed before group 'A'"},
        {R"({"groups": [{"name": "M"}, {"name": "M", "parent": "M"}]})", "$.assets[0].fields.groups[1].name: mixer 'Game': two groups are named 'M'"},
        {R"({"groups": [{"name": "M", "volume": 21}]})", "$.assets[0].fields.groups[0].volume: mixer 'Game': a group's volume is from -80 to 20 dB"},
        {R"({"groups": [{"name": "M", "pitch": 0}]})", "$.assets[0].fields.groups[0].pitch: mixer 'Game': a group's pitch is a positive factor"},
        {R"({"groups": [{"name": "M", "volume": "loud"}]})", "$.assets[0].fields.groups[0].volume: expected a number, found a string"},
        {R"({"groups": [{"name": "M"}], "exposedParameters": [{"name": "V", "group": "X"}]})",
            "$.assets[0].fields.exposedParameters[0].group: mixer 'Game': an exposed parameter names one of the mixer's groups"},
        {R"({"groups": [{"name": "M"}], "exposedParameters": [{"name": "V", "group": "M", "parameter": "send"}]})",
            "$.assets[0].fields.exposedParameters[0].parameter: mixer 'Game': an exposed parameter is a group's \"volume\" or \"pitch\""},
        {R"({"groups": [{"name": "M"}], "exposedParameters": [{"name": "V", "group": "M"}, {"name": "V", "group": "M", "parameter": "pitch"}]})",
            "$.assets[0].fields.exposedParameters[1].name: mixer 'Game': the exposed name 'V' is given twice"},
        {R"({"groups": [{"name": "M"}], "snapshot": ""})", "$.assets[0].fields.snapshot: a snapshot's name is not empty"},
        {R"({"groups": [{"name": "M\u0000A"}]})", "$.assets[0].fields.groups[0].name: mixer 'Game': a group's name holds no zero character"},
        {R"({"groups": [{"name": "M"}], "m_StartSnapshot": null})", "m_StartSnapshot"},
        {R"({"groups": [{"name": "M"}], "m_Volume": 1})", "m_Volume"},
    };
    for (const Case& c : cases)
    {
        MixerBuild build;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(build.Build(std::string(R"({"scenes": [{"name": "S"}], "assets": [{"name": "Game", "class": "AudioMixerController", "fields": )") +
            c.fields + "}]}"))
            << c.fields;
        bool found = false;
        for (const std::string& message : log.Messages())
            found = found || message.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.fields << "\n" << ::testing::PrintToString(log.Messages());
    }
}

// A group name taken by another asset is refused; a mixer routed into another mixer's group
// references it by its asset name.
TEST(MixerWriter, GroupsAreAssetsOfTheirOwn)
{
    MixerBuild build;
    const std::string mixer = R"({"name": "Game", "class": "AudioMixerController", "fields": {"groups": [{"name": "Master"}]}})";
    const std::string text = R"({"name": "Game/Master", "class": "TextAsset", "text": "x"})";
    // Either asset may come first: the one after is refused.
    for (const bool mixerFirst : {true, false})
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(build.Build(R"({"scenes": [{"name": "S"}], "assets": [)" + (mixerFirst ? mixer + "," + text : text + "," + mixer) + "]}"));
        const std::string expected = build.folder / "game.json" + ": $.assets[1].name: two assets are named 'Game/Master' (the other at " +
            build.folder / "game.json" + ": $.assets[0])";
        EXPECT_TRUE(log.Contains(expected)) << ::testing::PrintToString(log.Messages());
    }

    ASSERT_TRUE(build.Build(R"({"scenes": [{"name": "S"}], "assets": [
        {"name": "Game", "class": "AudioMixerController", "fields": {"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}]}},
        {"name": "Stinger", "class": "AudioMixerController", "fields": {"groups": [{"name": "Master"}], "m_OutputGroup": {"asset": "Game/Music"}}}]})"));
    std::map<std::string, Object*> assets = build.Load("sharedassets0.assets");
    AudioMixer* stinger = dynamic_cast<AudioMixer*>(assets["AudioMixer:Stinger"]);
    ASSERT_NE(nullptr, stinger);
    EXPECT_EQ(assets["AudioMixerGroup:Music"], stinger->GetOutputGroup());
}
