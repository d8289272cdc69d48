using System.Collections;
using KestuEngine;
using KestuEngine.SceneManagement;

// A user's scene flow over the two scenes of scenes.json: additive asynchronous load waited for
// by a coroutine, the active scene, moving a root object, a refused load, an unload.
public class SceneFlow : MonoBehaviour
{
    static int s_ActiveChanges;
    static int s_Level1Loads;

    [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.BeforeSceneLoad)]
    static void Subscribe()
    {
        SceneManager.activeSceneChanged += OnActiveSceneChanged;
        SceneManager.sceneLoaded += OnSceneLoaded;
    }

    static void OnActiveSceneChanged(Scene previous, Scene next)
    {
        ++s_ActiveChanges;
        Debug.Log("Scene flow: active change " + s_ActiveChanges + " from handle " + (previous.handle == 0 ? "0" : "non-zero") + " to " + next.name);
    }

    static void OnSceneLoaded(Scene scene, LoadSceneMode mode)
    {
        if (scene.name == "Level1")
            ++s_Level1Loads;
        Debug.Log("Scene flow: loaded " + scene.name + " " + mode + " (build index " + scene.buildIndex + ", loaded " + scene.isLoaded + ")");
    }

    IEnumerator Start()
    {
        Debug.Log("Scene flow: " + SceneManager.sceneCount + " scene, " + SceneManager.sceneCountInBuildSettings + " in the build");
        AsyncOperation load = SceneManager.LoadSceneAsync("Level1", LoadSceneMode.Additive);
        Debug.Log("Scene flow: load started, Level1 loads so far " + s_Level1Loads);
        yield return load;
        Scene level1 = SceneManager.GetSceneByName("Level1");
        Debug.Log("Scene flow: resumed after the load, Level1 loaded " + level1.isLoaded + ", loads " + s_Level1Loads + ", scenes " + SceneManager.sceneCount);

        Debug.Log("Scene flow: set active " + SceneManager.SetActiveScene(level1) + ", active " + SceneManager.GetActiveScene().name);
        GameObject moved = new GameObject("Moved");
        SceneManager.MoveGameObjectToScene(moved, level1);
        Debug.Log("Scene flow: moved into " + moved.scene.name);

        Scene newest = SceneManager.GetSceneAt(SceneManager.sceneCount - 1);
        Scene refused = SceneManager.LoadScene("NotInBuild", new LoadSceneParameters(LoadSceneMode.Additive));
        Debug.Log("Scene flow: refused load gave the newest scene " + (refused == newest) + " (" + refused.name + ")");
        Debug.Log("Scene flow: empty name gives " + (SceneManager.LoadSceneAsync("", LoadSceneMode.Single) == null ? "null" : "an operation"));

        AsyncOperation unload = SceneManager.UnloadSceneAsync(level1);
        yield return unload;
        Debug.Log("Scene flow: unloaded, Level1 loaded " + SceneManager.GetSceneByName("Level1").isLoaded + ", scenes " + SceneManager.sceneCount +
            ", active " + SceneManager.GetActiveScene().name);
        Debug.Log("Scene flow: done");
    }
}
