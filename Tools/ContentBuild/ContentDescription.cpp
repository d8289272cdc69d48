#include "Tools/ContentBuild/ContentDescription.h"
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Tools/ContentBuild/ContentPlayMapCanvas.h"
#include "Tools/ContentBuild/SettingsWriter.h"

struct ContentDescriptionFile
{
    std::string name;
    std::string folder;
    std::vector<char> text;
    JsonAllocator allocator;
    JsonDocument document;

    ContentDescriptionFile() : document(&allocator, kJsonParseStackCapacity, &allocator) {}
};

namespace
{
// Keys that need no brackets in a JSON path.
bool IsPlainKey(const char* key)
{
    if (*key == '\0' || (*key >= '0' && *key <= '9'))
        return false;
    for (const char* at = key; *at != '\0'; ++at)
    {
        const char c = *at;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// What a value is, for "expected ..., found ..."; an array says how many elements it holds.
std::string KindName(const JsonValue& value)
{
    if (value.IsNull())
        return "null";
    if (value.IsBool())
        return "a boolean";
    if (value.IsNumber())
        return "a number";
    if (value.IsString())
        return "a string";
    if (value.IsArray())
        return "an array of " + std::to_string(value.Size());
    return "an object";
}

// The reading of one file: every section checked for its shape.
class DescriptionReader : public ContentJsonChecks
{
public:
    DescriptionReader(ContentDescription& description, ContentDescriptionFile& file) : m_Description(description), m_File(file) {}

    bool Read()
    {
        const JsonValue& root = m_File.document;
        ContentLocation at;
        at.file = &m_File.name;
        at.path = "$";
        if (!root.IsObject())
            return Fail(at, std::string("a description is a JSON object, not ") + KindName(root));
        CheckKeys(root, at, {"settings", "tags", "layers", "sortingLayers", "layerCollisions2D", "executionOrders", "scripts", "assets", "prefabs", "scenes"});
        if (const JsonValue* settings = Member(root, "settings"))
            ReadSettings(*settings, at.Member("settings"));
        if (const JsonValue* tags = Member(root, "tags"))
            ReadTags(*tags, at.Member("tags"));
        if (const JsonValue* layers = Member(root, "layers"))
            ReadLayers(*layers, at.Member("layers"));
        if (!ReadProjectSections(root, at, m_Description))
            m_Ok = false;
        if (const JsonValue* scripts = Member(root, "scripts"))
            ReadScripts(*scripts, at.Member("scripts"));
        if (const JsonValue* assets = Member(root, "assets"))
            ReadAssets(*assets, at.Member("assets"));
        if (const JsonValue* prefabs = Member(root, "prefabs"))
            ReadPrefabs(*prefabs, at.Member("prefabs"));
        if (const JsonValue* scenes = Member(root, "scenes"))
            ReadScenes(*scenes, at.Member("scenes"));
        return m_Ok;
    }

private:
    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    void Fields(const JsonValue* fields, const ContentLocation& at, std::vector<DescribedField>& out)
    {
        if (fields == nullptr || !Expect(*fields, at, fields->IsObject(), "an object of field values"))
            return;
        CheckRepeatedKeys(*fields, at);
        for (JsonValue::ConstMemberIterator it = fields->MemberBegin(); it != fields->MemberEnd(); ++it)
            out.push_back(DescribedField{it->name.GetString(), &it->value, at.Member(it->name.GetString())});
    }

    void FormerNames(const JsonValue& names, const ContentLocation& at, std::vector<std::pair<std::string, std::string>>& out)
    {
        if (!Expect(names, at, names.IsObject(), "an object of former names by field name"))
            return;
        CheckRepeatedKeys(names, at);
        for (JsonValue::ConstMemberIterator it = names.MemberBegin(); it != names.MemberEnd(); ++it)
        {
            std::string former;
            if (String(it->value, at.Member(it->name.GetString()), former))
                out.emplace_back(it->name.GetString(), former);
        }
    }

    void StoredVersions(const JsonValue& versions, const ContentLocation& at, std::vector<std::pair<std::string, int32_t>>& out)
    {
        if (!Expect(versions, at, versions.IsObject(), "an object of versions by node name"))
            return;
        CheckRepeatedKeys(versions, at);
        for (JsonValue::ConstMemberIterator it = versions.MemberBegin(); it != versions.MemberEnd(); ++it)
        {
            const ContentLocation entry = at.Member(it->name.GetString());
            if (Expect(it->value, entry, it->value.IsInt(), "a version number"))
                out.emplace_back(it->name.GetString(), it->value.GetInt());
        }
    }

    void ReadSettings(const JsonValue& settings, const ContentLocation& at)
    {
        ReadSettingsInto(settings, at, m_Description.settings);
    }

    void ReadSettingsInto(const JsonValue& settings, const ContentLocation& at, std::vector<DescribedSettings>& out)
    {
        if (!Expect(settings, at, settings.IsObject(), "an object of settings by class name"))
            return;
        for (JsonValue::ConstMemberIterator it = settings.MemberBegin(); it != settings.MemberEnd(); ++it)
        {
            DescribedSettings entry;
            entry.at = at.Member(it->name.GetString());
            entry.className = it->name.GetString();
            Fields(&it->value, entry.at, entry.fields);
            out.push_back(std::move(entry));
        }
    }

    void ReadTags(const JsonValue& tags, const ContentLocation& at)
    {
        if (!Expect(tags, at, tags.IsArray(), "an array of tag names"))
            return;
        for (rapidjson::SizeType i = 0; i < tags.Size(); ++i)
        {
            DescribedName tag;
            tag.at = at.Element(i);
            if (String(tags[i], tag.at, tag.name))
                m_Description.tags.push_back(std::move(tag));
        }
    }

    void ReadLayers(const JsonValue& layers, const ContentLocation& at)
    {
        if (!Expect(layers, at, layers.IsObject(), "an object of layer names by index"))
            return;
        for (JsonValue::ConstMemberIterator it = layers.MemberBegin(); it != layers.MemberEnd(); ++it)
        {
            const ContentLocation layerAt = at.Member(it->name.GetString());
            char* end = nullptr;
            const long index = std::strtol(it->name.GetString(), &end, 10);
            if (end == it->name.GetString() || *end != '\0' || index < 8 || index > 31)
            {
                Fail(layerAt, "user layers are numbered 8 to 31");
                continue;
            }
            DescribedName layer;
            layer.index = int32_t(index);
            layer.at = layerAt;
            if (String(it->value, layerAt, layer.name))
                m_Description.layers.push_back(std::move(layer));
        }
    }

    void ReadScripts(const JsonValue& scripts, const ContentLocation& at)
    {
        if (!Expect(scripts, at, scripts.IsArray(), "an array of script files"))
            return;
        for (rapidjson::SizeType i = 0; i < scripts.Size(); ++i)
        {
            DescribedScript script;
            script.at = at.Element(i);
            std::string file;
            if (!String(scripts[i], script.at, file))
                continue;
            const size_t dot = file.rfind('.');
            const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
            if (extension != ".cs" && extension != ".dll")
            {
                Fail(script.at, "a script is a C# source (.cs) or an assembly (.dll)");
                continue;
            }
            script.isAssembly = extension == ".dll";
            script.path = ResolvePath(file);
            m_Description.scripts.push_back(std::move(script));
        }
    }

    // A file named by the description: relative to the description's folder.
    std::string ResolvePath(const std::string& name) const { return name[0] == '/' || m_File.folder.empty() ? name : m_File.folder + "/" + name; }

    bool ReadFileText(const std::string& path, const ContentLocation& at, std::string& text)
    {
        if (!ReadContentTextFile(path, text))
            return Fail(at, "cannot read the file '" + path + "'");
        return true;
    }

    void ReadAssets(const JsonValue& assets, const ContentLocation& at)
    {
        if (!Expect(assets, at, assets.IsArray(), "an array of assets"))
            return;
        for (rapidjson::SizeType i = 0; i < assets.Size(); ++i)
        {
            const JsonValue& value = assets[i];
            DescribedAsset asset;
            // An asset with a name that is not kept is refused: references to it follow from that.
            struct RefusedUnlessKept
            {
                ContentDescription& description;
                const DescribedAsset& asset;
                const size_t kept;
                ~RefusedUnlessKept()
                {
                    if (description.assets.size() == kept && !asset.name.empty())
                        description.refusedAssets.insert(asset.name);
                }
            } refused{m_Description, asset, m_Description.assets.size()};
            asset.at = at.Element(i);
            if (!Expect(value, asset.at, value.IsObject(), "an asset object"))
                continue;
            CheckKeys(value, asset.at, {"name", "class", "script", "assembly", "text", "file", "fields", "controller", "clip", "audio", "texture", "mesh",
                                           "video", "shader", "floats", "colors", "textures", "keywords", "renderQueue", "tags", "variants"});
            if (!Name(value, asset.at, asset.name))
                continue;
            const JsonValue* className = Member(value, "class");
            const JsonValue* script = Member(value, "script");
            if ((className == nullptr) == (script == nullptr))
            {
                Fail(asset.at, className == nullptr ? "\"class\" or \"script\" is missing" : "an asset takes \"class\" or \"script\", not both");
                continue;
            }
            if (script != nullptr)
            {
                // A script asset: its class and fields, nothing else.
                if (String(*script, asset.at.Member("script"), asset.script))
                {
                    asset.assembly = Text(value, "assembly", asset.at);
                    for (const char* key : {"text", "file", "controller", "clip", "audio", "texture", "mesh", "video", "shader", "floats", "colors", "textures",
                             "keywords", "renderQueue", "tags"})
                        if (Member(value, key) != nullptr)
                            Fail(asset.at.Member(key), std::string("a script asset takes no \"") + key + "\"");
                    Fields(Member(value, "fields"), asset.at.Member("fields"), asset.fields);
                    m_Description.assets.push_back(std::move(asset));
                }
                continue;
            }
            if (Member(value, "assembly") != nullptr)
            {
                Fail(asset.at.Member("assembly"), "only a script asset takes \"assembly\"");
                continue;
            }
            if (!String(*className, asset.at.Member("class"), asset.className))
                continue;
            Fields(Member(value, "fields"), asset.at.Member("fields"), asset.fields);
            // A controller is compiled from its own description.
            const JsonValue* controller = Member(value, "controller");
            if ((controller != nullptr) != (asset.className == "AnimatorController"))
            {
                Fail(controller != nullptr ? asset.at.Member("controller") : asset.at,
                    controller != nullptr ? "only an AnimatorController takes \"controller\"" : "an AnimatorController takes \"controller\": its description file");
                continue;
            }
            if (controller != nullptr && String(*controller, asset.at.Member("controller"), asset.controllerFile))
                asset.controllerFile = ResolvePath(asset.controllerFile);
            // So is an animation clip.
            const JsonValue* clip = Member(value, "clip");
            if ((clip != nullptr) != (asset.className == "AnimationClip"))
            {
                Fail(clip != nullptr ? asset.at.Member("clip") : asset.at,
                    clip != nullptr ? "only an AnimationClip takes \"clip\"" : "an AnimationClip takes \"clip\": its description file");
                continue;
            }
            if (clip != nullptr && String(*clip, asset.at.Member("clip"), asset.clipFile))
                asset.clipFile = ResolvePath(asset.clipFile);
            // An audio clip's samples are made by the builder.
            asset.audio = Member(value, "audio");
            if ((asset.audio != nullptr) != (asset.className == "AudioClip"))
            {
                Fail(asset.audio != nullptr ? asset.at.Member("audio") : asset.at,
                    asset.audio != nullptr ? "only an AudioClip takes \"audio\"" : "an AudioClip takes \"audio\": what its samples hold");
                continue;
            }
            // So are a texture's pixels.
            asset.texture = Member(value, "texture");
            if ((asset.texture != nullptr) != (asset.className == "Texture2D"))
            {
                Fail(asset.texture != nullptr ? asset.at.Member("texture") : asset.at,
                    asset.texture != nullptr ? "only a Texture2D takes \"texture\"" : "a Texture2D takes \"texture\": its size, format and pixels");
                continue;
            }
            // So is a mesh's geometry.
            asset.mesh = Member(value, "mesh");
            if ((asset.mesh != nullptr) != (asset.className == "Mesh"))
            {
                Fail(asset.mesh != nullptr ? asset.at.Member("mesh") : asset.at,
                    asset.mesh != nullptr ? "only a Mesh takes \"mesh\"" : "a Mesh takes \"mesh\": its vertices and triangles");
                continue;
            }
            // A movie's frames may be made by the builder too (a clip without them names no stream).
            asset.video = Member(value, "video");
            if (asset.video != nullptr && asset.className != "VideoClip")
            {
                Fail(asset.at.Member("video"), "only a VideoClip takes \"video\"");
                continue;
            }
            // So are a material's shader and values.
            const char* materialKey = nullptr;
            for (const char* key : {"shader", "floats", "colors", "textures", "keywords", "renderQueue", "tags"})
                if (materialKey == nullptr && Member(value, key) != nullptr)
                    materialKey = key;
            if (materialKey != nullptr && asset.className != "Material")
            {
                Fail(asset.at.Member(materialKey), std::string("only a Material takes \"") + materialKey + "\"");
                continue;
            }
            if (asset.className == "Material")
                asset.material = &value;
            // So are a variant collection's variants.
            asset.variants = Member(value, "variants");
            if ((asset.variants != nullptr) != (asset.className == "ShaderVariantCollection"))
            {
                Fail(asset.variants != nullptr ? asset.at.Member("variants") : asset.at,
                    asset.variants != nullptr ? "only a ShaderVariantCollection takes \"variants\"" : "a ShaderVariantCollection takes \"variants\": its shaders' variants");
                continue;
            }
            // A text asset's text, written in place or read from a file: its "m_Script" field.
            const JsonValue* text = Member(value, "text");
            const JsonValue* file = Member(value, "file");
            // A shader of the content's own is built from its description file.
            if (asset.className == "Shader")
            {
                if (file == nullptr || text != nullptr)
                {
                    Fail(text != nullptr ? asset.at.Member("text") : asset.at, "a Shader takes \"file\": its shader description");
                    continue;
                }
                if (String(*file, asset.at.Member("file"), asset.shaderFile))
                {
                    asset.shaderFile = ResolvePath(asset.shaderFile);
                    m_Description.assets.push_back(std::move(asset));
                }
                continue;
            }
            if ((text != nullptr || file != nullptr) && asset.className != "TextAsset")
            {
                Fail(asset.at.Member(text != nullptr ? "text" : "file"), "only a TextAsset takes \"text\" or \"file\"");
                continue;
            }
            if (text != nullptr && file != nullptr)
            {
                Fail(asset.at.Member("file"), "a text asset takes \"text\" or \"file\", not both");
                continue;
            }
            if (text != nullptr && Expect(*text, asset.at.Member("text"), text->IsString(), "a string"))
                asset.fields.push_back(DescribedField{"m_Script", text, asset.at.Member("text")});
            std::string fileName;
            if (file != nullptr && String(*file, asset.at.Member("file"), fileName))
            {
                std::string contents;
                if (!ReadFileText(ResolvePath(fileName), asset.at.Member("file"), contents))
                    continue;
                asset.fields.push_back(DescribedField{"m_Script", m_Description.MakeStringValue(contents), asset.at.Member("file")});
            }
            m_Description.assets.push_back(std::move(asset));
        }
    }

    void ReadPrefabs(const JsonValue& prefabs, const ContentLocation& at)
    {
        std::vector<DescribedObject> roots;
        ReadObjects(prefabs, at, "", roots, "prefabs");
        for (DescribedObject& root : roots)
        {
            for (const DescribedScene& earlier : m_Description.prefabs)
                if (earlier.name == root.name)
                    Fail(root.at, "two prefabs are named '" + root.name + "' (the other at " + earlier.at.Describe() + ")");
            DescribedScene prefab;
            prefab.at = root.at;
            prefab.name = root.name;
            prefab.roots.push_back(std::move(root));
            m_Description.prefabs.push_back(std::move(prefab));
        }
    }

    void ReadScenes(const JsonValue& scenes, const ContentLocation& at)
    {
        if (!Expect(scenes, at, scenes.IsArray(), "an array of scenes"))
            return;
        const size_t before = m_Description.scenes.size();
        size_t filled = 0;
        ReadSceneList(scenes, at, filled);
        m_Description.refusedScenes += scenes.Size() - filled - (m_Description.scenes.size() - before);
    }

    void ReadSceneList(const JsonValue& scenes, const ContentLocation& at, size_t& filled)
    {
        for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i)
        {
            const JsonValue& value = scenes[i];
            DescribedScene scene;
            scene.at = at.Element(i);
            if (!Expect(value, scene.at, value.IsObject(), "a scene object"))
                continue;
            CheckKeys(value, scene.at, {"name", "buildIndex", "path", "settings", "objects", "playmap", "gi"});
            if (!Name(value, scene.at, scene.name))
                continue;
            if (const JsonValue* index = Member(value, "buildIndex"))
            {
                if (!index->IsInt() || index->GetInt() < 0)
                {
                    Fail(scene.at.Member("buildIndex"), "a build index is a whole number from 0");
                    continue;
                }
                scene.buildIndex = index->GetInt();
            }
            if (const JsonValue* path = Member(value, "path"))
            {
                // The player takes the scene's name from the path's last part.
                const std::string wanted = "/" + scene.name + ".scene";
                if (!String(*path, scene.at.Member("path"), scene.path))
                    continue;
                if (scene.path.rfind("Assets/", 0) != 0 || scene.path.size() < wanted.size() ||
                    scene.path.compare(scene.path.size() - wanted.size(), wanted.size(), wanted) != 0)
                {
                    Fail(scene.at.Member("path"), "a scene's path is \"Assets/.../" + scene.name + ".scene\"");
                    continue;
                }
            }
            if (const JsonValue* settings = Member(value, "settings"))
                ReadSettingsInto(*settings, scene.at.Member("settings"), scene.settings);
            if (const JsonValue* objects = Member(value, "objects"))
                ReadObjects(*objects, scene.at.Member("objects"), "", scene.roots, scene.name);
            scene.gi = Member(value, "gi");
            if (const JsonValue* playMap = Member(value, "playmap"))
            {
                std::string below, problem;
                scene.hasPlayMap = ReadContentPlayMap(*playMap, scene.playMap, below, problem);
                ContentLocation where = scene.at.Member("playmap");
                where.path += below;
                if (!scene.hasPlayMap)
                    Fail(where, "scene '" + scene.name + "': " + problem);
            }
            if (const int fills = FillsEntry(scene))
            {
                filled += fills > 0 ? 1 : 0;
                continue;
            }
            m_Description.scenes.push_back(std::move(scene));
        }
    }

    // A build list names its scenes with empty entries; a later description of one of them fills
    // its entry in place, keeping the entry's build index and path unless it gives the same ones.
    // 1: filled; -1: refused; 0: no entry to fill.
    int FillsEntry(DescribedScene& scene)
    {
        if (scene.roots.empty() && scene.settings.empty() && scene.gi == nullptr)
            return 0;
        for (DescribedScene& entry : m_Description.scenes)
        {
            if (entry.name != scene.name || !entry.roots.empty() || !entry.settings.empty() || entry.gi != nullptr)
                continue;
            if (scene.buildIndex >= 0 && entry.buildIndex >= 0 && scene.buildIndex != entry.buildIndex)
            {
                Fail(scene.at.Member("buildIndex"), "the scene '" + scene.name + "' fills the entry at " + entry.at.Describe() + ", which gives build index " +
                                                        std::to_string(entry.buildIndex));
                return -1;
            }
            if (!scene.path.empty() && !entry.path.empty() && scene.path != entry.path)
            {
                Fail(scene.at.Member("path"), "the scene '" + scene.name + "' fills the entry at " + entry.at.Describe() + ", which gives the path \"" +
                                                  entry.path + "\"");
                return -1;
            }
            if (entry.buildIndex < 0)
                entry.buildIndex = scene.buildIndex;
            if (entry.path.empty())
                entry.path = scene.path;
            entry.settings = std::move(scene.settings);
            entry.roots = std::move(scene.roots);
            entry.gi = scene.gi;
            if (scene.hasPlayMap)
            {
                entry.playMap = std::move(scene.playMap);
                entry.hasPlayMap = true;
            }
            return 1;
        }
        return 0;
    }

    void ReadObjects(const JsonValue& objects, const ContentLocation& at, const std::string& parentPath, std::vector<DescribedObject>& out,
        const std::string& sceneName)
    {
        if (!Expect(objects, at, objects.IsArray(), "an array of game objects"))
            return;
        // Siblings of one name would share a path: references could not tell them apart.
        std::unordered_map<std::string, size_t> siblings;
        const auto add = [&](DescribedObject&& object) {
            const auto inserted = siblings.emplace(object.name, out.size());
            if (!inserted.second)
                Fail(object.at, "scene '" + sceneName + "': two objects have the path '" + object.path + "' (the other at " +
                                    out[inserted.first->second].at.path + ")");
            out.push_back(std::move(object));
        };
        for (rapidjson::SizeType i = 0; i < objects.Size(); ++i)
        {
            if (objects[i].IsObject() && Member(objects[i], "grid") != nullptr)
            {
                ReadGrid(objects[i], at.Element(i), parentPath, sceneName, add);
                continue;
            }
            if (!InFlavour(objects[i], at.Element(i)))
                continue;
            DescribedObject object;
            if (!ReadObject(objects[i], at.Element(i), parentPath, object, sceneName))
                continue;
            add(std::move(object));
        }
    }

    // An object or component marked {"flavour": "<name>"} belongs only to the build of that flavour.
    bool InFlavour(const JsonValue& value, const ContentLocation& at)
    {
        const JsonValue* flavour = value.IsObject() ? Member(value, "flavour") : nullptr;
        if (flavour == nullptr)
            return true;
        std::string name;
        if (!String(*flavour, at.Member("flavour"), name))
            return false;
        if (name.empty())
        {
            Fail(at.Member("flavour"), "a flavour is a name that is not empty");
            return false;
        }
        return name == m_Description.flavour;
    }

    // {"grid": {"count": [x, y], "spacing": [dx, dy], "template": object}}: x times y copies of
    // the template named "<name> <i>,<j>", each moved by (i dx, j dy, 0) from the template's
    // position (which must then be [x, y, z]).
    template<class Add>
    void ReadGrid(const JsonValue& value, const ContentLocation& at, const std::string& parentPath, const std::string& sceneName, Add& add)
    {
        CheckKeys(value, at, {"grid"});
        const JsonValue& grid = *Member(value, "grid");
        const ContentLocation gridAt = at.Member("grid");
        if (!Expect(grid, gridAt, grid.IsObject(), "{\"count\": [x, y], \"spacing\": [dx, dy], \"template\": object}"))
            return;
        CheckKeys(grid, gridAt, {"count", "spacing", "template"});
        const JsonValue* count = Member(grid, "count");
        const JsonValue* spacing = Member(grid, "spacing");
        const JsonValue* proto = Member(grid, "template");
        constexpr int64_t kMaxGridObjects = 100000;
        if (count == nullptr || !count->IsArray() || count->Size() != 2 || !(*count)[0].IsInt() || !(*count)[1].IsInt() || (*count)[0].GetInt() < 1 ||
            (*count)[1].GetInt() < 1 || int64_t((*count)[0].GetInt()) * (*count)[1].GetInt() > kMaxGridObjects)
        {
            Fail(gridAt.Member("count"), "a grid's count is [x, y], two whole numbers from 1 whose product is at most 100000");
            return;
        }
        if (spacing == nullptr || !spacing->IsArray() || spacing->Size() != 2 || !(*spacing)[0].IsNumber() || !(*spacing)[1].IsNumber())
        {
            Fail(gridAt.Member("spacing"), "a grid's spacing is [dx, dy], two numbers");
            return;
        }
        if (proto == nullptr)
        {
            Fail(gridAt, "a grid needs its \"template\" object");
            return;
        }
        const ContentLocation protoAt = gridAt.Member("template");
        double origin[3] = {0.0, 0.0, 0.0};
        if (proto->IsObject())
            if (const JsonValue* position = Member(*proto, "position"))
            {
                if (!position->IsArray() || position->Size() != 3 || !(*position)[0].IsNumber() || !(*position)[1].IsNumber() || !(*position)[2].IsNumber())
                {
                    Fail(protoAt.Member("position"), "a grid's template places itself with [x, y, z]");
                    return;
                }
                for (rapidjson::SizeType axis = 0; axis < 3; ++axis)
                    origin[axis] = (*position)[axis].GetDouble();
            }
        // The template once as it is written: its mistakes are reported once, not per copy.
        DescribedObject first;
        if (!ReadObject(*proto, protoAt, parentPath, first, sceneName))
            return;
        const std::string baseName = first.name;
        for (int32_t j = 0; j < (*count)[1].GetInt(); ++j)
            for (int32_t i = 0; i < (*count)[0].GetInt(); ++i)
            {
                const std::string name = baseName + " " + std::to_string(i) + "," + std::to_string(j);
                DescribedObject object;
                ReadObject(*proto, protoAt, parentPath, object, sceneName, &name);
                JsonDocument& position = m_Description.MakeValue();
                position.SetArray();
                position.PushBack(JsonValue(origin[0] + i * (*spacing)[0].GetDouble()), position.GetAllocator());
                position.PushBack(JsonValue(origin[1] + j * (*spacing)[1].GetDouble()), position.GetAllocator());
                position.PushBack(JsonValue(origin[2]), position.GetAllocator());
                object.transform.erase(std::remove_if(object.transform.begin(), object.transform.end(),
                                           [](const DescribedField& field) { return field.name == "m_LocalPosition"; }),
                    object.transform.end());
                object.transform.push_back(DescribedField{"m_LocalPosition", &position, protoAt.Member("position")});
                add(std::move(object));
            }
    }

    bool ReadVector(const JsonValue& value, const ContentLocation& at)
    {
        return Expect(value, at, value.IsArray() || value.IsObject(), "[x, y, z] or an object");
    }

    // nameOverride: the name a copy takes instead of the one written.
    bool ReadObject(const JsonValue& value, const ContentLocation& at, const std::string& parentPath, DescribedObject& object,
        const std::string& sceneName, const std::string* nameOverride = nullptr)
    {
        object.at = at;
        if (!Expect(value, at, value.IsObject(), "a game object"))
            return false;
        CheckKeys(value, at, {"name", "tag", "layer", "active", "position", "rotation", "scale", "rect", "components", "children", "flavour"});
        if (!Name(value, at, object.name))
            return false;
        if (nameOverride != nullptr)
            object.name = *nameOverride;
        if (object.name.find('/') != std::string::npos)
            return Fail(at.Member("name"), "a name may not hold '/': paths are made of names");
        object.path = parentPath.empty() ? object.name : parentPath + "/" + object.name;
        if (const JsonValue* tag = Member(value, "tag"))
            String(*tag, at.Member("tag"), object.tag);
        if (const JsonValue* layer = Member(value, "layer"))
        {
            if (layer->IsString())
            {
                object.layer = -1;
                object.layerName = layer->GetString();
            }
            else if (layer->IsInt() && layer->GetInt() >= 0 && layer->GetInt() <= 31)
                object.layer = layer->GetInt();
            else
                Fail(at.Member("layer"), "a layer is a layer name or a number from 0 to 31");
        }
        if (const JsonValue* active = Member(value, "active"))
        {
            if (Expect(*active, at.Member("active"), active->IsBool(), "true or false"))
                object.active = active->GetBool();
        }
        if (const JsonValue* position = Member(value, "position"); position != nullptr && ReadVector(*position, at.Member("position")))
            object.transform.push_back(DescribedField{"m_LocalPosition", position, at.Member("position")});
        if (const JsonValue* rotation = Member(value, "rotation"); rotation != nullptr && ReadVector(*rotation, at.Member("rotation")))
            object.transform.push_back(DescribedField{"m_LocalRotation", Rotation(*rotation), at.Member("rotation")});
        if (const JsonValue* scale = Member(value, "scale"); scale != nullptr && ReadVector(*scale, at.Member("scale")))
            object.transform.push_back(DescribedField{"m_LocalScale", scale, at.Member("scale")});
        if (const JsonValue* rect = Member(value, "rect"))
            ReadRect(*rect, at.Member("rect"), object);
        if (const JsonValue* components = Member(value, "components"))
            ReadComponents(*components, at.Member("components"), object);
        if (const JsonValue* children = Member(value, "children"))
            ReadObjects(*children, at.Member("children"), object.path, object.children, sceneName);
        return true;
    }

    // The rect transform's values by their short names.
    void ReadRect(const JsonValue& rect, const ContentLocation& at, DescribedObject& object)
    {
        if (!Expect(rect, at, rect.IsObject(), "an object of rect transform values"))
            return;
        object.rect = true;
        CheckKeys(rect, at, {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"});
        const std::pair<const char*, const char*> fields[] = {{"anchorMin", "m_AnchorMin"}, {"anchorMax", "m_AnchorMax"},
            {"anchoredPosition", "m_AnchoredPosition"}, {"sizeDelta", "m_SizeDelta"}, {"pivot", "m_Pivot"}};
        for (const auto& [name, field] : fields)
        {
            if (const JsonValue* vector = Member(rect, name);
                vector != nullptr && Expect(*vector, at.Member(name), vector->IsArray() || vector->IsObject(), "[x, y] or an object"))
                object.transform.push_back(DescribedField{field, vector, at.Member(name)});
        }
    }

    // Three numbers are Euler angles in degrees (about Z, then X, then Y): the quaternion is
    // given to the transform instead. Anything else is checked as the quaternion field.
    const JsonValue* Rotation(const JsonValue& rotation)
    {
        if (!rotation.IsArray() || rotation.Size() != 3 || !rotation[0].IsNumber() || !rotation[1].IsNumber() || !rotation[2].IsNumber())
            return &rotation;
        const double toRadians = 3.14159265358979323846 / 180.0;
        const Vector3f euler(float(rotation[0].GetDouble() * toRadians), float(rotation[1].GetDouble() * toRadians),
            float(rotation[2].GetDouble() * toRadians));
        const Quaternionf q = EulerToQuaternion(euler, kOrderZXY);
        return m_Description.MakeQuaternionValue(q.x, q.y, q.z, q.w);
    }

    void ReadComponents(const JsonValue& components, const ContentLocation& at, DescribedObject& object)
    {
        std::vector<DescribedComponent>& out = object.components;
        if (!Expect(components, at, components.IsArray(), "an array of components"))
            return;
        rapidjson::SizeType otherFlavours = 0;
        for (rapidjson::SizeType i = 0; i < components.Size(); ++i)
        {
            const JsonValue& value = components[i];
            DescribedComponent component;
            component.at = at.Element(i);
            if (!Expect(value, component.at, value.IsObject(), "a component object"))
                continue;
            if (Member(value, "flavour") != nullptr && value.IsObject())
            {
                const size_t errorsBefore = m_Description.Errors().size();
                if (!InFlavour(value, component.at))
                {
                    // Left out, not refused: references to it are not consequences of a problem.
                    if (m_Description.Errors().size() == errorsBefore)
                        ++otherFlavours;
                    continue;
                }
            }
            CheckKeys(value, component.at, {"script", "assembly", "class", "enabled", "fields", "formerNames", "storedVersions", "formVersion", "vertexStreamMask", "flavour"});
            const JsonValue* script = Member(value, "script");
            const JsonValue* className = Member(value, "class");
            if ((script == nullptr) == (className == nullptr))
            {
                Fail(component.at, "a component names a \"script\" or a built-in \"class\"");
                continue;
            }
            if (script != nullptr && !String(*script, component.at.Member("script"), component.script))
                continue;
            if (className != nullptr && !String(*className, component.at.Member("class"), component.className))
                continue;
            if (const JsonValue* assembly = Member(value, "assembly"))
            {
                if (script == nullptr)
                {
                    Fail(component.at.Member("assembly"), "only a script component names an assembly");
                    continue;
                }
                String(*assembly, component.at.Member("assembly"), component.assembly);
            }
            if (const JsonValue* enabled = Member(value, "enabled"))
            {
                if (Expect(*enabled, component.at.Member("enabled"), enabled->IsBool(), "true or false"))
                    component.enabled = enabled->GetBool();
            }
            Fields(Member(value, "fields"), component.at.Member("fields"), component.fields);
            if (const JsonValue* formerNames = Member(value, "formerNames"))
            {
                if (script == nullptr)
                {
                    Fail(component.at.Member("formerNames"), "only a script component stores fields under former names");
                    continue;
                }
                FormerNames(*formerNames, component.at.Member("formerNames"), component.formerNames);
            }
            if (const JsonValue* versions = Member(value, "storedVersions"))
            {
                if (component.className != "ParticleSystem")
                {
                    Fail(component.at.Member("storedVersions"), "only a particle system is stored in older versions");
                    continue;
                }
                StoredVersions(*versions, component.at.Member("storedVersions"), component.storedVersions);
            }
            if (!RendererForm(value, component))
                continue;
            out.push_back(std::move(component));
        }
        // Every component kept is listed once.
        object.incomplete = out.size() + otherFlavours != components.Size();
    }

    // "formVersion" 1 to 6 and, for versions 1 and 2, "vertexStreamMask" of a particle renderer.
    bool RendererForm(const JsonValue& value, DescribedComponent& component)
    {
        const JsonValue* version = Member(value, "formVersion");
        const JsonValue* mask = Member(value, "vertexStreamMask");
        if (version == nullptr && mask == nullptr)
            return true;
        const ContentLocation at = component.at.Member(version != nullptr ? "formVersion" : "vertexStreamMask");
        if (component.className != "ParticleSystemRenderer")
            return Fail(at, "only a particle renderer is stored in an older form");
        if (version == nullptr || !version->IsInt() || version->GetInt() < 1 || version->GetInt() > 6)
            return Fail(component.at.Member("formVersion"), "the form version is a whole number 1 to 6");
        component.formVersion = version->GetInt();
        if (mask != nullptr)
        {
            if (component.formVersion > 2)
                return Fail(component.at.Member("vertexStreamMask"), "only versions 1 and 2 store a stream mask");
            if (!mask->IsInt() || mask->GetInt() < 0)
                return Fail(component.at.Member("vertexStreamMask"), "the stream mask is a whole number of 0 or more");
            component.vertexStreamMask = mask->GetInt();
        }
        return true;
    }

    ContentDescription& m_Description;
    ContentDescriptionFile& m_File;
};
} // namespace

bool ReadContentTextFile(const std::string& path, std::string& text)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream buffer;
    if (!stream || !(buffer << stream.rdbuf()))
        return stream && info.st_size == 0;
    text = buffer.str();
    return true;
}

namespace
{
bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The character as a message shows it: 'x', or a name for what cannot be shown.
std::string ShownCharacter(char c)
{
    if (c == '\n' || c == '\r')
        return "the line's end";
    if (static_cast<unsigned char>(c) < 0x20)
        return "a control character";
    return std::string("'") + c + "'";
}

// The word that starts at offset: letters, digits and '_'.
std::string WordAt(const std::string& text, size_t offset)
{
    size_t end = offset;
    while (end < text.size() && end - offset < 40 && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
    return text.substr(offset, end - offset);
}

// Where the string that is open at offset began (its opening quote), found by reading the
// text's strings from the start; offset itself when none is open there.
size_t OpeningQuoteBefore(const std::string& text, size_t offset)
{
    size_t opening = offset;
    bool inString = false;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
    {
        if (inString && text[i] == '\\')
            ++i;
        else if (text[i] == '"')
        {
            inString = !inString;
            opening = i;
        }
    }
    return inString ? opening : offset;
}

const char kValueForms[] = "a string in double quotes, a number, an object, an array, true, false or null";

// What the parse error at offset means, as far as the text around it tells; the place to report
// may move to where the mistake is (the trailing comma, the unclosed string's opening quote).
std::string DescribeJsonSyntaxError(const std::string& text, int code, size_t& offset)
{
    const bool atEnd = offset >= text.size() || text[offset] == '\0';
    const char c = atEnd ? '\0' : text[offset];
    size_t previous = offset;
    while (previous > 0 && IsJsonSpace(text[previous - 1]))
        --previous;
    const char before = previous > 0 ? text[previous - 1] : '\0';
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    switch (code)
    {
        case rapidjson::kParseErrorDocumentEmpty:
            return "the file holds no JSON value";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            if (c == '}' || c == ']')
                return "a '" + std::string(1, c) + "' too many: the description's value ended before it";
            if (c == ',')
                return "a ',' after the description's value: a file holds one value (several go in an array)";
            return "more text after the description's value: a file holds one value";
        case rapidjson::kParseErrorValueInvalid:
            // A misspelt word is refused at its first wrong letter: report the word.
            if (offset > 0 && std::isalpha(static_cast<unsigned char>(text[offset - 1])))
            {
                while (offset > 0 && std::isalnum(static_cast<unsigned char>(text[offset - 1])))
                    --offset;
                return DescribeJsonSyntaxError(text, code, offset);
            }
            if (atEnd)
                return "the text ends where a value should be";
            if ((c == ']' || c == '}') && before == ',')
            {
                offset = previous - 1;
                return std::string("a trailing comma before '") + c + "'";
            }
            if (c == '}' && before == '[')
                return "a '}' where the array's ']' should be";
            if (c == ']' || c == '}' || c == ',')
                return std::string("a missing value before '") + c + "'";
            if (c == '\'')
                return "a string in single quotes: strings take double quotes";
            if (c == '/')
                return "a comment: JSON takes no comments";
            if (c == '.')
                return "a number that starts with '.': write a digit before it (0.5)";
            if (c == '+')
                return "a number with a '+' sign: JSON numbers take none";
            if (letter)
            {
                const std::string word = WordAt(text, offset);
                std::string lower = word;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char l) { return char(std::tolower(l)); });
                if (lower == "true" || lower == "false" || lower == "null")
                    return "'" + word + "' is no value: JSON writes " + lower + " in small letters";
                return "'" + word + "' is no value: a string takes double quotes (\"" + word + "\")";
            }
            return ShownCharacter(c) + " where a value should be: " + kValueForms;
        case rapidjson::kParseErrorObjectMissName:
            if (atEnd)
                return "the text ends inside an object: a '}' is missing";
            if (c == '}' && before == ',')
            {
                offset = previous - 1;
                return "a trailing comma before '}'";
            }
            if (c == '\'')
                return "a member's name in single quotes: names take double quotes";
            if (letter)
                return "the member's name '" + WordAt(text, offset) + "' takes double quotes (\"" + WordAt(text, offset) + "\")";
            return ShownCharacter(c) + " where a member's name should be: a string in double quotes";
        case rapidjson::kParseErrorObjectMissColon:
            if (c == '=')
                return "a '=' after a member's name: a member takes ':' before its value";
            return "a missing ':' after a member's name";
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        {
            const bool object = code == rapidjson::kParseErrorObjectMissCommaOrCurlyBracket;
            const char* close = object ? "'}'" : "']'";
            if (atEnd)
                return std::string("the text ends inside ") + (object ? "an object: a '}'" : "an array: a ']'") + " is missing";
            if (letter && offset > 0 && text[offset - 1] == '"')
                return "'" + WordAt(text, offset) + "' right after a string's closing '\"': an unclosed string earlier, or a missing comma";
            if (c == '"' || c == '{' || c == '[' || c == '-' || letter || std::isdigit(static_cast<unsigned char>(c)))
                return object ? "a missing comma between two members of an object" : "a missing comma between two elements of an array";
            if (c == (object ? ']' : '}'))
                return std::string("a '") + c + "' where the " + (object ? "object's '}'" : "array's ']'") + " should be";
            if (c == ':' && !object)
                return "a ':' in an array: members go in an object, between '{' and '}'";
            return ShownCharacter(c) + " after " + (object ? "a member's value" : "an element") + ": a ',' or " + close + " should follow";
        }
        case rapidjson::kParseErrorStringMissQuotationMark:
            offset = OpeningQuoteBefore(text, offset);
            return "an unclosed string: the text ends before its closing '\"'";
        // The parser refuses a control character in a string as an escape, or as an encoding.
        case rapidjson::kParseErrorStringInvalidEncoding:
        case rapidjson::kParseErrorStringEscapeInvalid:
            if (c == '\n' || c == '\r')
            {
                offset = OpeningQuoteBefore(text, offset);
                return "an unclosed string: it runs to the line's end without its closing '\"'";
            }
            if (c == '\t')
                return "a tab inside a string: write it as \\t";
            if (!atEnd && static_cast<unsigned char>(c) < 0x20)
                return "a control character inside a string: write it as an escape (\\u00XX)";
            if (c == '\\')
                return "an unknown escape '" + text.substr(offset, 2) + "' in a string: a backslash itself is written \\\\";
            return "bytes inside a string that are not UTF-8";
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
            return "a '\\u' escape takes four hex digits";
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
            return "a '\\u' escape of half a surrogate pair without its other half";
        case rapidjson::kParseErrorNumberTooBig:
            return "a number too large to be stored";
        case rapidjson::kParseErrorNumberMissFraction:
            return "a number that ends in '.': digits must follow it";
        case rapidjson::kParseErrorNumberMissExponent:
            return "a number's exponent without digits";
        case rapidjson::kParseErrorTermination:
            return "values nested deeper than " + std::to_string(kJsonMaxNestingDepth) + " levels";
        default:
            return GetJsonParseErrorText(code);
    }
}
} // namespace

bool ParseContentJson(const std::string& name, std::vector<char>& text, JsonDocument& document, JsonAllocator& allocator, std::vector<std::string>& errors)
{
    size_t offset = 0;
    const size_t length = text.empty() ? 0 : text.size() - 1;
    // The in-place parse writes into the strings it reads (escapes decoded, ends marked): the
    // place and the reason of an error are read from the text as it was.
    const std::string original(text.data(), length);
    const bool embeddedNul = std::find(text.begin(), text.begin() + length, '\0') != text.begin() + length;
    const int error = embeddedNul ? int(rapidjson::kParseErrorDocumentRootNotSingular) : ParseJsonInPlace(text.data(), document, allocator, &offset);
    if (error == 0)
        return true;
    std::string problem;
    if (embeddedNul)
    {
        offset = original.find('\0');
        problem = "a NUL byte: a description is text";
    }
    else
        problem = DescribeJsonSyntaxError(original, error, offset);
    // Columns count characters, not the bytes of their UTF-8 forms.
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < length; ++i)
    {
        if (original[i] == '\n')
            ++line, column = 1;
        else if ((static_cast<unsigned char>(original[i]) & 0xC0) != 0x80)
            ++column;
    }
    errors.push_back(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + problem);
    return false;
}

