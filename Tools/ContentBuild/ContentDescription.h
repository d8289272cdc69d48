// Content descriptions: JSON files that say what the content builder builds (README, "Making
// your own content"). One build reads one or more files; each may hold any of the sections
// below, and the sections of all files are joined:
//   "settings"  global managers by class name, each an object of its serialized fields
//   "tags"      the user tags; "layers": user layer names by index ("8" to "31")
//   "scripts"   C# sources (compiled together into the game assembly) and prebuilt assemblies
//   "assets"    named assets: {"name", "class" | "script" (+ "assembly"), "text" | "file" (text assets), "controller",
//               "clip" (ClipWriter.h), "audio" (AudioClipWriter.h), "video" (VideoClipWriter.h), "fields"}
//   "sortingLayers", "layerCollisions2D", "executionOrders": project settings (SettingsWriter.h)
//   "prefabs"   game objects (as in a scene) written beside the assets, each a prefab
//   "scenes"    {"name", "buildIndex", "path", "settings", "objects", "playmap", "gi"}; "settings" gives the scene's
//               managers (RenderSettings, LightmapSettings) by class name; an object is {"name", "tag", "layer",
//               "active", "position", "rotation", "scale", "components", "children"}; a
//               component is {"script": "Namespace.Class", "assembly", "enabled", "fields"} or
//               {"class": "<built-in class>", "enabled", "fields"}; "playmap" names the
//               scene's places for play scripts (ContentManifest.h); an object or a component
//               marked "flavour": "<name>" is built only by a build of that flavour; "gi" is the
//               scene's real-time GI data (GIDataWriter.h)
// Reading checks the shape of every section (unknown keys, wrong kinds of value, duplicate
// paths and names, build indices); field values are checked when the builder writes them,
// against the fields the classes really have. Every problem is reported with its file and
// JSON path, and one problem hides no other: the builder goes on with everything a problem
// leaves whole, and what was refused is noted so that what only follows from it (a reference to
// a refused asset, to a component that was not made) is not reported again.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonTypes.h"
#include "Tools/ContentBuild/ContentManifest.h"

struct ContentDescriptionFile;

// Where a value of a description is.
struct ContentLocation
{
    // The file's name, kept by whoever read the file.
    const std::string* file = nullptr;
    std::string path; // "$.scenes[0].objects[1]"

    // "<file>: <path>"; empty for a problem of the whole build.
    std::string Describe() const;
    ContentLocation Member(const char* key) const;
    ContentLocation Element(size_t index) const;
};

// One named value given for a field, as written in the description.
struct DescribedField
{
    std::string name;
    const JsonValue* value = nullptr;
    ContentLocation at;
};

struct DescribedComponent
{
    ContentLocation at;
    // A built-in class, or (empty) a script.
    std::string className;
    // "Namespace.Class" or "Class", and the assembly file name when given.
    std::string script;
    std::string assembly;
    bool enabled = true;
    std::vector<DescribedField> fields;
    // A script's fields stored under a former name of theirs (current name, former name), as
    // content written before a rename holds them.
    std::vector<std::pair<std::string, std::string>> formerNames;
    // A particle system stored as older versions stored it: (node name, version).
    std::vector<std::pair<std::string, int32_t>> storedVersions;
    // A particle renderer stored as an older version stored it (0: the current form), with the
    // stream bit mask of versions 1 and 2 (-1: none stored).
    int32_t formVersion = 0;
    int32_t vertexStreamMask = -1;
};

struct DescribedObject
{
    ContentLocation at;
    std::string name;
    // "Parent/Child" from the scene's root.
    std::string path;
    std::string tag = "Untagged";
    // A layer index, or (-1) the layer named by layerName.
    int32_t layer = 0;
    std::string layerName;
    bool active = true;
    // The transform's "m_LocalPosition", "m_LocalRotation", "m_LocalScale" where given, and the
    // rect transform's "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta",
    // "m_Pivot".
    std::vector<DescribedField> transform;
    // Its transform is a RectTransform ("rect" was given).
    bool rect = false;
    std::vector<DescribedComponent> components;
    std::vector<DescribedObject> children;
    // A component of it was refused while reading: references to its components may name that one.
    bool incomplete = false;
};

