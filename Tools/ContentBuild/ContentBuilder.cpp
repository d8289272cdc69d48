#include "Tools/ContentBuild/ContentBuilder.h"
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SerializedValueViews.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr const char* kContentLevelPath = "level0";
constexpr const char* kContentSharedAssetsPath = "sharedassets0.assets";
constexpr int64_t kContentSampleScriptLocalID = 2;
// Assembly type codes: engine modules are searched by the fallback class lookup, the game's
// own assembly is not.
constexpr int32_t kContentGameAssemblyType = 1;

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

// The objects of one file being built; destroyed with the builder.
class ContentFileObjects
{
public:
    explicit ContentFileObjects(const char* registeredPath) : m_Path(registeredPath) {}
    ~ContentFileObjects()
    {
        for (const ContentFileObject& entry : m_Objects)
            DestroySingleObject(entry.object);
    }
    ContentFileObjects(const ContentFileObjects&) = delete;
    ContentFileObjects& operator=(const ContentFileObjects&) = delete;

    // A fresh object of the class under (path, localID), with its defaults; null when it cannot
    // be made.
    Object* Add(const TypeRecord* type, int64_t localID)
    {
        Object* object = ProduceContentObject(type, m_Path, localID);
        if (object == nullptr)
        {
            ErrorStringMsg("The content builder could not make a %s for '%s'.", type != nullptr ? type->className : "(no class)", m_Path);
            return nullptr;
        }
        object->Reset();
        m_Objects.push_back({object, localID});
        return object;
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
    int32_t InstanceID(int64_t localID) const { return GetPersistentManager().GetInstanceIDFromPathAndLocalID(m_Path, localID); }
    bool Write(const std::string& folder, const ContentFileOptions& options) const
    {
        const std::string output = folder + "/" + m_Path;
        return WriteContentFile(m_Path, output.c_str(), m_Objects.data(), m_Objects.size(), options);
    }

private:
    const char* m_Path;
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

// The engine's assemblies as a player build lists them, then the module assemblies the class
// proxies name, then the game's.
void FillContentScriptingManager(MonoManager& manager, int32_t sampleScript, const char* gameAssembly)
{
    manager.AddEngineAssemblies();
    if (sampleScript != 0)
    {
        manager.AddAssembly(gameAssembly, kContentGameAssemblyType);
        manager.GetScripts().push_back(PPtr<MonoScript>(sampleScript));
    }
}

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

bool RemoveContentFile(const std::string& path)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    ErrorStringMsg("The content builder could not remove '%s'.", path.c_str());
    return false;
}

const char* const kContentFileNames[] = {kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, kContentLevelPath, kContentSharedAssetsPath};

bool WriteContentFiles(const ContentBuildSettings& settings, const std::string& folder)
{
    ContentBuildScope scope;
    ContentFileOptions options;
    options.typeTrees = settings.typeTrees;
    options.engineVersion = settings.engineVersion;
    const bool sample = settings.preset == kContentPresetSample;

    // "globalgamemanagers.assets": the PreloadData, then the scripts.
    ContentFileObjects assets(kGlobalGameManagersAssetsPath);
    TypeTree scriptTree(MemLabelIdentifier::TypeTree);
    dynamic_array<uint8_t> scriptData(MemLabelIdentifier::Serialization);
    PreloadData* assetsPreload = static_cast<PreloadData*>(assets.Add(TypeOf<PreloadData>(), 1));
    if (assetsPreload == nullptr)
        return false;
    int32_t sampleScript = 0;
    Object* sampleScriptObject = nullptr;
    if (sample)
    {
        Object* script = assets.Add(TypeOf<MonoScript>(), kContentSampleScriptLocalID);
        if (script == nullptr)
            return false;
        ContentScriptRecord record;
        const std::string& fullName = settings.scriptClass;
        const size_t dot = fullName.rfind('.');
        const std::string className = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        record.name = className.c_str();
        record.className = className.c_str();
        if (dot != std::string::npos)
            record.nameSpace = fullName.substr(0, dot).c_str();
        record.assemblyName = settings.gameAssembly.c_str();
        TypeTreeBuilder builder(scriptTree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
        builder.BeginTransfer("Base", TypeOf<MonoScript>()->className, nullptr, kNoTransferMetaFlags);
        record.Transfer(builder);
        builder.EndTransfer();
        WriteValueLayout(record, scriptData);
        assets.SetStoredForm(script, &scriptTree, &scriptData);
        sampleScriptObject = script;
        sampleScript = script->GetInstanceID();
        assetsPreload->GetAssets().push_back(sampleScript);
    }

    // "globalgamemanagers": slot i at local ID i + 1.
    ContentFileObjects managers(kGlobalGameManagersPath);
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const TypeRecord* type = ContentSlotType(settings, slot);
        if ((settings.managerSlots & (1u << slot)) == 0)
            continue;
        if (type == nullptr)
        {
            if (IsContentEarlyManager(slot))
                WarningStringMsg("This build has no code for %s (manager slot %d): the player will not start on this content.",
                    GetManagerClassName(slot), slot);
            continue;
        }
        Object* manager = managers.Add(type, slot + 1);
        if (manager == nullptr)
            return false;
        if (manager->Is<PlayerSettings>())
        {
            // The content has no splash-screen pictures: the first scene starts at once.
            static_cast<PlayerSettings*>(manager)->GetSplashScreenSettings().m_ShowKestuSplashScreen = false;
        }
        else if (manager->Is<BuildSettings>())
        {
            BuildSettings& build = *static_cast<BuildSettings*>(manager);
            dynamic_array<basic_string> scenes(MemLabelIdentifier::Manager);
            scenes.push_back(basic_string(kContentFirstScenePath));
            build.SetScenes(scenes);
            build.SetVersion(settings.buildSettingsVersion != nullptr ? settings.buildSettingsVersion : kMinimumBuildSettingsVersion);
            dynamic_array<int32_t> apis(MemLabelIdentifier::Manager);
            apis.push_back(kBuildGraphicsAPIOpenGLES3);
            build.SetGraphicsAPIs(apis);
        }
        else if (manager->Is<MonoManager>())
            FillContentScriptingManager(*static_cast<MonoManager*>(manager), sampleScript, settings.gameAssembly.c_str());
    }

    // "level0": dense local IDs, the game object first.
    ContentFileObjects level(kContentLevelPath);
    ContentFileObjects shared(kContentSharedAssetsPath);
    if (settings.scene)
    {
        GameObject* root = static_cast<GameObject*>(level.Add(TypeOf<GameObject>(), 1));
        Transform* transform = static_cast<Transform*>(level.Add(TypeOf<Transform>(), 2));
        if (root == nullptr || transform == nullptr)
            return false;
        root->SetName(sample ? "Sample" : "Root");
        // Active as stored; set before the components join, so that nothing wakes up here.
        root->SetSelfActive(true);
        root->AddComponentInternal(transform);
        if (sample)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(level.Add(TypeOf<MonoBehaviour>(), 3));
            if (behaviour == nullptr)
                return false;
            root->AddComponentInternal(behaviour);
            behaviour->SetHostedScript(sampleScriptObject);
        }
        if (shared.Add(TypeOf<PreloadData>(), 1) == nullptr)
            return false;
    }

