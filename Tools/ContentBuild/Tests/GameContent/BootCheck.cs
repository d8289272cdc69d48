using System.IO;
using KestuEngine;
using KestuEngine.SceneManagement;

// Watches the game's start-up and level flow from outside its scenes: once the loader is ready,
// and after every change of the active scene, the loaded scenes, the loader's state and the saved
// progress record as the file holds it.
public class BootCheck : MonoBehaviour
{
    string active = "";
    bool ready;

    [RuntimeInitializeOnLoadMethod]
    static void Create()
    {
        GameObject watcher = new GameObject("BootCheck");
        DontDestroyOnLoad(watcher);
        watcher.AddComponent<BootCheck>();
    }

    void Update()
    {
        LevelLoader loader = LevelLoader.Instance;
        if (loader == null)
            return;
        if (loader.IsReady && !ready)
        {
            ready = true;
            Debug.Log("Boot check: ready, " + Describe(loader));
        }
        string now = SceneManager.GetActiveScene().name;
        if (ready && !loader.IsLoading && now != active)
        {
            active = now;
            string path = Path.Combine(Application.persistentDataPath, "LevelProgress.json");
            string saved = File.Exists(path) ? File.ReadAllText(path).Replace("\n", " ").Replace("\r", "") : "none";
            Debug.Log("Boot check: active " + now + ", " + Describe(loader) + ", saved " + saved);
        }
    }

    static string Describe(LevelLoader loader)
    {
        string scenes = "";
        for (int i = 0; i < SceneManager.sceneCount; i++)
        {
            Scene scene = SceneManager.GetSceneAt(i);
            if (scene.isLoaded)
                scenes += (scenes.Length == 0 ? "" : " ") + scene.name;
        }
        return "loaded [" + scenes + "], IsReady " + loader.IsReady + ", current build index " + loader.CurrentBuildIndex;
    }
}