bool ReadContentDescriptionText(const std::string& path, const char* what, std::string& text, std::vector<std::string>& errors)
{
    if (ReadContentTextFile(path, text))
        return true;
    errors.push_back(path + ": cannot read the " + what);
    return false;
}

bool ParseContentDescription(const std::string& file, const std::string& text, std::vector<std::string>& errors,
    const std::function<bool(const JsonValue&)>& read)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    JsonAllocator allocator;
    JsonDocument document(&allocator, kJsonParseStackCapacity, &allocator);
    if (!ParseContentJson(file, buffer, document, allocator, errors))
        return false;
    return read(document);
}

bool ContentJsonChecks::Fail(const ContentLocation& at, const std::string& message)
{
    if (!IsContentConsequence(message))
        Report(at, message);
    m_Ok = false;
    return false;
}

const JsonValue* ContentJsonChecks::Member(const JsonValue& object, const char* key)
{
    return JsonTransferReader::FindChildNode(&object, key);
}

void ContentJsonChecks::CheckKeys(const JsonValue& object, const ContentLocation& at, std::initializer_list<const char*> known)
{
    for (JsonValue::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        const char* key = it->name.GetString();
        if (std::none_of(known.begin(), known.end(), [&](const char* name) { return std::strcmp(name, key) == 0; }))
            Fail(at.Member(key), std::string("unknown key ") + Quoted(key));
    }
    CheckRepeatedKeys(object, at);
}

