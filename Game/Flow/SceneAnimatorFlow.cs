using KestuEngine;

// Drives one animator from the level flow: on every level entry its triggers are cleared and
// two fire, named by a prefix and the entered level's entries.
public class SceneAnimatorFlow : MonoBehaviour
{
    // The animator controllers of the content name their triggers "<prefix><suffix>".
    public const string prefixA = "Music";
    public const string prefixB = "Look";
    public const string defaultSuffix = "Default";

    public LevelLoader levelLoader;
    public Animator animator;
    public TriggerEntry[] levelEntries;
    public TriggerEntry[] levelEntriesB;
    public TriggerEntry[] secondaryEntries;

    public static SceneAnimatorFlow Instance { get; set; }

    void Awake()
    {
        Instance = this;
    }

    void OnEnable()
    {
        LevelManager.Instance.LevelEntered += OnLevelEntered;
    }

    void OnDisable()
    {
        LevelManager.Instance.LevelEntered -= OnLevelEntered;
    }

    public void OnLevelEntered()
    {
        int buildIndex = levelLoader.CurrentBuildIndex;
        string path = levelLoader.GetScenePath(buildIndex);
        GameUtil.ResetAllTriggers(animator);
        int index;
        if (buildIndex == levelLoader.FirstSceneIndex)
        {
            index = 0;
        }
        else
        {
            index = SceneLevelParser.LevelFromSceneName(path);
            if (index < 0)
            {
                int secondary = SceneLevelParser.SecondaryFromSceneName(path);
                SetTriggerA(null);
                SetTriggerB(secondary < 0 ? null : secondaryEntries[secondary]);
                return;
            }
        }
        SetTriggerA(levelEntries[index]);
        SetTriggerB(levelEntriesB[index]);
    }

    public void SetTriggerA(TriggerEntry entry)
    {
        SetPrefixedTrigger(entry, prefixA);
    }

    public void SetTriggerB(TriggerEntry entry)
    {
        SetPrefixedTrigger(entry, prefixB);
    }

    public void SetPrefixedTrigger(TriggerEntry entry, string prefix)
    {
        string suffix = entry == null ? defaultSuffix : entry.suffix;
        animator.SetTrigger(prefix + suffix);
    }
}
