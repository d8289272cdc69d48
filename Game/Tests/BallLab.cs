using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

// The root objects a test made, destroyed again when it ends, so that a process running many
// tests hands the next one the scene it found.
public sealed class SceneSweep
{
    readonly HashSet<Transform> before = new HashSet<Transform>(Roots());

    static List<Transform> Roots()
    {
        var roots = new List<Transform>();
        foreach (Transform transform in Object.FindObjectsOfType<Transform>())
        {
            if (transform.parent == null)
                roots.Add(transform);
        }
        return roots;
    }

    public void Sweep()
    {
        foreach (Transform root in Roots())
        {
            if (!before.Contains(root))
                Object.DestroyImmediate(root.gameObject);
        }
    }
}

// The ball laboratory: a 120 bpm clock with one step per beat (two cells a second, steps of
// 0.5 s, half steps of 0.25 s, a pulse every second), a ball pool whose balls are kinematic
// trigger circles of radius 0.1 on the ball layer, and fixed steps of 0.02 s taken by hand:
// the game clock's fixed time moves on, the lab's behaviours run their fixed step, then the 2D
// world steps to that time.
public sealed class BallLab
{
    public const double Step = 0.02;

    public readonly MusicClock clock;
    public readonly global::BallPool pool;
    public readonly global::Ball prefab;
    readonly List<MonoBehaviour> stepped = new List<MonoBehaviour>();
    readonly SceneSweep sweep = new SceneSweep();

    static readonly MethodInfo s_BallFixedUpdate = typeof(global::Ball).GetMethod("FixedUpdate", BindingFlags.Instance | BindingFlags.NonPublic);
    static readonly MethodInfo s_MoverFixedUpdate = typeof(global::ParentedMover).GetMethod("FixedUpdate", BindingFlags.Instance | BindingFlags.NonPublic);
    static readonly MethodInfo s_RegistryFixedUpdate = typeof(global::LauncherRegistry).GetMethod("FixedUpdate", BindingFlags.Instance | BindingFlags.NonPublic);

