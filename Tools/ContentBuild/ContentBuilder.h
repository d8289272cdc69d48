// The player content builder: writes the data folder the player starts on from content
// descriptions (ContentDescription.h). "globalgamemanagers" holds one object per global manager
// slot whose class this build registers (local ID = slot + 1), with the described settings;
// "globalgamemanagers.assets" the PreloadData and a MonoScript for every script class the scenes
// use; scene N (in build-index order) is "levelN", its game objects with their transforms and
// components, beside "sharedassetsN.assets" with its PreloadData (the described assets live in
// "sharedassets0.assets"). The scenes are listed in the build settings as
// "Assets/Scenes/<name>.scene". "kestu default resources" holds the engine's built-in shaders
// (kContentBuiltinShaders). The game's scripts go into "<out>/Managed". The folder may then
// be packed into "data.kestu3d".
//
// Everything is built in a temporary folder inside the output folder and moved into place
// only when the whole build succeeded: a refused description leaves the folder as it was.
//
// Needs the engine's classes registered and numbered and no persistent manager installed: the
// builder installs its own while it writes and removes it afterwards. A description with scripts
// starts the managed runtime (ContentScripts.h), once per process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"

struct TypeRecord;

// The presets are the descriptions "minimal.json" and "sample.json" of Tools/SampleContent.
enum ContentPreset
{
    // Managers, one scene with one game object.
    kContentPresetMinimal,
    // The minimal content with the sample behaviour on the game object.
    kContentPresetSample,
};

// The engine's built-in assets file, beside the other data files.
constexpr const char* kContentBuiltinResourcesName = "kestu default resources";

// The built-in shaders, from the descriptions of Tools/ContentBuild/Shaders: the engine's own at
// the local IDs its built-in resource table gives them, the shaders content uses by name (found
// through the script mapper, not the table) at local IDs of their own.
struct ContentBuiltinShader
{
    int64_t localID;
    const char* description;
};
constexpr ContentBuiltinShader kContentBuiltinShaders[] = {
    {17, "Internal-ErrorShader.json"},
    {68, "Internal-Clear.json"},
    {69, "Internal-Colored.json"},
    {10101, "Font-Text.json"},
    {10750, "Sprites-Default.json"},
    {10751, "Unlit-Color.json"},
    {10752, "Unlit-Texture.json"},
    {10755, "Internal-GUITexture.json"},
    {10756, "Internal-GUIRoundedRect.json"},
    {10757, "Internal-GUITextureClip.json"},
    {10758, "Internal-GUITextureClipText.json"},
    {10760, "VideoDecode.json"},
    {10761, "Internal-Halo.json"},
    {10762, "Internal-Flare.json"},
    {10770, "UI-Default.json"},
    {10780, "Internal-BlitCopy.json"},
    {10781, "Internal-BlitTexArraySlice.json"},
    {10782, "Internal-BlitCopyDepth.json"},
    {10783, "Internal-ConvertTexture.json"},
    {10784, "Internal-BlitToDepth.json"},
    {10785, "Internal-BlitToDepth_MSAA.json"},
    {10786, "Internal-BlitTexArraySliceToDepth.json"},
    {10787, "Internal-BlitTexArraySliceToDepth_MSAA.json"},
    {10788, "Internal-BlitCopyWithDepth.json"},
    {10790, "Internal-DepthNormalsTexture.json"},
    {10791, "Internal-MotionVectors.json"},
    {10792, "Internal-CubeBlend.json"},
    {10793, "Internal-CubeCopy.json"},
    {10794, "Internal-CubeBlur.json"},
    {10795, "Internal-CombineDepthNormals.json"},
    {10796, "Internal-ScreenSpaceShadows.json"},
};

// The game assembly the player loads from Data/Managed: the scripts of a description compiled.
constexpr const char* kContentGameAssembly = "Assembly-CSharp.dll";

