// The content builder on descriptions it must refuse, and on what it keeps when it writes. The
// scripts are the described scene's behaviours (Tests/Described/Scripts), prebuilt into the
// fixture assembly; the builder starts the managed runtime on the build's managed folder.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/ContentFieldValues.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"
#include "Tools/SerializedFileWriter/TypeTreeDataWalker.h"

using testfiles::ReadWholeFile;
using testfiles::WriteWholeFile;

namespace
{
// The runtime the builder started goes with the binary's last test.
class ContentRuntimeEnd : public testing::Environment
{
public:
    void TearDown() override
    {
        if (IsManagedRuntimeInitialized())
            CleanupManagedRuntime();
    }
};
testing::Environment* const s_RuntimeEnd = testing::AddGlobalTestEnvironment(new ContentRuntimeEnd);

void RegisterContentClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && entry->d_name[1] != '.'))
                names.push_back(entry->d_name);
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A described scene "S": "A" with a Hero whose fields are @FIELDS@, "B" with a Sidekick.
const char* const kHeroScene = R"({
    "scripts": ["@ASSEMBLY@"],
    "assets": [{"name": "Greeting", "class": "TextAsset", "text": "hi"}],
    "scenes": [{"name": "S", "objects": [
        {"name": "A", "components": [{"script": "Demo.Hero", "fields": @FIELDS@}]},
        {"name": "B", "components": [{"script": "Sidekick"}]}
    ]}]
})";

// A GUISkin asset "Skin" whose fields are @STYLES@, beside a texture "Rim" and a text "Note".
const char* const kSkinAsset = R"({
    "scripts": ["@ASSEMBLY@"],
    "assets": [
        {"name": "Rim", "class": "Texture2D", "texture": {"width": 2, "height": 2, "colors": [[10, 20, 30, 255]]}},
        {"name": "Note", "class": "TextAsset", "text": "hi"},
        {"name": "Skin", "script": "KestuEngine.GUISkin", "assembly": "KestuEngine.IMGUIModule.dll", "fields": @STYLES@}
    ],
    "scenes": [{"name": "S"}]
})";
} // namespace

