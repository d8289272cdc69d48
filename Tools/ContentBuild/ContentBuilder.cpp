#include "Tools/ContentBuild/ContentBuilder.h"
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/SerializedValueViews.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/ContentBuild/ComputeShaderWriter.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tools/ContentBuild/MaterialWriter.h"
#include "Tools/ContentBuild/VariantCollectionWriter.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tools/ContentBuild/MeshWriter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/ContentBuild/AudioClipWriter.h"
#include "Tools/ContentBuild/VideoClipWriter.h"
#include "Tools/ContentBuild/SpriteAtlasWriter.h"
#include "Tools/ContentBuild/SpriteWriter.h"
#include "Tools/ContentBuild/TextureWriter.h"
#include "Tools/ContentBuild/ClipWriter.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/ContentFieldValues.h"
#include "Tools/ContentBuild/ContentManifest.h"
#include "Tools/ContentBuild/ContentObjects.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/FontWriter.h"
#include "Tools/ContentBuild/GIDataWriter.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Tools/ContentBuild/ContentValidator.h"
#include "Tools/ContentBuild/ControllerCompiler.h"
#include "Tools/ContentBuild/MixerWriter.h"
#include "Tools/ContentBuild/ParticleRendererStoredForms.h"
#include "Tools/ContentBuild/ParticleSystemStoredForms.h"
#include "Tools/ContentBuild/SettingsWriter.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr const char* kContentArchiveName = "data.kestu3d";
constexpr int64_t kSpotCookieLocalID = 10001;
constexpr int64_t kBuiltinFontMaterialLocalID = 10100;
constexpr int64_t kBuiltinFontLocalID = 10102;
constexpr int64_t kBuiltinFontTextureLocalID = 10103;
constexpr const char* kBuiltinFontName = "Arial.ttf";
// The sprites' default material, on "Sprites/Default".
constexpr int64_t kSpritesDefaultMaterialLocalID = 10754;
constexpr int64_t kDefaultSkinLocalID = 11000;
constexpr int64_t kDefaultSkinBoxLocalID = 11001;
// The engine logo of the splash screen, "KestuSplash-cube.png": its texture and its sprite.
constexpr int64_t kEngineLogoTextureLocalID = 10403;
constexpr int64_t kEngineLogoSpriteLocalID = 10404;
constexpr int kEngineLogoSide = 16;
// The default skin's box texels by part: corners bottom-left, bottom-right, top-left, top-right;
// edges bottom, top, left, right; the centre (texel rows from the bottom).
constexpr ColorRGBA32 kDefaultSkinBoxTexels[9] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {250, 250, 10, 255},
    {120, 30, 30, 255}, {30, 120, 30, 255}, {30, 30, 120, 255}, {120, 120, 30, 255}, {90, 60, 150, 255}};

constexpr int DefaultSkinBoxPart(int x, int y)
{
    const bool left = x == 0, right = x == 3, bottom = y == 0, top = y == 3;
    if ((left || right) && (bottom || top))
        return (top ? 2 : 0) + (right ? 1 : 0);
    if (bottom)
        return 4;
    if (top)
        return 5;
    if (left)
        return 6;
    if (right)
        return 7;
    return 8;
}

// The default skin's other textures, 4 x 4 texels each, point-filtered and clamped: a ring of one
// colour around a 2 x 2 centre of another, so that a border of 1 frames every control in the
// ring's colour and fills it with the centre's.
struct DefaultSkinTexture
{
    int64_t localID;
    const char* name;
    ColorRGBA32 ring;
    ColorRGBA32 centre;
};
constexpr ColorRGBA32 kDefaultSkinRing = {20, 20, 24, 255};
constexpr DefaultSkinTexture kDefaultSkinTextures[] = {
    {11002, "GameSkin/button active.png", kDefaultSkinRing, {60, 60, 70, 255}},
    {11003, "GameSkin/button hover.png", kDefaultSkinRing, {110, 110, 124, 255}},
    {11004, "GameSkin/button on hover.png", kDefaultSkinRing, {80, 120, 180, 255}},
    {11005, "GameSkin/button on.png", kDefaultSkinRing, {60, 100, 160, 255}},
    {11006, "GameSkin/button.png", kDefaultSkinRing, {90, 90, 100, 255}},
    {11007, "GameSkin/horizontal scrollbar thumb.png", kDefaultSkinRing, {130, 130, 140, 255}},
    {11008, "GameSkin/horizontal scrollbar.png", kDefaultSkinRing, {44, 44, 50, 255}},
    {11009, "GameSkin/horizontalslider.png", kDefaultSkinRing, {70, 70, 78, 255}},
    {11010, "GameSkin/slider thumb active.png", kDefaultSkinRing, {240, 240, 250, 255}},
    {11011, "GameSkin/slider thumb.png", kDefaultSkinRing, {200, 200, 210, 255}},
    {11012, "GameSkin/slidert humb hover.png", kDefaultSkinRing, {220, 220, 230, 255}},
    {11013, "GameSkin/toggle active.png", kDefaultSkinRing, {44, 44, 44, 255}},
    {11014, "GameSkin/toggle hover.png", kDefaultSkinRing, {84, 84, 84, 255}},
    {11015, "GameSkin/toggle on hover.png", kDefaultSkinRing, {80, 180, 100, 255}},
    {11016, "GameSkin/toggle on.png", kDefaultSkinRing, {60, 160, 80, 255}},
    {11017, "GameSkin/toggle on active.png", kDefaultSkinRing, {40, 130, 60, 255}},
    {11018, "GameSkin/toggle.png", kDefaultSkinRing, {64, 64, 64, 255}},
    {11019, "GameSkin/vertical scrollbar thumb.png", kDefaultSkinRing, {130, 130, 140, 255}},
    {11020, "GameSkin/vertical scrollbar.png", kDefaultSkinRing, {44, 44, 50, 255}},
    {11021, "GameSkin/verticalslider.png", kDefaultSkinRing, {70, 70, 78, 255}},
    {11022, "GameSkin/window on.png", {60, 100, 160, 255}, {50, 50, 58, 255}},
    {11023, "GameSkin/window.png", kDefaultSkinRing, {50, 50, 58, 255}},
    {11024, "GameSkin/textfield.png", {70, 70, 80, 255}, {30, 30, 34, 255}},
    {11025, "GameSkin/textfield on.png", {60, 100, 160, 255}, {30, 30, 34, 255}},
    {11026, "GameSkin/textfield hover.png", {90, 90, 100, 255}, {30, 30, 34, 255}},
};