// A key given twice would leave one of its two values unused.
void ContentJsonChecks::CheckRepeatedKeys(const JsonValue& object, const ContentLocation& at)
{
    for (JsonValue::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        for (JsonValue::ConstMemberIterator earlier = object.MemberBegin(); earlier != it; ++earlier)
        {
            if (std::strcmp(earlier->name.GetString(), it->name.GetString()) == 0)
            {
                Fail(at.Member(it->name.GetString()), std::string("the key ") + Quoted(it->name.GetString()) + " is given twice");
                break;
            }
        }
    }
}

bool ContentJsonChecks::Expect(const JsonValue& value, const ContentLocation& at, bool fits, const char* wanted)
{
    if (fits)
        return true;
    return Fail(at, std::string("expected ") + wanted + ", found " + KindName(value));
}

bool ContentJsonChecks::String(const JsonValue& value, const ContentLocation& at, std::string& out)
{
    if (!Expect(value, at, value.IsString(), "a string"))
        return false;
    out.assign(value.GetString(), value.GetStringLength());
    return true;
}

bool ContentJsonChecks::Name(const JsonValue& object, const ContentLocation& at, std::string& out)
{
    const JsonValue* name = Member(object, "name");
    if (name == nullptr)
        return Fail(at, "\"name\" is missing");
    if (!String(*name, at.Member("name"), out))
        return false;
    if (out.empty())
        return Fail(at.Member("name"), "a name is not empty");
    return true;
}