// Every refusal names the file and the JSON path of the value at fault, and leaves the output
// folder as it was: an earlier build's files stay, nothing new appears.
TEST(ContentBuildRefusal, NamesFileAndPathAndWritesNothing)
{
    struct Case
    {
        const char* name;
        // The fields of the hero in kHeroScene, or (null) the whole description.
        const char* fields;
        const char* description;
        // After "<file>: "; "@FILE@" stands for the file. With a trailing "...", the start.
        const char* message;
    };
    const std::string hero = "$.scenes[0].objects[0].components[0].fields";
    const std::string misspeltStyle = Replaced(kSkinAsset, "@STYLES@", R"({"m_button": {"m_Normal": {"m_Backgrund": "@Rim"}}})");
    const std::string textStyleSize = Replaced(kSkinAsset, "@STYLES@", R"({"m_label": {"m_FontSize": "big"}})");
    const std::string noteBackground = Replaced(kSkinAsset, "@STYLES@", R"({"m_toggle": {"m_OnHover": {"m_Background": "@Note"}}})");
    const Case cases[] = {
        {"unknown field", R"({"sped": 1})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sped: scene 'S', object 'A', component 'Demo.Hero': unknown field 'sped'; the serialized "
            "fields of Hero, nearest first: 'mood', 'area', ..."},
        {"unknown nested field", R"({"stats": {"lvl": 2}})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.stats.lvl: scene 'S', object 'A', component 'Demo.Hero': unknown field 'stats.lvl'; the "
            "serialized fields of Stats, nearest first: 'level', 'title', 'mood', 'speed'"},
        {"string for a number", R"({"motto": 5})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.motto: scene 'S', object 'A', component 'Demo.Hero', field 'motto': expected a string, found 5"},
        {"string for a boolean", R"({"brave": "yes"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.brave: scene 'S', object 'A', component 'Demo.Hero', field 'brave': expected true or "
            "false, found \"yes\""},
        {"byte out of range", R"({"small": 256})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.small: scene 'S', object 'A', component 'Demo.Hero', field 'small': 256 is out of range "
            "for UInt8 (0 to 255)"},
        {"int out of range", R"({"count": -2147483649})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.count: scene 'S', object 'A', component 'Demo.Hero', field 'count': -2147483649 is out "
            "of range for int (-2147483648 to 2147483647)"},
        {"fraction for a whole number", R"({"count": 1.5})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.count: scene 'S', object 'A', component 'Demo.Hero', field 'count': 1.5 is not a whole "
            "number"},
        {"float out of range", R"({"ratio": 1e39})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.ratio: scene 'S', object 'A', component 'Demo.Hero', field 'ratio': 1e+39 is out of "
            "range for float"},
        {"enum member unknown", R"({"mood": "Sleepy"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.mood: scene 'S', object 'A', component 'Demo.Hero', field 'mood': \"Sleepy\" is not a "
            "member of Mood"},
        {"vector of two numbers", R"({"home": [1, 2]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.home: scene 'S', object 'A', component 'Demo.Hero', field 'home': expected an object "
            "of its fields or 3 numbers, found an array of 2"},
        {"Color32 as its stored word", R"({"glow": {"rgba": 4278255360}})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.glow.rgba: scene 'S', object 'A', component 'Demo.Hero', field 'glow': a Color32 takes "
            "its channels \"r\", \"g\", \"b\" and \"a\" (0 to 255), not the stored \"rgba\" word"},
        {"Color32 channel out of range", R"({"palette": [[1, 2, 3, 256]]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.palette[0][3]: scene 'S', object 'A', component 'Demo.Hero', field 'palette[0].a': 256 "
            "is out of range for UInt8 (0 to 255)"},
        {"Color32 of three numbers", R"({"glow": [1, 2, 3]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.glow: scene 'S', object 'A', component 'Demo.Hero', field 'glow': expected an object "
            "of the channels \"r\", \"g\", \"b\" and \"a\" or 4 whole numbers, found an array of 3"},
        {"array element of the wrong kind", R"({"scores": [1, "two"]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.scores[1]: scene 'S', object 'A', component 'Demo.Hero', field 'scores[1]': expected "
            "a whole number, found \"two\""},
        {"dangling reference", R"({"sidekick": {"object": "Nobody"}})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': no object "
            "'Nobody' in scene 'S'"},
        {"reference to an object without such a component", R"({"sidekick": {"object": "A"}})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': the object "
            "'A' has no Sidekick"},
        {"dangling asset", R"({"greeting": {"asset": "Nope"}})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.greeting: scene 'S', object 'A', component 'Demo.Hero', field 'greeting': no asset "
            "'Nope'"},
        {"reference written as a path", R"({"anchor": "A"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.anchor: scene 'S', object 'A', component 'Demo.Hero', field 'anchor': a reference is "
            "null, {\"object\": \"<path>\"}, {\"asset\": \"<name>\"}, {\"prefab\": \"<path>\"}, \"@<name>\", \"prefab:<path>\" or "
            "\"#<Scene>/<Path>[:<Component>]\", not \"A\""},
        {"listener without a method", R"({"onCheer": [{"target": "#S/B:Sidekick"}]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.onCheer[0]: scene 'S', object 'A', component 'Demo.Hero', field 'onCheer[0]': a listener "
            "is {\"target\": <reference>, \"method\": \"<name>\", \"argument\": <value>} (the argument optional)"},
        {"listener argument of no kind", R"({"onCheer": [{"target": "#S/B:Sidekick", "method": "M", "argument": [1]}]})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.onCheer[0].argument: scene 'S', object 'A', component 'Demo.Hero', field 'onCheer[0]': a "
            "listener's argument is a string, a boolean or a number, not ..."},
        {"reference to no prefab", R"({"sidekick": "prefab:Nope/Child"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': no prefab "
            "'Nope'"},
        {"text reference into another scene", R"({"sidekick": "#T/B"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': the reference "
            "\"#T/B\" names scene 'T' from scene 'S': references stay in their scene"},
        {"text reference without a path", R"({"sidekick": "#S"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': a reference "
            "written as text is \"@<asset>\", \"prefab:<Path>[:<Component>]\" or \"#<Scene>/<Path>[:<Component>]\", not \"#S\""},
        {"text reference to a component the object lacks", R"({"sidekick": "#S/B:Hero"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.sidekick: scene 'S', object 'A', component 'Demo.Hero', field 'sidekick': the object "
            "'B' has no Hero that is a Sidekick"},
        {"text reference to no asset", R"({"greeting": "@Nope"})", nullptr,
            "$.scenes[0].objects[0].components[0].fields.greeting: scene 'S', object 'A', component 'Demo.Hero', field 'greeting': no asset "
            "'Nope'"},
        {"unknown component class", nullptr,
            R"({"scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Rigidbody9"}]}]}]})",
            "$.scenes[0].objects[0].components[0].class: scene 'S', object 'A': unknown component class 'Rigidbody9'"},
        {"unknown script class", nullptr,
            R"({"scripts": ["@ASSEMBLY@"], "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"script": "Demo.Nobody"}]}]}]})",
            "$.scenes[0].objects[0].components[0].script: scene 'S', object 'A': no script class 'Demo.Nobody' in the game's assemblies"},
        {"script class that is no behaviour", nullptr,
            R"({"scripts": ["@ASSEMBLY@"], "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"script": "NotABehaviour"}]}]}]})",
            "$.scenes[0].objects[0].components[0].script: scene 'S', object 'A': the script class 'NotABehaviour' is no MonoBehaviour"},
        {"stored under a name the field never had", nullptr,
            R"({"scripts": ["@ASSEMBLY@"], "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"script": "Demo.Hero", "formerNames": {"motto": "slogan"}}]}]}]})",
            "$.scenes[0].objects[0].components[0].formerNames.motto: scene 'S', object 'A', component 'Demo.Hero': 'slogan' is no former name of the "
            "field 'motto'"},
        {"former name of no stored field", nullptr,
            R"({"scripts": ["@ASSEMBLY@"], "scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"script": "Demo.Hero", "formerNames": {"sped": "speed"}}]}]}]})",
            "$.scenes[0].objects[0].components[0].formerNames.sped: scene 'S', object 'A', component 'Demo.Hero': the script stores no field 'sped'"},
        {"former names of a built-in component", nullptr,
            R"({"scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"class": "Camera", "formerNames": {"m_Depth": "depth"}}]}]}]})",
            "$.scenes[0].objects[0].components[0].formerNames: only a script component stores fields under former names"},
        {"no such class in the engine's UI assembly", nullptr,
            R"({"scenes": [{"name": "S", "objects": [{"name": "A", "components": [{"script": "KestuEngine.UI.Nobody", "assembly": "KestuEngine.UI.dll"}]}]}]})",
            "$.scenes[0].objects[0].components[0].script: scene 'S', object 'A': no script class 'KestuEngine.UI.Nobody' in 'KestuEngine.UI.dll'"},
        {"duplicate paths", nullptr,
            R"({"scenes": [{"name": "S", "objects": [{"name": "A", "children": [{"name": "C"}, {"name": "C"}]}]}]})",
            "$.scenes[0].objects[0].children[1]: scene 'S': two objects have the path 'A/C' (the other at $.scenes[0].objects[0].children[0])"},
        {"build index given twice", nullptr, R"({"scenes": [{"name": "S", "buildIndex": 0}, {"name": "T", "buildIndex": 0}]})",
            "$.scenes[1].buildIndex: build index 0 is given twice (the other at @FILE@: $.scenes[0])"},
        {"unknown tag", nullptr, R"({"scenes": [{"name": "S", "objects": [{"name": "A", "tag": "Boss"}]}]})",
            "$.scenes[0].objects[0].tag: scene 'S', object 'A': unknown tag 'Boss' (user tags are listed under \"tags\")"},
        {"transform value of the wrong kind", nullptr, R"({"scenes": [{"name": "S", "objects": [{"name": "A", "position": [1, "x", 3]}]}]})",
            "$.scenes[0].objects[0].position[1]: scene 'S', object 'A', transform, field 'm_LocalPosition.y': expected a number, found \"x\""},
        {"rect transform value of the wrong kind", nullptr, R"({"scenes": [{"name": "S", "objects": [{"name": "A", "rect": {"sizeDelta": [1, "x"]}}]}]})",
            "$.scenes[0].objects[0].rect.sizeDelta[1]: scene 'S', object 'A', transform, field 'm_SizeDelta.y': expected a number, found \"x\""},
        {"unknown rect transform value", nullptr, R"({"scenes": [{"name": "S", "objects": [{"name": "A", "rect": {"size": [1, 2]}}]}]})",
            "$.scenes[0].objects[0].rect.size: unknown key \"size\""},
        {"unknown settings field", nullptr, R"({"settings": {"PlayerSettings": {"compnyName": "x"}}, "scenes": [{"name": "S"}]})",
            "$.settings.PlayerSettings.compnyName: settings of PlayerSettings: unknown field 'compnyName'; the serialized fields of PlayerSettings, "
            "nearest first: 'companyName', 'productName', 'projectName', ..."},
        {"unknown settings class", nullptr, R"({"settings": {"Nope": {}}, "scenes": [{"name": "S"}]})",
            "$.settings.Nope: this build writes no global manager named 'Nope'"},
        {"scene path of another name", nullptr, R"({"scenes": [{"name": "S", "path": "Assets/Scenes/Special/T.scene"}]})",
            "$.scenes[0].path: a scene's path is \"Assets/.../S.scene\""},
        {"sorting layer named Default", nullptr, R"({"sortingLayers": ["Front", "Default"], "scenes": [{"name": "S"}]})",
            "$.sortingLayers[1]: a sorting layer has a name other than \"Default\" (the first layer, always there)"},
        {"sorting layer given twice", nullptr, R"({"sortingLayers": ["Front", "Front"], "scenes": [{"name": "S"}]})",
            "$.sortingLayers[1]: the sorting layer 'Front' is given twice (the other at @FILE@: $.sortingLayers[0])"},
        {"collision with an unknown layer", nullptr, R"({"layerCollisions2D": {"Default": ["Water", "Walls"]}, "scenes": [{"name": "S"}]})",
            "$.layerCollisions2D.Default[1]: unknown layer 'Walls' (user layers are named under \"layers\")"},
        {"collision matrix given twice", nullptr,
            R"({"settings": {"Physics2DSettings": {"m_LayerCollisionMatrix": []}}, "layerCollisions2D": {"Default": []}, "scenes": [{"name": "S"}]})",
            "$.settings.Physics2DSettings.m_LayerCollisionMatrix: the layerCollisions2D section gives m_LayerCollisionMatrix already"},
        {"settings naming no asset", nullptr,
            R"({"settings": {"Physics2DSettings": {"m_DefaultMaterial": {"asset": "Bouncy"}}}, "scenes": [{"name": "S"}]})",
            "$.settings.Physics2DSettings.m_DefaultMaterial: settings of Physics2DSettings, field 'm_DefaultMaterial': no asset 'Bouncy'"},
        {"execution order of no class", nullptr, R"({"scripts": ["@ASSEMBLY@"], "executionOrders": {"Demo.Nobody": 5}, "scenes": [{"name": "S"}]})",
            "$.executionOrders[\"Demo.Nobody\"]: no script class 'Demo.Nobody' in the game's assemblies"},
        {"execution order not whole", nullptr, R"({"executionOrders": {"Sidekick": 1.5}, "scenes": [{"name": "S"}]})",
            "$.executionOrders.Sidekick: expected a whole number (an execution order), found a number"},
        {"audio clip without audio", nullptr, R"({"assets": [{"name": "a", "class": "AudioClip"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: an AudioClip takes \"audio\": what its samples hold"},
        {"audio on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "audio": {}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio: only an AudioClip takes \"audio\""},
        {"video on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "video": {}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].video: only a VideoClip takes \"video\""},
        {"video without colours", nullptr,
            R"({"assets": [{"name": "m", "class": "VideoClip", "video": {"width": 8, "height": 8, "frames": 2}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].video: \"colours\" is missing"},
        {"video colour out of range", nullptr,
            R"({"assets": [{"name": "m", "class": "VideoClip", "video": {"width": 8, "height": 8, "frames": 2, "colours": [[16, 128, 128], [16, 256, 128]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].video.colours[1]: expected a colour [Y, U, V] of whole numbers 0 to 255, found an array of 3"},
        {"video of no width", nullptr,
            R"({"assets": [{"name": "m", "class": "VideoClip", "video": {"width": 0, "height": 8, "frames": 2, "colours": [[16, 128, 128]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].video.width: the width is a whole number of pixels from 1 to 4096"},
        {"video at no frame rate", nullptr,
            R"({"assets": [{"name": "m", "class": "VideoClip", "video": {"width": 8, "height": 8, "frames": 2, "frameRate": 0, "colours": [[16, 128, 128]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].video.frameRate: the frame rate is over 0 and at most 120 frames a second"},
        {"audio of an unknown signal", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"signal": "hum", "seconds": 1, "amplitude": 0.5}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio.signal: the signal is \"marker\", \"noise\" or \"effect\""},
        {"audio of no length", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"signal": "noise", "seconds": 0, "amplitude": 0.5, "burstSeconds": 0.1}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio.seconds: seconds lies in (0, 600]"},
        {"audio too loud", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"signal": "marker", "seconds": 1, "amplitude": 2, "beatSeconds": 0.5}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio.amplitude: amplitude lies in [-1, 1]"},
        {"audio of too many samples", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"frequency": 96000, "signal": "noise", "seconds": 600, "amplitude": 0.5, "burstSeconds": 0.1}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio.seconds: a clip holds at most 28800000 samples (10 minutes at 48000 a second)"},
        {"marker without beat", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"signal": "marker", "seconds": 1, "amplitude": 0.5}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio: \"beatSeconds\" is missing"},
        {"audio rate out of range", nullptr,
            R"({"assets": [{"name": "a", "class": "AudioClip", "audio": {"frequency": 200000, "signal": "marker", "seconds": 1, "amplitude": 0.5, "beatSeconds": 0.5}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].audio.frequency: the frequency is a whole number of samples a second from 8000 to 192000"},
        {"material value on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "colors": {}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].colors: only a Material takes \"colors\""},
        {"material on no shader the build writes", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Nope"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].shader: material 'M': the build writes no shader 'Unlit/Nope'"},
        {"material colour its shader lacks", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Sprites/Default", "colors": {"_Colour": [1, 1, 1, 1]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].colors._Colour: material 'M': shader 'Sprites/Default' has no colour property '_Colour'"},
        {"material float its shader lacks", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Color", "floats": {"_Cutoff": 0.5}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].floats._Cutoff: material 'M': shader 'Unlit/Color' has no float property '_Cutoff'"},
        {"material texture under a colour's name", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Sprites/Default", "textures": {"_Color": {}}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].textures._Color: material 'M': shader 'Sprites/Default' has no texture property '_Color'"},
        {"material colour of three values", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Color", "colors": {"_Color": [1, 1, 1]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].colors._Color: expected [r, g, b, a], found an array of 3"},
        {"material texture naming no asset", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Texture", "textures": {"_MainTex": {"asset": "Nope"}}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].textures._MainTex.asset: material 'M': no asset 'Nope'"},
        {"material queue out of range", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Color", "renderQueue": 6000}], "scenes": [{"name": "S"}]})",
            "$.assets[0].renderQueue: material 'M': the render queue is -1 (the shader's) or a whole number from 0 to 5000"},
        {"material keyword of two words", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "shader": "Unlit/Color", "keywords": ["FOG_EXP _EMISSION"]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].keywords[0]: material 'M': a keyword is one word"},
        {"material value without a shader", nullptr,
            R"({"assets": [{"name": "M", "class": "Material", "colors": {"_Color": [1, 1, 1, 1]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].colors._Color: material 'M': a material without a shader has no properties"},
        {"shader without a description", nullptr, R"({"assets": [{"name": "S", "class": "Shader"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: a Shader takes \"file\": its shader description"},
        {"shader of text", nullptr, R"({"assets": [{"name": "S", "class": "Shader", "file": "x.json", "text": "x"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].text: a Shader takes \"file\": its shader description"},
        {"shader whose description is missing", nullptr, R"({"assets": [{"name": "S", "class": "Shader", "file": "Missing.json"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].file: the shader @FOLDER@/Missing.json could not be built"},
        {"variant collection without variants", nullptr, R"({"assets": [{"name": "V", "class": "ShaderVariantCollection"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: a ShaderVariantCollection takes \"variants\": its shaders' variants"},
        {"variants on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "variants": []}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants: only a ShaderVariantCollection takes \"variants\""},
        {"variant on no shader the build writes", nullptr,
            R"({"assets": [{"name": "V", "class": "ShaderVariantCollection", "variants": [{"shader": "Unlit/Nope"}]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants[0].shader: variant collection 'V': the build writes no shader 'Unlit/Nope'"},
        {"variant without a shader", nullptr,
            R"({"assets": [{"name": "V", "class": "ShaderVariantCollection", "variants": [{"passType": 0}]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants[0]: variant collection 'V': a variant names its \"shader\""},
        {"variant pass type out of range", nullptr,
            R"({"assets": [{"name": "V", "class": "ShaderVariantCollection", "variants": [{"shader": "Unlit/Color", "passType": 15}]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants[0].passType: variant collection 'V': the pass type is a light mode from 0 to 14"},
        {"variant keyword of two words", nullptr,
            R"({"assets": [{"name": "V", "class": "ShaderVariantCollection", "variants": [{"shader": "Unlit/Color", "keywords": ["A B"]}]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants[0].keywords[0]: variant collection 'V': a keyword is one word"},
        {"variant listed twice", nullptr,
            R"({"assets": [{"name": "V", "class": "ShaderVariantCollection", "variants": [{"shader": "Unlit/Color", "keywords": ["B", "A"]}, {"shader": "Unlit/Color", "keywords": ["A", "B"]}]}], "scenes": [{"name": "S"}]})",
            "$.assets[0].variants[1]: variant collection 'V': the variant is listed twice"},
        {"texture without pixels", nullptr, R"({"assets": [{"name": "a", "class": "Texture2D"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: a Texture2D takes \"texture\": its size, format and pixels"},
        {"texture on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "texture": {}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].texture: only a Texture2D takes \"texture\""},
        {"texture too wide", nullptr,
            R"({"assets": [{"name": "a", "class": "Texture2D", "texture": {"width": 16385, "height": 4, "colors": [[0, 0, 0, 255]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].texture.width: the width is a whole number of pixels from 1 to 16384"},
        {"texture of an unknown format", nullptr,
            R"({"assets": [{"name": "a", "class": "Texture2D", "texture": {"width": 4, "height": 4, "format": "DXT5", "colors": [[0, 0, 0, 255]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].texture.format: the format is \"RGBA32\", \"ARGB32\", \"RGB24\" or \"Alpha8\""},
        {"texture colour out of range", nullptr,
            R"({"assets": [{"name": "a", "class": "Texture2D", "texture": {"width": 4, "height": 4, "colors": [[0, 0, 256, 255]]}}], "scenes": [{"name": "S"}]})",
            "$.assets[0].texture.colors[0]: expected a colour [r, g, b, a] of whole numbers 0 to 255, found an array of 4"},
        {"animation clip without clip", nullptr, R"({"assets": [{"name": "a", "class": "AnimationClip"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: an AnimationClip takes \"clip\": its description file"},
        {"clip on a text asset", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "clip": "x.json"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].clip: only an AnimationClip takes \"clip\""},
        {"clip naming no asset", nullptr,
            R"({"assets": [{"name": "Lost", "class": "AnimationClip", "clip": ")" KESTU_CLIP_TESTS_DIR R"(/lost-asset.json"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].clip: asset 'Lost': " KESTU_CLIP_TESTS_DIR "/lost-asset.json: $.events[0].object: no asset 'Nope'"},
        {"controller clip of another class", nullptr,
            R"({"assets": [{"name": "a", "class": "TextAsset", "text": ""}, {"name": "C", "class": "AnimatorController", "controller": ")" KESTU_CONTROLLER_TESTS_DIR
            R"(/one-clip.json"}], "scenes": [{"name": "S"}]})",
            "$.assets[1].controller: asset 'C': the clip 'a' is an asset of another class"},
        {"script asset of a behaviour class", nullptr, R"({"scripts": ["@ASSEMBLY@"], "assets": [{"name": "a", "script": "Sidekick"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].script: asset 'a': the script class 'Sidekick' is no ScriptableObject"},
        {"misspelt style field", nullptr, misspeltStyle.c_str(),
            "$.assets[2].fields.m_button.m_Normal.m_Backgrund: asset 'Skin': unknown field 'm_button.m_Normal.m_Backgrund'; the serialized fields "
            "of GUIStyleState, nearest first: 'm_Background', 'm_TextColor'"},
        {"style size as text", nullptr, textStyleSize.c_str(),
            "$.assets[2].fields.m_label.m_FontSize: asset 'Skin', field 'm_label.m_FontSize': expected a whole number, found \"big\""},
        {"style background of another class", nullptr, noteBackground.c_str(),
            "$.assets[2].fields.m_toggle.m_OnHover.m_Background: asset 'Skin', field 'm_toggle.m_OnHover.m_Background': the asset 'Note' is a "
            "TextAsset, not a Texture2D"},
        {"asset of a class and a script", nullptr, R"({"assets": [{"name": "a", "class": "TextAsset", "script": "Sidekick"}], "scenes": [{"name": "S"}]})",
            "$.assets[0]: an asset takes \"class\" or \"script\", not both"},
        {"state behaviour of no class", nullptr,
            R"({"scripts": ["@ASSEMBLY@"], "assets": [{"name": "Music", "class": "AnimatorController", "controller": ")" KESTU_VALIDATOR_TESTS_DIR
            R"(/lost-state-music.json"}], "scenes": [{"name": "S"}]})",
            "$.assets[0].controller: asset 'Music': the state behaviour 'LostState' is no class of the game's assemblies"},
        {"GI GUID of other digits", nullptr,
            R"({"scenes": [{"name": "S", "gi": {"atlases": [{"size": 4}], "systems": [{"guid": "0123456789abcdef0123456789abcdeg", "atlas": 0, "offset": [0, 0], "size": [1, 1]}]}}]})",
            "$.scenes[0].gi.systems[0].guid: a GUID is 32 hex digits"},
        {"GI system outside its atlas", nullptr,
            R"({"scenes": [{"name": "S", "gi": {"atlases": [{"size": 4}], "systems": [{"guid": "0123456789abcdef0123456789abcdef", "atlas": 0, "offset": [1, 0], "size": [4, 4]}]}}]})",
            "$.scenes[0].gi.systems[0]: the system's rectangle lies outside its atlas of 4 texels"},
        {"GI GUID given twice", nullptr,
            R"({"scenes": [{"name": "S", "gi": {"atlases": [{"size": 4}], "systems": [{"guid": "0123456789abcdef0123456789abcdef", "atlas": 0, "offset": [0, 0], "size": [1, 1]}],
                "probeSets": [{"guid": "0123456789ABCDEF0123456789ABCDEF", "positions": [[0, 0, 0]]}]}}]})",
            "$.scenes[0].gi.probeSets[0].guid: the GUID 0123456789ABCDEF0123456789ABCDEF is given twice"},
        {"GI atlas without a system", nullptr, R"({"scenes": [{"name": "S", "gi": {"atlases": [{"size": 4}]}}]})",
            "$.scenes[0].gi.atlases[0]: no system lies in this atlas"},
        {"GI atlas too large", nullptr, R"({"scenes": [{"name": "S", "gi": {"atlases": [{"size": 5000}]}}]})",
            "$.scenes[0].gi.atlases[0].size: an atlas's size is a whole number of texels from 1 to 4096"},
        {"unknown key", nullptr, R"({"scens": []})", "$.scens: unknown key \"scens\""},
        {"key given twice", nullptr, R"({"scenes": [], "scenes": []})", "$.scenes: the key \"scenes\" is given twice"},
        {"object without name", nullptr, R"({"scenes": [{"name": "S", "objects": [{"tag": "Player"}]}]})", "$.scenes[0].objects[0]: \"name\" is missing"},
        {"not JSON", nullptr, "{\"scenes\": [\n  }", "@FILE@:2:3: a '}' where the array's ']' should be"},
        {"script that does not compile", nullptr, R"({"scripts": ["Broken.cs"], "scenes": [{"name": "S"}]})",
            "$.scripts[0]: the scripts do not compile:\n@FOLDER@/Broken.cs(1,23): error CS1525: Unexpected symbol `;'..."},
    };
    RegisterContentClasses();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder("kestu-content-refusal");
        const std::string file = folder / "game.json";
        const std::string description = c.fields != nullptr ? Replaced(kHeroScene, "@FIELDS@", c.fields) : c.description;
        WriteWholeFile(file, Replaced(description, "@ASSEMBLY@", KESTU_CONTENT_TEST_ASSEMBLY));
        WriteWholeFile(folder / "Broken.cs", "class Broken { int x = ; }\n");
        // An earlier build's files.
        const std::string out = folder / "Data";
        ASSERT_EQ(0, mkdir(out.c_str(), 0755));
        WriteWholeFile(out + "/globalgamemanagers", "earlier");
        WriteWholeFile(out + "/level0", "earlier");

        ContentBuildSettings settings;
        settings.outputFolder = out;
        settings.descriptionFiles = {file};
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(BuildPlayerContent(settings));

        std::string expected = Replaced(Replaced(std::string(file) + ": " + c.message, "@FILE@", file), "@FOLDER@", folder.Path());
        const bool prefix = expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0;
        if (prefix)
            expected.resize(expected.size() - 3);
        if (expected.rfind(file + ": " + file, 0) == 0)
            expected.erase(0, file.size() + 2); // a parse error starts with the file and its line
        const std::vector<std::string> errors = log.MessagesOf({LogTypeError});
        const bool found = std::any_of(errors.begin(), errors.end(),
            [&](const std::string& error) { return prefix ? error.rfind(expected, 0) == 0 : error == expected; });
        EXPECT_TRUE(found) << "expected: " << expected << "\nlogged:\n" << testing::PrintToString(errors);
        EXPECT_EQ((std::vector<std::string>{"globalgamemanagers", "level0"}), FolderEntries(out));
        EXPECT_EQ("earlier", ReadWholeFile(out + "/globalgamemanagers"));
    }
}