// A built-in style of the default skin: its backgrounds by state (local IDs of the textures
// above, 0 for none: normal, hover, active, focused, on normal, on hover, on active), nine-slice
// border, margin, padding, alignment, word wrap, clipping, content offset, fixed sizes and
// stretching. Text is light grey (0.9) in every state; the font is the skin's (the built-in one).
struct DefaultSkinStyleData
{
    const char* slot;
    int64_t backgrounds[7];
    RectOffset border;
    RectOffset margin;
    RectOffset padding;
    int32_t alignment;
    bool wordWrap;
    int32_t textClipping;
    Vector2f contentOffset;
    float fixedWidth;
    float fixedHeight;
    bool stretchWidth;
    bool stretchHeight;
};
constexpr RectOffset kSkinFrame = {1, 1, 1, 1};
constexpr RectOffset kSkinMargin = {4, 4, 4, 4};
constexpr RectOffset kSkinNone = {0, 0, 0, 0};
constexpr DefaultSkinStyleData kDefaultSkinStyles[] = {
    {"m_button", {11006, 11003, 11002, 0, 11005, 11004, 0}, kSkinFrame, kSkinMargin, {6, 6, 3, 3}, 4, false, 0, {0, 0}, 0, 0, true, false},
    {"m_toggle", {11018, 11014, 11013, 0, 11016, 11015, 11017}, kSkinFrame, kSkinMargin, {6, 6, 3, 3}, 3, false, 0, {0, 0}, 0, 0, true, false},
    {"m_label", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinMargin, {2, 2, 2, 2}, 0, false, 0, {0, 0}, 0, 0, true, false},
    {"styleSlot5", {11024, 11026, 0, 11025, 11025, 0, 0}, kSkinFrame, kSkinMargin, {3, 3, 3, 3}, 0, false, 1, {0, 0}, 0, 0, true, false},
    {"styleSlot6", {11024, 11026, 0, 11025, 11025, 0, 0}, kSkinFrame, kSkinMargin, {3, 3, 3, 3}, 0, true, 1, {0, 0}, 0, 0, true, false},
    {"m_window", {11023, 0, 0, 0, 11022, 0, 0}, kSkinFrame, kSkinNone, {6, 6, 20, 6}, 1, false, 0, {0, -18}, 0, 0, true, false},
    {"m_horizontalSlider", {11009, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinMargin, kSkinNone, 0, false, 0, {0, 0}, 0, 12, true, false},
    {"m_horizontalSliderThumb", {11011, 11012, 11010, 0, 0, 0, 0}, kSkinFrame, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 10, 12, false, false},
    {"styleSlot10", {11021, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinMargin, kSkinNone, 0, false, 0, {0, 0}, 12, 0, false, true},
    {"styleSlot11", {11011, 11012, 11010, 0, 0, 0, 0}, kSkinFrame, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 12, 10, false, false},
    {"m_horizontalScrollbar", {11008, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinMargin, kSkinNone, 0, false, 0, {0, 0}, 0, 12, true, false},
    {"styleSlot13", {11007, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinNone, {3, 3, 0, 0}, 0, false, 0, {0, 0}, 0, 12, false, false},
    {"styleSlot14", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 0, 0, false, false},
    {"styleSlot15", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 0, 0, false, false},
    {"m_verticalScrollbar", {11020, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinMargin, kSkinNone, 0, false, 0, {0, 0}, 12, 0, false, true},
    {"styleSlot17", {11019, 0, 0, 0, 0, 0, 0}, kSkinFrame, kSkinNone, {0, 0, 3, 3}, 0, false, 0, {0, 0}, 12, 0, false, false},
    {"styleSlot18", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 0, 0, false, false},
    {"styleSlot19", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 0, 0, false, false},
    {"m_ScrollView", {0, 0, 0, 0, 0, 0, 0}, kSkinNone, kSkinNone, kSkinNone, 0, false, 0, {0, 0}, 0, 0, true, true},
};

// A manager of the build made the running one of its kind for a scope, the earlier one put back.
class RunningManagerScope
{
public:
    RunningManagerScope(int32_t index, Object* manager) : m_Index(index), m_Previous(GetManagerPtrFromContext(index))
    {
        SetManagerPtrInContext(index, manager);
    }
    ~RunningManagerScope() { SetManagerPtrInContext(m_Index, m_Previous); }
    RunningManagerScope(const RunningManagerScope&) = delete;
    RunningManagerScope& operator=(const RunningManagerScope&) = delete;

private:
    int32_t m_Index;
    Object* m_Previous;
};
constexpr const char* kContentStagingPrefix = ".kestu-build-";
constexpr const char* kContentResourceFileName = "sharedassets0.resource";
constexpr const char* kContentStreamFileName = "sharedassets0.resS";
constexpr const char* kPrefabReferencePrefix = "prefab:";

// A script as the player's files store it: the running class's fields and the assembly name,
// which the running class reads but does not write.
struct ContentScriptRecord
{
    basic_string name{MemLabelIdentifier::String};
    int32_t executionOrder = 0;
    Hash128 propertiesHash;
    basic_string className{MemLabelIdentifier::String};
    basic_string nameSpace{MemLabelIdentifier::String};
    basic_string assemblyName{MemLabelIdentifier::String};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", NamedObject::kNameMetaFlags);
        transfer.SetVersion(5);
        transfer.Transfer(executionOrder, "m_ExecutionOrder", MonoScript::kFieldMetaFlags);
        SerializedHash128 hash{propertiesHash};
        transfer.Transfer(hash, "m_PropertiesHash", MonoScript::kFieldMetaFlags);
        transfer.Transfer(className, "m_ClassName", MonoScript::kFieldMetaFlags);
        transfer.Align();
        transfer.Transfer(nameSpace, "m_Namespace", MonoScript::kFieldMetaFlags);
        transfer.Align();
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Align();
    }
};

// The objects of one file being built, with dense local IDs from 1 in the order they are added;
// destroyed with the builder.
class ContentFileObjects
{
public:
    explicit ContentFileObjects(std::string registeredPath, std::string fileName = std::string())
        : m_Path(std::move(registeredPath)), m_FileName(fileName.empty() ? m_Path : std::move(fileName))
    {
    }
    ~ContentFileObjects()
    {
        std::vector<int32_t> instanceIDs;
        instanceIDs.reserve(m_Objects.size());
        for (const ContentFileObject& entry : m_Objects)
            instanceIDs.push_back(entry.object->GetInstanceID());
        DestroyContentObjects(instanceIDs);
    }
    ContentFileObjects(const ContentFileObjects&) = delete;
    ContentFileObjects& operator=(const ContentFileObjects&) = delete;

    const std::string& Path() const { return m_Path; }

    // A fresh object of the class under (path, localID), with its defaults; null when it cannot
    // be made. Without local ID, the next one.
    Object* Add(const TypeRecord* type, int64_t localID = 0)
    {
        if (localID == 0)
            localID = m_Objects.empty() ? 1 : m_Objects.back().localID + 1;
        Object* object = ProduceContentObject(type, m_Path.c_str(), localID);
        if (object == nullptr)
        {
            ErrorStringMsg("The content builder could not make a %s for '%s'.", type != nullptr ? type->className : "(no class)", m_Path.c_str());
            return nullptr;
        }
        object->Reset();
        m_Objects.push_back({object, localID});
        return object;
    }
    template<class T>
    T* Add()
    {
        return static_cast<T*>(Add(TypeOf<T>()));
    }
    // The object written by writer at the file's writing, in the form of tree.
    void SetStoredWriter(Object* object, const TypeTree* tree, void (*writer)(Object&, const void*, dynamic_array<uint8_t>&, uint32_t), const void* context)
    {
        for (ContentFileObject& entry : m_Objects)
            if (entry.object == object)
            {
                entry.tree = tree;
                entry.writeData = writer;
                entry.writeContext = context;
            }
    }
    void SetStoredForm(Object* object, const TypeTree* tree, const dynamic_array<uint8_t>* data)
    {
        for (ContentFileObject& entry : m_Objects)
            if (entry.object == object)
            {
                entry.tree = tree;
                entry.data = data;
            }
    }
    Object* Find(const char* className) const
    {
        for (const ContentFileObject& entry : m_Objects)
            if (std::strcmp(entry.object->GetType()->className, className) == 0)
                return entry.object;
        return nullptr;
    }
    bool Write(const std::string& folder, const ContentFileOptions& options) const
    {
        const std::string output = folder + "/" + m_FileName;
        return WriteContentFile(m_Path.c_str(), output.c_str(), m_Objects.data(), m_Objects.size(), options);
    }

private:
    std::string m_Path;
    std::string m_FileName;
    std::vector<ContentFileObject> m_Objects;
};

// Installs a persistent manager of the builder's own, and puts back the previous one and the
// manager table (manager constructors take their slots) when done.
class ContentBuildScope
{
public:
    ContentBuildScope() : m_Previous(GetPersistentManagerPtr())
    {
        std::memcpy(m_Managers, GetManagerTable().m_Managers, sizeof(m_Managers));
        m_Own = KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
        SetPersistentManager(m_Own);
    }
    ~ContentBuildScope()
    {
        SetPersistentManager(m_Previous);
        KESTU_DELETE(m_Own, MemLabelIdentifier::Manager);
        std::memcpy(GetManagerTable().m_Managers, m_Managers, sizeof(m_Managers));
    }
    ContentBuildScope(const ContentBuildScope&) = delete;
    ContentBuildScope& operator=(const ContentBuildScope&) = delete;

private:
    PersistentManager* m_Previous;
    PathNamePersistentManager* m_Own = nullptr;
    Object* m_Managers[kManagerCount];
};

// The class written for a slot: null when this build has no code for the slot's class (its
// record may be registered without a factory).
const TypeRecord* ContentSlotType(const ContentBuildSettings& settings, int32_t slot)
{
    if (settings.slotTypes[slot] != nullptr)
        return settings.slotTypes[slot];
    const TypeRecord* type = FindTypeByName(GetManagerClassName(slot));
    return type != nullptr && type->factory != nullptr && !type->isAbstract ? type : nullptr;
}

// The managers the player's first start-up stage requires.
bool IsContentEarlyManager(int32_t slot)
{
    return slot == kPlayerSettings || slot == kInputManager || slot == kBuildSettings || slot == kGraphicsSettings ||
        slot == kQualitySettings || slot == kRuntimeInitializeOnLoadManager;
}

std::string LevelFileName(size_t index)
{
    return "level" + std::to_string(index);
}

std::string SharedAssetsFileName(size_t index)
{
    return "sharedassets" + std::to_string(index) + ".assets";
}

// A class, or one of its bases, of that name.
bool TypeIsNamed(const TypeRecord* type, const char* name);

// The name after its article, as the builder's messages read: "an AudioClip", "a Sprite".
std::string WithArticle(const std::string& name)
{
    const bool vowel = !name.empty() && std::strchr("AEIOaeio", name[0]) != nullptr;
    return (vowel ? "an " : "a ") + name;
}

// Whether a described component's class (or a base of it) requires a RectTransform by the
// component rules of the module declarations, as adding it to a game object would.
bool NeedsRectTransform(const DescribedObject& object)
{
    for (const DescribedComponent& component : object.components)
    {
        const TypeRecord* type = component.className.empty() ? nullptr : FindTypeByName(component.className.c_str());
        for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
            for (const DeclaredComponentPair& pair : declaration->requiredComponents)
                if (pair.component != nullptr && type != nullptr && std::strcmp(pair.other, "RectTransform") == 0 && TypeIsNamed(type, pair.component))
                    return true;
    }
    return false;
}

bool TypeIsNamed(const TypeRecord* type, const char* name)
{
    for (; type != nullptr; type = type->base)
    {
        if (std::strcmp(type->className, name) == 0)
            return true;
    }
    return false;
}

bool ScriptClassIsNamed(ScriptingClassPtr klass, const char* name)
{
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass))
    {
        if (std::strcmp(ScriptingClassGetName(klass), name) == 0)
            return true;
    }
    return false;
}

bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    ErrorStringMsg("The content builder could not create '%s'.", path.c_str());
    return false;
}

// What one described game object became.
struct BuiltComponent
{
    Kestu::Component* component;
    // The script class of a behaviour; null for a built-in component.
    ScriptingClassPtr scriptClass;
    const DescribedComponent* described;
};

struct BuiltObject
{
    const DescribedObject* described;
    GameObject* gameObject;
    Transform* transform;
    std::vector<BuiltComponent> components;
    // A component described for it was refused: a reference to its components may name that one.
    bool incomplete = false;
};

struct BuiltAsset
{
    const DescribedAsset* described;
    Object* object;
    // The script class of a script asset; null for a built-in asset.
    ScriptingClassPtr scriptClass = nullptr;
};

// The assets made so far by name, and the names of those refused.
struct ContentAssets
{
    std::map<std::string, BuiltAsset> built;
    const std::set<std::string>* refused = nullptr;
    // Built-in resources content may name as assets, by their names in "kestu default
    // resources" (the built-in font "Arial.ttf", the cookie "Soft.psd", the material
    // "Sprites-Default", the engine logo, the built-in shaders); a described asset of the same
    // name comes first.
    std::map<std::string, std::vector<Object*>> builtins;
};

// The instance ID of the asset a reference's "asset" member names, when it is a className; 0
// with the problem otherwise (a consequence when the asset, or the mixer that holds it, was refused).
int32_t ResolveAssetReference(const ContentAssets& assets, const JsonValue& name, const char* className, std::string& problem)
{
    if (!name.IsString())
    {
        problem = "an asset is named by a string";
        return 0;
    }
    const auto found = assets.built.find(name.GetString());
    const auto builtin = found == assets.built.end() ? assets.builtins.find(name.GetString()) : assets.builtins.end();
    if (builtin != assets.builtins.end())
    {
        for (Object* object : builtin->second)
            if (TypeIsNamed(object->GetType(), className))
                return object->GetInstanceID();
        problem = std::string("the built-in resource '") + name.GetString() + "' is no " + className;
        return 0;
    }
    if (found == assets.built.end())
    {
        const std::string text = name.GetString();
        const bool refused = assets.refused != nullptr && (assets.refused->count(text) != 0 || assets.refused->count(text.substr(0, text.find('/'))) != 0);
        problem = refused ? std::string() : "no asset '" + text + "'";
        return 0;
    }
    Object& object = *found->second.object;
    ScriptingClassPtr script = found->second.scriptClass;
    const bool fits = script != nullptr ? ScriptClassIsNamed(script, className) || TypeIsNamed(object.GetType(), className)
                                        : TypeIsNamed(object.GetType(), className);
    if (!fits)
    {
        problem = std::string("the asset '") + name.GetString() + "' is " +
            WithArticle(script != nullptr ? ScriptingClassGetName(script) : object.GetType()->className) + ", not " + WithArticle(className);
        return 0;
    }
    return object.GetInstanceID();
}

// References of one asset's field values: assets described before it, by name (an override
// controller names its base this way).
class AssetReferences : public ContentReferenceResolver
{
public:
    explicit AssetReferences(const ContentAssets& assets) : m_Assets(assets) {}

    int32_t Resolve(const JsonValue& value, const char* className, std::string& problem) override
    {
        if (value.IsString() && value.GetStringLength() > 1 && value.GetString()[0] == '@')
        {
            const JsonValue name(rapidjson::StringRef(value.GetString() + 1, value.GetStringLength() - 1));
            return ResolveAssetReference(m_Assets, name, className, problem);
        }
        const JsonValue* asset = value.IsObject() && value.HasMember("asset") ? &value["asset"] : nullptr;
        if (asset == nullptr)
        {
            problem = "an asset references assets only";
            return 0;
        }
        return ResolveAssetReference(m_Assets, *asset, className, problem);
    }

private:
    const ContentAssets& m_Assets;
};

// References of one scene's field values: objects by their path in the scene, assets by name.
// The assets a scene references are preloaded with it.
class SceneReferences : public ContentReferenceResolver
{
public:
    SceneReferences(const DescribedScene& scene, const std::map<std::string, BuiltObject*>& objects, const ContentAssets& assets,
        const std::map<std::string, const std::map<std::string, BuiltObject*>*>& prefabs)
        : m_Scene(scene), m_Objects(objects), m_Assets(assets), m_Prefabs(prefabs)
    {
    }

    const std::vector<int32_t>& ReferencedAssets() const { return m_ReferencedAssets; }

    int32_t Resolve(const JsonValue& value, const char* className, std::string& problem) override
    {
        if (value.IsString())
            return ResolveText(value.GetString(), className, problem);
        if (const JsonValue* asset = value.IsObject() && value.HasMember("asset") ? &value["asset"] : nullptr)
            return ResolveAsset(*asset, className, problem);
        if (const JsonValue* prefab = value.IsObject() && value.HasMember("prefab") ? &value["prefab"] : nullptr)
        {
            if (!prefab->IsString())
            {
                problem = "a prefab's object is named by its path, a string";
                return 0;
            }
            return ResolvePrefab(prefab->GetString(), std::string(), className, problem);
        }
        const JsonValue& path = value["object"];
        if (!path.IsString())
        {
            problem = "an object is named by its path, a string";
            return 0;
        }
        return ResolveObject(m_Objects, "scene '" + m_Scene.name + "'", path.GetString(), std::string(), className, problem);
    }

private:
    // "@<asset>", "prefab:<Path>[:<Component>]" or "#<Scene>/<Path>[:<Component>]"; a reference
    // stays in its own scene.
    int32_t ResolveText(const std::string& text, const char* className, std::string& problem)
    {
        if (text.size() > 1 && text[0] == '@')
        {
            const JsonValue name(rapidjson::StringRef(text.c_str() + 1, rapidjson::SizeType(text.size() - 1)));
            return ResolveAsset(name, className, problem);
        }
        if (text.rfind(kPrefabReferencePrefix, 0) == 0)
        {
            const size_t start = std::strlen(kPrefabReferencePrefix);
            const size_t colon = text.find(':', start);
            return ResolvePrefab(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start),
                colon == std::string::npos ? std::string() : text.substr(colon + 1), className, problem);
        }
        const size_t slash = text.find('/');
        if (text.size() < 2 || text[0] != '#' || slash == std::string::npos)
        {
            problem = "a reference written as text is \"@<asset>\", \"prefab:<Path>[:<Component>]\" or \"#<Scene>/<Path>[:<Component>]\", not " +
                ContentJsonChecks::Quoted(text.c_str());
            return 0;
        }
        const std::string scene = text.substr(1, slash - 1);
        if (scene != m_Scene.name)
        {
            problem = "the reference " + ContentJsonChecks::Quoted(text.c_str()) + " names scene '" + scene + "' from scene '" + m_Scene.name +
                "': references stay in their scene";
            return 0;
        }
        const size_t colon = text.find(':', slash);
        const std::string path = text.substr(slash + 1, colon == std::string::npos ? std::string::npos : colon - slash - 1);
        const std::string component = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        return ResolveObject(m_Objects, "scene '" + m_Scene.name + "'", path, component, className, problem);
    }

    // An object of a prefab by its path from the prefab's root ("Ball/Detail"); the scene
    // preloads it.
    int32_t ResolvePrefab(const std::string& path, const std::string& component, const char* className, std::string& problem)
    {
        const auto found = m_Prefabs.find(path.substr(0, path.find('/')));
        if (found == m_Prefabs.end())
        {
            problem = "no prefab '" + path.substr(0, path.find('/')) + "'";
            return 0;
        }
        const int32_t instanceID = ResolveObject(*found->second, "prefab '" + found->first + "'", path, component, className, problem);
        if (instanceID != 0 && std::find(m_ReferencedAssets.begin(), m_ReferencedAssets.end(), instanceID) == m_ReferencedAssets.end())
            m_ReferencedAssets.push_back(instanceID);
        return instanceID;
    }

    int32_t ResolveAsset(const JsonValue& name, const char* className, std::string& problem)
    {
        const int32_t instanceID = ResolveAssetReference(m_Assets, name, className, problem);
        if (instanceID == 0 && !problem.empty() && name.IsString() && m_Assets.built.count(name.GetString()) != 0)
            problem += ComponentHint(className);
        if (instanceID != 0 && std::find(m_ReferencedAssets.begin(), m_ReferencedAssets.end(), instanceID) == m_ReferencedAssets.end())
            m_ReferencedAssets.push_back(instanceID);
        return instanceID;
    }

    // An asset named where a component belongs: components live on the scene's objects, so the
    // hint shows the reference to the first object that holds one.
    std::string ComponentHint(const char* className) const
    {
        for (const auto& [path, built] : m_Objects)
        {
            if (TypeIsNamed(built->transform->GetType(), className))
                return "; a component is named by the path of its object: {\"object\": \"" + path + "\"}";
            for (const BuiltComponent& entry : built->components)
                if (entry.scriptClass != nullptr ? ScriptClassIsNamed(entry.scriptClass, className) : TypeIsNamed(entry.component->GetType(), className))
                    return "; a component is named by the path of its object: {\"object\": \"" + path + "\"}";
        }
        const TypeRecord* type = FindTypeByName(className);
        if (type != nullptr && type->IsDerivedFrom<Kestu::Component>())
            return "; a component is named by the path of its object, {\"object\": \"<path>\"}, and no object of scene '" + m_Scene.name +
                "' has " + WithArticle(className);
        return std::string();
    }

    // The game object, or its first component of the class (of the named class too, when given).
    static int32_t ResolveObject(const std::map<std::string, BuiltObject*>& objects, const std::string& where, const std::string& path,
        const std::string& component, const char* className, std::string& problem)
    {
        const auto found = objects.find(path);
        if (found == objects.end())
        {
            problem = "no object '" + path + "' in " + where;
            return 0;
        }
        const BuiltObject& built = *found->second;
        const bool named = !component.empty();
        if (!named && TypeIsNamed(built.gameObject->GetType(), className))
            return built.gameObject->GetInstanceID();
        if (TypeIsNamed(built.transform->GetType(), className) && (!named || TypeIsNamed(built.transform->GetType(), component.c_str())))
            return built.transform->GetInstanceID();
        for (const BuiltComponent& entry : built.components)
        {
            auto is = [&](const char* name) {
                return entry.scriptClass != nullptr ? ScriptClassIsNamed(entry.scriptClass, name) : TypeIsNamed(entry.component->GetType(), name);
            };
            if (is(className) && (!named || is(component.c_str())))
                return entry.component->GetInstanceID();
        }
        // A refused component of the object may be the one named.
        problem = built.incomplete || built.described->incomplete
            ? std::string()
            : "the object '" + path + "' has no " + (named && component != className ? component + " that is " + WithArticle(className) : std::string(className));
        return 0;
    }

    const DescribedScene& m_Scene;
    const std::map<std::string, BuiltObject*>& m_Objects;
    const ContentAssets& m_Assets;
    const std::map<std::string, const std::map<std::string, BuiltObject*>*>& m_Prefabs;
    std::vector<int32_t> m_ReferencedAssets;
};

// The stored active flag of a game object, set without waking anything: the builder's objects
// are never activated.
const JsonValue& ContentTrueValue()
{
    static const JsonValue value(true);
    return value;
}

