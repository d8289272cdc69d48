// Shared by the player start-up tests: the data folder of PlayerTestData.h, and a run of the
// player that always shuts down.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace playertest
{
// "globalgamemanagers" in folder with the first managerCount early managers (all six by
// default), and, when assets is set, "globalgamemanagers.assets" with its PreloadData.
inline void WritePlayerDataOrFail(const std::string& folder, int managerCount = 6, bool assets = true)
{
    ASSERT_TRUE(WritePlayerData(folder, managerCount, assets));
}

// After the first start-up stage: the built-in resources from "kestu default resources" in the
// content folder itself, where the tests build their content (a player finds them in its
// application's "Data" folder).
inline void UseBuiltinResourcesOf(const std::string& contentFolder)
{
    GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, "");
    GetPersistentManager().SetPathRemap(kBuiltinResourcesPath, (contentFolder + "/kestu default resources").c_str());
}

// Shuts the player down when it leaves scope, whatever the start-up did, then destroys the
// graphics device when one was made (the shell's order).
struct PlayerShutdownScope
{
    ~PlayerShutdownScope()
    {
        ShutdownPlayer();
        DestroyGfxDevice();
    }
};
} // namespace playertest
