// The description of the build the player runs (global manager of table slot 10): the scenes in
// build order, the plugins, VR devices and tags of the build, its identifier, feature switches,
// the graphics interfaces it supports and the class and script hashes it was made with. Read
// once from the global managers file at start-up, read-only afterwards.
//
// Reading checks the data's layout version: data older than "5.0.0a1" ends the process with
// exit code 1 after the error "Incompatible build settings.".
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/SerializedValueViews.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

// Graphics interface codes of m_GraphicsAPIs.
enum BuildGraphicsAPI : int32_t
{
    kBuildGraphicsAPIOpenGLES2 = 8,
    kBuildGraphicsAPIOpenGLES3 = 11,
    kBuildGraphicsAPIMetal = 16,
};

// The oldest layout version this player reads.
constexpr const char* kMinimumBuildSettingsVersion = "5.0.0a1";

class BuildSettings : public GlobalGameManager
{
    REGISTER_CLASS(BuildSettings, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    // One hash per native class of the build; the class is null for the stored ID -1.
    struct RuntimeClassHash
    {
        const TypeRecord* type = nullptr;
        Hash128 hash;

        static const char* GetTypeString() { return "pair"; }
        // "first" is the class ID (type name "Type*", 4 bytes), "second" the hash.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ScriptHash
    {
        Hash128 first;
        Hash128 second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            SerializedHash128 firstFields{first};
            transfer.Transfer(firstFields, "first");
            SerializedHash128 secondFields{second};
            transfer.Transfer(secondFields, "second");
        }
    };

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Fills the level file names: "level%d" for each scene's build index.
    void PostLoad(int32_t mode) override;

    // Serialized version 2; the reading kinds check m_Version right after m_AuthToken.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Logs "Incompatible build settings." and asks the process to exit with code 1 when version
    // is older than "5.0.0a1". False when it did (a host's exit hook may return).
    static bool CheckVersionCompatible(const char* version);

    // The scene queries of the scene loader. The path of a build index; empty outside the list.
    basic_string GetScenePathName(int32_t buildIndex) const;
    // The level file name of a build index ("level%d"); empty outside the list.
    basic_string GetLevelName(int32_t buildIndex) const;
    // The build index of a scene, or -1; letter case of ASCII letters is ignored. A name without
    // '/' is matched against each scene's file name without folder and extension; a path against
    // each full scene path, then against each short path (GetShortScenePath). The first match
    // wins.
    int32_t GetSceneIndex(const char* nameOrPath) const;
    // The path without its extension and, when it lies under "Assets/", without that first
    // folder: Assets/Levels/Main.scene gives Levels/Main.
    static basic_string GetShortScenePath(const char* path);
    int32_t GetSceneCount() const { return int32_t(scenes.size()); }

    const dynamic_array<basic_string>& GetScenes() const { return scenes; }
    const dynamic_array<basic_string>& GetLevelNames() const { return m_LevelNames; }
    const dynamic_array<basic_string>& GetPreloadedPlugins() const { return preloadedPlugins; }
    const dynamic_array<basic_string>& GetEnabledVRDevices() const { return enabledVRDevices; }
    const dynamic_array<basic_string>& GetBuildTags() const { return buildTags; }
    const GUID& GetBuildGUID() const { return buildGUID; }
    bool HasShadows() const { return hasShadows; }
    bool HasSoftShadows() const { return hasSoftShadows; }
    bool HasLocalLightShadows() const { return hasLocalLightShadows; }
    bool GetEnableDynamicBatching() const { return enableDynamicBatching; }
    bool IsDebugBuild() const { return isDebugBuild; }
    bool UsesOnMouseEvents() const { return usesOnMouseEvents; }
    bool HasClusterRendering() const { return hasClusterRendering; }
    const basic_string& GetVersion() const { return m_Version; }
    const basic_string& GetAuthToken() const { return m_AuthToken; }
    // Sorted by class, then by the hash's two halves (unsigned).
    const dynamic_array<RuntimeClassHash>& GetRuntimeClassHashes() const { return runtimeClassHashes; }
    // In stored order.
    const dynamic_array<ScriptHash>& GetScriptHashes() const { return scriptHashes; }
    // In preference order (BuildGraphicsAPI codes; others may appear).
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }

    // What the content builder stores: the scene paths in build order, the layout version and
    // the graphics interfaces.
    void SetScenes(const dynamic_array<basic_string>& paths) { scenes = paths; }
    void SetVersion(const char* version) { m_Version = version; }
    void SetGraphicsAPIs(const dynamic_array<int32_t>& apis) { m_GraphicsAPIs = apis; }

private:
    // By class ID (no class first), then by the hash halves.
    void SortRuntimeClassHashes();

    dynamic_array<basic_string> scenes;
    dynamic_array<basic_string> preloadedPlugins;
    dynamic_array<basic_string> enabledVRDevices;
    dynamic_array<basic_string> buildTags;
    GUID buildGUID;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    basic_string m_Version;
    basic_string m_AuthToken;
    dynamic_array<RuntimeClassHash> runtimeClassHashes;
    dynamic_array<ScriptHash> scriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;
    // Derived by the post-load: the scene file names the scene loader opens.
    dynamic_array<basic_string> m_LevelNames;
};

// The build settings of table slot 10; callers assume they exist.
BuildSettings& GetBuildSettings();
// The same, or null while the table holds none.
BuildSettings* GetBuildSettingsPtr();

template<class TransferFunction>
void BuildSettings::RuntimeClassHash::Transfer(TransferFunction& transfer)
{
    TransferStoredClass(transfer, type, "first");
    SerializedHash128 hashFields{hash};
    transfer.Transfer(hashFields, "second");
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Align();
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Align();
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Align();
    transfer.Transfer(buildTags, "buildTags");
    transfer.Align();
    transfer.Transfer(buildGUID, "buildGUID");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    if (transfer.IsReading())
        CheckVersionCompatible(m_Version.c_str());
    transfer.TransferWithTypeString(runtimeClassHashes, "runtimeClassHashes", "map");
    if (transfer.IsReading())
        SortRuntimeClassHashes();
    transfer.TransferWithTypeString(scriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Align();
}
