using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

// Launchers and their registry in the ball laboratory: pulses every second from 10.0, the pulse
// sound and the launch effects scheduled one pulse ahead.
public class Launchers
{
    BallLab lab;
    global::LauncherRegistry registry;
    KeyedObjectTable table;
    global::SoundPool sounds;
    SoundClip pulse;

    void Scene(double t)
    {
        lab = new BallLab(t);
        sounds = PlaySounds.Pool();
        table = new GameObject("effects").AddComponent<KeyedObjectTable>();
        pulse = PlaySounds.Sound(480);
        registry = new GameObject("registry").AddComponent<global::LauncherRegistry>();
        registry.clock = lab.clock;
        registry.pulseSound = pulse;
        registry.launchEffect = new GameObject("LaunchEffect").AddComponent<ParticleSystem>();
        lab.StepAlso(registry);
    }

    // One engine frame short of the next pulse: the registry, the pools and launchers start.
    void Settle()
    {
        GameHost.NextFrame(0.02);
        Log.Drain();
        Assert.AreSame(registry, global::LauncherRegistry.Instance);
    }

    static global::BallLauncher Launcher(string name, float x, float y)
    {
        var launcherObject = new GameObject(name);
        launcherObject.transform.position = new Vector3(x, y, 0f);
        var arrow = new GameObject("Arrow");
        arrow.transform.SetParent(launcherObject.transform, false);
        var idle = new GameObject("Idle").AddComponent<ParticleSystem>();
        idle.transform.SetParent(launcherObject.transform, false);
        global::BallLauncher launcher = launcherObject.AddComponent<global::BallLauncher>();
        launcher.arrow = arrow;
        launcher.idleParticles = idle;
        return launcher;
    }

    static List<global::Ball> LiveBalls()
    {
        var live = new List<global::Ball>();
        foreach (global::Ball ball in Object.FindObjectsOfType<global::Ball>())
        {
            if (ball.enabled)
                live.Add(ball);
        }
        return live;
    }

    [TestCase(0, 1f, 1f, 0f)]
    [TestCase(6, 1f, -1f, 90f)]
    [TestCase(9, -1f, 1f, -90f)]
    [TestCase(12, -1f, -1f, 180f)]
    public void LaunchersFireAlongTheirDiagonalFromTheNextPulse(int code, float dx, float dy, float arrowAngle)
    {
        Scene(9.5);
        global::BallLauncher launcher = Launcher("launcher", 0.5f, -2f);
        Assert.AreEqual(3, launcher.directionCode, "up and right unless set");
        if (code != 0)
            launcher.directionCode = code;
        Settle();
        Assert.IsTrue(Quaternion.Dot(Quaternion.AngleAxis(arrowAngle, new Vector3(0f, 0f, -1f)), launcher.arrow.transform.rotation) > 0.9999f,
            "the arrow turned by the direction's first side");

        launcher.SetActive(true);
        Assert.AreEqual(1, table.QueuedCount, "the launch effect already queued for the next pulse");
        lab.StepUntil(() => LiveBalls().Count > 0, 40);
        Assert.IsTrue(GameClock.FixedTime >= 10.0 - 1e-9 && GameClock.FixedTime < 10.0 + BallLab.Step, "fired at the first step of the pulse");
        global::Ball ball = LiveBalls()[0];
        Assert.AreEqual(new Vector2(dx, dy), ball.Direction);
        Assert.AreEqual(new Vector2(0.5f, -2f), ball.origin);
        Assert.IsTrue(Math.Abs(ball.launchLag - (GameClock.FixedTime - 10.0)) < 1e-12, "placed as if it left at the pulse");
        Assert.AreEqual(1, ball.Variant);
        Assert.AreEqual(11.0, registry.nextPulse);
        Assert.AreEqual(2, table.QueuedCount, "the next pulse's effect queued beside this one's");
        Assert.LogIsEmpty();
        lab.End();
    }

