using System.Collections.Generic;
using KestuEngine;
using KestuEngine.SceneManagement;

// Steps through build-list scenes once the game is ready in Home (level -1): Bonus1 under the
// special folder, Level3, then Home again, and prints the level events each activation raised
// and the triggers the scene animator flow (subscribed before this check) left set.
public class LevelEventsCheck : MonoBehaviour
{
    static readonly int[] Plan = {5, 6, 2};
    readonly List<string> events = new List<string>();
    LevelManager levels;
    int step;

    [RuntimeInitializeOnLoadMethod]
    static void Create()
    {
        GameObject watcher = new GameObject("LevelEventsCheck");
        DontDestroyOnLoad(watcher);
        watcher.AddComponent<LevelEventsCheck>();
    }

    void Update()
    {
        LevelLoader loader = LevelLoader.Instance;
        if (loader == null || !loader.IsReady || loader.IsLoading || step == Plan.Length)
            return;
        if (levels == null)
        {
            levels = LevelManager.Instance;
            levels.LevelChanged += isLevel => events.Add("LevelChanged " + isLevel);
            levels.LevelNumberChanged += level => events.Add("LevelNumberChanged " + level);
            levels.LevelEntered += OnLevelEntered;
            Debug.Log("Level events: ready in " + SceneManager.GetActiveScene().name + ", current level " + levels.CurrentLevel);
        }
        loader.LoadLevel(Plan[step++], false);
    }

    static string SetTriggers(Animator animator)
    {
        var set = new List<string>();
        foreach (AnimatorControllerParameter parameter in animator.parameters)
            if (parameter.type == AnimatorControllerParameterType.Trigger && animator.GetBool(parameter.nameHash))
                set.Add(parameter.name);
        return string.Join(" ", set.ToArray());
    }

    void OnLevelEntered()
    {
        events.Add("LevelEntered");
        Scene scene = SceneManager.GetActiveScene();
        Debug.Log("Level events: " + scene.path + " (build index " + scene.buildIndex + "): " + string.Join(", ", events.ToArray()) +
            "; current level " + levels.CurrentLevel + "; triggers set: " + SetTriggers(SceneAnimatorFlow.Instance.animator));
        events.Clear();
    }
}