// One build: the objects of every file, made from the description, then written into a folder.
class ContentBuild
{
public:
    ContentBuild(const ContentBuildSettings& settings, ContentDescription& description, const std::string& stagedManaged)
        : m_Settings(settings)
        , m_Description(description)
        , m_StagedManaged(stagedManaged)
        , m_Scripts(settings.engineManagedFolder, KESTU_CONTENT_MCS)
    {
        m_Assets.refused = &description.refusedAssets;
    }

    // Every stage runs whatever the stages before it found, so that one build reports every
    // problem of the description; a stage leaves out only what a problem before it refused
    // (scripts that did not compile, an asset refused), and what follows from that is not
    // reported again. True when nothing was refused.
    bool Make()
    {
        if (!MakeManagers())
            return false;
        bool ok = ApplySettings();
        ok = ApplyProjectSections() && ok;
        ok = StartScripts() && ok;
        if (m_Settings.scene && m_Description.scenes.empty() && m_Description.refusedScenes == 0 && m_Description.unreadFiles == 0)
            ok = Fail(ContentLocation(), "the description has no scene: the player starts on the scene of build index 0");
        // The built-in shaders first: the content's materials draw with them.
        ok = MakeBuiltinResources() && ok;
        ok = MakeSceneFiles() && ok;
        ok = ApplySettingsAssetReferences() && ok;
        ok = MakeOrderedScripts() && ok;
        for (SceneBuild& prefab : m_Prefabs)
            ok = FillScene(prefab) && ok;
        for (SceneBuild& scene : m_Scenes)
        {
            ok = FillScene(scene) && ok;
            ok = MakeSceneManagers(scene) && ok;
        }
        // Last: the skin's script record follows those of the content's scripts.
        ok = MakeDefaultSkin() && ok;
        // The game's rules hold over the classes of the scripts: not without them.
        if (m_Settings.checkContent && !m_ScriptsRefused)
            ok = CheckContent() && ok;
        ok = ok && !m_Description.IsRefused() && Finish();
        return ok;
    }

    bool Write(const std::string& folder) const
    {
        ContentFileOptions options;
        options.typeTrees = m_Settings.typeTrees;
        options.engineVersion = m_Settings.engineVersion;
        bool written = m_Managers.Write(folder, options);
        if (m_Settings.managerAssets)
            written = m_ManagerAssets.Write(folder, options) && written;
        for (const std::unique_ptr<ContentFileObjects>& file : m_SceneFiles)
            written = file->Write(folder, options) && written;
        if (m_Settings.scene)
            written = m_BuiltinResources.Write(folder, options) && written;
        if (!m_Resources.IsEmpty())
            written = m_Resources.Write(folder) && written;
        if (!m_StreamFile.IsEmpty())
            written = m_StreamFile.Write(folder) && written;
        for (const auto& [scenePath, data] : m_GIData)
            written = WriteGIDataFiles(data, scenePath, folder) && written;
        ContentManifest manifest = m_Manifest;
        for (const DescribedScene& scene : m_Description.scenes)
        {
            manifest.scenes.push_back({scene.name, scene.buildIndex, scene.path.empty() ? "Assets/Scenes/" + scene.name + ".scene" : scene.path});
            if (scene.hasPlayMap)
                manifest.playMaps.push_back({scene.name, scene.playMap});
        }
        AddManifestTiming(manifest);
        if (m_Settings.scene)
            written = WriteContentManifest(folder, manifest) && written;
        return written;
    }

private:
    // What play scripts declare and the manifest holds them to: the output rate and every music
    // clock's tempo, as described (the classes' initial values where a field is not given).
    void AddManifestTiming(ContentManifest& manifest) const
    {
        for (const DescribedSettings& settings : m_Description.settings)
            if (settings.className == "AudioManager")
                for (const DescribedField& field : settings.fields)
                    if (field.name == "m_SampleRate" && field.value != nullptr && field.value->IsInt())
                        manifest.sampleRate = field.value->GetInt();
        for (const DescribedAsset& asset : m_Description.assets)
        {
            const size_t dot = asset.script.rfind('.');
            if ((dot == std::string::npos ? asset.script : asset.script.substr(dot + 1)) != "MusicClock")
                continue;
            ContentManifestClock clock;
            clock.name = asset.name;
            for (const DescribedField& field : asset.fields)
            {
                if (field.name != "beatClock" || field.value == nullptr || !field.value->IsObject())
                    continue;
                const JsonValue& beat = *field.value;
                if (beat.HasMember("bpm") && beat["bpm"].IsNumber())
                    clock.bpm = beat["bpm"].GetDouble();
                if (beat.HasMember("beatsPerBar") && beat["beatsPerBar"].IsNumber())
                    clock.beatsPerBar = beat["beatsPerBar"].GetDouble();
            }
            manifest.clocks.push_back(clock);
        }
    }

    // A scene's two files and what its objects became.
    struct SceneBuild
    {
        const DescribedScene* described;
        ContentFileObjects* level;
        ContentFileObjects* shared;
        std::vector<std::unique_ptr<BuiltObject>> objects;
        std::map<std::string, BuiltObject*> byPath;
    };

    bool Fail(const ContentLocation& at, const std::string& message)
    {
        m_Description.AddError(at, message);
        return false;
    }

