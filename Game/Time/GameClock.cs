using System;
using KestuEngine;

// The game's time base. Time follows the audio clock through a BeatClock and is carried forward
// with the frame clock between mixer buffers; FixedTime is the 2D physics time, stepped here when
// the engine's automatic simulation is off.
public class GameClock : SingletonBehaviour<GameClock>
{
    public MusicClock musicClock;
    public bool fixedSteps = true;

    BeatClock beatClock;
    double step;
    double lastAudioTime = -1.0;
    double timeOffset;

    public static double Time { get; set; }
    public static double DeltaTime { get; set; }
    public static double FixedTime { get; set; }
    public static double FixedDeltaTime { get; set; }

    // A step that is not positive and finite would never end the stepping loop.
    public double Step
    {
        get { return step; }
        set
        {
            if (value > 0.0 && !double.IsInfinity(value))
                step = value;
            else
                Debug.LogWarning(string.Format(GameTexts.StepRefused, value, step));
        }
    }

    public bool AutoSimulation { get; set; }

    double AudioNow { get { return beatClock.Now; } }

    protected override void Awake()
    {
        base.Awake();
        beatClock = musicClock != null ? musicClock.beatClock : new BeatClock();
    }

    void Start()
    {
        Time = AudioNow;
        DeltaTime = 0.0;
        Step = (double)KestuEngine.Time.fixedDeltaTime;
        FixedTime = Time;
        FixedDeltaTime = Step;
        timeOffset = Time - (double)KestuEngine.Time.time;
        AutoSimulation = Physics2D.autoSimulation;
    }

    void Update()
    {
        UpdateTime();
        if (!AutoSimulation)
            StepPhysics();
    }

    void FixedUpdate()
    {
        if (AutoSimulation)
            SyncFixedTime();
    }

    public void UpdateTime()
    {
        double now = AudioNow;
        double previous = lastAudioTime;
        lastAudioTime = now;
        double old = Time;
        Time = now;
        if (now == previous)
            Time = timeOffset + (double)KestuEngine.Time.time;
        else
            timeOffset = now - (double)KestuEngine.Time.time;
        DeltaTime = Time - old;
    }

    public void StepPhysics()
    {
        double lag = Time - FixedTime;
        if (fixedSteps)
        {
            FixedDeltaTime = Step;
            // A lag that is not a finite number ends the loop, as does a FixedTime too large to move.
            while (lag >= FixedDeltaTime && !double.IsInfinity(lag))
            {
                double before = FixedTime;
                FixedTime = FixedTime + FixedDeltaTime;
                if (FixedTime == before)
                    break;
                Physics2D.Simulate((float)FixedDeltaTime);
                lag = Time - FixedTime;
            }
        }
        else if (lag > 0.0 && !double.IsInfinity(lag))
        {
            FixedDeltaTime = lag;
            Physics2D.Simulate((float)lag);
            FixedTime = Time;
        }
    }

    public void SyncFixedTime()
    {
        FixedTime = ((double)KestuEngine.Time.fixedTime - (double)KestuEngine.Time.time) + Time;
        FixedDeltaTime = Step;
    }
}
