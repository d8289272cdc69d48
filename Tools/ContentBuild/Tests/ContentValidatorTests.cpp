#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Content that keeps every rule: a start-up scene with the bootstrap, a persistent scene and a
// level with a cue pair, a portal pair, a kill border and a board cell.
const char* const kGoodContent = R"({
    "scripts": ["@ASSEMBLY@"],
    "layers": {"8": "Ball", "9": "Actor", "10": "ActorHeld", "11": "CellFree", "12": "CellOccupied", "13": "Block", "14": "BlockLifted", "15": "Kill"},
    "sortingLayers": ["Actors", "BallsBack", "BallsFront", "Held"],
    "layerCollisions2D": {"Ball": ["Default", "Actor", "Kill"]},
    "assets": [
        {"name": "Music", "class": "AnimatorController", "controller": "@DIR@/music.json"},
        {"name": "Store", "script": "ProgressStore",
            "fields": {"managerSceneIndex": 1, "firstSceneIndex": 2, "firstLevelIndex": 2, "sceneNames": ["Startup", "Persistent", "Level1"]}},
        {"name": "MainClock", "script": "MusicClock", "fields": {"beatClock": {"bpm": 120, "beatsPerBar": 4}}},
        {"name": "cellSeq", "script": "SoundSequence"},
        {"name": "Home", "script": "TriggerEntry"},
        {"name": "L1", "script": "TriggerEntry"}
    ],
    "scenes": [
        {"name": "Startup", "objects": [{"name": "Boot", "components": [{"script": "GameBootstrap"}]}]},
        {"name": "Persistent", "objects": [{"name": "Flow", "components": [{"script": "SceneAnimatorFlow",
            "fields": {"levelEntries": ["@Home", "@L1"], "levelEntriesB": ["@Home", "@L1"]}}]}]},
        {"name": "Level1", "objects": [
            {"name": "CueA", "components": [{"script": "SharedListSoundCue", "fields": {"sequence": {"asset": "cellSeq"}, "order": 3}}]},
            {"name": "CueB", "components": [{"script": "SharedListSoundCue", "fields": {"sequence": {"asset": "cellSeq"}, "order": 5}}]},
            {"name": "PortalA", "components": [{"script": "StepPortal"}, {"class": "CircleCollider2D", "fields": {"m_IsTrigger": true}}]},
            {"name": "PortalB", "components": [{"script": "StepPortal"}]},
            {"name": "Border", "layer": "Kill", "components": [{"class": "BoxCollider2D", "fields": {"m_IsTrigger": true}}]},
            {"name": "Cell", "layer": "CellFree", "components": [{"class": "BoxCollider2D", "fields": {"m_IsTrigger": true}}]}
        ]}
    ]
})";

// The errors of a build of the description with the content rules (or without them), the
// description's file written "@FILE@" and the fixtures' folder "@DIR@".
std::vector<std::string> CheckedBuild(const std::string& description, bool check, bool& built)
{
    static const bool s_Registered = [] {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        return true;
    }();
    (void)s_Registered;
    TemporaryFolder folder("kestu-content-check");
    WriteWholeFile(folder / "game.json", ReplacedOnce(ReplacedOnce(description, "@ASSEMBLY@", KESTU_CONTENT_TEST_ASSEMBLY), "@DIR@", KESTU_VALIDATOR_TESTS_DIR));
    const std::string out = folder / "Data";
    EXPECT_EQ(0, mkdir(out.c_str(), 0755));
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    settings.checkContent = check;
    LogCollector log(LogCollector::kQuietConsole);
    built = BuildPlayerContent(settings);
    std::vector<std::string> errors = log.MessagesOf({LogTypeError});
    for (std::string& error : errors)
        error = ReplacedAll(ReplacedAll(error, folder / "game.json", "@FILE@"), KESTU_VALIDATOR_TESTS_DIR, "@DIR@");
    return errors;
}
} // namespace

