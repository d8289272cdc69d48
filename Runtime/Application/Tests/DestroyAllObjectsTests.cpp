#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<std::string> s_Destroyed;

void NoteDestroyed(void* userData, Object* sender, int32_t eventKind)
{
    if (eventKind != kWillDestroyEvent)
        return;
    std::string entry = static_cast<const char*>(userData);
    if (sender == GetManagerPtrFromContext(kPlayerSettings))
        entry += GetManagerPtrFromContext(kInputManager) == nullptr ? " (input manager gone)" : " (input manager alive)";
    s_Destroyed.push_back(entry);
}

void NoteSceneObjectsDestroyed() { s_Destroyed.push_back("scene objects destroyed"); }

GameObject& MakeWatchedGameObject(const char* name)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, TypeOf<Transform>());
    gameObject->AddEvent(&NoteDestroyed, const_cast<char*>(name));
    return *gameObject;
}

class DestroyAllObjects : public filetest::FreshFileSystemTest
{
};
}

TEST_F(DestroyAllObjects, KeepMarkedRootsGoInTheSecondPassAndThePlayerSettingsLast)
{
    playertest::WritePlayerDataOrFail(m_Temp.Path());
    LogCollector quiet(LogCollector::kQuietConsole);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));

    // The keep-marked root is made first, so that only the passes put it after the plain one.
    GameObject& kept = MakeWatchedGameObject("kept root");
    kept.SetHideFlags(Object::kHideFlagDontSave);
    GameObject& child = MakeWatchedGameObject("child of kept root");
    ASSERT_TRUE(child.QueryTransform()->SetParent(kept.QueryTransform()));
    MakeWatchedGameObject("plain root");
    PreloadData* asset = ProduceObject<PreloadData>();
    asset->SetHideFlags(Object::kHideFlagDontSave);
    asset->AddEvent(&NoteDestroyed, const_cast<char*>("kept asset"));
    Object* settings = GetManagerPtrFromContext(kPlayerSettings);
    ASSERT_NE(nullptr, settings);
    settings->AddEvent(&NoteDestroyed, const_cast<char*>("player settings"));
    GlobalCallbacks::Get().afterSceneObjectsDestroyed.Register(&NoteSceneObjectsDestroyed);

    s_Destroyed.clear();
    ShutdownPlayer();
    GlobalCallbacks::Get().afterSceneObjectsDestroyed.Unregister(&NoteSceneObjectsDestroyed);
    SetPlayerPauseState(kPlayerRunning);

    const std::vector<std::string> expected = {"plain root", "child of kept root", "kept root", "scene objects destroyed", "kept asset",
        "player settings (input manager gone)"};
    EXPECT_EQ(expected, s_Destroyed);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(kPlayerSettings));
}
