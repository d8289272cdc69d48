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

    // What a level-owned probe traces besides the level events (all off by default): each new
    // run of a ball (its start point, heading and start time, the time its run counts from), a
    // sliding block's lifts and arrivals, the time scale with the launcher pulses seen since its
    // last change (the ratio of the scaled to the unscaled frame time), and the mixer parameters
    // and the camera's background of the level transition when a transition ends.
    public bool traceBalls;
    public ParentedMover block;
    public bool traceTimeScale;
    public bool traceTransitionEnd;
    // Set on a scene's probe: the level events its own arrival raises (heard from its awakening).
    public bool traceArrivalEvents;
    LevelManager arrivalLevels;
    readonly System.Collections.Generic.Dictionary<Ball, Vector4> ballRuns = new System.Collections.Generic.Dictionary<Ball, Vector4>();
    double lastFixedTime = double.NaN;
    bool blockLifted;
    bool blockSeen;
    float timeScale = -1f;
    double lastPulse = double.NaN;
    int pulsesSinceScale;
    LevelTransition endedTransition;

    void Awake()
    {
        if (!traceArrivalEvents)
            return;
        arrivalLevels = LevelManager.Instance;
        if (arrivalLevels == null)
            return;
        arrivalLevels.LevelChanged += OnArrivalLevelChanged;
        arrivalLevels.LevelNumberChanged += OnArrivalLevelNumber;
    }

    void OnArrivalLevelChanged(bool isLevel) { Trace("ArrivalLevelChanged", isLevel ? "true" : "false"); }
    void OnArrivalLevelNumber(int level) { Trace("ArrivalLevelNumber", level.ToString(CultureInfo.InvariantCulture)); }

    void Start()
    {
        if (!traceTransitionEnd)
            return;
        endedTransition = FindObjectOfType<LevelTransition>();
        if (endedTransition != null)
            endedTransition.onTransitionEnd.AddListener(TraceTransitionEnd);
    }

    // The event keeps its runtime listeners: a destroyed probe stops answering instead.
    void OnDestroy()
    {
        if (arrivalLevels != null)
        {
            arrivalLevels.LevelChanged -= OnArrivalLevelChanged;
            arrivalLevels.LevelNumberChanged -= OnArrivalLevelNumber;
        }
        arrivalLevels = null;
        endedTransition = null;
    }

    // Runs first in each fixed step: what the balls did in the previous one, at its time.
    void FixedUpdate()
    {
        if (traceBalls)
            TraceBalls();
        lastFixedTime = GameClock.FixedTime;
        if (block != null && (block.Lifted != blockLifted || !blockSeen))
        {
            blockSeen = true;
            blockLifted = block.Lifted;
            Vector3 p = block.transform.position;
            Trace(blockLifted ? "BlockLifted" : "BlockRests", Number(p.x) + " " + Number(p.y) + " side " + block.side.ToString(CultureInfo.InvariantCulture));
        }
    }

    void TraceBalls()
    {
        Ball[] balls = FindObjectsOfType<Ball>();
        var seen = new System.Collections.Generic.HashSet<Ball>();
        for (int i = 0; i < balls.Length; i++)
        {
            Ball ball = balls[i];
            if (!ball.IsEnabled)
                continue;
            seen.Add(ball);
            var run = new Vector4(ball.origin.x, ball.origin.y, ball.direction.x, ball.direction.y);
            Vector4 known;
            if (ballRuns.TryGetValue(ball, out known) && known == run)
                continue;
            ballRuns[ball] = run;
            double start = lastFixedTime - ball.launchLag;
            Trace("BallRun", ball.name + " " + Number(run.x) + " " + Number(run.y) + " " + Number(run.z) + " " + Number(run.w) + " from " + start.ToString("F4", CultureInfo.InvariantCulture));
        }
        var ended = new System.Collections.Generic.List<Ball>();
        foreach (Ball ball in ballRuns.Keys)
            if (!seen.Contains(ball))
                ended.Add(ball);
        foreach (Ball ball in ended)
        {
            ballRuns.Remove(ball);
            Trace("BallEnd", ball.name);
        }
    }

    void LateUpdate()
    {
        if (!traceTimeScale)
            return;
        LauncherRegistry registry = LauncherRegistry.Instance;
        if (registry != null && registry.nextPulse != lastPulse)
        {
            if (!double.IsNaN(lastPulse))
                pulsesSinceScale++;
            lastPulse = registry.nextPulse;
        }
        // The scale is write-only to scripts: it shows as the ratio of the frame's two deltas.
        float unscaled = Time.unscaledDeltaTime;
        if (!(unscaled > 0f))
            return;
        float scale = (float)System.Math.Round(Time.deltaTime / unscaled, 6);
        if (scale == timeScale)
            return;
        timeScale = scale;
        Trace("TimeScale", scale.ToString("F6", CultureInfo.InvariantCulture) + " pulses " + pulsesSinceScale.ToString(CultureInfo.InvariantCulture));
        pulsesSinceScale = 0;
    }

    void TraceTransitionEnd()
    {
        LevelTransition transition = endedTransition;
        if (transition == null || transition.mixer == null)
            return;
        string values = "";
        string[] names = {transition.mixerParameterA, transition.mixerParameterB, transition.mixerParameterC};
        foreach (string parameter in names)
        {
            float value;
            if (!string.IsNullOrEmpty(parameter) && transition.mixer.GetFloat(parameter, out value))
                values += (values.Length > 0 ? " " : "") + parameter + " " + value.ToString("F2", CultureInfo.InvariantCulture);
        }
        Camera camera = transition.GetComponent<Camera>();
        if (camera != null)
        {
            Color c = camera.backgroundColor;
            values += " background " + c.r.ToString("F3", CultureInfo.InvariantCulture) + " " + c.g.ToString("F3", CultureInfo.InvariantCulture) + " " + c.b.ToString("F3", CultureInfo.InvariantCulture);
        }
        Trace("TransitionEnd", values);
    }

    static string Number(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }
}