struct DescribedSettings
{
    ContentLocation at;
    std::string className;
    std::vector<DescribedField> fields;
};

struct DescribedScene
{
    ContentLocation at;
    std::string name;
    int32_t buildIndex = -1;
    // The path the build settings list; empty: "Assets/Scenes/<name>.scene".
    std::string path;
    // The scene's own managers by class name, each with its serialized fields.
    std::vector<DescribedSettings> settings;
    std::vector<DescribedObject> roots;
    // The named places a play script may touch ("playmap", ContentManifest.h).
    bool hasPlayMap = false;
    ContentPlayMap playMap;
    // The scene's real-time GI data (GIDataWriter.h), read when the scene is built.
    const JsonValue* gi = nullptr;
};

struct DescribedAsset
{
    ContentLocation at;
    std::string name;
    // A built-in class, or (empty) a script asset of the script class "Namespace.Class" (a
    // ScriptableObject), from the assembly named when given.
    std::string className;
    std::string script;
    std::string assembly;
    std::vector<DescribedField> fields;
    // An AnimatorController's controller description (ControllerCompiler.h), as a path.
    std::string controllerFile;
    // An AnimationClip's clip description (ClipWriter.h), as a path.
    std::string clipFile;
    // An AudioClip's audio (AudioClipWriter.h).
    const JsonValue* audio = nullptr;
    // A Texture2D's pixels (TextureWriter.h).
    const JsonValue* texture = nullptr;
    // A Shader's description (ShaderDescription.h: its passes and GLSL programs), as a path.
    std::string shaderFile;
    // A Material's shader and values (MaterialWriter.h): the asset's own object.
    const JsonValue* material = nullptr;
    // A Mesh's geometry (MeshWriter.h).
    const JsonValue* mesh = nullptr;
    // A ShaderVariantCollection's variants (VariantCollectionWriter.h).
    const JsonValue* variants = nullptr;
    // A VideoClip's frames (VideoClipWriter.h), when the builder makes its stream.
    const JsonValue* video = nullptr;
};

// A tag, or a user layer with its index.
struct DescribedName
{
    std::string name;
    int32_t index = -1;
    ContentLocation at;
};

// The layers one layer collides with in 2D; every pair no entry names is ignored.
struct DescribedLayerCollisions
{
    ContentLocation at;
    std::string layer;
    std::vector<std::string> with;
};

struct DescribedScript
{
    ContentLocation at;
    // The file, resolved against the description's folder; a ".dll" is a prebuilt assembly.
    std::string path;
    bool isAssembly = false;
};

// The whole of a regular file (never a device or a pipe, which may not end); false when it
// cannot be read.
bool ReadContentTextFile(const std::string& path, std::string& text);

// Parses text (NUL-terminated) in place into document; false with "<name>:<line>:<column>:
// <problem>" in errors, the problem saying what is wrong there as far as the text tells ("a
// trailing comma before ']'", "a missing comma between two members of an object", "an unclosed
// string: ..." at its opening quote), the column counted in characters.
bool ParseContentJson(const std::string& name, std::vector<char>& text, JsonDocument& document, JsonAllocator& allocator, std::vector<std::string>& errors);

// A description file's text, or false with "<path>: cannot read the <what>" in errors.
bool ReadContentDescriptionText(const std::string& path, const char* what, std::string& text, std::vector<std::string>& errors);
// Parses a description's text and hands the document to read: false with the parse problem in
// errors, else read's answer.
bool ParseContentDescription(const std::string& file, const std::string& text, std::vector<std::string>& errors,
    const std::function<bool(const JsonValue&)>& read);

// A problem that only follows from one reported already (a reference to something refused): it
// fails what it belongs to without being reported again. Readers and resolvers give it as the
// empty text.
inline bool IsContentConsequence(const std::string& problem)
{
    return problem.empty();
}