    // "globalgamemanagers": slot i at local ID i + 1.
    bool MakeManagers()
    {
        for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            const TypeRecord* type = ContentSlotType(m_Settings, slot);
            if ((m_Settings.managerSlots & (1u << slot)) == 0)
                continue;
            if (type == nullptr)
            {
                if (IsContentEarlyManager(slot))
                    WarningStringMsg("This build has no code for %s (manager slot %d): the player will not start on this content.",
                        GetManagerClassName(slot), slot);
                continue;
            }
            Object* manager = m_Managers.Add(type, slot + 1);
            if (manager == nullptr)
                return false;
            if (manager->Is<PlayerSettings>())
            {
                // The content has no splash-screen pictures: the first scene starts at once.
                static_cast<PlayerSettings*>(manager)->GetSplashScreenSettings().m_ShowKestuSplashScreen = false;
            }
            else if (manager->Is<GraphicsSettings>())
            {
                // Every tier draws with the forward path (0 would send objects to their vertex-lit
                // sub-shaders) and without HDR; "settings" may give other values.
                for (TierGraphicsSettings& tier : static_cast<GraphicsSettings*>(manager)->m_TierSettings)
                {
                    tier.renderingPath = 1;
                    tier.useHDR = false;
                }
            }
            else if (manager->Is<BuildSettings>())
            {
                BuildSettings& build = *static_cast<BuildSettings*>(manager);
                dynamic_array<basic_string> scenes(MemLabelIdentifier::Manager);
                for (const DescribedScene& scene : m_Description.scenes)
                    scenes.push_back(basic_string((scene.path.empty() ? "Assets/Scenes/" + scene.name + ".scene" : scene.path).c_str()));
                build.SetScenes(scenes);
                build.SetVersion(m_Settings.buildSettingsVersion != nullptr ? m_Settings.buildSettingsVersion : kMinimumBuildSettingsVersion);
                // Metal first, as a device build lists it: start-up falls back to OpenGL ES 3
                // where the system has no Metal device.
                dynamic_array<int32_t> apis(MemLabelIdentifier::Manager);
                apis.push_back(kBuildGraphicsAPIMetal);
                apis.push_back(kBuildGraphicsAPIOpenGLES3);
                build.SetGraphicsAPIs(apis);
            }
            else if (manager->Is<TagManager>())
                m_Tags = static_cast<TagManager*>(manager);
            else if (manager->Is<MonoManager>())
                m_MonoManager = static_cast<MonoManager*>(manager);
        }
        return MakeTags();
    }

    bool MakeTags()
    {
        bool ok = true;
        for (size_t i = 0; i < m_Description.tags.size(); ++i)
        {
            const DescribedName& tag = m_Description.tags[i];
            if (m_Tags == nullptr)
                return Fail(tag.at, "this build writes no TagManager for the tags");
            if (m_Tags->StringToTag(tag.name.c_str()) != -1)
            {
                ok = Fail(tag.at, "the tag '" + tag.name + "' is there already");
                continue;
            }
            m_Tags->RegisterTag(TagManager::kFirstUserTag + int32_t(i), tag.name.c_str());
        }
        for (const DescribedName& layer : m_Description.layers)
        {
            if (m_Tags == nullptr)
                return Fail(layer.at, "this build writes no TagManager for the layers");
            m_Tags->RegisterLayer(uint32_t(layer.index), layer.name.c_str());
        }
        return ok;
    }

    bool ApplySettings()
    {
        bool ok = true;
        for (size_t i = 0; i < m_Description.settings.size(); ++i)
        {
            const DescribedSettings& settings = m_Description.settings[i];
            for (size_t j = 0; j < i; ++j)
            {
                if (m_Description.settings[j].className == settings.className)
                    ok = Fail(settings.at, "the settings of " + settings.className + " are given twice (the other at " +
                                               m_Description.settings[j].at.Describe() + ")");
            }
            if (settings.className == "BuildSettings" || settings.className == "MonoManager")
            {
                ok = Fail(settings.at, "the builder writes the " + settings.className + " from the scenes and scripts");
                continue;
            }
            Object* manager = m_Managers.Find(settings.className.c_str());
            if (manager == nullptr)
            {
                ok = Fail(settings.at, "this build writes no global manager named '" + settings.className + "'");
                continue;
            }
            // Fields naming assets wait for the assets (ApplySettingsAssetReferences).
            std::vector<DescribedField> fields;
            for (const DescribedField& field : settings.fields)
                if (!NamesAnAsset(field))
                    fields.push_back(field);
            ContentFieldOwner owner;
            owner.name = "settings of " + settings.className;
            ok = SetNativeFieldValues(*manager, fields, owner, {}, m_Description) && ok;
            if (manager->Is<QualitySettings>())
                ApplyQualityLevelDefaults(*static_cast<QualitySettings*>(manager), fields);
        }
        return ok;
    }

    // Whether the value names an asset anywhere in it (the sprites of the splash screen's logo
    // list sit in its elements).
    static bool NamesAnAsset(const JsonValue& value)
    {
        if (value.IsArray())
            return std::any_of(value.Begin(), value.End(), [](const JsonValue& element) { return NamesAnAsset(element); });
        if (!value.IsObject())
            return false;
        if (value.HasMember("asset"))
            return true;
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            if (NamesAnAsset(it->value))
                return true;
        return false;
    }

    static bool NamesAnAsset(const DescribedField& field) { return field.value != nullptr && NamesAnAsset(*field.value); }

    // The settings' references to assets (a default physics material), once the assets exist:
    // the managers' file refers to them where they are stored, beside the first scene.
    bool ApplySettingsAssetReferences()
    {
        bool ok = true;
        for (const DescribedSettings& settings : m_Description.settings)
        {
            std::vector<DescribedField> fields;
            for (const DescribedField& field : settings.fields)
                if (NamesAnAsset(field))
                    fields.push_back(field);
            Object* manager = m_Managers.Find(settings.className.c_str());
            if (fields.empty() || manager == nullptr)
                continue;
            AssetReferences references(m_Assets);
            ContentFieldOwner owner;
            owner.name = "settings of " + settings.className;
            owner.references = &references;
            ok = SetNativeFieldValues(*manager, fields, owner, {}, m_Description) && ok;
        }
        return ok;
    }

    // The sorting layers and 2D collision pairs of their own sections, over what the settings
    // gave (which may not give the same fields as well).
    bool ApplyProjectSections()
    {
        bool ok = true;
        const struct
        {
            bool given;
            const char* manager;
            const char* field;
            const char* section;
        } sections[] = {
            {!m_Description.sortingLayers.empty(), "TagManager", "m_SortingLayers", "sortingLayers"},
            {!m_Description.layerCollisions2D.empty(), "Physics2DSettings", "m_LayerCollisionMatrix", "layerCollisions2D"},
        };
        // A section that cannot go where it belongs is left out; the other still goes in.
        bool placed[2] = {true, true};
        for (size_t i = 0; i < 2; ++i)
        {
            const auto& section = sections[i];
            if (!section.given)
                continue;
            for (const DescribedSettings& settings : m_Description.settings)
                for (const DescribedField& field : settings.fields)
                    if (settings.className == section.manager && field.name == section.field)
                        placed[i] = Fail(field.at, std::string("the ") + section.section + " section gives " + section.field + " already");
            if (m_Managers.Find(section.manager) == nullptr)
                placed[i] = Fail(ContentLocation(), std::string("this build writes no ") + section.manager + " for the " + section.section);
            ok = placed[i] && ok;
        }
        if (!m_Description.sortingLayers.empty() && placed[0])
            ok = ApplySortingLayers(*m_Managers.Find("TagManager"), m_Description) && ok;
        if (!placed[1])
            m_LayerCollisionsRefused = true;
        else if (!m_Description.layerCollisions2D.empty() && m_Tags != nullptr)
        {
            m_LayerCollisionsRefused = !ApplyLayerCollisions2D(*m_Managers.Find("Physics2DSettings"), *m_Tags, m_Description);
            ok = !m_LayerCollisionsRefused && ok;
        }
        else if (!m_Description.layerCollisions2D.empty())
            ok = Fail(m_Description.layerCollisions2D.front().at, "this build writes no TagManager for the layers");
        return ok;
    }

    // A script record for every class given an execution order, used by the scenes or not.
    bool MakeOrderedScripts()
    {
        bool ok = true;
        const std::vector<DescribedName>& orders = m_Description.executionOrders;
        for (size_t i = 0; i < orders.size(); ++i)
        {
            const DescribedName& order = orders[i];
            for (size_t j = 0; j < i; ++j)
                if (orders[j].name == order.name)
                    ok = Fail(order.at, "the execution order of '" + order.name + "' is given twice (the other at " + orders[j].at.Describe() + ")");
            if (!m_ScriptsStarted)
            {
                ok = Fail(order.at, m_ScriptsRefused ? std::string() : "no scripts are built to give '" + order.name + "' an execution order");
                continue;
            }
            std::string problem;
            ScriptingClassPtr klass = m_Scripts.FindClass(order.name, std::string(), problem);
            if (klass == nullptr)
                ok = Fail(order.at, problem);
            else if (ScriptOf(klass) == nullptr)
                return false;
        }
        return ok;
    }

    static std::vector<std::string> ClassNames(ScriptingClassPtr script, const TypeRecord* type)
    {
        std::vector<std::string> names;
        for (; script != nullptr; script = ScriptingClassGetParent(script))
            names.push_back(ScriptingClassGetName(script));
        for (; type != nullptr; type = type->base)
            names.push_back(type->className);
        return names;
    }

    // The game's content rules over what the build made.
    bool CheckContent()
    {
        ContentCheckInput input;
        for (const SceneBuild& scene : m_Scenes)
        {
            ContentCheckScene checked{scene.described, {}};
            for (const std::unique_ptr<BuiltObject>& built : scene.objects)
            {
                ContentCheckObject object{built->described, int32_t(built->gameObject->GetLayer()), {}};
                for (const BuiltComponent& component : built->components)
                    object.components.push_back({component.described,
                        ClassNames(component.scriptClass, component.scriptClass != nullptr ? nullptr : component.component->GetType())});
                checked.objects.push_back(std::move(object));
            }
            input.scenes.push_back(std::move(checked));
        }
        for (const DescribedAsset& asset : m_Description.assets)
        {
            const auto found = m_Assets.built.find(asset.name);
            if (found != m_Assets.built.end() && found->second.described == &asset)
                input.assets.push_back({&asset, ClassNames(found->second.scriptClass, found->second.scriptClass != nullptr ? nullptr : found->second.object->GetType())});
        }
        if (m_Tags != nullptr)
        {
            for (uint32_t i = 0; i < TagManager::kLayerCount; ++i)
                input.layerNames.push_back(m_Tags->LayerToString(i).c_str());
            // Collision pairs refused already count as none: their problems are reported.
            if (!m_LayerCollisionsRefused && !LayerCollisionRows2D(*m_Tags, m_Description, input.collisionRows))
                return false;
        }
        for (const DescribedName& layer : m_Description.sortingLayers)
            input.sortingLayers.push_back(layer.name);
        input.musicProblems = m_MusicProblems;
        return CheckGameContent(input, m_Description);
    }

    bool UsesScripts() const
    {
        if (!m_Description.scripts.empty() || !m_Description.executionOrders.empty())
            return true;
        for (const DescribedAsset& asset : m_Description.assets)
            if (!asset.script.empty())
                return true;
        struct Walk
        {
            static bool Any(const std::vector<DescribedObject>& objects)
            {
                for (const DescribedObject& object : objects)
                {
                    for (const DescribedComponent& component : object.components)
                        if (component.className.empty())
                            return true;
                    if (Any(object.children))
                        return true;
                }
                return false;
            }
        };
        for (const DescribedScene& scene : m_Description.scenes)
            if (Walk::Any(scene.roots))
                return true;
        return false;
    }

    // The game's assemblies and the runtime over them; without scripts the scripting manager
    // lists the engine's assemblies alone, with scripts taken as named the engine's and the named
    // game assembly, unopened.
    bool StartScripts()
    {
        if (!m_Settings.scriptClass.empty())
        {
            if (m_MonoManager == nullptr)
                return Fail(ContentLocation(), "this build writes no MonoManager for the scripts");
            m_MonoManager->AddEngineAssemblies();
            m_MonoManager->AddAssembly(m_Settings.scriptAssembly.c_str(), kContentGameAssemblyType);
            return true;
        }
        if (!UsesScripts())
        {
            if (m_MonoManager != nullptr)
                m_MonoManager->AddEngineAssemblies();
            return true;
        }
        // Whatever names a script class waits for the scripts: without them it is left out quietly.
        m_ScriptsRefused = true;
        if (m_MonoManager == nullptr)
            return Fail(ContentLocation(), "this build writes no MonoManager for the scripts");
        if (!MakeFolder(m_StagedManaged) || !m_Scripts.Prepare(m_Description, m_StagedManaged, m_Description))
            return false;
        m_ScriptsStarted = m_Scripts.Start(*m_MonoManager, m_Description);
        m_ScriptsRefused = !m_ScriptsStarted;
        return m_ScriptsStarted;
    }

    // The script record of a class in "globalgamemanagers.assets" (local IDs from 2), made on
    // first use.
    MonoScript* ScriptOf(ScriptingClassPtr klass)
    {
        const auto found = m_ScriptOfClass.find(klass);
        if (found != m_ScriptOfClass.end())
            return found->second;
        MonoScript* script = m_ManagerAssets.Add<MonoScript>();
        if (script == nullptr)
            return nullptr;
        script->InitializeFromClass(klass);
        script->SetName(script->GetScriptClassName().c_str());
        script->SetScriptClass(klass);
        m_ScriptOfClass[klass] = script;
        m_ScriptOrder.push_back(script);
        return script;
    }

    // The one script record of the class the settings name, made on first use: its names as
    // given, no class behind it.
    MonoScript* NamedScript()
    {
        if (m_NamedScript != nullptr)
            return m_NamedScript;
        m_NamedScript = m_ManagerAssets.Add<MonoScript>();
        if (m_NamedScript == nullptr)
            return nullptr;
        const std::string& fullName = m_Settings.scriptClass;
        const size_t dot = fullName.rfind('.');
        m_NamedClass = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        m_NamedNamespace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
        m_NamedScript->SetName(m_NamedClass.c_str());
        m_ScriptOrder.push_back(m_NamedScript);
        return m_NamedScript;
    }

    bool MakeSceneFiles()
    {
        if (m_ManagerAssets.Add<PreloadData>() == nullptr)
            return false;
        if (!m_Settings.scene)
            return true;
        bool ok = true;
        // Components reset as in the player, against the build's graphics settings (a sprite
        // renderer takes the sprites' default material from them).
        const RunningManagerScope graphics(kGraphicsSettings, m_Managers.Find("GraphicsSettings"));
        for (size_t i = 0; i < m_Description.scenes.size(); ++i)
        {
            m_SceneFiles.push_back(std::make_unique<ContentFileObjects>(LevelFileName(i)));
            m_SceneFiles.push_back(std::make_unique<ContentFileObjects>(SharedAssetsFileName(i)));
            SceneBuild scene;
            scene.described = &m_Description.scenes[i];
            scene.level = m_SceneFiles[m_SceneFiles.size() - 2].get();
            scene.shared = m_SceneFiles.back().get();
            if (scene.shared->Add<PreloadData>() == nullptr)
                return false;
            // The assets and prefabs live beside the first scene.
            if (i == 0)
            {
                ok = MakeAssets(*scene.shared) && ok;
                ok = MakePrefabs(*scene.shared) && ok;
            }
            for (const DescribedObject& root : scene.described->roots)
                ok = MakeObject(scene, root, nullptr) && ok;
            m_Scenes.push_back(std::move(scene));
        }
        return ok;
    }

    // Every scene carries its lighting managers (the classes this build has), after its objects,
    // with the fields the scene's "settings" give; their references name the scene's objects and
    // the assets (a lightmap texture), which the scene preloads.
    bool MakeSceneManagers(SceneBuild& scene)
    {
        SceneReferences references(*scene.described, scene.byPath, m_Assets, m_PrefabObjects);
        for (int32_t slot : {kRenderSettings, kLightmapSettings})
        {
            const TypeRecord* type = FindTypeByName(GetManagerClassName(slot));
            if (type != nullptr && type->factory != nullptr && !type->isAbstract && scene.level->Add(type) == nullptr)
                return false;
        }
        bool ok = true;
        for (size_t i = 0; i < scene.described->settings.size(); ++i)
        {
            const DescribedSettings& settings = scene.described->settings[i];
            for (size_t j = 0; j < i; ++j)
                if (scene.described->settings[j].className == settings.className)
                    ok = Fail(settings.at, "the settings of " + settings.className + " are given twice");
            Object* manager = scene.level->Find(settings.className.c_str());
            if (manager == nullptr || !manager->Is<LevelGameManager>())
            {
                ok = Fail(settings.at, "this build writes no scene manager named '" + settings.className + "'");
                continue;
            }
            ContentFieldOwner owner;
            owner.name = "settings of " + settings.className;
            owner.references = &references;
            ok = SetNativeFieldValues(*manager, settings.fields, owner, {}, m_Description) && ok;
        }
        ok = MakeSceneGIData(scene) && ok;
        if (PreloadData* preload = scene.shared != nullptr ? static_cast<PreloadData*>(scene.shared->Find("PreloadData")) : nullptr)
            for (int32_t asset : references.ReferencedAssets())
                if (std::find(preload->GetAssets().begin(), preload->GetAssets().end(), asset) == preload->GetAssets().end())
                    preload->GetAssets().push_back(asset);
        return ok;
    }

    // The scene's GI data: its mapping into the scene's lightmap settings, its files written with
    // the rest.
    bool MakeSceneGIData(SceneBuild& scene)
    {
        const DescribedScene& described = *scene.described;
        if (described.gi == nullptr)
            return true;
        const ContentLocation at = described.at.Member("gi");
        DescribedGIData data;
        if (!ReadGIDataDescription(*described.gi, at, data, m_Description))
            return false;
        Object* manager = scene.level->Find("LightmapSettings");
        if (manager == nullptr || !manager->Is<LightmapSettings>())
            return Fail(at, "this build writes no LightmapSettings to hold the scene's GI mapping");
        // Each system's renderers, which take its atlas as their real-time lightmap.
        std::vector<std::vector<int32_t>> rendererIDs(data.systems.size());
        bool ok = true;
        for (size_t s = 0; s < data.systems.size(); ++s)
        {
            const DescribedGISystem& system = data.systems[s];
            for (size_t r = 0; r < system.renderers.size(); ++r)
            {
                const auto found = scene.byPath.find(system.renderers[r]);
                Renderer* renderer = nullptr;
                if (found != scene.byPath.end())
                    for (const BuiltComponent& entry : found->second->components)
                        if (renderer == nullptr && entry.scriptClass == nullptr && entry.component->Is<Renderer>())
                            renderer = static_cast<Renderer*>(entry.component);
                if (renderer == nullptr)
                {
                    ok = Fail(system.rendererPlaces[r], found == scene.byPath.end() ? "no object '" + system.renderers[r] + "' in scene '" + described.name + "'"
                                                                                    : "the object '" + system.renderers[r] + "' has no renderer");
                    continue;
                }
                BaseRendererData& rendererData = renderer->GetRendererData();
                rendererData.dynamicLightmapIndex = uint16_t(system.atlas);
                rendererData.dynamicLightmapST = GISystemLightmapST(data, system);
                rendererIDs[s].push_back(renderer->GetInstanceID());
            }
        }
        if (!ok)
            return false;
        const std::string path = described.path.empty() ? "Assets/Scenes/" + described.name + ".scene" : described.path;
        FillGISceneMapping(data, path, rendererIDs, static_cast<LightmapSettings*>(manager)->GetEnlightenSceneMapping());
        m_GIData.emplace_back(path, std::move(data));
        return true;
    }

    // "kestu default resources": the built-in spot-light cookie the render settings load by name,
    // the built-in font, and the engine's own shaders under the local IDs the player looks them up
    // by, each listed by name in the script mapper.
    bool MakeBuiltinResources()
    {
        if (!m_Settings.scene)
            return true;
        Object* cookie = m_BuiltinResources.Add(TypeOf<Texture2D>(), kSpotCookieLocalID);
        if (cookie == nullptr)
            return false;
        cookie->SetName("Soft.psd");
        Object* font = m_BuiltinResources.Add(TypeOf<TextRendering::Font>(), kBuiltinFontLocalID);
        Object* fontTexture = m_BuiltinResources.Add(TypeOf<Texture2D>(), kBuiltinFontTextureLocalID);
        if (font == nullptr || fontTexture == nullptr || !WriteBuiltinFont(static_cast<TextRendering::Font&>(*font), static_cast<Texture2D&>(*fontTexture)))
            return false;
        m_Assets.builtins["Soft.psd"] = {cookie};
        m_Assets.builtins[font->GetName()] = {font, fontTexture};
        return MakeEngineLogo() && MakeBuiltinShaders();
    }

    // "KestuSplash-cube.png": the splash screen tints it white or black by the logo style, so its
    // texels are white and its alpha draws the shape, a cube seen from a corner (a hexagon of
    // 16 x 16 texels, point-filtered and clamped); the sprite covers the whole texture.
    bool MakeEngineLogo()
    {
        auto* texture = static_cast<Texture2D*>(m_BuiltinResources.Add(TypeOf<Texture2D>(), kEngineLogoTextureLocalID));
        auto* sprite = static_cast<Sprite*>(m_BuiltinResources.Add(TypeOf<Sprite>(), kEngineLogoSpriteLocalID));
        if (texture == nullptr || sprite == nullptr || !texture->InitTexture(kEngineLogoSide, kEngineLogoSide, kTexFormatRGBA32, 0))
            return Fail(ContentLocation(), "the engine logo could not be made");
        texture->SetName("KestuSplash-cube.png");
        uint8_t* bytes = texture->GetImageData()->GetImageData(0, 0);
        const float half = kEngineLogoSide * 0.5f;
        for (int y = 0; y < kEngineLogoSide; ++y)
            for (int x = 0; x < kEngineLogoSide; ++x)
            {
                const float u = std::fabs(x + 0.5f - half), v = std::fabs(y + 0.5f - half);
                uint8_t* at = bytes + (y * kEngineLogoSide + x) * 4;
                at[0] = at[1] = at[2] = 255;
                at[3] = u <= half - 1.0f && v + 0.5f * u <= half - 0.5f ? 255 : 0;
            }
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        sprite->SetName("KestuSplash-cube.png");
        sprite->SetRect(Rectf(0, 0, float(kEngineLogoSide), float(kEngineLogoSide)));
        sprite->SetPivot(Vector2f(0.5f, 0.5f));
        sprite->SetPixelsToUnits(100.0f);
        sprite->GetRenderData().texture = PPtr<Texture2D>(texture->GetInstanceID());
        m_Assets.builtins["KestuSplash-cube.png"] = {sprite, texture};
        DescribedAsset described;
        described.name = "KestuSplash-cube.png";
        return WriteSpriteAsset(described, *sprite, m_Description);
    }

    // The GUI's default skin, "GameSkin/GameSkin.guiskin": a GUISkin of the engine's GUI assembly
    // with its built-in styles, for builds whose scripts run (only scripts ask for it); without
    // the GUI assembly there is none.
    bool MakeDefaultSkin()
    {
        if (!m_Settings.scene || !m_ScriptsStarted)
            return true;
        std::string problem;
        ScriptingClassPtr klass = m_Scripts.FindClass("KestuEngine.GUISkin", "KestuEngine.IMGUIModule.dll", problem);
        if (klass == nullptr)
            return true;
        MonoScript* script = ScriptOf(klass);
        auto* skin = static_cast<MonoBehaviour*>(m_BuiltinResources.Add(TypeOf<MonoBehaviour>(), kDefaultSkinLocalID));
        if (script == nullptr || skin == nullptr)
            return Fail(ContentLocation(), "the GUI's default skin could not be made");
        skin->SetHostedScript(script);
        skin->SetName("GameSkin/GameSkin.guiskin");
        GUIStyle* box = DefaultSkinStyle(*skin, klass, "styleSlot1");
        Texture2D* boxTexture = MakeDefaultSkinBoxTexture();
        if (box == nullptr || boxTexture == nullptr)
            return Fail(ContentLocation(), "the GUI's default skin could not be made");
        box->m_Normal.m_Background = PPtr<Object>(boxTexture->GetInstanceID());
        box->m_Normal.m_TextColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
        box->m_Border = RectOffset{1, 1, 1, 1};
        box->m_Padding = RectOffset{4, 4, 4, 4};
        box->m_Margin = RectOffset{4, 4, 4, 4};
        box->m_Alignment = 1;
        std::map<int64_t, int32_t> textures;
        for (const DefaultSkinTexture& made : kDefaultSkinTextures)
        {
            Texture2D* texture = MakeDefaultSkinTexture(made);
            if (texture == nullptr)
                return Fail(ContentLocation(), "the GUI's default skin could not be made");
            textures[made.localID] = texture->GetInstanceID();
        }
        for (const DefaultSkinStyleData& data : kDefaultSkinStyles)
        {
            GUIStyle* style = DefaultSkinStyle(*skin, klass, data.slot);
            if (style == nullptr)
                return Fail(ContentLocation(), "the GUI's default skin could not be made");
            GUIStyleState* const states[7] = {&style->m_Normal, &style->m_Hover, &style->m_Active, &style->m_Focused, &style->m_OnNormal,
                &style->m_OnHover, &style->m_OnActive};
            for (int i = 0; i < 7; ++i)
            {
                states[i]->m_TextColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
                if (data.backgrounds[i] != 0)
                    states[i]->m_Background = PPtr<Object>(textures[data.backgrounds[i]]);
            }
            style->m_OnFocused.m_TextColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
            style->m_Border = data.border;
            style->m_Margin = data.margin;
            style->m_Padding = data.padding;
            style->m_Alignment = data.alignment;
            style->m_WordWrap = data.wordWrap;
            style->m_TextClipping = data.textClipping;
            style->m_ContentOffset = data.contentOffset;
            style->m_FixedWidth = data.fixedWidth;
            style->m_FixedHeight = data.fixedHeight;
            style->m_StretchWidth = data.stretchWidth;
            style->m_StretchHeight = data.stretchHeight;
        }
        // No custom styles: the one empty entry a new skin starts with would be stored as a
        // style named "".
        ScriptingFieldPtr custom = ScriptingClassGetFieldFromName(klass, "m_CustomStyles");
        ScriptingClassPtr styleClass = custom != nullptr ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(custom)) : nullptr;
        ScriptingArrayPtr none = styleClass != nullptr ? ScriptingArrayNew(styleClass, int32_t(sizeof(void*)), 0) : nullptr;
        if (none == nullptr || skin->GetInstance() == nullptr)
            return Fail(ContentLocation(), "the GUI's default skin could not be made");
        ScriptingObjectSetFieldReference(skin->GetInstance(), ScriptingFieldGetOffset(custom), reinterpret_cast<ScriptingObjectPtr>(none));
        return true;
    }

    // One of the default skin's ring-and-centre textures.
    Texture2D* MakeDefaultSkinTexture(const DefaultSkinTexture& made)
    {
        auto* texture = static_cast<Texture2D*>(m_BuiltinResources.Add(TypeOf<Texture2D>(), made.localID));
        if (texture == nullptr || !texture->InitTexture(4, 4, kTexFormatRGBA32, 0))
            return nullptr;
        texture->SetName(made.name);
        uint8_t* bytes = texture->GetImageData()->GetImageData(0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool ring = x == 0 || x == 3 || y == 0 || y == 3;
                const ColorRGBA32 texel = ring ? made.ring : made.centre;
                uint8_t* at = bytes + (y * 4 + x) * 4;
                at[0] = texel.r;
                at[1] = texel.g;
                at[2] = texel.b;
                at[3] = texel.a;
            }
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        return texture;
    }

    // The native record of a style slot of the skin's script object, the slot given a new style
    // when it holds none.
    static GUIStyle* DefaultSkinStyle(MonoBehaviour& skin, ScriptingClassPtr skinClass, const char* slot)
    {
        ScriptingObjectPtr instance = skin.GetInstance();
        ScriptingFieldPtr field = instance != nullptr ? ScriptingClassGetFieldFromName(skinClass, slot) : nullptr;
        if (field == nullptr)
            return nullptr;
        const int32_t offset = ScriptingFieldGetOffset(field);
        ScriptingObjectPtr style = *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(instance) + offset);
        if (style == nullptr)
        {
            style = ScriptingObjectNewConstructed(ScriptingClassFromType(ScriptingFieldGetType(field)));
            if (style == nullptr)
                return nullptr;
            ScriptingObjectSetFieldReference(instance, offset, style);
        }
        return *reinterpret_cast<GUIStyle**>(reinterpret_cast<uint8_t*>(style) + kScriptingObjectHeaderSize);
    }

    // "GameSkin/box.png": 4 x 4 texels, point-filtered and clamped, nine-sliced by a border of
    // one: its four corners in four colours, each edge in a colour of its own, the centre in one.
    Texture2D* MakeDefaultSkinBoxTexture()
    {
        auto* texture = static_cast<Texture2D*>(m_BuiltinResources.Add(TypeOf<Texture2D>(), kDefaultSkinBoxLocalID));
        if (texture == nullptr || !texture->InitTexture(4, 4, kTexFormatRGBA32, 0))
            return nullptr;
        texture->SetName("GameSkin/box.png");
        uint8_t* bytes = texture->GetImageData()->GetImageData(0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const ColorRGBA32 texel = kDefaultSkinBoxTexels[DefaultSkinBoxPart(x, y)];
                uint8_t* at = bytes + (y * 4 + x) * 4;
                at[0] = texel.r;
                at[1] = texel.g;
                at[2] = texel.b;
                at[3] = texel.a;
            }
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        return texture;
    }

    bool MakeBuiltinShaders()
    {
        ScriptMapper* mapper = static_cast<ScriptMapper*>(m_Managers.Find("ScriptMapper"));
        for (const ContentBuiltinShader& builtin : kContentBuiltinShaders)
        {
            Shader* shader = static_cast<Shader*>(m_BuiltinResources.Add(TypeOf<Shader>(), builtin.localID));
            ShaderWriteOutput output;
            const std::string path = std::string(KESTU_CONTENT_SHADERS_DIR) + "/" + builtin.description;
            if (shader == nullptr || !BuildShaderFromFile(path, *shader, output))
            {
                for (const std::string& error : output.errors)
                    m_Description.AddError(ContentLocation(), error);
                return shader != nullptr && Fail(ContentLocation(), "the built-in shader " + path + " could not be built");
            }
            if (mapper != nullptr)
                mapper->AddShader(PPtr<Shader>(shader), shader->GetShaderName());
            m_Shaders[shader->GetShaderName()] = shader;
            m_Assets.builtins[shader->GetShaderName()].push_back(shader);
        }
        AssignBuiltinShaderSettings();
        return MakeSpritesDefaultMaterial() && MakeBuiltinFontMaterial();
    }

    // Lights' halos and lens flares, the cameras' depth-normals texture, motion vectors and
    // screen-space shadows draw with the built-in shaders of these settings.
    void AssignBuiltinShaderSettings()
    {
        GraphicsSettings* graphics = static_cast<GraphicsSettings*>(m_Managers.Find("GraphicsSettings"));
        if (graphics == nullptr)
            return;
        const std::pair<BuiltinShaderSettings*, const char*> uses[] = {{&graphics->m_LightHalo, "Hidden/Internal-Halo"},
            {&graphics->m_LensFlare, "Hidden/Internal-Flare"}, {&graphics->m_DepthNormals, "Hidden/Internal-DepthNormalsTexture"},
            {&graphics->m_MotionVectors, "Hidden/Internal-MotionVectors"}, {&graphics->m_ScreenSpaceShadows, "Hidden/Internal-ScreenSpaceShadows"}};
        for (const auto& [settings, name] : uses)
            if (Shader* shader = FindShader(name))
            {
                settings->m_Mode = 1;
                settings->m_Shader = PPtr<Shader>(shader);
            }
    }

    // The built-in font draws with this material: the text shader over the font's texture.
    bool MakeBuiltinFontMaterial()
    {
        auto* font = static_cast<TextRendering::Font*>(m_BuiltinResources.Find("Font"));
        const auto shader = m_Shaders.find("GUI/Text Shader");
        Material* material = static_cast<Material*>(m_BuiltinResources.Add(TypeOf<Material>(), kBuiltinFontMaterialLocalID));
        if (font == nullptr || material == nullptr || shader == m_Shaders.end())
            return Fail(ContentLocation(), "the built-in font's material could not be made");
        material->SetName("Arial.ttf");
        material->SetShader(shader->second);
        m_Assets.builtins["Arial.ttf"].push_back(material);
        KestuTexEnv texture;
        texture.m_Texture = PPtr<Object>(font->GetTexture().GetInstanceID());
        material->GetWritableSavedProperties().GetOrAddTexEnv(FastPropertyName("_MainTex")) = texture;
        font->SetMaterial(PPtr<Material>(material));
        return true;
    }

    // Sprites draw with this material unless the settings name another.
    bool MakeSpritesDefaultMaterial()
    {
        const auto shader = m_Shaders.find("Sprites/Default");
        Material* material = static_cast<Material*>(m_BuiltinResources.Add(TypeOf<Material>(), kSpritesDefaultMaterialLocalID));
        if (material == nullptr || shader == m_Shaders.end())
            return Fail(ContentLocation(), "the sprites' default material could not be made");
        material->SetName("Sprites-Default");
        material->SetShader(shader->second);
        m_Assets.builtins["Sprites-Default"] = {material};
        if (GraphicsSettings* graphics = static_cast<GraphicsSettings*>(m_Managers.Find("GraphicsSettings")))
            graphics->m_SpritesDefaultMaterial = PPtr<Material>(material);
        return true;
    }

    Shader* FindShader(const std::string& name) const
    {
        const auto found = m_Shaders.find(name);
        return found != m_Shaders.end() ? found->second : nullptr;
    }


    // Each prefab's hierarchy, in the assets' file; filled like a scene's.
    bool MakePrefabs(ContentFileObjects& file)
    {
        bool ok = true;
        m_Prefabs.reserve(m_Description.prefabs.size());
        for (const DescribedScene& described : m_Description.prefabs)
        {
            m_Prefabs.emplace_back();
            SceneBuild& prefab = m_Prefabs.back();
            prefab.described = &described;
            prefab.level = &file;
            prefab.shared = nullptr;
            for (const DescribedObject& root : described.roots)
                ok = MakeObject(prefab, root, nullptr) && ok;
        }
        for (const SceneBuild& prefab : m_Prefabs)
            m_PrefabObjects[prefab.described->name] = &prefab.byPath;
        return ok;
    }

    // The content's own shaders first: its materials find them by name.
    bool MakeShaderAssets(ContentFileObjects& file)
    {
        bool ok = true;
        ScriptMapper* mapper = static_cast<ScriptMapper*>(m_Managers.Find("ScriptMapper"));
        for (const DescribedAsset& asset : m_Description.assets)
        {
            if (asset.shaderFile.empty())
                continue;
            Shader* shader = static_cast<Shader*>(file.Add(TypeOf<Shader>()));
            ShaderWriteOutput output;
            if (shader == nullptr || !BuildShaderFromFile(asset.shaderFile, *shader, output))
            {
                for (const std::string& error : output.errors)
                    m_Description.AddError(asset.at.Member("file"), error);
                ok = Fail(asset.at.Member("file"), "the shader " + asset.shaderFile + " could not be built");
                m_Description.refusedAssets.insert(asset.name);
                continue;
            }
            if (m_Shaders.count(shader->GetShaderName()) != 0)
            {
                ok = Fail(asset.at.Member("file"), std::string("the build already writes a shader '") + shader->GetShaderName() + "'");
                continue;
            }
            if (mapper != nullptr)
                mapper->AddShader(PPtr<Shader>(shader), shader->GetShaderName());
            m_Shaders[shader->GetShaderName()] = shader;
            m_Assets.builtins[shader->GetShaderName()].push_back(shader);
            m_Assets.built[asset.name] = BuiltAsset{&asset, shader};
        }
        return ok;
    }

    bool MakeAssets(ContentFileObjects& file)
    {
        bool ok = MakeShaderAssets(file);
        for (const DescribedAsset& asset : m_Description.assets)
        {
            if (!asset.shaderFile.empty())
                continue;
            const auto earlier = m_Assets.built.find(asset.name);
            if (earlier != m_Assets.built.end())
            {
                ok = Fail(asset.at.Member("name"), "two assets are named '" + asset.name + "' (the other at " + earlier->second.described->at.Describe() + ")");
                continue;
            }
            if (!asset.script.empty())
            {
                if (!MakeScriptAsset(file, asset))
                {
                    ok = false;
                    if (m_Assets.built.count(asset.name) == 0)
                        m_Description.refusedAssets.insert(asset.name);
                }
                continue;
            }
            if (asset.className == kMixerControllerClass)
            {
                AssetReferences references(m_Assets);
                std::vector<std::pair<std::string, Object*>> named;
                if (!WriteMixerAsset(asset, [&file](const TypeRecord* type) { return file.Add(type); }, references, m_Description, named))
                {
                    ok = false;
                    if (named.empty())
                        m_Description.refusedAssets.insert(asset.name);
                }
                for (const auto& [name, object] : named)
                {
                    const auto [entry, added] = m_Assets.built.emplace(name, BuiltAsset{&asset, object});
                    if (!added)
                        ok = Fail(asset.at.Member("name"), "two assets are named '" + name + "' (the other at " + entry->second.described->at.Describe() + ")");
                }
                continue;
            }
            const TypeRecord* type = FindTypeByName(asset.className.c_str());
            if (type == nullptr || type->factory == nullptr || type->isAbstract || !TypeIsNamed(type, "NamedObject") ||
                TypeIsNamed(type, "GameManager") || TypeIsNamed(type, "MonoScript"))
            {
                ok = Fail(asset.at.Member("class"), "unknown asset class '" + asset.className + "'");
                m_Description.refusedAssets.insert(asset.name);
                continue;
            }
            Object* object = file.Add(type);
            if (object == nullptr)
                return false;
            if (!asset.controllerFile.empty())
                ok = CompileControllerAsset(file, asset, static_cast<AnimatorController&>(*object)) && ok;
            if (!asset.clipFile.empty())
                ok = BuildClipAsset(asset, static_cast<AnimationClip&>(*object)) && ok;
            if (asset.audio != nullptr)
            {
                AudioClip& clip = static_cast<AudioClip&>(*object);
                if (WriteAudioClipAsset(asset, clip, m_Resources, m_Description))
                    m_Manifest.clips.push_back({asset.name, clip.GetResource().m_Source.c_str(), clip.GetResource().m_Offset, clip.GetResource().m_Size,
                        clip.GetFrequency(), clip.GetSampleCount(), clip.GetCompressionFormat() != 0});
                else
                    ok = false;
            }
            if (asset.texture != nullptr)
                ok = WriteTexture2DAsset(asset, static_cast<Texture2D&>(*object), m_StreamFile, m_Description) && ok;
            if (asset.video != nullptr)
                ok = WriteVideoClipAsset(asset, static_cast<VideoClip&>(*object), m_Resources, m_Description) && ok;
            object->SetName(asset.name.c_str());
            AssetReferences references(m_Assets);
            ContentFieldOwner owner;
            owner.name = "asset '" + asset.name + "'";
            owner.references = &references;
            // The fields reach the object through a copy in memory, which leaves out the pixels of
            // a texture that is not readable: the copy is made readable, and the texture keeps its
            // readability unless a field sets it.
            Texture2D* unreadable = asset.texture != nullptr && !static_cast<Texture2D&>(*object).IsReadable() ? static_cast<Texture2D*>(object) : nullptr;
            if (unreadable != nullptr)
                unreadable->SetIsReadable(true);
            ok = SetNativeFieldValues(*object, asset.fields, owner, {"m_Name"}, m_Description) && ok;
            if (unreadable != nullptr &&
                std::none_of(asset.fields.begin(), asset.fields.end(), [](const DescribedField& field) { return field.name == "m_IsReadable"; }))
                unreadable->SetIsReadable(false);
            if (asset.className == "Sprite")
                ok = WriteSpriteAsset(asset, static_cast<Sprite&>(*object), m_Description) && ok;
            if (asset.mesh != nullptr)
                ok = WriteMeshAsset(asset, static_cast<Mesh&>(*object), m_StreamFile, m_Description) && ok;
            if (asset.className == "SpriteAtlas")
                ok = WriteSpriteAtlasAsset(asset, static_cast<SpriteAtlas&>(*object), m_Description) && ok;
            if (asset.material != nullptr)
                ok = WriteMaterialAsset(asset, static_cast<Material&>(*object), [this](const std::string& name) { return FindShader(name); }, references,
                         m_Description) && ok;
            if (asset.variants != nullptr)
                ok = WriteVariantCollectionAsset(asset, static_cast<ShaderVariantCollection&>(*object),
                         [this](const std::string& name) { return FindShader(name); }, m_Description) && ok;
            m_Assets.built[asset.name] = BuiltAsset{&asset, object};
        }
        return ok;
    }

    bool MakeControllerBehaviours(ContentFileObjects& file, const DescribedAsset& asset, AnimatorController& controller,
        const ControllerCompileOutput& output)
    {
        const std::vector<std::string>& scripts = output.behaviourScripts;
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::Animation);
        bool ok = true;
        for (size_t i = 0; i < scripts.size(); ++i)
        {
            const std::string& name = scripts[i];
            std::string problem;
            ScriptingClassPtr klass = m_Scripts.FindClass(name, std::string(), problem);
            MonoScript* script = klass != nullptr ? ScriptOf(klass) : nullptr;
            if (script == nullptr || script->GetScriptType() != kScriptTypeScriptableObject)
            {
                // Once per class, however many states list it.
                if (std::find(scripts.begin(), scripts.begin() + ptrdiff_t(i), name) != scripts.begin() + ptrdiff_t(i))
                {
                    ok = false;
                    continue;
                }
                ok = Fail(asset.at.Member("controller"), "asset '" + asset.name + "': the state behaviour '" + name + "' " +
                                                             (klass == nullptr ? "is no class of the game's assemblies" : "is no StateMachineBehaviour"));
                continue;
            }
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(file.Add(TypeOf<MonoBehaviour>()));
            if (behaviour == nullptr)
                return false;
            behaviour->SetHostedScript(script);
            behaviours.push_back(PPtr<MonoBehaviour>(behaviour->GetInstanceID()));
            if (i < output.behaviourFields.size() && !output.behaviourFields[i].empty())
                ok = SetControllerBehaviourFields(*behaviour, asset, name, output.behaviourFields[i]) && ok;
        }
        if (ok)
        {
            const StateMachineBehaviourVectorDescription description = controller.GetBehaviourVectorDescription();
            controller.SetBehaviours(behaviours, description);
        }
        return ok;
    }

    // A state behaviour's field values, given in the controller's description, filled like a
    // script asset's (references name assets described before the controller).
    bool SetControllerBehaviourFields(MonoBehaviour& behaviour, const DescribedAsset& asset, const std::string& script, const std::string& text)
    {
        JsonDocument& values = m_Description.MakeValue();
        values.Parse(text.c_str(), text.size());
        const ContentLocation at = asset.at.Member("controller");
        if (values.HasParseError() || !values.IsObject())
            return Fail(at, "asset '" + asset.name + "': the field values of the state behaviour '" + script + "' are no object");
        std::vector<DescribedField> fields;
        for (auto it = values.MemberBegin(); it != values.MemberEnd(); ++it)
            fields.push_back(DescribedField{it->name.GetString(), &it->value, at.Member(script.c_str()).Member(it->name.GetString())});
        AssetReferences references(m_Assets);
        ContentFieldOwner owner;
        owner.name = "asset '" + asset.name + "', state behaviour '" + script + "'";
        owner.references = &references;
        owner.trees = &m_Trees;
        return SetScriptFieldValues(behaviour, fields, owner, m_Description);
    }

    // A script asset: a behaviour without game object hosting a ScriptableObject class, its
    // fields filled like a scene behaviour's.
    bool MakeScriptAsset(ContentFileObjects& file, const DescribedAsset& asset)
    {
        const std::string where = "asset '" + asset.name + "'";
        if (!m_ScriptsStarted && m_ScriptsRefused)
            return Fail(asset.at.Member("script"), std::string());
        if (!m_ScriptsStarted)
            return Fail(asset.at.Member("script"), where + ": " + (m_Settings.scriptClass.empty() ? "no script class '" + asset.script + "'" : "scripts are taken as named"));
        std::string problem;
        ScriptingClassPtr klass = m_Scripts.FindClass(asset.script, asset.assembly, problem);
        if (klass == nullptr)
            return Fail(asset.at.Member("script"), where + ": " + problem);
        MonoScript* script = ScriptOf(klass);
        if (script == nullptr)
            return false;
        if (script->GetScriptType() != kScriptTypeScriptableObject)
            return Fail(asset.at.Member("script"), where + ": the script class '" + asset.script + "' is no ScriptableObject");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(file.Add(TypeOf<MonoBehaviour>()));
        if (behaviour == nullptr)
            return false;
        behaviour->SetHostedScript(script);
        behaviour->SetName(asset.name.c_str());
        AssetReferences references(m_Assets);
        ContentFieldOwner owner;
        owner.name = where;
        owner.references = &references;
        owner.trees = &m_Trees;
        const bool ok = SetScriptFieldValues(*behaviour, asset.fields, owner, m_Description);
        m_Assets.built[asset.name] = BuiltAsset{&asset, behaviour, klass};
        return ok;
    }

    // The controller's clips are the clip assets described before it, by the names of its clip
    // list (a name no asset has stays empty, with a warning); its behaviours are made beside it,
    // one instance of the named class per entry, when the build has scripts.
    bool CompileControllerAsset(ContentFileObjects& file, const DescribedAsset& asset, AnimatorController& controller)
    {
        ControllerCompileOutput output;
        const bool compiled = CompileControllerFile(asset.controllerFile, controller, output);
        m_MusicProblems.insert(m_MusicProblems.end(), output.musicRuleProblems.begin(), output.musicRuleProblems.end());
        if (compiled && !SetControllerClips(asset, controller, output.clipNames))
            return false;
        if (compiled && m_ScriptsStarted && !output.behaviourScripts.empty() && !MakeControllerBehaviours(file, asset, controller, output))
            return false;
        for (const std::string& error : output.errors)
            Fail(asset.at.Member("controller"), error);
        return compiled;
    }

    bool SetControllerClips(const DescribedAsset& asset, AnimatorController& controller, const std::vector<std::string>& names)
    {
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::Animation);
        bool ok = true;
        for (const std::string& name : names)
        {
            const auto found = m_Assets.built.find(name);
            if (found == m_Assets.built.end() && m_Description.refusedAssets.count(name) != 0)
            {
                ok = false;
                continue;
            }
            if (found == m_Assets.built.end())
            {
                WarningStringMsg("%s: asset '%s': no animation clip asset is named '%s' (described before the controller): its states play "
                                 "no clip.",
                    asset.at.Describe().c_str(), asset.name.c_str(), name.c_str());
                clips.push_back(PPtr<AnimationClip>());
                continue;
            }
            Object& object = *found->second.object;
            if (found->second.scriptClass != nullptr || !TypeIsNamed(object.GetType(), "AnimationClip"))
            {
                ok = Fail(asset.at.Member("controller"), "asset '" + asset.name + "': the clip '" + name + "' is an asset of another class");
                continue;
            }
            clips.push_back(PPtr<AnimationClip>(object.GetInstanceID()));
        }
        if (ok)
            controller.SetAnimationClips(clips);
        return ok;
    }

    // Text references of a clip: assets described before it, and script classes of the build.
    class ClipAssetReferences : public ClipReferences
    {
    public:
        explicit ClipAssetReferences(ContentBuild& build) : m_Build(build) {}

        int32_t Asset(const JsonValue& value, std::string& problem) override
        {
            if (value.GetStringLength() < 2 || value.GetString()[0] != '@')
            {
                problem = "an asset is named \"@<name>\"";
                return 0;
            }
            const JsonValue name(rapidjson::StringRef(value.GetString() + 1, value.GetStringLength() - 1));
            return ResolveAssetReference(m_Build.m_Assets, name, "Object", problem);
        }

        int32_t Script(const std::string& className, std::string& problem) override
        {
            if (!m_Build.m_ScriptsStarted)
            {
                problem = m_Build.m_ScriptsRefused ? std::string() : "the build has no scripts for the script class '" + className + "'";
                return 0;
            }
            ScriptingClassPtr klass = m_Build.m_Scripts.FindClass(className, std::string(), problem);
            MonoScript* script = klass != nullptr ? m_Build.ScriptOf(klass) : nullptr;
            return script != nullptr ? script->GetInstanceID() : 0;
        }

    private:
        ContentBuild& m_Build;
    };

    bool BuildClipAsset(const DescribedAsset& asset, AnimationClip& clip)
    {
        ClipAssetReferences references(*this);
        ClipWriteOutput output;
        const bool built = BuildClipFromFile(asset.clipFile, clip, output, &references);
        for (const std::string& error : output.errors)
            Fail(asset.at.Member("clip"), "asset '" + asset.name + "': " + error);
        return built;
    }

    // The game object, its transform and components (made bare), then its children; local IDs
    // follow that order. The game object stays inactive while it is built.
    bool MakeObject(SceneBuild& scene, const DescribedObject& described, Transform* parent)
    {
        const std::string where = "scene '" + scene.described->name + "', object '" + described.path + "'";
        GameObject* gameObject = scene.level->Add<GameObject>();
        Transform* transform = static_cast<Transform*>(
            scene.level->Add(described.rect || NeedsRectTransform(described) ? TypeOf<UI::RectTransform>() : TypeOf<Transform>()));
        if (gameObject == nullptr || transform == nullptr)
            return false;
        gameObject->SetName(described.name.c_str());
        bool ok = true;
        const int32_t tag = m_Tags != nullptr ? m_Tags->StringToTag(described.tag.c_str()) : (described.tag == "Untagged" ? 0 : -1);
        if (tag < 0)
            ok = Fail(described.at.Member("tag"), where + ": unknown tag '" + described.tag + "' (user tags are listed under \"tags\")");
        else
            gameObject->SetTag(uint16_t(tag));
        const int32_t layer = described.layer >= 0 ? described.layer : (m_Tags != nullptr ? m_Tags->StringToLayer(described.layerName.c_str()) : -1);
        if (layer < 0)
            ok = Fail(described.at.Member("layer"), where + ": unknown layer '" + described.layerName + "' (user layers are named under \"layers\")");
        else
            gameObject->SetLayer(uint32_t(layer));
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(transform);
        }

        scene.objects.push_back(std::make_unique<BuiltObject>(BuiltObject{&described, gameObject, transform, {}}));
        BuiltObject& built = *scene.objects.back();
        scene.byPath[described.path] = &built;
        for (const DescribedComponent& component : described.components)
        {
            const size_t made = built.components.size();
            ok = MakeComponent(scene, built, component, where) && ok;
            built.incomplete = built.incomplete || built.components.size() == made;
        }
        // As adding a component does: a built-in component takes the defaults its game object
        // suggests (a video player its camera, renderer or audio source) before the described
        // values.
        for (const BuiltComponent& component : built.components)
            if (component.scriptClass == nullptr && !component.described->className.empty())
                component.component->SmartReset();
        for (const DescribedObject& child : described.children)
            ok = MakeObject(scene, child, transform) && ok;
        return ok;
    }

    bool MakeComponent(SceneBuild& scene, BuiltObject& built, const DescribedComponent& described, const std::string& where)
    {
        if (!described.className.empty())
        {
            const TypeRecord* type = FindTypeByName(described.className.c_str());
            if (type == nullptr || type->factory == nullptr || type->isAbstract || !TypeIsNamed(type, "Component"))
                return Fail(described.at.Member("class"), where + ": unknown component class '" + described.className + "'");
            if (TypeIsNamed(type, "Transform"))
                return Fail(described.at.Member("class"), where + ": the transform comes with the object; its values are \"position\", \"rotation\" and \"scale\"");
            if (TypeIsNamed(type, "MonoBehaviour"))
                return Fail(described.at.Member("class"), where + ": a behaviour names its \"script\"");
            Kestu::Component* component = static_cast<Kestu::Component*>(scene.level->Add(type));
            if (component == nullptr)
                return false;
            built.gameObject->AddComponentInternal(component);
            built.components.push_back(BuiltComponent{component, nullptr, &described});
            return SetEnabled(*component, described, where);
        }
        MonoScript* script = nullptr;
        ScriptingClassPtr klass = nullptr;
        if (!m_Settings.scriptClass.empty())
        {
            // Taken as named: the script record alone, without class, instance or fields.
            if (!described.fields.empty())
                return Fail(described.at.Member("fields"), where + ": the script '" + m_Settings.scriptClass + "' is taken as named and has no fields to set");
            script = NamedScript();
        }
        else
        {
            std::string problem;
            klass = m_ScriptsStarted ? m_Scripts.FindClass(described.script, described.assembly, problem) : nullptr;
            if (klass == nullptr && m_ScriptsRefused)
                return Fail(described.at.Member("script"), std::string());
            if (klass == nullptr)
                return Fail(described.at.Member("script"), where + ": " + (m_ScriptsStarted ? problem : "no script class '" + described.script + "'"));
            script = ScriptOf(klass);
            if (script != nullptr && script->GetScriptType() != kScriptTypeMonoBehaviour)
            {
                const basic_string reason = GetScriptTypeErrorMessage(script->GetScriptType(), script->GetScriptFullClassName().c_str());
                return Fail(described.at.Member("script"), where + ": the script class '" + described.script + "' is no MonoBehaviour" +
                                                               (reason.empty() ? std::string() : std::string(": ") + reason.c_str()));
            }
        }
        MonoBehaviour* behaviour = script != nullptr ? scene.level->Add<MonoBehaviour>() : nullptr;
        if (behaviour == nullptr)
            return false;
        built.gameObject->AddComponentInternal(behaviour);
        // Hosting a script of a class makes the instance, which runs its constructor (the field
        // initialisers); its game object is not active, so nothing of its life cycle runs here.
        behaviour->SetHostedScript(script);
        built.components.push_back(BuiltComponent{behaviour, klass, &described});
        return SetEnabled(*behaviour, described, where);
    }

    bool SetEnabled(Kestu::Component& component, const DescribedComponent& described, const std::string& where)
    {
        if (described.enabled)
            return true;
        if (!component.Is<Behaviour>())
            return Fail(described.at.Member("enabled"), where + ": " + WithArticle(component.GetType()->className) + " cannot be disabled");
        static_cast<Behaviour&>(component).SetEnabled(false);
        return true;
    }

    // The behaviour's stored tree names the fields given by a former name of theirs, one the
    // script class declares, so the file reads as content written before the rename. The data
    // keeps its layout; the first such behaviour of a script in a file gives the names.
    bool StoreUnderFormerNames(ContentFileObjects& file, MonoBehaviour& behaviour, ScriptingClassPtr klass, const DescribedComponent& described,
        const std::string& where)
    {
        if (described.formerNames.empty())
            return true;
        auto tree = std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree);
        GenerateTypeTree(behaviour, *tree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
        bool ok = true;
        for (const auto& [field, former] : described.formerNames)
        {
            const ContentLocation at = described.at.Member("formerNames").Member(field.c_str());
            TypeTreeIterator node = tree->Root().Children();
            while (!node.IsNull() && std::strcmp(node.Name(), field.c_str()) != 0)
                node = node.Next();
            if (node.IsNull())
            {
                ok = Fail(at, where + ": the script stores no field '" + field + "'");
                continue;
            }
            const FieldRenameRegistry::OldNames* names = FieldRenameRegistry::Find(&GetFieldRenameRegistry(), ScriptingClassGetName(klass), field.c_str());
            if (!FieldRenameRegistry::Contains(names, former.c_str()))
            {
                ok = Fail(at, where + ": '" + former + "' is no former name of the field '" + field + "'");
                continue;
            }
            tree->SetName(node, former.c_str());
        }
        if (!ok)
            return false;
        file.SetStoredForm(&behaviour, tree.get(), nullptr);
        m_FormerNameTrees.push_back(std::move(tree));
        return true;
    }

    // A particle system stored as older versions stored it: systems in the same versions share
    // one tree; the bytes are written with the file.
    bool StoreInOlderVersions(ContentFileObjects& file, Kestu::Component& component, const DescribedComponent& described, const std::string& where)
    {
        if (described.formVersion != 0 && component.Is<ParticleSystemRenderer>())
            return StoreRendererInOlderForm(file, static_cast<ParticleSystemRenderer&>(component), described, where);
        if (described.storedVersions.empty() || !component.Is<ParticleSystem>())
            return true;
        ParticleSystem& system = static_cast<ParticleSystem&>(component);
        particleforms::StoredVersions versions;
        const ContentLocation at = described.at.Member("storedVersions");
        for (const auto& [node, version] : described.storedVersions)
        {
            int32_t* slot = node == "ParticleSystem" ? &versions.system
                : node == "InitialModule"            ? &versions.initial
                : node == "EmissionModule"           ? &versions.emission
                : node == "CollisionModule"          ? &versions.collision
                : node == "SubModule"                ? &versions.sub
                : node == "ParticleSystemEmissionBurst" ? &versions.burst
                : node == "ShapeModule"              ? &versions.shape
                : node == "SubEmitterData"           ? &versions.subEmitter
                                                     : nullptr;
            if (slot == nullptr)
                return Fail(at.Member(node.c_str()), where + ": older versions are stored of ParticleSystem, InitialModule, ShapeModule, EmissionModule, CollisionModule, SubModule, ParticleSystemEmissionBurst and SubEmitterData, not of '" + node + "'");
            *slot = version;
        }
        // Systems of version 1 had no inherit-velocity module of its own.
        if (versions.system <= 1)
            versions.omitted.push_back("InheritVelocityModule");
        std::string problem;
        if (!particleforms::CheckStoredVersions(system, versions, problem))
            return Fail(at, where + ": " + problem);
        ParticleStoredForm* form = nullptr;
        for (const std::unique_ptr<ParticleStoredForm>& known : m_ParticleForms)
            if (known->versions == versions)
                form = known.get();
        if (form == nullptr)
        {
            m_ParticleForms.push_back(std::make_unique<ParticleStoredForm>());
            form = m_ParticleForms.back().get();
            form->versions = versions;
            particleforms::BuildStoredParticleSystemTree(system, versions, form->tree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
        }
        file.SetStoredWriter(&system, &form->tree, &WriteParticleStoredForm, &form->versions);
        return true;
    }

    // A particle renderer in the form of an older version: renderers of one form share a tree.
    bool StoreRendererInOlderForm(ContentFileObjects& file, ParticleSystemRenderer& renderer, const DescribedComponent& described, const std::string& where)
    {
        particleforms::StoredRendererForm wanted;
        wanted.version = described.formVersion;
        wanted.omitMask = described.vertexStreamMask < 0;
        wanted.vertexStreamMask = wanted.omitMask ? 27 : described.vertexStreamMask;
        std::string problem;
        if (!particleforms::CheckStoredRendererForm(wanted, problem))
            return Fail(described.at.Member("formVersion"), where + ": " + problem);
        RendererStoredForm* form = nullptr;
        for (const std::unique_ptr<RendererStoredForm>& known : m_RendererForms)
            if (known->form.version == wanted.version && known->form.omitMask == wanted.omitMask && known->form.vertexStreamMask == wanted.vertexStreamMask)
                form = known.get();
        if (form == nullptr)
        {
            m_RendererForms.push_back(std::make_unique<RendererStoredForm>());
            form = m_RendererForms.back().get();
            form->form = wanted;
            particleforms::BuildStoredParticleSystemRendererTree(renderer, wanted, form->tree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
        }
        file.SetStoredWriter(&renderer, &form->tree, &WriteRendererStoredForm, &form->form);
        return true;
    }

    static void WriteRendererStoredForm(Object& object, const void* context, dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        particleforms::WriteStoredParticleSystemRenderer(static_cast<ParticleSystemRenderer&>(object), *static_cast<const particleforms::StoredRendererForm*>(context), bytes, flags);
    }

    static void WriteParticleStoredForm(Object& object, const void* context, dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        particleforms::WriteStoredParticleSystem(static_cast<ParticleSystem&>(object), *static_cast<const particleforms::StoredVersions*>(context), bytes, flags);
    }

    // A canvas text described without a font takes the built-in one, as a label placed on a
    // canvas does; a font given, or settings that are no object (refused as they are), stay.
    std::vector<DescribedField> FieldsWithDefaultFont(const BuiltComponent& component)
    {
        const std::vector<DescribedField>& fields = component.described->fields;
        bool text = false;
        for (ScriptingClassPtr klass = component.scriptClass; klass != nullptr && !text; klass = ScriptingClassGetParent(klass))
            text = std::strcmp(ScriptingClassGetName(klass), "Text") == 0 && std::strcmp(ScriptingClassGetNamespace(klass), "KestuEngine.UI") == 0;
        if (!text || m_Assets.builtins.count(kBuiltinFontName) == 0)
            return fields;
        const auto given = std::find_if(fields.begin(), fields.end(), [](const DescribedField& field) { return field.name == "m_FontSettings"; });
        if (given != fields.end() && (given->value == nullptr || !given->value->IsObject() || given->value->HasMember("m_Font")))
            return fields;
        JsonDocument& settings = m_Description.MakeValue();
        JsonAllocator& allocator = settings.GetAllocator();
        settings.SetObject();
        if (given != fields.end())
            settings.CopyFrom(*given->value, allocator);
        JsonValue font(rapidjson::kObjectType);
        font.AddMember("asset", JsonValue(rapidjson::StringRef(kBuiltinFontName)), allocator);
        settings.AddMember("m_Font", font, allocator);
        std::vector<DescribedField> result = fields;
        if (given != fields.end())
            result[size_t(given - fields.begin())].value = &settings;
        else
            result.push_back(DescribedField{"m_FontSettings", &settings, component.described->at});
        return result;
    }

    // Every value of the scene, once all its objects exist: references may point anywhere in it.
    bool FillScene(SceneBuild& scene)
    {
        SceneReferences references(*scene.described, scene.byPath, m_Assets, m_PrefabObjects);
        bool ok = true;
        for (const std::unique_ptr<BuiltObject>& built : scene.objects)
        {
            const std::string where = "scene '" + scene.described->name + "', object '" + built->described->path + "'";
            ContentFieldOwner transformOwner;
            transformOwner.name = where + ", transform";
            transformOwner.trees = &m_Trees;
            ok = SetNativeFieldValues(*built->transform, built->described->transform, transformOwner, {"m_GameObject", "m_Children", "m_Father"},
                     m_Description) &&
                ok;
            for (const BuiltComponent& component : built->components)
            {
                ContentFieldOwner owner;
                owner.name = where + ", component '" + (component.scriptClass != nullptr ? component.described->script : component.described->className) + "'";
                owner.references = &references;
                owner.trees = &m_Trees;
                if (component.scriptClass != nullptr)
                {
                    ok = SetScriptFieldValues(static_cast<MonoBehaviour&>(*component.component), FieldsWithDefaultFont(component), owner, m_Description) &&
                        ok;
                    ok = StoreUnderFormerNames(*scene.level, static_cast<MonoBehaviour&>(*component.component), component.scriptClass,
                             *component.described, owner.name) &&
                        ok;
                }
                else if (!component.described->className.empty())
                {
                    ok = SetNativeFieldValues(*component.component, component.described->fields, owner, {"m_GameObject", "m_Enabled"}, m_Description) && ok;
                    ok = StoreInOlderVersions(*scene.level, *component.component, *component.described, owner.name) && ok;
                }
            }
            if (built->described->active)
            {
                ContentFieldOwner owner;
                owner.name = where;
                owner.trees = &m_Trees;
                ok = SetNativeFieldValues(*built->gameObject, {DescribedField{"m_IsActive", &ContentTrueValue(), built->described->at}}, owner, {},
                         m_Description) &&
                    ok;
            }
        }
        // The scene's shared-assets file preloads the assets its values name.
        if (PreloadData* preload = scene.shared != nullptr ? static_cast<PreloadData*>(scene.shared->Find("PreloadData")) : nullptr)
        {
            for (int32_t asset : references.ReferencedAssets())
                preload->GetAssets().push_back(asset);
        }
        return ok;
    }

    // The script list of the scripting manager and of the first preload list; the stored form of
    // each script with its assembly name.
    bool Finish()
    {
        PreloadData* preload = static_cast<PreloadData*>(m_ManagerAssets.Find("PreloadData"));
        for (MonoScript* script : m_ScriptOrder)
        {
            ContentScriptRecord record;
            record.name = script->GetName();
            const bool named = script == m_NamedScript;
            record.className = named ? basic_string(m_NamedClass.c_str()) : script->GetScriptClassName();
            record.nameSpace = named ? basic_string(m_NamedNamespace.c_str()) : script->GetNameSpace();
            record.executionOrder = DescribedExecutionOrder(m_Description, record.nameSpace.c_str(), record.className.c_str());
            record.assemblyName = named ? basic_string(m_Settings.scriptAssembly.c_str()) : script->GetAssemblyName();
            if (m_ScriptTree.GetNodes().size() <= 1)
            {
                TypeTreeBuilder builder(m_ScriptTree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
                builder.BeginTransfer("Base", TypeOf<MonoScript>()->className, nullptr, kNoTransferMetaFlags);
                record.Transfer(builder);
                builder.EndTransfer();
            }
            m_ScriptData.push_back(std::make_unique<dynamic_array<uint8_t>>(MemLabelIdentifier::Serialization));
            WriteValueLayout(record, *m_ScriptData.back());
            m_ManagerAssets.SetStoredForm(script, &m_ScriptTree, m_ScriptData.back().get());
            if (preload != nullptr)
                preload->GetAssets().push_back(script->GetInstanceID());
            if (m_MonoManager != nullptr)
                m_MonoManager->GetScripts().push_back(PPtr<MonoScript>(script->GetInstanceID()));
        }
        if (m_MonoManager != nullptr && m_ScriptsStarted)
        {
            if (Object* tables = m_Managers.Find("RuntimeInitializeOnLoadManager"))
                m_Scripts.FillInitializeOnLoadTables(*m_MonoManager, *static_cast<RuntimeInitializeOnLoadManager*>(tables));
            m_Scripts.NameAssembliesForPlayer(*m_MonoManager);
        }
        return true;
    }

    const ContentBuildSettings& m_Settings;
    ContentDescription& m_Description;
    std::string m_StagedManaged;
    ContentScripts m_Scripts;
    bool m_ScriptsStarted = false;
    // The description has scripts, but they did not compile or start.
    bool m_ScriptsRefused = false;
    bool m_LayerCollisionsRefused = false;
    TagManager* m_Tags = nullptr;
    MonoManager* m_MonoManager = nullptr;
    std::map<ScriptingClassPtr, MonoScript*> m_ScriptOfClass;
    std::vector<MonoScript*> m_ScriptOrder;
    MonoScript* m_NamedScript = nullptr;
    std::string m_NamedClass;
    std::string m_NamedNamespace;
    TypeTree m_ScriptTree{MemLabelIdentifier::TypeTree};
    std::vector<std::unique_ptr<TypeTree>> m_FormerNameTrees;
    struct ParticleStoredForm
    {
        particleforms::StoredVersions versions;
        TypeTree tree{MemLabelIdentifier::TypeTree};
    };
    std::vector<std::unique_ptr<ParticleStoredForm>> m_ParticleForms;
    struct RendererStoredForm
    {
        particleforms::StoredRendererForm form;
        TypeTree tree{MemLabelIdentifier::TypeTree};
    };
    std::vector<std::unique_ptr<RendererStoredForm>> m_RendererForms;
    std::vector<std::unique_ptr<dynamic_array<uint8_t>>> m_ScriptData;
    std::vector<std::string> m_MusicProblems;
    ContentManifest m_Manifest;
    ContentAssets m_Assets;
    // The samples of the assets' clips, beside their file.
    ContentResourceFile m_Resources{kContentResourceFileName};
    ContentResourceFile m_StreamFile{kContentStreamFileName};
    std::vector<SceneBuild> m_Scenes;
    // The scenes' GI data by scene path.
    std::vector<std::pair<std::string, DescribedGIData>> m_GIData;
    std::vector<SceneBuild> m_Prefabs;
    std::map<std::string, const std::map<std::string, BuiltObject*>*> m_PrefabObjects;
    ContentTypeTrees m_Trees;

    // Destroyed in reverse: the scenes' objects, then the scripts, then the managers, then the
    // scope that held them.
    ContentBuildScope m_Scope;
    ContentFileObjects m_Managers{kGlobalGameManagersPath};
    ContentFileObjects m_ManagerAssets{kGlobalGameManagersAssetsPath};
    std::vector<std::unique_ptr<ContentFileObjects>> m_SceneFiles;
    // Registered under the path the player's references name it by.
    ContentFileObjects m_BuiltinResources{kBuiltinResourcesPath, kContentBuiltinResourcesName};
    // The shaders the build writes, by name.
    std::map<std::string, Shader*> m_Shaders;
};

// ---------------------------------------------------------------------------------------------
// Files: the staging folder inside the output folder, and the move into place.

bool IsDigits(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The names a build writes into the data folder.
bool IsContentFileName(const std::string& name)
{
    if (name == kGlobalGameManagersPath || name == kGlobalGameManagersAssetsPath || name == kContentArchiveName || name == kContentResourceFileName || name == kContentStreamFileName ||
        name == kContentManifestFileName || name == kContentPlayMapFileName || name == kContentBuiltinResourcesName)
        return true;
    if (name.rfind("level", 0) == 0 && IsDigits(name.c_str() + 5))
        return true;
    const char* suffix = ".assets";
    return name.rfind("sharedassets", 0) == 0 && name.size() > 12 + 7 && name.compare(name.size() - 7, 7, suffix) == 0 &&
        IsDigits(name.substr(12, name.size() - 19).c_str());
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(directory))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
    {
        for (const std::string& name : ListFolder(path))
            RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    }
    else
        unlink(path.c_str());
}


bool SameFolder(const std::string& a, const std::string& b)
{
    char first[PATH_MAX];
    char second[PATH_MAX];
    return realpath(a.c_str(), first) != nullptr && realpath(b.c_str(), second) != nullptr && std::strcmp(first, second) == 0;
}

// A rename; across file systems (a managed folder linked elsewhere), a copy beside the target
// renamed over it.
bool MoveContentFile(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno == EXDEV)
    {
        const std::string beside = to + ".kestu-new";
        if (CopyContentFile(from, beside) && rename(beside.c_str(), to.c_str()) == 0)
            return true;
        unlink(beside.c_str());
    }
    ErrorStringMsg("The content builder could not move '%s' to '%s'.", from.c_str(), to.c_str());
    return false;
}

// The engine's managed folder for "<out>/Managed": its assemblies (and their symbols) copied, its
// class libraries linked.
bool StageEngineAssemblies(const std::string& engineManaged, const std::string& stagedManaged)
{
    bool ok = MakeFolder(stagedManaged);
    for (const std::string& name : ListFolder(engineManaged))
    {
        const bool engine = name.rfind("KestuEngine", 0) == 0 && (name.size() > 4 && (name.compare(name.size() - 4, 4, ".dll") == 0 ||
                                                                                      name.compare(name.size() - 8, 8, ".dll.mdb") == 0));
        if (engine)
            ok = CopyContentFile(engineManaged + "/" + name, stagedManaged + "/" + name) && ok;
    }
    const std::string libraries = engineManaged + "/mono";
    if (access(libraries.c_str(), F_OK) == 0)
    {
        char resolved[PATH_MAX];
        if (realpath(libraries.c_str(), resolved) == nullptr || symlink(resolved, (stagedManaged + "/mono").c_str()) != 0)
        {
            ErrorStringMsg("The content builder could not link the class libraries of '%s'.", engineManaged.c_str());
            ok = false;
        }
    }
    return ok;
}

// The new files replace the old: the data files of an earlier build go first (a smaller build
// leaves no stale scene behind, an archive no loose files and loose files no archive).
// A staged folder (the scenes' GI data) merges into the folder of an earlier build: its files
// replace theirs, others stay.
bool MoveContentTree(const std::string& from, const std::string& to)
{
    struct stat source, target;
    if (lstat(from.c_str(), &source) == 0 && S_ISDIR(source.st_mode) && lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    {
        bool ok = true;
        for (const std::string& name : ListFolder(from))
            ok = ok && MoveContentTree(from + "/" + name, to + "/" + name);
        return ok;
    }
    return MoveContentFile(from, to);
}

bool MoveIntoPlace(const std::string& out, const std::string& stagedData, const std::string& stagedManaged)
{
    bool ok = true;
    for (const std::string& name : ListFolder(out))
    {
        if (IsContentFileName(name) && unlink((out + "/" + name).c_str()) != 0)
        {
            ErrorStringMsg("The content builder could not remove '%s/%s'.", out.c_str(), name.c_str());
            ok = false;
        }
    }
    for (const std::string& name : ListFolder(stagedData))
        ok = ok && MoveContentTree(stagedData + "/" + name, out + "/" + name);
    const std::vector<std::string> managed = ListFolder(stagedManaged);
    if (ok && !managed.empty())
    {
        const std::string target = out + "/Managed";
        ok = MakeFolder(target);
        for (const std::string& name : managed)
        {
            // A link to the class libraries where the folder has them already stays as it is.
            if (name == "mono" && access((target + "/mono").c_str(), F_OK) == 0)
                continue;
            ok = ok && MoveContentFile(stagedManaged + "/" + name, target + "/" + name);
        }
    }
    return ok;
}

bool ReadDescriptions(const ContentBuildSettings& settings, ContentDescription& description)
{
    std::vector<std::string> files = settings.descriptionFiles;
    if (files.empty())
        files.push_back(ContentPresetDescription(settings.preset));
    description.flavour = settings.flavour;
    bool ok = true;
    for (const std::string& file : files)
        ok = description.ReadFile(file) && ok;
    return description.Finish() && ok;
}

void ReportDescriptionErrors(const ContentDescription& description)
{
    for (const std::string& error : description.Errors())
        ErrorStringMsg("%s", error.c_str());
}
} // namespace

bool ParseContentPreset(const char* name, ContentPreset& preset)
{
    if (std::strcmp(name, "minimal") == 0)
        preset = kContentPresetMinimal;
    else if (std::strcmp(name, "sample") == 0)
        preset = kContentPresetSample;
    else
        return false;
    return true;
}

std::string ContentPresetDescription(ContentPreset preset)
{
    return std::string(KESTU_CONTENT_PRESETS_DIR) + (preset == kContentPresetSample ? "/sample.json" : "/minimal.json");
}

bool BuildPlayerContent(const ContentBuildSettings& settings)
{
    ContentDescription description;
    // A description whose reading found problems is built all the same, for the problems only
    // the build finds; a file that could not be read at all leaves too much unknown.
    const bool read = ReadDescriptions(settings, description);
    if (!read && description.unreadFiles != 0)
    {
        ReportDescriptionErrors(description);
        return false;
    }
    // Absolute: the runtime opens the staged assemblies by their path.
    char outputFolder[PATH_MAX];
    std::string staging = (realpath(settings.outputFolder.c_str(), outputFolder) != nullptr ? std::string(outputFolder) : settings.outputFolder) + "/" +
        kContentStagingPrefix + "XXXXXX";
    if (mkdtemp(staging.data()) == nullptr)
    {
        ErrorStringMsg("The content builder could not create a folder in '%s'.", settings.outputFolder.c_str());
        return false;
    }
    const std::string stagedData = staging + "/Data";
    const std::string stagedManaged = staging + "/Managed";
    ContentBuildSettings resolved = settings;
    if (resolved.engineManagedFolder.empty())
        resolved.engineManagedFolder = KESTU_CONTENT_ENGINE_MANAGED_DIR;

    // The managed folder is made when something goes into it.
    bool ok = MakeFolder(stagedData);
    if (ok)
    {
        ContentBuild build(resolved, description, stagedManaged);
        ok = build.Make() && read && build.Write(stagedData);
    }
    if (ok && resolved.layOutManagedFolder && !SameFolder(resolved.engineManagedFolder, settings.outputFolder + "/Managed"))
        ok = StageEngineAssemblies(resolved.engineManagedFolder, stagedManaged);
    if (ok && settings.archiveCompression >= 0)
    {
        // Packed: the archive replaces the loose files.
        ArchiveWriterSettings archiveSettings;
        archiveSettings.blockCompression = settings.archiveCompression;
        archiveSettings.sequentialBlocks = settings.archiveCompression == 1;
        archiveSettings.blockSize = settings.archiveCompression == 1 ? 16u << 20 : 128u * 1024u;
        // The manifest describes the build for its tools; the player never reads it, so it stays beside the archive.
        const std::string archive = staging + "/" + kContentArchiveName;
        const std::string manifest = stagedData + "/" + kContentManifestFileName;
        const std::string keptManifest = staging + "/" + kContentManifestFileName;
        const bool hasManifest = access(manifest.c_str(), F_OK) == 0;
        const std::string playMap = stagedData + "/" + kContentPlayMapFileName;
        const std::string keptPlayMap = staging + "/" + kContentPlayMapFileName;
        const bool hasPlayMap = access(playMap.c_str(), F_OK) == 0;
        ok = !hasManifest || MoveContentFile(manifest, keptManifest);
        ok = ok && (!hasPlayMap || MoveContentFile(playMap, keptPlayMap));
        ok = ok && WriteFolderArchive(stagedData.c_str(), archive.c_str(), archiveSettings);
        RemoveTree(stagedData);
        ok = ok && MakeFolder(stagedData) && MoveContentFile(archive, stagedData + "/" + kContentArchiveName);
        ok = ok && (!hasManifest || MoveContentFile(keptManifest, manifest));
        ok = ok && (!hasPlayMap || MoveContentFile(keptPlayMap, playMap));
    }
    ReportDescriptionErrors(description);
    ok = ok && MoveIntoPlace(settings.outputFolder, stagedData, stagedManaged);
    RemoveTree(staging);
    return ok;
}

namespace
{
// A stored form written in place of the object's own (its type tree and data): false with the
// problem.
template<class T>
using StoredAssetForm = std::function<bool(T&, TypeTree&, dynamic_array<uint8_t>&, std::string&)>;

// Builds each description into a new object of T (build: false, with the problems in the output's
// errors, when refused) and writes it as "<outputFolder>/<name><extension>", the object as local
// ID 1, in the stored form given (else its own). The object holds no references into its own
// file: it needs no identity in its name space.
template<class T, class Output, class Build>
bool BuildDescribedAssetFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees,
    const char* extension, Build build, const StoredAssetForm<T>& storedForm = StoredAssetForm<T>())
{
    ContentBuildScope scope;
    ContentFileOptions options;
    options.typeTrees = typeTrees;
    bool ok = true;
    for (const std::string& file : descriptionFiles)
    {
        T* object = ProduceObject<T>();
        Output output;
        const bool built = object != nullptr && build(file, *object, output);
        for (const std::string& error : output.errors)
            ErrorString(error.c_str());
        if (built)
        {
            const std::string name = output.name + extension;
            ContentFileObject written = {object, 1};
            TypeTree tree(MemLabelIdentifier::TypeTree);
            dynamic_array<uint8_t> data(MemLabelIdentifier::Serialization);
            std::string problem;
            if (storedForm && !storedForm(*object, tree, data, problem))
            {
                ErrorString((file + ": " + problem).c_str());
                ok = false;
            }
            else
            {
                if (storedForm)
                {
                    written.tree = &tree;
                    written.data = &data;
                }
                ok = WriteContentFile(name.c_str(), (outputFolder + "/" + name).c_str(), &written, 1, options) && ok;
            }
        }
        ok = built && ok;
        DestroySingleObject(object);
    }
    return ok;
}
} // namespace

