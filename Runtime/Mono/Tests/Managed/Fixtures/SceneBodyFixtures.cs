// Managed side of the scene-management internal-call tests.
using System;
using KestuEngine;
using KestuEngine.SceneManagement;

namespace KestuTests.Core
{
    public static class SceneBodyFixtures
    {
        static string Catch(string call, Action action)
        {
            return ScriptBodyFixtures.Catch(call, action);
        }

        static Scene Find(int handle)
        {
            for (int i = 0; i < SceneManager.sceneCount; ++i)
                if (SceneManager.GetSceneAt(i).handle == handle)
                    return SceneManager.GetSceneAt(i);
            return new Scene();
        }

        public static string SceneCalls(GameObject root, GameObject child, int loadingHandle, int targetHandle)
        {
            Scene loading = Find(loadingHandle);
            Scene target = Find(targetHandle);
            Scene none = new Scene();
            string r = "loading:" + loading.name + ":" + loading.isLoaded + ":" + loading.IsValid() + ":" + loading.buildIndex + ";";
            r += "byName:" + (SceneManager.GetSceneByName("Level1").handle == loadingHandle) + ";";
            r += "none:" + none.IsValid() + ":" + (none.path == null) + ":" + (none.name == null) + ":" + none.isLoaded + ":" + none.buildIndex + ";";
            r += Catch("GetSceneAt(count)", () => SceneManager.GetSceneAt(SceneManager.sceneCount));
            r += Catch("GetSceneAt(-1)", () => SceneManager.GetSceneAt(-1));
            r += Catch("SetActiveScene(loading)", () => SceneManager.SetActiveScene(loading));
            r += Catch("SetActiveScene(none)", () => SceneManager.SetActiveScene(none));
            r += Catch("GetSceneByBuildIndex", () => SceneManager.GetSceneByBuildIndex(SceneManager.sceneCountInBuildSettings));
            r += "path(-1):" + (SceneUtility.GetScenePathByBuildIndex(-1) == "") + ";";
            r += Catch("Move(null)", () => SceneManager.MoveGameObjectToScene(null, target));
            r += Catch("Move(none)", () => SceneManager.MoveGameObjectToScene(root, none));
            r += Catch("Move(child)", () => SceneManager.MoveGameObjectToScene(child, target));
            r += Catch("Move(root)", () => SceneManager.MoveGameObjectToScene(root, target));
            r += "moved:" + (root.scene.handle == targetHandle) + ":" + (child.scene.handle == targetHandle) + ";";
            r += Catch("Move again", () => SceneManager.MoveGameObjectToScene(root, target));
            r += "active:" + SceneManager.SetActiveScene(target) + ":" + (SceneManager.GetActiveScene().handle == targetHandle) + ";";
            r += Catch("Unload(none)", () => SceneManager.UnloadSceneAsync(none));
            return r;
        }
    }
}
