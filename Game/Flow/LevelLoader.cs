using System.Collections;
using KestuEngine;
using KestuEngine.Events;
using KestuEngine.SceneManagement;

// Loads the content scenes on top of the persistent scene, one at a time, by build index: the
// previous one is unloaded and the new one made active. The development keys step through them.
public class LevelLoader : MonoBehaviour
{
    const KeyCode NextKey = (KeyCode)275;
    const KeyCode PreviousKey = (KeyCode)276;
    const KeyCode ReloadKey = (KeyCode)114;

    public ProgressStore store;
    public KestuEvent onReady = new KestuEvent();

    bool isReady;
    Scene levelScene;
    Coroutine loading;

    public static LevelLoader Instance { get; set; }

    public bool IsReady
    {
        get { return isReady; }
        set { isReady = value; }
    }

    public bool IsLoading { get { return loading != null; } }

    public int ManagerSceneIndex { get { return store.ManagerSceneIndex; } }
    public Scene ManagerScene { get { return SceneManager.GetSceneByBuildIndex(ManagerSceneIndex); } }
    public string ManagerScenePath { get { return SceneUtility.GetScenePathByBuildIndex(ManagerSceneIndex); } }

    public bool IsManagerScene(Scene scene)
    {
        return scene.buildIndex == ManagerSceneIndex;
    }

    public int CurrentBuildIndex { get { return levelScene.buildIndex; } }
    public int FirstSceneIndex { get { return store.FirstSceneIndex; } }
    public int SavedLevel { get { return store.SavedBuildIndex; } }
    public int HighestLevel { get { return store.HighestBuildIndex; } }

    public int NextIndex(int buildIndex)
    {
        return buildIndex + 1 < store.SceneCount ? buildIndex + 1 : -1;
    }

    public int PreviousIndex(int buildIndex)
    {
        return buildIndex - 1 < store.FirstLevelIndex ? -1 : buildIndex - 1;
    }

    public int NextLevelIndex { get { return NextIndex(CurrentBuildIndex); } }
    public int PreviousLevelIndex { get { return PreviousIndex(CurrentBuildIndex); } }

    public string GetScenePath(int i)
    {
        return i >= 0 && i < store.SceneCount ? store.GetSceneName(i) : "";
    }

    public Coroutine LoadLevel(int i)
    {
        return LoadLevel(i, true);
    }

    // One load at a time: a request while one runs gets the running one.
    public Coroutine LoadLevel(int i, bool record)
    {
        string path = GetScenePath(i);
        if (loading != null)
            return loading;
        if (path.Length == 0)
            return null;
        if (record)
            store.SetCurrentLevel(i);
        loading = StartCoroutine(Load(path));
        return loading;
    }

    public static void Restart()
    {
        SceneManager.LoadScene(0, LoadSceneMode.Single);
    }

    void Awake()
    {
        Instance = this;
        Scene own = gameObject.scene;
        for (int i = 0; i < SceneManager.sceneCount; i++)
        {
            Scene scene = SceneManager.GetSceneAt(i);
            if (scene == own)
                continue;
            if (scene.buildIndex != -1 && scene.buildIndex <= ManagerSceneIndex)
                continue;
            levelScene = scene;
        }
    }

    IEnumerator Start()
    {
        if (!levelScene.IsValid())
            yield return LoadLevel(FirstSceneIndex, false);
        else if (SceneManager.GetActiveScene() != levelScene)
            SceneManager.SetActiveScene(levelScene);
        isReady = true;
        onReady.Invoke();
    }

    void Update()
    {
        if (loading != null)
            return;
        if (Input.GetKeyDown(NextKey))
            LoadLevel(NextLevelIndex, true);
        else if (Input.GetKeyDown(PreviousKey))
            LoadLevel(PreviousLevelIndex, true);
        else if (Input.GetKeyDown(ReloadKey))
            LoadLevel(CurrentBuildIndex, true);
    }

    IEnumerator Load(string path)
    {
        yield return null;
        if (levelScene.IsValid() && levelScene.isLoaded)
            yield return SceneManager.UnloadSceneAsync(levelScene);
        yield return SceneManager.LoadSceneAsync(path, LoadSceneMode.Additive);
        levelScene = SceneManager.GetSceneByName(path);
        Debug.LogFormat(this, GameTexts.LevelLoaded, levelScene.name);
        if (SceneManager.GetActiveScene() != levelScene)
            SceneManager.SetActiveScene(levelScene);
        loading = null;
    }
}