bool ContentJsonChecks::Float(const JsonValue& value, const ContentLocation& at, float& out)
{
    if (!Expect(value, at, value.IsNumber(), "a number"))
        return false;
    const double number = value.GetDouble();
    if (!std::isfinite(number) || std::fabs(number) > 3.0e38)
        return Fail(at, "the number does not fit a float");
    out = float(number);
    return true;
}

float ContentJsonChecks::Number(const JsonValue& object, const char* key, const ContentLocation& at, float fallback)
{
    const JsonValue* value = Member(object, key);
    float number = fallback;
    if (value != nullptr && !Float(*value, at.Member(key), number))
        return fallback;
    return number;
}

bool ContentJsonChecks::Bool(const JsonValue& object, const char* key, const ContentLocation& at, bool fallback)
{
    const JsonValue* value = Member(object, key);
    if (value == nullptr || !Expect(*value, at.Member(key), value->IsBool(), "true or false"))
        return fallback;
    return value->GetBool();
}

std::string ContentJsonChecks::Text(const JsonValue& object, const char* key, const ContentLocation& at)
{
    std::string text;
    if (const JsonValue* value = Member(object, key))
        String(*value, at.Member(key), text);
    return text;
}

// Quoted for a message, as JSON writes a string.
std::string ContentJsonChecks::Quoted(const char* text)
{
    std::string quoted = "\"";
    for (const char* at = text; *at != '\0'; ++at)
    {
        if (*at == '"' || *at == '\\')
            quoted += '\\';
        quoted += *at;
    }
    return quoted + "\"";
}