// A syntax error says what is wrong at its place, as far as the text tells, and the place is
// where the mistake is: the trailing comma, the opening quote of an unclosed string. Lines and
// columns are those of the text as written, whatever the parse wrote into its strings.
TEST(ContentJson, SyntaxErrorsSayWhatIsWrongThere)
{
    struct Case
    {
        const char* text;
        const char* message; // after "game.json:"
    };
    const Case cases[] = {
        {"{\"a\": [1, 2, ]}", "1:12: a trailing comma before ']'"},
        {"{\"a\": 1,\n    }", "1:8: a trailing comma before '}'"},
        {"{\"a\": 1\n \"b\": 2}", "2:2: a missing comma between two members of an object"},
        {"[1, 2 3]", "1:7: a missing comma between two elements of an array"},
        {"[{\"a\": 1} {\"b\": 2}]", "1:11: a missing comma between two elements of an array"},
        {"{\"name\": \"Hero,\n \"class\": 1}", "1:10: an unclosed string: it runs to the line's end without its closing '\"'"},
        {"{\"name\": \"Hero", "1:10: an unclosed string: the text ends before its closing '\"'"},
        {"{\"name\": \"Hero, \"class\": 1}", "1:18: 'class' right after a string's closing '\"': an unclosed string earlier, or a missing comma"},
        {"{\"a\": }", "1:7: a missing value before '}'"},
        {"[1,,2]", "1:4: a missing value before ','"},
        {"{\"a\": tru}", "1:7: 'tru' is no value: a string takes double quotes (\"tru\")"},
        {"{\"a\": True}", "1:7: 'True' is no value: JSON writes true in small letters"},
        {"{\"a\": 'b'}", "1:7: a string in single quotes: strings take double quotes"},
        {"{a: 1}", "1:2: the member's name 'a' takes double quotes (\"a\")"},
        {"{\"a\" 1}", "1:6: a missing ':' after a member's name"},
        {"{\"a\": [1, 2}", "1:12: a '}' where the array's ']' should be"},
        {"{\"a\": 1]", "1:8: a ']' where the object's '}' should be"},
        {"{\"a\": 1", "1:8: the text ends inside an object: a '}' is missing"},
        {"{\"a\": // note\n1}", "1:7: a comment: JSON takes no comments"},
        {"{\"a\": .5}", "1:7: a number that starts with '.': write a digit before it (0.5)"},
        {"{\"a\": 1.}", "1:9: a number that ends in '.': digits must follow it"},
        {"{\"a\": \"C:\\dir\"}", "1:10: an unknown escape '\\d' in a string: a backslash itself is written \\\\"},
        {"{\"a\": 1}}", "1:9: a '}' too many: the description's value ended before it"},
        {"{}, {}", "1:3: a ',' after the description's value: a file holds one value (several go in an array)"},
        {"  \n ", "2:2: the file holds no JSON value"},
        {"{\"a\": \"tab\there\"}", "1:11: a tab inside a string: write it as \\t"},
        // The escaped line breaks before the error do not count as lines; the column counts
        // the two characters of "é" as one.
        {"{\"a\": \"one\\ntwo\\nthree\",\n \"é\": [1,]}", "2:9: a trailing comma before ']'"},
        {"{\"scenes\": [\n  }", "2:3: a '}' where the array's ']' should be"},
    };
    auto parse = [](const std::string& text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        JsonAllocator allocator;
        JsonDocument document(&allocator, kJsonParseStackCapacity, &allocator);
        std::vector<std::string> errors;
        EXPECT_FALSE(ParseContentJson("game.json", buffer, document, allocator, errors));
        return errors;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::vector<std::string>{std::string("game.json:") + c.message}, parse(c.text));
    }
    EXPECT_EQ(std::vector<std::string>{"game.json:1:10: a NUL byte: a description is text"}, parse(std::string("{\"a\": \"x\"\0}", 11)));
}

