// The player content builder: writes the data folder the player starts on. "globalgamemanagers"
// holds one object per global manager slot whose class this build registers (local ID = slot +
// 1), "globalgamemanagers.assets" the PreloadData and the scripts, "level0" one root game object
// with its transform (and, in the sample preset, a behaviour running the sample script), and
// "sharedassets0.assets" its PreloadData. The folder may then be packed into "data.kestu3d".
//
// Needs the engine's classes registered and numbered and no persistent manager installed: the
// builder installs its own while it writes and removes it afterwards.
#pragma once
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"

struct TypeRecord;

enum ContentPreset
{
    // Managers, the empty scene with one game object.
    kContentPresetMinimal,
    // The minimal content with a behaviour on the game object running the sample script (or the
    // script class the settings name).
    kContentPresetSample,
};

// The sample script: the game assembly the player loads from Data/Managed and its class.
constexpr const char* kContentGameAssembly = "Assembly-CSharp.dll";
constexpr const char* kContentSampleClass = "SampleBehaviour";
// The scene the build settings list first.
constexpr const char* kContentFirstScenePath = "Assets/Scenes/Level0.scene";

struct ContentBuildSettings
{
    std::string outputFolder;
    ContentPreset preset = kContentPresetMinimal;
    // The sample preset's script: its class ("Namespace.Class" or "Class") and the game assembly
    // the scripting manager lists for it.
    std::string scriptClass = kContentSampleClass;
    std::string gameAssembly = kContentGameAssembly;
    bool typeTrees = true;
    // Written into every file's header; null: the engine's own. Files without type trees are
    // read only with the engine's own version or one ending in "\n2".
    const char* engineVersion = nullptr;
    // The build settings' layout version (older than "5.0.0a1" ends the player).
    const char* buildSettingsVersion = nullptr;
    // The global manager slots written (bit = slot); slots whose class this build has no code
    // for are skipped.
    uint32_t managerSlots = 0xFFFFFFFFu;
    // The class written for a slot instead of the one the slot names (null: the slot's own).
    const TypeRecord* slotTypes[kGlobalManagerCount] = {};
    bool managerAssets = true;
    bool scene = true;
    // Packs the files into "data.kestu3d" and removes them: -1 loose files, 1 one sequential
    // LZMA block, 2 LZ4 blocks, 3 LZ4 high-compression blocks.
    int32_t archiveCompression = -1;
};

// Parses "minimal" or "sample"; false for anything else.
bool ParseContentPreset(const char* name, ContentPreset& preset);

// Writes the files into settings.outputFolder (which must exist). False, with an error logged,
// when an object cannot be made or a file cannot be written.
bool BuildPlayerContent(const ContentBuildSettings& settings);