std::string ContentLocation::Describe() const
{
    return file != nullptr ? *file + ": " + path : std::string();
}

ContentLocation ContentLocation::Member(const char* key) const
{
    ContentLocation member;
    member.file = file;
    member.path = IsPlainKey(key) ? path + "." + key : path + "[" + ContentJsonChecks::Quoted(key) + "]";
    return member;
}

ContentLocation ContentLocation::Element(size_t index) const
{
    ContentLocation element;
    element.file = file;
    element.path = path + "[" + std::to_string(index) + "]";
    return element;
}

ContentDescription::ContentDescription() = default;
ContentDescription::~ContentDescription() = default;

void ContentDescription::AddError(const ContentLocation& at, const std::string& message)
{
    // A consequence fails the build without a line of its own.
    if (IsContentConsequence(message))
    {
        m_Consequences = true;
        return;
    }
    m_Errors.push_back(at.file != nullptr ? at.Describe() + ": " + message : message);
}

bool ContentDescription::ReadFile(const std::string& path)
{
    std::string text;
    if (!ReadContentTextFile(path, text))
    {
        m_Errors.push_back(path + ": cannot read the description");
        ++unreadFiles;
        return false;
    }
    const size_t slash = path.rfind('/');
    return ReadText(path, slash == std::string::npos ? std::string(".") : path.substr(0, slash), text);
}

