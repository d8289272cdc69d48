using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

// Trail effects: the flash over the trail's lifetime, the pool's timed return, the trail a ball
// takes from the pool.
public class Trails
{
    static readonly MethodInfo s_Update = typeof(TrailEffect).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic);

    // A trail of lifetime 5 (the renderer's own), start width 1, authored end width 0.25 and
    // alphas 1 and 0.25.
    static TrailEffect NewTrail(string name)
    {
        var trailObject = new GameObject(name);
        TrailRenderer renderer = trailObject.AddComponent<TrailRenderer>();
        var gradient = new Gradient();
        gradient.SetKeys(new[] {new GradientColorKey(Color.white, 0f), new GradientColorKey(Color.white, 1f)},
            new[] {new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0.25f, 1f)});
        renderer.colorGradient = gradient;
        renderer.endWidth = 0.25f;
        return trailObject.AddComponent<TrailEffect>();
    }

    static float[] Alphas(TrailRenderer renderer)
    {
        GradientAlphaKey[] keys = renderer.colorGradient.alphaKeys;
        var alphas = new float[keys.Length];
        for (int i = 0; i < keys.Length; i++)
            alphas[i] = keys[i].alpha;
        return alphas;
    }

    [Test]
    public void TrailsAFlashIsOpaqueAndEvenAtOnceAndEndsExactlyOnTheAuthoredLook()
    {
        GameHost.Start();
        var cleanup = new SceneSweep();
        GameHost.NextFrame(0.02);
        TrailEffect effect = NewTrail("trail");
        TrailRenderer renderer = effect.Trail;
        Assert.AreEqual(5f, effect.FlashDuration, "the trail's lifetime");
        effect.Flash(1);
        Assert.AreEqual(Time.time + 5f, effect.flashEnd);
        s_Update.Invoke(effect, null);
        Assert.AreEqual(new[] {1f, 1f}, Alphas(renderer), "fully opaque");
        Assert.AreEqual(1f, renderer.endWidth, "even: the start width");

        // Frames that never land on the flash's end: the first past it writes the authored look.
        float end = effect.flashEnd;
        while (Time.time <= end)
        {
            GameHost.NextFrame(0.7);
            if (Time.time < end)
                Assert.IsTrue(Alphas(renderer)[1] > 0.25f, "still flashing at " + Time.time);
        }
        Assert.AreEqual(new[] {1f, 0.25f}, Alphas(renderer), "the authored alphas");
        Assert.AreEqual(0.25f, renderer.endWidth, "the authored taper");
        Assert.LogIsEmpty();
        cleanup.Sweep();
    }

    [Test]
    public void TrailsALetGoTrailComesBackNoEarlierThanItsLifetime()
    {
        GameHost.Start();
        var cleanup = new SceneSweep();
        GameClock.Time = 20.0;
        var holder = new GameObject("trails");
        holder.SetActive(false);
        global::TrailPool pool = holder.AddComponent<global::TrailPool>();
        pool.prefab = NewTrail("Trail");
        pool.prefab.transform.position = new Vector3(50f, 50f, 0f);
        holder.SetActive(true);
        var parent = new GameObject("ball").transform;
        parent.position = new Vector3(1f, 2f, 0f);
        TrailEffect trail = pool.Spawn(parent, 2);
        Assert.AreSame(parent, trail.transform.parent, "follows its parent");
        Assert.AreEqual(parent.position, trail.transform.position);
        Assert.IsTrue(trail.enabled);
        Assert.AreEqual(Time.time + 5f, trail.flashEnd, "flashed when handed out");

        pool.Release(trail);
        Assert.IsTrue(trail.transform.parent == null, "detached to fade on its own");
        var free = (HashSet<TrailEffect>)typeof(ObjectPool<global::TrailPool, TrailEffect, TrailRequest>)
            .GetField("freeItems", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(pool);
        foreach (double t in new[] {22.0, 25.0})
        {
            GameClock.Time = t;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(0, free.Count, "not back at " + t);
            Assert.IsTrue(trail.enabled);
        }
        GameClock.Time = 25.2;
        GameHost.NextFrame(0.02);
        Assert.AreEqual(1, free.Count, "back after its lifetime");
        Assert.IsFalse(trail.enabled);
        Assert.AreSame(trail, pool.Spawn(parent, 1), "handed out again");
        Assert.LogIsEmpty();
        cleanup.Sweep();
    }

    [Test]
    public void TrailsABallTakesATrailOnLaunchAndLetsItGoOnDespawn()
    {
        var lab = new BallLab(10.0);
        var holder = new GameObject("trails");
        holder.SetActive(false);
        global::TrailPool pool = holder.AddComponent<global::TrailPool>();
        pool.prefab = NewTrail("Trail");
        holder.SetActive(true);
        global::Ball ball = lab.pool.Spawn(3, new Vector2(0.5f, 0f));
        TrailEffect trail = ball.trail;
        Assert.IsTrue(trail != null, "a trail from the pool");
        Assert.AreSame(ball.transform, trail.transform.parent);
        ball.SetVariant(2);
        Assert.IsTrue(ball.trail != trail, "a variant change restarts the trail");
        Assert.IsTrue(trail.transform.parent == null, "the old one let go");
        Assert.AreSame(ball.transform, ball.trail.transform.parent);
        Assert.IsTrue(ball.trail.pinPending, "the new one pins its start on its first update");
        Assert.AreEqual(new Vector2(0.5f, 0f), ball.trail.pinPosition, "at the ball's edge midpoint");
        TrailEffect last = ball.trail;
        ball.Despawn();
        Assert.IsTrue(ball.trail == null && last.transform.parent == null, "let go with the ball");
        Assert.LogIsEmpty();
        lab.End();
    }

    // Moves the trail's object through the points, a frame after each, so the renderer records them.
    static void Record(TrailRenderer renderer, Vector3[] points)
    {
        foreach (Vector3 point in points)
        {
            renderer.transform.position = point;
            GameHost.NextFrame(0.02);
        }
    }

    static Vector3[] Points(TrailRenderer renderer)
    {
        var points = new Vector3[renderer.positionCount];
        for (int i = 0; i < points.Length; i++)
            points[i] = renderer.GetPosition(i);
        return points;
    }

    [Test]
    public void TrailsPinningMovesTheEndPointsOntoThePoint()
    {
        GameHost.Start();
        var cleanup = new SceneSweep();
        Vector3 a = Vector3.zero;
        var b = new Vector3(1f, 0f, 2f);
        var c = new Vector3(2f, 0f, 3f);
        // two, atEnd, the points after pinning onto (5, 6): the outer one takes its own z less 0.5,
        // the inner one the outer one's z.
        var cases = new[]
        {
            new {two = true, atEnd = false, points = new[] {new Vector3(5f, 6f, -0.5f), new Vector3(5f, 6f, 0f), c}},
            new {two = true, atEnd = true, points = new[] {a, new Vector3(5f, 6f, 3f), new Vector3(5f, 6f, 2.5f)}},
            new {two = false, atEnd = true, points = new[] {a, b, new Vector3(5f, 6f, 3f)}},
        };
        foreach (var row in cases)
        {
            TrailEffect effect = NewTrail("trail");
            TrailRenderer renderer = effect.Trail;
            Record(renderer, new[] {b, c});
            Assert.AreEqual(new[] {a, b, c}, Points(renderer), "recorded");
            effect.PinEnds(row.two, row.atEnd, 5f, 6f);
            Assert.AreEqual(row.points, Points(renderer), "two " + row.two + ", at the end " + row.atEnd);
        }

        // Cleared, then moved less than the renderer's minimum distance: only where it was.
        TrailEffect single = NewTrail("single");
        single.Clear();
        Record(single.Trail, new[] {new Vector3(0.05f, 0f, 0f)});
        Assert.AreEqual(new[] {a}, Points(single.Trail), "one point");
        foreach (bool atEnd in new[] {false, true})
            single.PinEnds(true, atEnd, 5f, 6f);
        Assert.AreEqual(new[] {a}, Points(single.Trail), "a single point stays");
        Assert.LogIsEmpty();
        cleanup.Sweep();
    }

    [Test]
    public void TrailsARestartEndsTheOldTrailAtTheBounceAndStartsTheNewOneThere()
    {
        var lab = new BallLab(10.0);
        BallLab.Trails();
        global::Ball ball = lab.pool.Spawn(3, new Vector2(0.5f, 0f));
        ball.Shoot(false, new Vector2(0.5f, 0f), 10.0, new Vector2(1f, 1f));
        TrailEffect old = ball.trail;
        for (int i = 0; i < 5; i++)
        {
            lab.FixedStep();
            GameHost.NextFrame(0.02);
        }
        Assert.IsTrue(old.Trail.positionCount >= 2, "the old trail recorded the run");
        int order = old.Trail.sortingOrder;
        // The ball has run on past the bounce by the time the walk reaches it.
        lab.FixedStep();
        var bounce = new Vector2(0.5f + 0.2f, 0.2f);
        ball.RestartTrailAt(bounce);

        Vector3[] ended = Points(old.Trail);
        int n = ended.Length;
        Assert.AreEqual(new Vector2(bounce.x, bounce.y), new Vector2(ended[n - 1].x, ended[n - 1].y), "the old trail ends at the bounce");
        Assert.AreEqual(new Vector2(bounce.x, bounce.y), new Vector2(ended[n - 2].x, ended[n - 2].y));
        Assert.AreEqual(ended[n - 2].z - 0.5f, ended[n - 1].z, "its last point half a unit nearer");
        Assert.AreEqual(order - 1, old.Trail.sortingOrder, "sent back");
        Assert.IsTrue(old.transform.parent == null, "let go");

        TrailEffect fresh = ball.trail;
        Assert.IsTrue(fresh != null && fresh != old, "a fresh trail");
        ball.SetDirection(1f, -1f);
        for (int i = 0; i < 20 && fresh.pinPending; i++)
        {
            lab.FixedStep();
            GameHost.NextFrame(0.02);
        }
        Assert.IsFalse(fresh.pinPending, "pinned once it had two points");
        Vector3[] started = Points(fresh.Trail);
        Assert.AreEqual(new Vector2(bounce.x, bounce.y), new Vector2(started[0].x, started[0].y), "the new trail starts at the bounce");
        Assert.AreEqual(new Vector2(bounce.x, bounce.y), new Vector2(started[1].x, started[1].y));
        Assert.AreEqual(started[1].z - 0.5f, started[0].z);
        Assert.AreEqual(ended, Points(old.Trail), "the old trail, let go, records nothing past the bounce");
        Assert.AreEqual(ended[n - 1], old.transform.position, "and rests on its end");
        Assert.LogIsEmpty();
        lab.End();
    }
}
