using System.Globalization;
using KestuEngine;

// Content-only probe: one log line per level event, grid point and marked moment, "TRACE <dsp
// sample> <game time> <event> <args>", so a headless run can be checked from its log. The game
// time is printed round-trip exact, as the music grid is computed from it. The rising figure has
// no event of its own: its level is polled every frame and each change traced with the game time
// of the hit that caused it; so are the menu's title and menu flags. A probe inside a level
// leaves all of that to the persistent one and relays the level's own moments: markers on
// catches, the moves of a scene's buttons to the level transition of the persistent scene.
public class Probe : MonoBehaviour
{
    public bool levelEvents = true;
    public Color markerColor = Color.white;
    LevelManager levels;
    MusicDirector director;
    MenuController menu;
    int figureLevel = -1;
    bool titleShown;
    bool menuShown;
    AnimatedTitle title;

    void OnEnable()
    {
        if (!levelEvents)
            return;
        levels = LevelManager.Instance;
        if (levels != null)
        {
            levels.LevelChanged += OnLevelChanged;
            levels.LevelNumberChanged += OnLevelNumberChanged;
            levels.LevelEntered += OnLevelEntered;
        }
        director = MusicDirector.Instance;
        if (director != null)
            director.PointReached += OnPointReached;
        Application.logMessageReceived += OnLogMessage;
    }

    void OnDisable()
    {
        if (levels != null)
        {
            levels.LevelChanged -= OnLevelChanged;
            levels.LevelNumberChanged -= OnLevelNumberChanged;
            levels.LevelEntered -= OnLevelEntered;
        }
        if (director != null)
            director.PointReached -= OnPointReached;
        Application.logMessageReceived -= OnLogMessage;
    }

    // The player's output does not show an entry's type: errors, failed assertions and exceptions
    // are relayed as trace lines, so that a run can be held to having none. Only the first line of
    // a message is kept, as a trace is one line.
    void OnLogMessage(string message, string stackTrace, LogType type)
    {
        if (type != LogType.Error && type != LogType.Assert && type != LogType.Exception)
            return;
        string text = message ?? "";
        int end = text.IndexOfAny(new[] { '\r', '\n' });
        Trace("Log", type.ToString() + " " + (end >= 0 ? text.Substring(0, end) : text));
    }

    void Update()
    {
        if (!levelEvents)
            return;
        TraceMenu();
        TraceTitle();
        AnimatedActor figure = AnimatedActor.Instance;
        int level = figure != null ? figure.Level : -1;
        if (level == figureLevel)
            return;
        figureLevel = level;
        if (level >= 0)
            Trace("FigureLevel", level.ToString(CultureInfo.InvariantCulture) + " " + figure.lastRiseTime.ToString("R", CultureInfo.InvariantCulture));
    }

    void TraceMenu()
    {
        if (menu == null)
            menu = FindObjectOfType<MenuController>();
        if (menu == null)
            return;
        if (menu.TitleShown != titleShown)
        {
            titleShown = menu.TitleShown;
            Trace("TitleShown", titleShown ? "true" : "false");
        }
        if (menu.MenuShown != menuShown)
        {
            menuShown = menu.MenuShown;
            Trace("MenuShown", menuShown ? "true" : "false");
        }
    }

    // The title's music is started with a delay from the frame the title plays in; the DSP clock
    // stands still within a frame, so this line carries the sample the delay counts from.
    void TraceTitle()
    {
        if (title != null)
            return;
        AnimatedTitle shown = FindObjectOfType<AnimatedTitle>();
        if (shown == null || float.IsInfinity(shown.passStart))
            return;
        title = shown;
        Trace("TitlePlayed", shown.name);
    }

    public void Mark(string name)
    {
        Trace(name, "");
    }

    // An animation event of a catch: a fading marker where this object stands.
    public void SpawnMarker(string label)
    {
        Vector3 p = transform.position;
        string at = p.x.ToString("R", CultureInfo.InvariantCulture) + " " + p.y.ToString("R", CultureInfo.InvariantCulture);
        MarkerPool pool = MarkerPool.Instance;
        if (pool == null)
        {
            Debug.LogWarning("Probe: no marker pool for the marker " + label);
            return;
        }
        FadingMarker marker = pool.Spawn(p.x, p.y, markerColor.r, markerColor.g, markerColor.b, 0f);
        Trace("Marker", label + " " + at + (marker != null ? " " + marker.name : ""));
    }

    public void Next(bool strict)
    {
        LevelTransition transition = FindObjectOfType<LevelTransition>();
        Trace("Next", strict ? "strict" : "free");
        if (transition != null)
            transition.Next(strict);
    }

    void OnLevelChanged(bool isLevel) { Trace("LevelChanged", isLevel ? "true" : "false"); }
    void OnLevelNumberChanged(int level) { Trace("LevelNumberChanged", level.ToString(CultureInfo.InvariantCulture)); }
    void OnLevelEntered() { Trace("LevelEntered", SceneManagementName()); }
    void OnPointReached(double time) { Trace("PointReached", time.ToString("R", CultureInfo.InvariantCulture)); }

    static string SceneManagementName()
    {
        return KestuEngine.SceneManagement.SceneManager.GetActiveScene().name;
    }

    static void Trace(string name, string arguments)
    {
        long sample = (long)(AudioSettings.dspTime * AudioSettings.outputSampleRate);
        string time = GameClock.Time.ToString("R", CultureInfo.InvariantCulture);
        Debug.Log("TRACE " + sample.ToString(CultureInfo.InvariantCulture) + " " + time + " " + name + (arguments.Length > 0 ? " " + arguments : ""));
    }
}