bool ContentDescription::ReadText(const std::string& name, const std::string& folder, const std::string& text)
{
    m_Files.push_back(std::make_unique<ContentDescriptionFile>());
    ContentDescriptionFile& file = *m_Files.back();
    file.name = name;
    file.folder = folder;
    file.text.assign(text.begin(), text.end());
    file.text.push_back('\0');
    if (!ParseContentJson(name, file.text, file.document, file.allocator, m_Errors))
    {
        ++unreadFiles;
        return false;
    }
    DescriptionReader reader(*this, file);
    return reader.Read();
}

bool ContentDescription::Finish()
{
    const size_t errorsBefore = m_Errors.size();
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        for (size_t j = 0; j < i; ++j)
        {
            if (scenes[j].name == scenes[i].name)
                AddError(scenes[i].at.Member("name"), "two scenes are named '" + scenes[i].name + "' (the other at " + scenes[j].at.Describe() + ")");
            if (scenes[i].buildIndex >= 0 && scenes[j].buildIndex == scenes[i].buildIndex)
                AddError(scenes[i].at.Member("buildIndex"), "build index " + std::to_string(scenes[i].buildIndex) + " is given twice (the other at " +
                                                                scenes[j].at.Describe() + ")");
        }
    }
    // Scenes without index take the free ones in order.
    std::vector<bool> taken(scenes.size(), false);
    for (const DescribedScene& scene : scenes)
    {
        // With scenes refused, the count is not the build's: the refusal says it all.
        if (scene.buildIndex >= int32_t(scenes.size()) && refusedScenes != 0)
            AddError(scene.at.Member("buildIndex"), std::string());
        else if (scene.buildIndex >= int32_t(scenes.size()))
            AddError(scene.at.Member("buildIndex"), "build index " + std::to_string(scene.buildIndex) + " is past the last scene: the " +
                                                        std::to_string(scenes.size()) + " scenes take indices 0 to " +
                                                        std::to_string(scenes.size() - 1));
        else if (scene.buildIndex >= 0)
            taken[size_t(scene.buildIndex)] = true;
    }
    size_t next = 0;
    for (DescribedScene& scene : scenes)
    {
        if (scene.buildIndex >= 0)
            continue;
        while (next < taken.size() && taken[next])
            ++next;
        scene.buildIndex = int32_t(next++);
    }
    // Canvas points of play maps name elements of any scene: resolved once all are read.
    for (DescribedScene& scene : scenes)
    {
        for (ContentPlayPoint& point : scene.playMap.points)
        {
            std::string problem;
            if (point.space == ContentPlayPoint::Space::Canvas && !ResolveContentCanvasPoint(scenes, scene.name, point, problem))
            {
                ContentLocation where = scene.at.Member("playmap");
                where.path += ".points." + point.name + ".canvas";
                AddError(where, "scene '" + scene.name + "': " + problem);
            }
        }
    }
    if (m_Errors.size() != errorsBefore || m_Consequences)
        return false;
    std::stable_sort(scenes.begin(), scenes.end(), [](const DescribedScene& a, const DescribedScene& b) { return a.buildIndex < b.buildIndex; });
    return true;
}

JsonDocument& ContentDescription::MakeValue()
{
    m_Files.push_back(std::make_unique<ContentDescriptionFile>());
    return m_Files.back()->document;
}

const JsonValue* ContentDescription::MakeQuaternionValue(float x, float y, float z, float w)
{
    JsonDocument& document = MakeValue();
    document.SetArray();
    for (float value : {x, y, z, w})
        document.PushBack(JsonValue(double(value)), document.GetAllocator());
    return &document;
}

const JsonValue* ContentDescription::MakeStringValue(const std::string& text)
{
    JsonDocument& document = MakeValue();
    document.SetString(text.data(), rapidjson::SizeType(text.size()), document.GetAllocator());
    return &document;
}