    [Test]
    public void LaunchersAHitchFiresOnceWithTheMissedPulse()
    {
        Scene(9.5);
        global::BallLauncher launcher = Launcher("launcher", 0.5f, -2f);
        Settle();
        launcher.SetActive(true);
        BallLab.SetTime(11.3 - BallLab.Step);
        lab.FixedStep();
        List<global::Ball> balls = LiveBalls();
        Assert.AreEqual(1, balls.Count, "one ball for the missed pulse, none for the skipped one");
        Assert.IsTrue(Math.Abs(balls[0].launchLag - 1.3) < 1e-9, "from the old pulse time: " + balls[0].launchLag);
        Assert.AreEqual(12.0, registry.nextPulse, "the first pulse after now");
        float run = (float)(2.0 * 1.3);
        Assert.IsTrue((balls[0].body.position - new Vector2(0.5f + run, -2f + run)).magnitude < 1e-4f, "on its run: " + balls[0].body.position);
        lab.FixedStep();
        Assert.AreEqual(1, LiveBalls().Count);
        Assert.LogIsEmpty();
        lab.End();
    }

    [Test]
    public void LaunchersOnlyTheFirstSwitchedOnSchedulesThePulseSound()
    {
        double next = BallLab.PulseAhead();
        Scene(next - 0.5);
        global::BallLauncher first = Launcher("first", 0.5f, -2f);
        global::BallLauncher second = Launcher("second", 2.5f, -2f);
        Settle();
        var probe = new AudioProbe();
        first.SetActive(true);
        Assert.AreEqual(1, sounds.ScheduledCount, "the pulse sound for the next pulse");
        second.SetActive(true);
        Assert.AreEqual(1, sounds.ScheduledCount, "not again");
        Assert.AreEqual(2, registry.MemberCount);
        first.SetActive(false);
        second.SetActive(false);
        Assert.AreEqual(0, registry.MemberCount);
        Assert.AreEqual(1, sounds.ScheduledCount, "switching the last one off leaves the sound");
        GameHost.NextFrame(0.02);
        BallLab.MixPast(next);
        Assert.AreEqual(new[] {BallLab.SampleAt(next)}, probe.StartsOf(pulse.clip.name), "the pulse sounds on the pulse");
        Assert.LogIsEmpty();
        lab.End();
    }

    // Launchers start off (OnEnable's SetActive of the stored state changes nothing); setting
    // the state a launcher already has does nothing.
    [Test]
    public void LaunchersSettingTheCurrentStateChangesNothing()
    {
        Scene(9.5);
        global::BallLauncher launcher = Launcher("launcher", 0.5f, -2f);
        Settle();
        EffectState idle = EffectState.Of(launcher.idleParticles);
        Assert.AreEqual(0, idle.plays + idle.stops, "untouched at start");
        Assert.IsFalse(launcher.IsActive);
        launcher.SetActive(false);
        idle = EffectState.Of(launcher.idleParticles);
        Assert.AreEqual(0, idle.plays + idle.stops);
        Assert.AreEqual(0, sounds.ScheduledCount);
        Assert.AreEqual(0, registry.MemberCount);
        Assert.AreEqual(0, table.QueuedCount);

        launcher.SetActive(true);
        launcher.SetActive(true);
        idle = EffectState.Of(launcher.idleParticles);
        Assert.AreEqual(1, idle.stops, "stopped once");
        Assert.AreEqual(0, idle.plays);
        Assert.AreEqual(1, sounds.ScheduledCount);
        Assert.AreEqual(1, table.QueuedCount);
        Assert.AreEqual(1, registry.MemberCount);

        launcher.Toggle();
        idle = EffectState.Of(launcher.idleParticles);
        Assert.IsFalse(launcher.IsActive);
        Assert.AreEqual(1, idle.plays, "plays again once off");
        Assert.AreEqual(0, registry.MemberCount);
        Assert.LogIsEmpty();
        lab.End();
    }
}
