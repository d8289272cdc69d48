// The GUI's default skin for hosts that load no player content: built once by the content
// builder's tool and taken as the process's built-in resources.
#include "Game/Tests/DefaultSkinHost.h"
#include <sys/stat.h>
#include <fstream>
#include <string>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
bool WriteText(const std::string& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}
}

bool BuildHostContent(const char* contentBuildTool, const std::string& dataFolder, const std::string& description, const char* what)
{
    ContentBuildSettings settings;
    settings.outputFolder = dataFolder;
    settings.descriptionFiles = {description};
    if (!BuildPlayerContentWithTool(settings, contentBuildTool))
    {
        ErrorStringMsg("%s was not built", what);
        return false;
    }
    // The host loads no content of its own: it gets a file manager for the process here.
    if (GetAsyncReadManagerPtr() == nullptr)
        CreateAsyncReadManager();
    if (GetPersistentManagerPtr() == nullptr)
        SetPersistentManager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager));
    return true;
}

// The GUI's default skin: a build with one script writes it into its "kestu default resources",
// which the process then takes as its built-in resources (once; false, logged, when it fails).
bool UseBuiltDefaultSkin(const char* contentBuildTool)
{
    static TemporaryFolder folder("kestu-game-skin");
    static int32_t s_State = 0;
    if (s_State == 0)
    {
        s_State = -1;
        const std::string data = folder / "Data";
        mkdir(data.c_str(), 0755);
        if (!WriteText(folder / "SkinUser.cs", "using KestuEngine;\npublic class SkinUser : MonoBehaviour {}\n") ||
            !WriteText(folder / "skin.json", R"({"scripts": ["SkinUser.cs"], "scenes": [{"name": "Main",
            "objects": [{"name": "User", "components": [{"script": "SkinUser"}]}]}]})"))
        {
            ErrorString("The GUI's default skin's description was not written");
            return false;
        }
        if (!BuildHostContent(contentBuildTool, data, folder / "skin.json", "The GUI's default skin"))
            return false;
        // The skin's script record lives in the build's assets: loaded first, as the player does.
        const std::string scripts = data + "/globalgamemanagers.assets";
        GetPersistentManager().SetPathRemap("globalgamemanagers.assets", scripts.c_str());
        if (GetPersistentManager().LoadFileCompletely("globalgamemanagers.assets") != 0)
        {
            ErrorString("The GUI's default skin has no script records");
            return false;
        }
        GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, "");
        GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, (data + "/kestu default resources").c_str());
        // The host started without a file manager: the built-in names get their objects now.
        InitializeBuiltinResources();
        s_State = 1;
    }
    return s_State == 1;
}

