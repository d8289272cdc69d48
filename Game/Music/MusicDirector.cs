using System;
using KestuEngine;

public delegate void GridPointHandler(double time);
public delegate void GridPhaseHandler(float phase);

// Lays a grid of bars (useFirstGrid) or beats, each cut into divisions, over the game clock, and
// tells subscribers each frame: a point event when a grid point is passed, and the phase between
// the last point and the next.
public class MusicDirector : SingletonBehaviour<MusicDirector>
{
    public MusicClock musicClock;
    public bool useFirstGrid = true;
    public int divisions = 1;

    public event GridPointHandler PointReached;
    public event GridPhaseHandler PhaseChanged;

    Func<int, double, double, double> gridFunction;
    double unit;
    double lastPoint;
    double nextPoint;

    public double LastPoint { get { return lastPoint; } }
    public double NextPoint { get { return nextPoint; } }

    protected override void OnAwake()
    {
        BeatClock clock = musicClock.beatClock;
        if (useFirstGrid)
            gridFunction = clock.BarDivisionAt;
        else
            gridFunction = clock.BeatDivisionAt;
        unit = 1.0 / (double)divisions;
    }

    void Start()
    {
        double t = GameClock.Time;
        lastPoint = gridFunction(0, t, unit);
        nextPoint = gridFunction(1, t, unit);
    }

    public void Update()
    {
        double t = GameClock.Time;
        if (t >= nextPoint)
        {
            GridPointHandler reached = PointReached;
            if (reached != null)
                reached(nextPoint);
            lastPoint = nextPoint;
            nextPoint = gridFunction(1, t, unit);
        }
        GridPhaseHandler phaseChanged = PhaseChanged;
        if (phaseChanged != null)
            phaseChanged(Phase((float)lastPoint, (float)nextPoint, (float)t));
    }

    static float Phase(float from, float to, float t)
    {
        if (from == to)
            return 0f;
        float phase = (t - from) / (to - from);
        return phase < 0f ? 0f : (phase > 1f ? 1f : phase);
    }
}