// A build replaces the whole earlier build: the scenes it no longer has go with it.
TEST(ContentBuild, ReplacesTheEarlierBuild)
{
    RegisterContentClasses();
    TemporaryFolder folder("kestu-content-replace");
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    WriteWholeFile(folder / "game.json", R"({"scenes": [{"name": "One"}, {"name": "Two"}]})");
    ASSERT_TRUE(BuildPlayerContent(settings));
    EXPECT_EQ((std::vector<std::string>{"content-manifest.json", "globalgamemanagers", "globalgamemanagers.assets", "kestu default resources",
                  "level0", "level1", "playmap.json", "sharedassets0.assets", "sharedassets1.assets"}),
        FolderEntries(out));
    WriteWholeFile(folder / "game.json", R"({"scenes": [{"name": "One"}]})");
    settings.archiveCompression = 2;
    ASSERT_TRUE(BuildPlayerContent(settings));
    EXPECT_EQ((std::vector<std::string>{"content-manifest.json", "data.kestu3d", "playmap.json"}), FolderEntries(out));
}

// A described quality level keeps the fields it gives; of those it leaves out, the ones every
// default level shares take their shared values (an upload time slice of 0 would leave
// streamed assets waiting), the others are 0. The stored manager is checked byte for byte.
TEST(ContentBuild, QualityLevelsTakeTheSharedDefaultsOfWhatTheyLeaveOut)
{
    RegisterContentClasses();
    TemporaryFolder folder("kestu-content-quality");
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    WriteWholeFile(folder / "game.json", R"({"settings": {"QualitySettings": {"m_CurrentQuality": 0, "m_QualitySettings": [
        {"name": "Lone", "vSyncCount": 1, "shadowNearPlaneOffset": 5, "asyncUploadBufferSize": 4, "asyncUploadPersistentBuffer": false}]}},
        "scenes": [{"name": "S"}]})");
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    ASSERT_TRUE(BuildPlayerContent(settings));

    std::vector<uint8_t> expected;
    auto word = [&expected](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(uint8_t(value >> shift));
    };
    auto single = [&word](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(bits);
    };
    word(0);                             // m_CurrentQuality
    word(1);                             // one level
    word(4);                             // name
    expected.insert(expected.end(), {'L', 'o', 'n', 'e'});
    for (uint32_t value : {0u, 0u, 0u, 1u, 0u}) // pixel lights, shadows, resolution, projection 1, cascades
        word(value);
    single(0.0f);                        // shadowDistance
    single(5.0f);                        // shadowNearPlaneOffset, given
    for (float split : {1.0f / 3.0f, 1.0f / 15.0f, 0.2f, 7.0f / 15.0f})
        single(split);
    for (int i = 0; i < 5; ++i)          // shadow mask, blend weights, texture quality, anisotropy, antialiasing
        word(0);
    word(0);                             // four bools
    word(1);                             // vSyncCount, given
    single(0.0f);                        // lodBias
    word(0);                             // maximumLODLevel
    expected.insert(expected.end(), {0, 1, 0, 0}); // mip streaming off, all cameras, padding
    single(512.0f);
    for (uint32_t value : {512u, 2u, 1024u, 0u, 2u, 4u}) // renderers, level reduction, IO requests, raycasts, slice 2, buffer 4 given
        word(value);
    expected.insert(expected.end(), {0, 0, 0, 0}); // not persistent, given
    single(1.0f);                        // resolutionScalingFixedDPIFactor
    word(0);                             // m_StrippedMaximumLODLevel

    const std::vector<uint8_t> stored = StoredObjectBytes(out + "/globalgamemanagers", kQualitySettings + 1);
    EXPECT_EQ(expected, stored);
}