bool BuildControllerFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees)
{
    return BuildDescribedAssetFiles<AnimatorController, ControllerCompileOutput>(descriptionFiles, outputFolder, typeTrees, ".controller",
        &CompileControllerFile);
}

bool BuildClipFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees)
{
    return BuildDescribedAssetFiles<AnimationClip, ClipWriteOutput>(descriptionFiles, outputFolder, typeTrees, ".anim",
        [](const std::string& file, AnimationClip& clip, ClipWriteOutput& output) { return BuildClipFromFile(file, clip, output); });
}

bool BuildShaderFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees, int32_t version)
{
    return BuildDescribedAssetFiles<Shader, ShaderWriteOutput>(descriptionFiles, outputFolder, typeTrees, ".shader", &BuildShaderFromFile,
        version == 1 ? StoredAssetForm<Shader>(&DescribeShaderVersion1) : StoredAssetForm<Shader>());
}

bool BuildComputeShaderFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees)
{
    return BuildDescribedAssetFiles<ComputeShader, ComputeShaderWriteOutput>(descriptionFiles, outputFolder, typeTrees, ".compute",
        &BuildComputeShaderFromFile);
}

bool BuildPlayerContentWithTool(const ContentBuildSettings& settings, const char* toolPath)
{
    std::vector<std::string> arguments = {toolPath, "--out", settings.outputFolder};
    if (settings.descriptionFiles.empty())
        arguments.insert(arguments.end(), {"--preset", settings.preset == kContentPresetSample ? "sample" : "minimal"});
    arguments.insert(arguments.end(), settings.descriptionFiles.begin(), settings.descriptionFiles.end());
    if (!settings.scriptClass.empty())
        arguments.insert(arguments.end(), {"--script", settings.scriptClass, "--assembly", settings.scriptAssembly});
    if (settings.checkContent)
        arguments.push_back("--check");
    if (!settings.typeTrees)
        arguments.push_back("--no-type-trees");
    if (settings.engineVersion != nullptr)
        arguments.insert(arguments.end(), {"--engine-version", settings.engineVersion});
    if (!settings.engineManagedFolder.empty())
        arguments.insert(arguments.end(), {"--managed", settings.engineManagedFolder});
    const char* const packings[] = {nullptr, "lzma", "lz4", "lz4hc"};
    if (settings.archiveCompression >= 1 && settings.archiveCompression <= 3)
        arguments.insert(arguments.end(), {"--pack", packings[settings.archiveCompression]});
    const int status = RunContentProgram(arguments, std::string());
    if (status != 0)
        ErrorStringMsg("'%s' ended with %d.", toolPath, status);
    return status == 0;
}
