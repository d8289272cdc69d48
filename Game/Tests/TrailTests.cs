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
}