// A skin asset keeps the styles it describes: backgrounds as references to the build's textures,
// text colours, offsets, font and sizes, the "on" states and the custom styles; what a style leaves
// out is the default style's. The built file is read back by the dump.
TEST(ContentBuild, ASkinAssetKeepsItsDescribedStyles)
{
    RegisterContentClasses();
    TemporaryFolder folder("kestu-content-skin");
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    WriteWholeFile(folder / "game.json", Replaced(Replaced(kSkinAsset, "@STYLES@", R"({
        "m_button": {"m_Name": "button", "m_Normal": {"m_Background": "@Rim", "m_TextColor": {"r": 1, "g": 0.5, "b": 0, "a": 1}},
            "m_OnActive": {"m_Background": {"asset": "Rim"}, "m_TextColor": [0, 1, 0, 1]}, "m_Border": {"m_Left": 3, "m_Right": 4, "m_Top": 5, "m_Bottom": 6},
            "m_Margin": {"m_Left": 7}, "m_Padding": {"m_Top": 8}, "m_Font": {"asset": "Arial.ttf"}, "m_FontSize": 17, "m_Alignment": 4,
            "m_WordWrap": true, "m_FixedHeight": 22.5},
        "m_CustomStyles": [{"m_Name": "Tab", "m_OnNormal": {"m_Background": "@Rim"}}]})"),
                                                "@ASSEMBLY@", KESTU_CONTENT_TEST_ASSEMBLY));
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(BuildPlayerContent(settings)) << testing::PrintToString(log.Messages());
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_DUMP_TOOL, out + "/sharedassets0.assets"}, folder / "dump.txt"));
    const std::string dump = ReadWholeFile(folder / "dump.txt");
    // "Rim" is the file's object 2, the built-in font in the second external.
    const std::string none = "{m_Background: null, m_TextColor: {r: 0, g: 0, b: 0, a: 1}}\n";
    const std::string button = "      m_button:\n"
                               "        m_Name: \"button\"\n"
                               "        m_Normal: {m_Background: (file 0, path ID 2), m_TextColor: {r: 1, g: 0.5, b: 0, a: 1}}\n"
                               "        m_Hover: " + none + "        m_Active: " + none + "        m_Focused: " + none +
                               "        m_OnNormal: " + none + "        m_OnHover: " + none +
                               "        m_OnActive: {m_Background: (file 0, path ID 2), m_TextColor: {r: 0, g: 1, b: 0, a: 1}}\n"
                               "        m_OnFocused: " + none +
                               "        m_Border: {m_Left: 3, m_Right: 4, m_Top: 5, m_Bottom: 6}\n"
                               "        m_Margin: {m_Left: 7, m_Right: 0, m_Top: 0, m_Bottom: 0}\n"
                               "        m_Padding: {m_Left: 0, m_Right: 0, m_Top: 8, m_Bottom: 0}\n"
                               "        m_Overflow: {m_Left: 0, m_Right: 0, m_Top: 0, m_Bottom: 0}\n"
                               "        m_Font: (file 2, path ID 10102)\n"
                               "        m_FontSize: 17\n"
                               "        m_FontStyle: 0\n"
                               "        m_Alignment: 4\n"
                               "        m_WordWrap: true\n"
                               "        m_RichText: true\n"
                               "        m_TextClipping: 0\n"
                               "        m_ImagePosition: 0\n"
                               "        m_ContentOffset: {x: 0, y: 0}\n"
                               "        m_FixedWidth: 0\n"
                               "        m_FixedHeight: 22.5\n"
                               "        m_StretchWidth: true\n"
                               "        m_StretchHeight: false\n"
                               "      m_toggle:\n";
    EXPECT_NE(std::string::npos, dump.find(button)) << dump;
    EXPECT_NE(std::string::npos, dump.find("      m_CustomStyles: 1 element\n"
                                           "        [0]:\n"
                                           "          m_Name: \"Tab\"\n"
                                           "          m_Normal: " + none + "          m_Hover: " + none + "          m_Active: " + none +
                                           "          m_Focused: " + none +
                                           "          m_OnNormal: {m_Background: (file 0, path ID 2), m_TextColor: {r: 0, g: 0, b: 0, a: 1}}\n"))
        << dump;
}