    bool written = managers.Write(folder, options);
    if (settings.managerAssets)
        written = assets.Write(folder, options) && written;
    if (settings.scene)
        written = level.Write(folder, options) && shared.Write(folder, options) && written;
    return written;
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

bool BuildPlayerContent(const ContentBuildSettings& settings)
{
    const std::string& out = settings.outputFolder;
    const std::string archive = out + "/data.kestu3d";
    // Files of an earlier build would be found beside (or inside) the new ones.
    bool ok = RemoveContentFile(archive);
    for (const char* name : kContentFileNames)
        ok = RemoveContentFile(out + "/" + name) && ok;
    if (!ok)
        return false;
    if (settings.archiveCompression < 0)
        return WriteContentFiles(settings, out);

    // Packed: the files are written to a staging folder of their own, so that nothing else of
    // the data folder (the managed assemblies) goes into the archive.
    const std::string staging = out + "/.content-staging";
    if (mkdir(staging.c_str(), 0755) != 0 && errno != EEXIST)
    {
        ErrorStringMsg("The content builder could not create '%s'.", staging.c_str());
        return false;
    }
    ok = WriteContentFiles(settings, staging);
    if (ok)
    {
        ArchiveWriterSettings archiveSettings;
        archiveSettings.blockCompression = settings.archiveCompression;
        archiveSettings.sequentialBlocks = settings.archiveCompression == 1;
        archiveSettings.blockSize = settings.archiveCompression == 1 ? 16u << 20 : 128u * 1024u;
        ok = WriteFolderArchive(staging.c_str(), archive.c_str(), archiveSettings);
    }
    for (const char* name : kContentFileNames)
        ok = RemoveContentFile(staging + "/" + name) && ok;
    rmdir(staging.c_str());
    return ok;
}
