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
    }

    void Update()
    {
        if (!levelEvents)
            return;
        TraceMenu();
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