// A controller's clip that no asset of the build gives stays empty, with a warning, and the build goes on.
TEST(ContentBuild, AControllerClipWithoutAnAssetIsLeftEmpty)
{
    RegisterContentClasses();
    TemporaryFolder folder("kestu-content-clipless");
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    const std::string file = folder / "game.json";
    WriteWholeFile(file, R"({"assets": [{"name": "C", "class": "AnimatorController", "controller": ")" KESTU_CONTROLLER_TESTS_DIR
                         R"(/one-clip.json"}], "scenes": [{"name": "S"}]})");
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {file};
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(BuildPlayerContent(settings));
    EXPECT_EQ((std::vector<std::string>{file + ": $.assets[0]: asset 'C': no animation clip asset is named 'a' (described before the controller): "
                                               "its states play no clip."}),
        log.MessagesOf({LogTypeWarning}));
}

// The marked methods go into the initialise-on-load tables (the described content shows the
// player running them); one the player could not call is left out with a warning.
TEST(ContentBuild, AnInstanceMethodMarkedToRunOnLoadIsLeftOut)
{
    RegisterContentClasses();
    TemporaryFolder folder("kestu-content-onload");
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    WriteWholeFile(folder / "game.json", Replaced(Replaced(kHeroScene, "@FIELDS@", "{}"), "@ASSEMBLY@", KESTU_CONTENT_TEST_ASSEMBLY));
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(BuildPlayerContent(settings));
    EXPECT_EQ((std::vector<std::string>{"Sidekick::NotStatic is marked to run on load, but only static methods without parameters of "
                                        "top-level, non-generic classes run: the build leaves it out."}),
        log.MessagesOf({LogTypeWarning}));
}

// Build indices: the given ones are kept, the others fill the free ones in description order,
// across files.
TEST(ContentDescription, BuildIndicesAcrossFiles)
{
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("a.json", ".", R"({"scenes": [{"name": "Menu"}, {"name": "Boss", "buildIndex": 0}]})"));
    ASSERT_TRUE(description.ReadText("b.json", ".", R"({"scenes": [{"name": "End", "buildIndex": 2}, {"name": "Town"}]})"));
    ASSERT_TRUE(description.Finish());
    std::vector<std::string> order;
    for (const DescribedScene& scene : description.scenes)
        order.push_back(scene.name + "=" + std::to_string(scene.buildIndex));
    EXPECT_EQ((std::vector<std::string>{"Boss=0", "Menu=1", "End=2", "Town=3"}), order);

    ContentDescription gap;
    ASSERT_TRUE(gap.ReadText("c.json", ".", R"({"scenes": [{"name": "Only", "buildIndex": 1}]})"));
    EXPECT_FALSE(gap.Finish());
    EXPECT_EQ((std::vector<std::string>{"c.json: $.scenes[0].buildIndex: build index 1 is past the last scene: the 1 scenes take indices 0 to 0"}),
        gap.Errors());
}

// A later file fills an empty entry of the build list in place: the entry keeps its build index
// and path; a filler that gives other ones is refused, and a second filler meets a filled scene.
TEST(ContentDescription, ALaterFileFillsAnEmptyEntry)
{
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("list.json", ".",
        R"({"scenes": [{"name": "Start"}, {"name": "Bonus", "path": "Assets/Scenes/Special/Bonus.scene"}, {"name": "Last"}]})"));
    ASSERT_TRUE(description.ReadText("bonus.json", ".", R"({"scenes": [{"name": "Bonus", "objects": [{"name": "Next"}]}]})"));
    ASSERT_TRUE(description.ReadText("last.json", ".", R"({"scenes": [{"name": "Last", "buildIndex": 2, "objects": [{"name": "Goal"}]}]})"));
    ASSERT_TRUE(description.Finish());
    ASSERT_EQ(3u, description.scenes.size());
    EXPECT_EQ("Bonus", description.scenes[1].name);
    EXPECT_EQ(1, description.scenes[1].buildIndex);
    EXPECT_EQ("Assets/Scenes/Special/Bonus.scene", description.scenes[1].path);
    ASSERT_EQ(1u, description.scenes[1].roots.size());
    EXPECT_EQ("Next", description.scenes[1].roots[0].name);
    ASSERT_EQ(1u, description.scenes[2].roots.size());
    EXPECT_EQ("Goal", description.scenes[2].roots[0].name);

    const struct
    {
        const char* filler;
        const char* error;
    } refusals[] = {
        {R"({"scenes": [{"name": "Bonus", "buildIndex": 2, "objects": [{"name": "A"}]}]})",
            "fill.json: $.scenes[0].buildIndex: the scene 'Bonus' fills the entry at list.json: $.scenes[0], which gives build index 1"},
        {R"({"scenes": [{"name": "Bonus", "path": "Assets/Scenes/Bonus.scene", "objects": [{"name": "A"}]}]})",
            "fill.json: $.scenes[0].path: the scene 'Bonus' fills the entry at list.json: $.scenes[0], which gives the path "
            "\"Assets/Scenes/Special/Bonus.scene\""},
    };
    for (const auto& refusal : refusals)
    {
        ContentDescription bad;
        ASSERT_TRUE(bad.ReadText("list.json", ".", R"({"scenes": [{"name": "Bonus", "buildIndex": 1, "path": "Assets/Scenes/Special/Bonus.scene"}]})"));
        EXPECT_FALSE(bad.ReadText("fill.json", ".", refusal.filler));
        EXPECT_EQ((std::vector<std::string>{refusal.error}), bad.Errors()) << refusal.filler;
    }

    ContentDescription twice;
    ASSERT_TRUE(twice.ReadText("list.json", ".", R"({"scenes": [{"name": "Last"}]})"));
    ASSERT_TRUE(twice.ReadText("a.json", ".", R"({"scenes": [{"name": "Last", "objects": [{"name": "A"}]}]})"));
    ASSERT_TRUE(twice.ReadText("b.json", ".", R"({"scenes": [{"name": "Last", "objects": [{"name": "B"}]}]})"));
    EXPECT_FALSE(twice.Finish());
    EXPECT_EQ((std::vector<std::string>{"b.json: $.scenes[0].name: two scenes are named 'Last' (the other at list.json: $.scenes[0])"}), twice.Errors());
}