// The shape checks of every description reader: each problem goes to Report with where it is,
// and the reader is no longer ok; a reader goes on after a problem and reports every one it
// finds. A consequence (IsContentConsequence) fails the reader without a report.
class ContentJsonChecks
{
public:
    bool IsOk() const { return m_Ok; }
    static std::string Quoted(const char* text);

protected:
    virtual ~ContentJsonChecks() = default;
    virtual void Report(const ContentLocation& at, const std::string& message) = 0;

    bool Fail(const ContentLocation& at, const std::string& message);
    static const JsonValue* Member(const JsonValue& object, const char* key);
    // Keys not in known, and keys given twice.
    void CheckKeys(const JsonValue& object, const ContentLocation& at, std::initializer_list<const char*> known);
    void CheckRepeatedKeys(const JsonValue& object, const ContentLocation& at);
    bool Expect(const JsonValue& value, const ContentLocation& at, bool fits, const char* wanted);
    bool String(const JsonValue& value, const ContentLocation& at, std::string& out);
    // The object's "name": a string that is not empty.
    bool Name(const JsonValue& object, const ContentLocation& at, std::string& out);
    // The object's key when given (else the fallback): a finite number that fits a float, true
    // or false, a string (empty when missing).
    float Number(const JsonValue& object, const char* key, const ContentLocation& at, float fallback);
    // A finite number that fits a float.
    bool Float(const JsonValue& value, const ContentLocation& at, float& out);
    bool Bool(const JsonValue& object, const char* key, const ContentLocation& at, bool fallback);
    std::string Text(const JsonValue& object, const char* key, const ContentLocation& at);

    bool m_Ok = true;
};

class ContentDescription
{
public:
    ContentDescription();
    ~ContentDescription();
    ContentDescription(const ContentDescription&) = delete;
    ContentDescription& operator=(const ContentDescription&) = delete;

    // Reads a file and joins its sections; false with the problems in errors.
    bool ReadFile(const std::string& path);
    // The same from text; name stands for the file in messages, folder for relative paths.
    bool ReadText(const std::string& name, const std::string& folder, const std::string& text);
    // The checks across files, once all are read: build indices (given ones kept, the others
    // numbered in order after them, together 0 to n-1), scene names.
    bool Finish();

    const std::vector<std::string>& Errors() const { return m_Errors; }
    // A consequence (IsContentConsequence) adds no line, but the description is refused all the same.
    void AddError(const ContentLocation& at, const std::string& message);
    bool IsRefused() const { return !m_Errors.empty() || m_Consequences; }

    // The flavour built (empty: the plain build): objects and components marked for another are left out.
    std::string flavour;
    std::vector<DescribedSettings> settings;
    std::vector<DescribedName> tags;
    std::vector<DescribedName> layers;
    // Sorting layers after "Default", in order; the 2D collision pairs; script execution orders
    // by class name (index = the order).
    std::vector<DescribedName> sortingLayers;
    std::vector<DescribedLayerCollisions> layerCollisions2D;
    std::vector<DescribedName> executionOrders;
    std::vector<DescribedScript> scripts;
    std::vector<DescribedAsset> assets;
    // In build-index order after Finish.
    std::vector<DescribedScene> scenes;
    // The names of the assets refused (while reading or building), and how many scenes and
    // description files could not be read at all.
    std::set<std::string> refusedAssets;
    size_t refusedScenes = 0;
    size_t unreadFiles = 0;
    // Prefabs: each a hierarchy outside the scenes, written beside the assets; its "scene" is
    // named after its root.
    std::vector<DescribedScene> prefabs;

    // Values of the builder's own, kept with the description: [x, y, z, w], and a text.
    const JsonValue* MakeQuaternionValue(float x, float y, float z, float w);
    const JsonValue* MakeStringValue(const std::string& text);
    // An empty value the description keeps, for values the builder puts together.
    JsonDocument& MakeValue();

private:

    std::vector<std::unique_ptr<ContentDescriptionFile>> m_Files;
    std::vector<std::string> m_Errors;
    bool m_Consequences = false;
};