    [DllImport("__Internal", EntryPoint = "KestuGameHostAddTrigger")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool AddTriggerNative(IntPtr gameObject, float width, float height);

    [DllImport("__Internal", EntryPoint = "KestuGameHostBodyType")]
    static extern int BodyTypeNative(IntPtr body);

    public static RigidbodyType2D BodyType(Rigidbody2D body)
    {
        return (RigidbodyType2D)BodyTypeNative(GameHost.NativeOf(body));
    }

    [DllImport("__Internal", EntryPoint = "KestuGameHostContentCollisions")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool ContentCollisionsNative([MarshalAs(UnmanagedType.I1)] bool on);

    // The content's layer pairs collide and no others, until switched off again.
    public static void ContentCollisions(bool on)
    {
        Assert.IsTrue(ContentCollisionsNative(on), "the 2D layer matrix set");
    }

    public BallLab(double fixedTime)
    {
        GameHost.Start();
        ContentCollisions(true);
        Engine.SetPhysics2DAutoSimulation(false);
        clock = ScriptableObject.CreateInstance<MusicClock>();
        clock.stepsPerBeat = 1f;
        clock.pulseBeats = 2f;
        SetTime(fixedTime);

        // The prefab rests far away, switched off like a pooled ball.
        GameObject ballObject = Body("Ball", 100f, 100f, GameConstants.Layers[1], RigidbodyType2D.Kinematic);
        Trigger(ballObject, 0.1f, 0f);
        prefab = ballObject.AddComponent<global::Ball>();
        prefab.SetActive(false);
        var holder = new GameObject("balls");
        holder.SetActive(false);
        pool = holder.AddComponent<global::BallPool>();
        pool.prefab = prefab;
        pool.clock = clock;
        pool.clearBoxSize = new Vector2(0.9f, 0.9f);
        holder.SetActive(true);
    }

    // A whole second at least ten seconds ahead of the audio clock: a pulse whose sounds are
    // still to be mixed, whatever earlier tests of the process mixed.
    public static double PulseAhead()
    {
        return Math.Ceiling(AudioSettings.dspTime) + 10.0;
    }

    // The audio sample of a time on the output's clock.
    public static long SampleAt(double dspTime)
    {
        return (long)Math.Round(dspTime * AudioSettings.outputSampleRate);
    }

    // Mixes until the audio clock has passed the time by a fifth of a second.
    public static void MixPast(double dspTime)
    {
        int blocks = (int)Math.Ceiling((dspTime + 0.2 - AudioSettings.dspTime) * AudioSettings.outputSampleRate / 512.0);
        Assert.IsTrue(blocks > 0 && GameHost.MixBlocks(blocks), "mixed past " + dspTime);
    }

    public static void SetTime(double t)
    {
        GameClock.FixedTime = t;
        GameClock.FixedDeltaTime = Step;
        GameClock.Time = t;
    }

    public static GameObject Body(string name, float x, float y, int layer, RigidbodyType2D type)
    {
        var gameObject = new GameObject(name);
        Scene2D.SetLayer(gameObject, layer);
        gameObject.transform.position = new Vector3(x, y, 0f);
        gameObject.AddComponent<Rigidbody2D>().bodyType = type;
        return gameObject;
    }

    // A box trigger of width x height, or a circle of radius width when height is 0.
    public static void Trigger(GameObject gameObject, float width, float height)
    {
        Assert.IsTrue(AddTriggerNative(GameHost.NativeOf(gameObject), width, height), "a trigger on " + gameObject.name);
    }

    // A static square box trigger on the layer at the point.
    public static GameObject StaticTrigger(string name, float x, float y, int layer, float size)
    {
        GameObject trigger = Body(name, x, y, layer, RigidbodyType2D.Static);
        Trigger(trigger, size, size);
        return trigger;
    }

    // A static target of type T with a box trigger at the point.
    public static T Target<T>(string name, float x, float y, float size) where T : global::BallTarget
    {
        return StaticTrigger(name, x, y, GameConstants.Layers[0], size).AddComponent<T>();
    }

    [DllImport("__Internal", EntryPoint = "KestuGameHostMakeAsset")]
    static extern int MakeAsset(string kind, string name);

    public static Sprite NewSprite(string name)
    {
        var sprite = GameHost.ObjectOf<Sprite>(MakeAsset("Sprite", name));
        Assert.IsTrue(sprite != null, "a sprite " + name);
        return sprite;
    }

    // A board cell: a static 1 x 1 box trigger on the free-cell layer whose own sprite is "cell"
    // and whose variants 1 to 3 show the sprites "variant 1" to "variant 3".
    public static global::SpriteLayerSwitcher Cell(string name, float x, float y)
    {
        GameObject cell = Body(name, x, y, GameConstants.Layers[4], RigidbodyType2D.Static);
        Trigger(cell, 1f, 1f);
        cell.AddComponent<SpriteRenderer>().sprite = NewSprite("cell");
        var looks = ScriptableObject.CreateInstance<SpriteSet>();
        looks.variant1 = NewSprite("variant 1");
        looks.variant2 = NewSprite("variant 2");
        looks.variant3 = NewSprite("variant 3");
        cell.AddComponent<VariantSelector>().indexSets = new VariantSetBase[] {looks};
        return cell.AddComponent<global::SpriteLayerSwitcher>();
    }

    // An actor as the content makes one: a static body, a 0.9 x 0.9 box trigger first (off while
    // held), a circle trigger of radius 0.3 that stays on for the cells, a sprite; its own cell
    // is made from the cell prefab on its first frame.
    public static global::Actor NewActor(string name, float x, float y, int variant, global::SpriteLayerSwitcher cellPrefab)
    {
        GameObject actorObject = Body(name, x, y, GameConstants.Layers[2], RigidbodyType2D.Static);
        Trigger(actorObject, 0.9f, 0.9f);
        Trigger(actorObject, 0.3f, 0f);
        actorObject.AddComponent<SpriteRenderer>().sortingLayerID = GameConstants.SortingLayers[0];
        var actor = actorObject.AddComponent<global::Actor>();
        actor.variant = variant;
        actor.slot = cellPrefab;
        return actor;
    }

    // A record the ball would have written on meeting the target at the point and time.
    public static void WriteRecord(global::Ball ball, global::BallTarget target, Vector2 point, double time)
    {
        int slot = ball.tail;
        ball.hitRecords[slot].owner = ball;
        ball.hitRecords[slot].target = target;
        ball.hitRecords[slot].clock = ball.clock;
        ball.UpdateHitRecord(slot, point, time);
        ball.tail = (slot + 1) % global::Ball.RingSize;
    }

    // The clock at 240 bpm with one step a beat: steps of 0.25 s, half steps of 0.125 s.
    public void Clock240()
    {
        clock.beatClock.Bpm = 240f;
        clock.RefreshTempo();
    }

    // A trail pool whose trails the balls take; a restart hands the ball a new one.
    public static global::TrailPool Trails()
    {
        var holder = new GameObject("trails");
        holder.SetActive(false);
        global::TrailPool trails = holder.AddComponent<global::TrailPool>();
        var trailObject = new GameObject("Trail");
        trailObject.AddComponent<TrailRenderer>();
        trails.prefab = trailObject.AddComponent<TrailEffect>();
        trailObject.transform.position = new Vector3(50f, 50f, 0f);
        holder.SetActive(true);
        return trails;
    }

    public void StepAlso(MonoBehaviour behaviour)
    {
        stepped.Add(behaviour);
    }

    // One fixed step: fixed time moves on, live balls, sliding blocks and the stepped behaviours run their
    // fixed update, then the world steps (trigger messages arrive in it).
    public void FixedStep()
    {
        SetTime(GameClock.FixedTime + Step);
        foreach (global::Ball ball in Object.FindObjectsOfType<global::Ball>())
        {
            if (ball.enabled)
                s_BallFixedUpdate.Invoke(ball, null);
        }
        foreach (global::ParentedMover mover in Object.FindObjectsOfType<global::ParentedMover>())
            s_MoverFixedUpdate.Invoke(mover, null);
        foreach (MonoBehaviour behaviour in stepped)
        {
            if (behaviour is global::LauncherRegistry)
                s_RegistryFixedUpdate.Invoke(behaviour, null);
        }
        Assert.IsTrue(Physics2D.Simulate((float)Step), "the world stepped");
    }

    public void StepUntil(Func<bool> done, int limit)
    {
        for (int i = 0; i < limit; i++)
        {
            if (done())
                return;
            FixedStep();
        }
        Assert.IsTrue(done(), "reached within " + limit + " steps");
    }

    public int FreeBalls
    {
        get
        {
            var free = (HashSet<global::Ball>)typeof(ObjectPool<global::BallPool, global::Ball, BallSpawnParameters>)
                .GetField("freeItems", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(pool);
            return free.Count;
        }
    }

    // Leaves the world as the next test expects it.
    public void End()
    {
        Engine.SetPhysics2DAutoSimulation(true);
        ContentCollisions(false);
        sweep.Sweep();
    }
}

// A target that records how the walk asks it, and whether it still reacts.
public class ProbeTarget : global::BallTarget
{
    public bool accepts = true;
    public bool handles = true;
    // Off: a handled hit leaves the ball's run alone.
    public bool bounces = true;
    public readonly List<string> calls = new List<string>();

    public override bool Accepts(HitRecord record)
    {
        return accepts;
    }

    public override void OnApproach(ref HitRecord record)
    {
        calls.Add("approach " + record.contactTime);
        base.OnApproach(ref record);
    }

    public override bool OnHit(HitRecord record)
    {
        calls.Add("hit " + record.contactTime);
        if (!handles)
            return false;
        return bounces ? base.OnHit(record) : true;
    }
}