// A scene's play map: its camera and named points in world, screen or viewport space, each bad
// form refused at its JSON path.
TEST(ContentDescription, PlayMapNamesPointsOfTheScene)
{
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("a.json", ".", R"({"scenes": [{"name": "Level1", "playmap": {"camera": {"orthographicSize": 5, "position": [1, -2]},
        "points": {"Start": {"screen": [195, 800]}, "B": {"world": [-1.5, 1.5]}, "Full": {"viewport": [0.5, 0.5]}}}}]})"));
    ASSERT_TRUE(description.Finish());
    const DescribedScene& scene = description.scenes[0];
    ASSERT_TRUE(scene.hasPlayMap);
    EXPECT_EQ(5.0, scene.playMap.orthographicSize);
    EXPECT_EQ(1.0, scene.playMap.cameraX);
    EXPECT_EQ(-2.0, scene.playMap.cameraY);
    std::vector<std::string> points;
    for (const ContentPlayPoint& point : scene.playMap.points)
        points.push_back(point.name + "=" + std::to_string(int(point.space)) + "," + std::to_string(point.x) + "," + std::to_string(point.y));
    EXPECT_EQ((std::vector<std::string>{"B=0,-1.500000,1.500000", "Full=2,0.500000,0.500000", "Start=1,195.000000,800.000000"}), points);

    const struct
    {
        const char* playMap;
        const char* error;
    } cases[] = {
        {R"([1])", "$.scenes[0].playmap: scene 'S': a play map is an object of \"camera\" and \"points\""},
        {R"({"points": {}, "zoom": 2})", "$.scenes[0].playmap.zoom: scene 'S': unknown key 'zoom' (a play map has \"camera\" and \"points\")"},
        {R"({"camera": {"orthographicSize": 0}, "points": {}})", "$.scenes[0].playmap.camera.orthographicSize: scene 'S': the camera's orthographic size is a finite number above 0"},
        {R"({"camera": {"orthographicSize": 5, "position": [0]}, "points": {}})", "$.scenes[0].playmap.camera.position: scene 'S': the camera's position is [x, y] of finite numbers"},
        {R"({"points": {"A": {"world": [0, 0]}}})", "$.scenes[0].playmap.points.A.world: scene 'S': a world point needs the play map's camera"},
        {R"({"points": {"A": {"screen": [0, "1"]}}})", "$.scenes[0].playmap.points.A.screen: scene 'S': a point is [x, y] of finite numbers"},
        {R"({"points": {"A": {"screen": [0, 0], "world": [0, 0]}}})", "$.scenes[0].playmap.points.A: scene 'S': a point is {\"world\": [x, y]}, {\"screen\": [x, y]}, {\"viewport\": [u, v]} or {\"canvas\": \"<path>\", \"at\": [u, v]}"},
        {R"({"points": {"A": {"floor": [0, 0]}}})", "$.scenes[0].playmap.points.A.floor: scene 'S': unknown space 'floor' (world, screen, viewport or canvas)"},
        {R"({"camera": {"orthographicSize": 5, "minAspect": -1}, "points": {}})", "$.scenes[0].playmap.camera.minAspect: scene 'S': the camera's minimum aspect is a finite number above 0"},
        {R"({"camera": {"orthographicSize": 5, "zoom": 1}, "points": {}})", "$.scenes[0].playmap.camera: scene 'S': a play map's camera is {\"orthographicSize\", \"minAspect\", \"position\": [x, y]}"},
        {R"({"points": {"A B": {"screen": [0, 0]}}})", "$.scenes[0].playmap.points.A B: scene 'S': a point's name is not empty and holds no space, comma, '#' or '\"'"},
        {R"({"points": {"A": {"screen": [0, 0]}, "A": {"screen": [1, 1]}}})", "$.scenes[0].playmap.points.A: scene 'S': the point 'A' is named twice"},
    };
    for (const auto& c : cases)
    {
        ContentDescription refused;
        refused.ReadText("b.json", ".", std::string(R"({"scenes": [{"name": "S", "playmap": )") + c.playMap + "}]}");
        EXPECT_EQ(std::vector<std::string>{std::string("b.json: ") + c.error}, refused.Errors()) << c.playMap;
    }
}

// A canvas point names an element of its scene or another: the build resolves it into the rects
// from the root canvas's child down and the root canvas's scaler, or refuses it at its path.
TEST(ContentDescription, PlayMapCanvasPointsResolveTheirElement)
{
    const std::string persistent = R"({"name": "Persistent", "objects": [{"name": "Canvas", "components": [{"class": "Canvas", "fields": {"m_RenderMode": 0}},
        {"script": "KestuEngine.UI.CanvasScaler", "assembly": "KestuEngine.UI.dll",
         "fields": {"m_ScaleMode": 1, "m_ReferenceResolution": {"x": 1170, "y": 2532}, "m_MatchWidthOrHeight": 0.5}}],
        "children": [{"name": "Continue", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]}]})";
    const std::string level = R"({"name": "Level1", "objects": [{"name": "Canvas", "components": [{"class": "Canvas"}],
        "children": [{"name": "Start", "rect": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 300], "sizeDelta": [480, 180]},
            "children": [{"name": "Face", "rect": {"pivot": [0, 1]}}]}]}], "playmap": )";
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("a.json", ".", "{\"scenes\": [" + persistent + ", " + level +
        R"({"points": {"Face": {"canvas": "Canvas/Start/Face", "at": [0.1, 0.5]}, "Continue": {"canvas": "#Persistent/Canvas/Continue"}}}}]})"));
    ASSERT_TRUE(description.Finish()) << (description.Errors().empty() ? "" : description.Errors()[0]);
    const std::vector<ContentPlayPoint>& points = description.scenes[1].playMap.points;
    ASSERT_EQ(2u, points.size());
    const ContentPlayPoint& full = points[0];
    EXPECT_EQ("Continue", full.name);
    EXPECT_EQ(ContentPlayPoint::Space::Canvas, full.space);
    EXPECT_EQ(0.5, full.x);
    EXPECT_EQ(1, full.scaler.mode);
    EXPECT_EQ(1170.0, full.scaler.referenceWidth);
    EXPECT_EQ(2532.0, full.scaler.referenceHeight);
    EXPECT_EQ(0.5, full.scaler.matchWidthOrHeight);
    ASSERT_EQ(1u, full.rects.size());
    EXPECT_EQ(1.0, full.rects[0].anchorMax[0]);
    EXPECT_EQ(0.0, full.rects[0].sizeDelta[0]);
    const ContentPlayPoint& face = points[1];
    EXPECT_EQ(0.1, face.x);
    // No scaler: a fixed factor of 1; the face keeps the defaults it does not give.
    EXPECT_EQ(0, face.scaler.mode);
    EXPECT_EQ(1.0, face.scaler.scaleFactor);
    ASSERT_EQ(2u, face.rects.size());
    EXPECT_EQ(300.0, face.rects[0].anchoredPosition[1]);
    EXPECT_EQ(480.0, face.rects[0].sizeDelta[0]);
    EXPECT_EQ(0.5, face.rects[1].anchorMin[0]);
    EXPECT_EQ(100.0, face.rects[1].sizeDelta[1]);
    EXPECT_EQ(1.0, face.rects[1].pivot[1]);

    const struct
    {
        const char* objects;
        const char* point;
        const char* error;
    } cases[] = {
        {R"([])", R"({"canvas": "Canvas/Start"})", "the scene 'S' has no object 'Canvas'"},
        {R"([{"name": "Canvas"}])", R"({"canvas": "Canvas"})", "the element 'Canvas' is on no canvas"},
        {R"([{"name": "Canvas", "components": [{"class": "Canvas", "fields": {"m_RenderMode": 2}}]}])", R"({"canvas": "Canvas"})",
            "the element 'Canvas' is on a canvas in the world, not on the screen"},
        {R"([{"name": "Canvas", "components": [{"class": "Canvas"}], "children": [{"name": "B"}]}])", R"({"canvas": "Canvas/B"})",
            "'Canvas/B' under the canvas has no rect transform (\"rect\")"},
        {R"([{"name": "Canvas", "components": [{"class": "Canvas"}], "children": [{"name": "B", "rect": {}, "scale": [2, 2, 1]}]}])", R"({"canvas": "Canvas/B"})",
            "'Canvas/B' is scaled or turned: a play map places elements of plain rect transforms"},
        {R"([{"name": "Canvas", "components": [{"class": "Canvas"}, {"script": "CanvasScaler", "fields": {"m_ScaleMode": 2}}]}])", R"({"canvas": "Canvas"})",
            "the canvas of 'Canvas' scales with the screen's density: a play map places elements of canvases of a fixed factor or scaled to the screen's size"},
        {R"([{"name": "Canvas", "components": [{"class": "Canvas"}, {"script": "CanvasScaler", "fields": {"m_ReferenceResolution": [0, 10]}}]}])",
            R"({"canvas": "Canvas"})", "the canvas scaler of 'Canvas' has an unknown mode, or a scale factor or reference resolution not above 0"},
        {R"([])", R"({"canvas": "#Attic/Canvas"})", "the element '#Attic/Canvas' names the scene 'Attic', which is not described"},
        {R"([])", R"({"canvas": "#Attic"})", "the element '#Attic' is not \"#<Scene>/<path>\""},
    };
    for (const auto& c : cases)
    {
        ContentDescription refused;
        ASSERT_TRUE(refused.ReadText("b.json", ".", std::string(R"({"scenes": [{"name": "S", "objects": )") + c.objects + R"(, "playmap": {"points": {"P": )" +
                                                       c.point + "}}}]}"));
        EXPECT_FALSE(refused.Finish()) << c.point;
        EXPECT_EQ(std::vector<std::string>{std::string("b.json: $.scenes[0].playmap.points.P.canvas: scene 'S': ") + c.error}, refused.Errors()) << c.point;
    }
    // The form of the point itself is checked as the description is read.
    const struct
    {
        const char* point;
        const char* error;
    } forms[] = {
        {R"({"canvas": 3})", "$.scenes[0].playmap.points.P.canvas: scene 'S': a canvas point names its element by its path, \"Canvas/Button\" or \"#Scene/Canvas/Button\""},
        {R"({"canvas": "C", "at": [0]})", "$.scenes[0].playmap.points.P.at: scene 'S': a canvas point's place in its element is [u, v] of finite numbers"},
        {R"({"canvas": "C", "world": [0, 0]})", "$.scenes[0].playmap.points.P.world: scene 'S': unknown key 'world' (a canvas point is {\"canvas\": \"<path>\", \"at\": [u, v]})"},
    };
    for (const auto& c : forms)
    {
        ContentDescription refused;
        EXPECT_FALSE(refused.ReadText("b.json", ".", std::string(R"({"scenes": [{"name": "S", "playmap": {"points": {"P": )") + c.point + "}}}]}"));
        EXPECT_EQ(std::vector<std::string>{std::string("b.json: ") + c.error}, refused.Errors()) << c.point;
    }
}

// A grid expands its template row by row, each copy named by its cell and moved by the spacing;
// a bad grid is refused with one message.
TEST(ContentDescription, AGridExpandsItsTemplate)
{
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("g.json", ".", R"({"scenes": [{"name": "S", "objects": [
        {"grid": {"count": [3, 2], "spacing": [1.5, -2], "template":
            {"name": "Tile", "layer": 4, "position": [10, 20, 5], "components": [{"class": "SpriteRenderer"}], "children": [{"name": "Dot"}]}}},
        {"name": "After"}]}]})"));
    ASSERT_TRUE(description.Finish());
    const std::vector<DescribedObject>& roots = description.scenes[0].roots;
    ASSERT_EQ(7u, roots.size());
    EXPECT_EQ("Tile 2,1", roots[5].name);
    EXPECT_EQ("Tile 2,1/Dot", roots[5].children[0].path);
    EXPECT_EQ(4, roots[5].layer);
    EXPECT_EQ("After", roots[6].name);
    const JsonValue* position = nullptr;
    for (const DescribedField& field : roots[5].transform)
        if (field.name == "m_LocalPosition")
            position = field.value;
    ASSERT_NE(nullptr, position);
    ASSERT_TRUE(position->IsArray());
    EXPECT_EQ(13.0, (*position)[0].GetDouble());
    EXPECT_EQ(18.0, (*position)[1].GetDouble());
    EXPECT_EQ(5.0, (*position)[2].GetDouble());

    const struct
    {
        const char* grid;
        const char* error;
    } refusals[] = {
        {R"({"count": [0, 2], "spacing": [1, 1], "template": {"name": "T"}})",
            "$.scenes[0].objects[0].grid.count: a grid's count is [x, y], two whole numbers from 1 whose product is at most 100000"},
        {R"({"count": [1000, 1000], "spacing": [1, 1], "template": {"name": "T"}})",
            "$.scenes[0].objects[0].grid.count: a grid's count is [x, y], two whole numbers from 1 whose product is at most 100000"},
        {R"({"count": [2, 2], "spacing": [1], "template": {"name": "T"}})", "$.scenes[0].objects[0].grid.spacing: a grid's spacing is [dx, dy], two numbers"},
        {R"({"count": [2, 2], "spacing": [1, 1], "template": {"name": "T", "position": {"x": 1}}})",
            "$.scenes[0].objects[0].grid.template.position: a grid's template places itself with [x, y, z]"},
    };
    for (const auto& refusal : refusals)
    {
        ContentDescription bad;
        const std::string text = std::string(R"({"scenes": [{"name": "S", "objects": [{"grid": )") + refusal.grid + "}]}]}";
        bad.ReadText("g.json", ".", text);
        EXPECT_EQ((std::vector<std::string>{std::string("g.json: ") + refusal.error}), bad.Errors()) << refusal.grid;
    }
}