struct ContentBuildSettings
{
    std::string outputFolder;
    // The descriptions to build; none: the preset's.
    std::vector<std::string> descriptionFiles;
    ContentPreset preset = kContentPresetMinimal;
    // When set, the scenes' behaviours run this class ("Namespace.Class" or "Class") of the game
    // assembly scriptAssembly instead, taken as named: the builder neither compiles the
    // description's scripts nor opens that assembly, so the behaviours store no script fields and
    // the class or assembly may be missing (the player reports them).
    std::string scriptClass;
    std::string scriptAssembly = kContentGameAssembly;
    bool typeTrees = true;
    // Written into every file's header; null: the engine's own. Files without type trees are
    // read only with the engine's own version or one ending in "\n2".
    const char* engineVersion = nullptr;
    // The engine's managed folder (its assemblies, the class libraries): what scripts compile
    // against and the builder's runtime runs on. Empty: this build's.
    std::string engineManagedFolder;
    // Also copies the engine's assemblies into "<out>/Managed" (with a link to the class
    // libraries), so that the data folder runs on its own, unless that folder is the engine's.
    bool layOutManagedFolder = false;
    // The build settings' layout version (older than "5.0.0a1" ends the player).
    const char* buildSettingsVersion = nullptr;
    // The global manager slots written (bit = slot); slots whose class this build has no code
    // for are skipped.
    uint32_t managerSlots = 0xFFFFFFFFu;
    // The class written for a slot instead of the one the slot names (null: the slot's own).
    const TypeRecord* slotTypes[kGlobalManagerCount] = {};
    // Checks the game's content rules (ContentValidator.h) too: a build that breaks one is refused.
    bool checkContent = false;
    // Builds the objects and components marked for this flavour too ("debug"); empty: only the unmarked ones.
    std::string flavour;
    bool managerAssets = true;
    bool scene = true;
    // Packs the files into "data.kestu3d" and removes them: -1 loose files, 1 one sequential
    // LZMA block, 2 LZ4 blocks, 3 LZ4 high-compression blocks.
    int32_t archiveCompression = -1;
};

// Parses "minimal" or "sample"; false for anything else.
bool ParseContentPreset(const char* name, ContentPreset& preset);
// The description file of a preset.
std::string ContentPresetDescription(ContentPreset preset);

// Builds the descriptions into settings.outputFolder (which must exist). False, with every
// problem logged as an error ("<file>: <JSON path>: <problem>"), when a description is refused,
// an object cannot be made or a file cannot be written; the output folder is then unchanged.
bool BuildPlayerContent(const ContentBuildSettings& settings);

// Compiles each controller description (ControllerCompiler.h) into "<outputFolder>/<name>.controller":
// a serialized file holding the AnimatorController as local ID 1, registered under its file name.
// The lints are logged as warnings. False, with every problem logged, when a description is
// refused or a file cannot be written; the files of the descriptions before it stay written.
bool BuildControllerFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees);

// Writes each clip description (ClipWriter.h) as "<outputFolder>/<name>.anim": a serialized file
// holding the AnimationClip, built in memory with its run-time form, as local ID 1, registered
// under its file name. False, with every problem logged, when a description is refused or a file
// cannot be written; the files of the descriptions before it stay written.
bool BuildClipFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees);

// Writes each shader description (ShaderDescription.h) as "<outputFolder>/<name>.shader" (the
// shader's name with '/' made '-'): a serialized file holding the Shader with its compiled
// programs (ShaderWriter.h) as local ID 1. Version 1 writes the older stored form the engine
// upgrades (DescribeShaderVersion1, for tests); any other the current one. False, with every
// problem logged, when a description is refused or a file cannot be written; the files of the
// descriptions before it stay written.
bool BuildShaderFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees, int32_t version = 2);
// Writes each compute shader description (ComputeShaderWriter.h) as
// "<outputFolder>/<name>.compute": a serialized file holding the ComputeShader, with one Metal
// variant, as local ID 1. False, with every problem logged, as BuildShaderFiles.
bool BuildComputeShaderFiles(const std::vector<std::string>& descriptionFiles, const std::string& outputFolder, bool typeTrees);

// The same build by the kestu-content-build at toolPath, in a process of its own: for a process
// that starts the managed runtime itself after the build (the runtime starts once per process).
// Only what the command line says is passed on: descriptions or preset, output folder, script
// taken as named, type trees, engine version, packing and the engine's managed folder.
bool BuildPlayerContentWithTool(const ContentBuildSettings& settings, const char* toolPath);
