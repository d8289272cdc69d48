using KestuEngine;
using KestuTest;

public partial class GameTime
{
    [Test]
    public void NoAllocationPerFrameAfterAwake()
    {
        GameHost.Start();
        Engine.SetPhysics2DAutoSimulation(false);
        var body = new GameObject("body").AddComponent<Rigidbody2D>();
        body.bodyType = RigidbodyType2D.Kinematic;
        MusicClock music = ScriptableObject.CreateInstance<MusicClock>();
        var holder = new GameObject("clock");
        holder.SetActive(false);
        GameClock clock = holder.AddComponent<GameClock>();
        clock.musicClock = music;
        holder.SetActive(true);
        Assert.IsTrue(GameHost.Lockstep(true));
        // Warm up: Start, the first steps and every query once.
        GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
        double sum = Queries(music);
        var probe = new PhysicsProbe();

        long before = Alloc.Count();
        for (int frame = 0; frame < 30; frame++)
        {
            GameHost.Frame(GameHost.FrameClock() + 1.0 / 60.0);
            sum += Queries(music);
        }
        long allocated = Alloc.Count() - before;
        Assert.AreEqual(0L, allocated, "managed objects allocated over 30 frames");
        Assert.IsTrue(probe.Steps > 0 && sum != 0.0, "the frames stepped physics and the queries ran");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(music);
    }

    // 1,000 grid queries of the kinds play objects make every frame.
    static double Queries(MusicClock music)
    {
        BeatClock beat = music.beatClock;
        double sum = 0.0;
        double t = GameClock.Time;
        for (int i = 0; i < 100; i++)
        {
            double u = t + i * 0.013;
            sum += beat.NextBeat(u) + beat.NextBar(u) + beat.NextBeatAfter(u, 2) + beat.NearestBeatDivision(u, 0.5)
                + music.NearestHalfStep(u) + music.NextPulse(u) + music.NextBeatLeadIn(u);
            Vector3 p = GridSnaps.SnapByIndex(i & 7, new Vector3((float)u, (float)-u, 0f));
            sum += p.x + GridSnaps.SnapEdgeMidpoint(p).y + Directions.Rotate((Direction)(1 << (i & 3)), i).GetHashCode();
        }
        return sum;
    }
}