// Built-in objects take their values through their own transfer: a longer string moves every
// field after it, which keeps its value; a value given to a field the class does not have is
// refused before anything changes.
TEST(ContentFieldValues, NativeValuesKeepTheFieldsAfterThem)
{
    RegisterContentClasses();
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    settings->defaultScreenWidth = 1234;
    ContentDescription description;
    ASSERT_TRUE(description.ReadText("s.json", ".",
        R"({"settings": {"PlayerSettings": {"companyName": "A company with a much longer name", "productName": "P", "runInBackground": true}}})"));
    ContentFieldOwner owner;
    owner.name = "settings";
    ASSERT_TRUE(SetNativeFieldValues(*settings, description.settings[0].fields, owner, {}, description)) << testing::PrintToString(description.Errors());
    EXPECT_STREQ("A company with a much longer name", settings->companyName.c_str());
    EXPECT_STREQ("P", settings->productName.c_str());
    EXPECT_TRUE(settings->runInBackground);
    EXPECT_EQ(1234, settings->defaultScreenWidth);

    ASSERT_TRUE(description.ReadText("t.json", ".", R"({"settings": {"PlayerSettings": {"productName": "Q", "nothing": 1}}})"));
    EXPECT_FALSE(SetNativeFieldValues(*settings, description.settings[1].fields, owner, {}, description));
    EXPECT_STREQ("P", settings->productName.c_str());
    DestroySingleObject(settings);
}

namespace
{
// Records the walk: leaves, counts and byte runs with their positions.
class WalkRecorder : public TypeTreeDataVisitor
{
public:
    void Leaf(const TypeTreeIterator& node, size_t position, int32_t size) override
    {
        steps.push_back(std::string(node.Name()) + "@" + std::to_string(position) + ":" + std::to_string(size));
    }
    void ArrayCount(const TypeTreeIterator&, size_t position, int32_t count) override
    {
        steps.push_back("count@" + std::to_string(position) + "=" + std::to_string(count));
    }
    void Bytes(const TypeTreeIterator&, size_t position, int32_t count) override
    {
        steps.push_back("bytes@" + std::to_string(position) + ":" + std::to_string(count));
    }
    std::vector<std::string> steps;
};

// Base { UInt8 flag (aligned); string name; vector<SInt16> values; float last }
void BuildWalkTree(TypeTree& tree)
{
    struct NodeShape
    {
        int level;
        const char* type;
        const char* name;
        int32_t size;
        bool array;
        bool align;
    };
    const NodeShape nodes[] = {
        {1, "UInt8", "flag", 1, false, true}, {1, "string", "name", -1, false, false}, {2, "Array", "Array", -1, true, true},
        {3, "int", "size", 4, false, false}, {3, "char", "data", 1, false, false}, {1, "vector", "values", -1, false, false},
        {2, "Array", "Array", -1, true, false}, {3, "int", "size", 4, false, false}, {3, "SInt16", "data", 2, false, false},
        {1, "float", "last", 4, false, false},
    };
    std::vector<TypeTreeIterator> parents = {tree.Root()};
    for (const NodeShape& shape : nodes)
    {
        parents.resize(size_t(shape.level));
        const TypeTreeIterator node = tree.AddChildNode(parents.back());
        tree.SetType(node, shape.type);
        tree.SetName(node, shape.name);
        TypeTreeNode& data = tree.GetNode(node.GetIndex());
        data.m_ByteSize = shape.size;
        data.m_IsArray = shape.array ? 1 : 0;
        data.m_MetaFlag = shape.align ? kTypeTreeMetaAlign : 0;
        parents.push_back(node);
    }
}
} // namespace

// The stored form walked from bytes laid out by hand: padding after aligned nodes counted from
// the object's start, the characters of a string as one run, a count past the data refused.
TEST(TypeTreeDataWalker, FollowsTheStoredForm)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildWalkTree(tree);
    const uint8_t data[] = {
        1, 0, 0, 0,             // flag, padded
        3, 0, 0, 0, 'a', 'b', 'c', 0, // "abc", padded
        2, 0, 0, 0, 7, 0, 0xFF, 0xFF, // two SInt16: 7, -1
        0, 0, 0x80, 0x3F,       // 1.0f
    };
    WalkRecorder recorder;
    size_t position = 0;
    ASSERT_TRUE(WalkTypeTreeData(tree.Root(), data, sizeof(data), position, recorder));
    EXPECT_EQ(sizeof(data), position);
    EXPECT_EQ((std::vector<std::string>{"flag@0:1", "count@4=3", "bytes@8:3", "count@12=2", "data@16:2", "data@18:2", "last@20:4"}), recorder.steps);

    uint8_t tooMany[sizeof(data)];
    std::memcpy(tooMany, data, sizeof(data));
    tooMany[12] = 200; // 200 elements in the 8 bytes left
    position = 0;
    EXPECT_FALSE(SkipTypeTreeData(tree.Root(), tooMany, sizeof(tooMany), position));
}
