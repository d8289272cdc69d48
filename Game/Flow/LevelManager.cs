using KestuEngine;
using KestuEngine.Events;
using KestuEngine.SceneManagement;

public delegate void LevelEnteredHandler();
public delegate void LevelNumberHandler(int level);
public delegate void LevelChangedHandler(bool isLevel);

// Knows which level is played: reads the level number of every newly active scene and raises
// the level events in the order changed, number, entered. Also pauses and resumes the game.
public class LevelManager : MonoBehaviour
{
    // Build scenes under this folder count as levels outside the numbering.
    public const string SpecialScenePath = "Assets/Scenes/Special/";
    public const int OutsideNumbering = 999;

    public KestuEvent onLevelNumberChanged = new KestuEvent();
    public BoolEvent onLevelChanged = new BoolEvent();

    public event LevelEnteredHandler LevelEntered;
    public event LevelNumberHandler LevelNumberChanged;
    public event LevelChangedHandler LevelChanged;

    bool firstEvaluation = true;
    int currentLevel = -1;

    public static LevelManager Instance { get; set; }

    public int CurrentLevel { get { return currentLevel; } }

    public void SetPaused(bool paused)
    {
        AudioListener.pause = paused;
        Time.timeScale = paused ? 0f : 1f;
    }

    void Awake()
    {
        Instance = this;
        LevelNumberChanged += RelayLevelNumber;
        LevelChanged += RelayLevelChanged;
    }

    void OnEnable()
    {
        SceneManager.activeSceneChanged += OnActiveSceneChanged;
    }

    void OnDisable()
    {
        SceneManager.activeSceneChanged -= OnActiveSceneChanged;
    }

    void Start()
    {
        OnActiveSceneChanged(gameObject.scene, SceneManager.GetActiveScene());
    }

    void RelayLevelNumber(int number)
    {
        onLevelNumberChanged.Invoke();
    }

    void RelayLevelChanged(bool isLevel)
    {
        onLevelChanged.Invoke(isLevel);
    }

    public void OnActiveSceneChanged(Scene previous, Scene next)
    {
        if (SceneManager.sceneCount < 2)
            return;
        if (next == gameObject.scene)
            return;
        int old = currentLevel;
        int level = SceneLevelParser.LevelFromScene(next);
        if (level >= 0)
        {
            currentLevel = level;
            RaiseLevelChanged(old, level);
            return;
        }
        int buildIndex = next.buildIndex;
        if (buildIndex >= 0 && buildIndex < SceneManager.sceneCountInBuildSettings)
        {
            level = next.path.StartsWith(SpecialScenePath) ? OutsideNumbering : -1;
            currentLevel = level;
            RaiseLevelChanged(old, level);
            return;
        }
        Debug.LogWarningFormat(GameTexts.SceneOutsideBuild, next.path, buildIndex, SceneManager.sceneCountInBuildSettings);
        currentLevel = OutsideNumbering;
        RaiseLevelChanged(old, OutsideNumbering);
    }

    public void RaiseLevelChanged(int oldLevel, int newLevel)
    {
        if ((oldLevel < 0) != (newLevel < 0) || firstEvaluation)
        {
            LevelChangedHandler changed = LevelChanged;
            if (changed != null)
                changed(newLevel >= 0);
        }
        if (newLevel >= 0)
        {
            LevelNumberHandler number = LevelNumberChanged;
            if (number != null)
                number(newLevel);
        }
        LevelEnteredHandler entered = LevelEntered;
        if (entered != null)
            entered();
        firstEvaluation = false;
    }
}