TEST(GameContentValidator, RejectsEachBrokenRuleWithItsMessage)
{
    bool built = false;
    EXPECT_EQ(std::vector<std::string>(), CheckedBuild(kGoodContent, true, built));
    EXPECT_TRUE(built);

    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        // "@FILE@: <path>: <problem>" where it has a place in the description.
        const char* message;
    };
    const Case cases[] = {
        {"music transition that takes time", "/music.json", "/slow-music.json",
            "@DIR@/slow-music.json: $.layers[0].stateMachine.anyStateTransitions[0].duration: a music transition lasts 0.25: it must have duration 0"},
        {"silent state without a clipless music state", "/music.json", "/silent-music.json",
            "@DIR@/silent-music.json: $.layers[0].stateMachine.states[0]: the state 'Silence' of the music layer 'Main' carries no "
            "InteractiveMusicState (a silent state carries a clipless one)"},
        {"music state without its controller first", "/music.json", "/unordered-music.json",
            "@DIR@/unordered-music.json: $.layers[0].stateMachine.states[1]: the state 'Home' of the music layer 'Main' does not list the layer's "
            "MusicLayerController first"},
        {"persistent scene at the bootstrap's index", "\"managerSceneIndex\": 1", "\"managerSceneIndex\": 0",
            "@FILE@: $.assets[1].fields.managerSceneIndex: the ProgressStore 'Store': managerSceneIndex 0 is the start-up scene of GameBootstrap "
            "(build index 0)"},
        {"scene names not the build list", "\"Persistent\", \"Level1\"]", "\"Persistent\", \"Level9\"]",
            "@FILE@: $.assets[1].fields.sceneNames[2]: the ProgressStore 'Store': sceneNames[2] is 'Level9', the build list's scene 2 is 'Level1'"},
        {"two cues of one order on a sequence", "\"order\": 5", "\"order\": 3",
            "@FILE@: $.scenes[2].objects[1].components[0]: scene 'Level1': the SharedListSoundCues of 'CueA' and 'CueB' both have order 3 on the "
            "sequence 'cellSeq'"},
        {"one portal", R"({"name": "PortalB", "components": [{"script": "StepPortal"}]})", R"({"name": "PortalB"})",
            "@FILE@: $.scenes[2].objects[2]: scene 'Level1' holds 1 StepPortal: portals come in pairs"},
        {"trigger on Default without a target", "\"layer\": \"CellFree\"", "\"layer\": \"Default\"",
            "@FILE@: $.scenes[2].objects[5]: scene 'Level1', object 'Cell': a trigger collider on the layer 'Default', which collides with Ball, "
            "needs a BallTarget (or the layer Kill)"},
        {"bar without beats", "\"beatsPerBar\": 4", "\"beatsPerBar\": 0",
            "@FILE@: $.assets[2].fields.beatClock.beatsPerBar: the MusicClock 'MainClock': beatsPerBar 0 is below 1"},
        {"flow without an entry for level 1", "\"levelEntriesB\": [\"@Home\", \"@L1\"]", "\"levelEntriesB\": [\"@Home\"]",
            "@FILE@: $.scenes[1].objects[0].components[0].fields.levelEntriesB: scene 'Persistent', object 'Flow': the SceneAnimatorFlow's "
            "levelEntriesB holds 1 entry, not one for every number up to Level1"},
        {"sorting layer missing", ", \"Held\"]", "]", "the game's sorting layer 'Held' is missing (under \"sortingLayers\")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string description = ReplacedOnce(kGoodContent, c.from, c.to);
        const std::vector<std::string> errors = CheckedBuild(description, true, built);
        EXPECT_FALSE(built);
        ASSERT_EQ(1u, errors.size()) << testing::PrintToString(errors);
        EXPECT_EQ(c.message, errors[0]);
        // Without the rules the same content builds.
        CheckedBuild(description, false, built);
        EXPECT_TRUE(built);
    }
}

// A numbered build scene whose number the level parser cannot read as a 32-bit integer.
TEST(GameContentValidator, RefusesASceneNumberBeyondThirtyTwoBits)
{
    struct Case
    {
        const char* name;
        // The errors of the build; none: it builds.
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"Level0000000000001", {}},
        // Read as a number: the flow's entries are then too few.
        {"Level2147483647",
            {"@FILE@: $.scenes[1].objects[0].components[0].fields.levelEntries: scene 'Persistent', object 'Flow': the SceneAnimatorFlow's "
             "levelEntries holds 2 entries, not one for every number up to Level2147483647",
                "@FILE@: $.scenes[1].objects[0].components[0].fields.levelEntriesB: scene 'Persistent', object 'Flow': the SceneAnimatorFlow's "
                "levelEntriesB holds 2 entries, not one for every number up to Level2147483647"}},
        {"Level2147483648", {"@FILE@: $.scenes[2]: scene 'Level2147483648': the number 2147483648 after 'Level' does not fit a 32-bit integer"}},
        {"Bonus99999999999", {"@FILE@: $.scenes[2]: scene 'Bonus99999999999': the number 99999999999 after 'Bonus' does not fit a 32-bit integer"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool built = false;
        const std::vector<std::string> errors = CheckedBuild(ReplacedAll(kGoodContent, "\"Level1\"", std::string("\"") + c.name + "\""), true, built);
        EXPECT_EQ(c.errors.empty(), built);
        EXPECT_EQ(c.errors, errors);
    }
}
