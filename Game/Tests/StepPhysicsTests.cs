using System;
using Object = KestuEngine.Object;
using KestuEngine;
using KestuTest;

public partial class GameTime
{
    // A game clock whose statics are set by hand, over a world with one body so steps run.
    static GameClock ManualClock(double step, bool fixedSteps)
    {
        GameHost.Start();
        var body = new GameObject("body").AddComponent<Rigidbody2D>();
        body.bodyType = RigidbodyType2D.Kinematic;
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        clock.fixedSteps = fixedSteps;
        clock.Step = step;
        GameClock.FixedTime = 0.0;
        GameClock.FixedDeltaTime = step;
        return clock;
    }

    // The step as the engine's fixed step gives it (0.02 as a 32-bit float).
    [TestCase(0.05, 2, 0.04)]
    [TestCase(0.02, 1, 0.02)]
    [TestCase(0.019, 0, 0.0)]
    [TestCase(1.0, 50, 1.0)]
    public void StepPhysicsFixedStepsCatchUpAndCarryTheRest(double lag, int steps, double fixedTime)
    {
        Engine.SetPhysics2DAutoSimulation(false);
        double step = (double)0.02f;
        GameClock clock = ManualClock(step, true);
        var probe = new PhysicsProbe();
        GameClock.Time = lag;
        clock.StepPhysics();
        Assert.AreEqual(steps, probe.Steps, "world steps");
        Near(fixedTime, GameClock.FixedTime, 1e-7, "FixedTime");
        Assert.AreEqual(step, GameClock.FixedDeltaTime);
        double carried = GameClock.Time - GameClock.FixedTime;
        Assert.IsTrue(carried >= 0.0 && carried < step, "less than a step carried: " + carried);
        Assert.LogIsEmpty();
    }

    [Test]
    public void StepPhysicsALagOfExactlyOneStepTakesIt()
    {
        Engine.SetPhysics2DAutoSimulation(false);
        GameClock clock = ManualClock(0.02, true);
        var probe = new PhysicsProbe();
        GameClock.Time = 0.02;
        clock.StepPhysics();
        Assert.AreEqual(1, probe.Steps);
        Assert.AreEqual(0.02, GameClock.FixedTime);
    }

    [TestCase(0.05, 1, 0.05)]
    [TestCase(0.0, 0, 0.02)]
    [TestCase(-0.01, 0, 0.02)]
    public void StepPhysicsVariableStepTakesTheWholeLag(double lag, int steps, double fixedDeltaTime)
    {
        Engine.SetPhysics2DAutoSimulation(false);
        GameClock clock = ManualClock(0.02, false);
        var probe = new PhysicsProbe();
        GameClock.Time = lag;
        clock.StepPhysics();
        Assert.AreEqual(steps, probe.Steps);
        Assert.AreEqual(fixedDeltaTime, GameClock.FixedDeltaTime);
        Assert.AreEqual(steps > 0 ? lag : 0.0, GameClock.FixedTime);
    }

    [Test]
    public void StepPhysicsRefusedByTheEngineStillAdvancesFixedTime()
    {
        Assert.IsTrue(Physics2D.autoSimulation);
        GameClock clock = ManualClock(0.02, true);
        clock.AutoSimulation = false;
        var probe = new PhysicsProbe();
        GameClock.Time = 0.05;
        clock.StepPhysics();
        Assert.AreEqual(0, probe.Steps);
        Near(0.04, GameClock.FixedTime, 1e-12, "FixedTime");
        const string refusal = "Physics2D.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling this function therefore the simulation was not run.";
        int refusals = 0;
        foreach (LogEntry entry in Log.Drain())
        {
            Assert.AreEqual(refusal, entry.message);
            refusals++;
        }
        Assert.AreEqual(2, refusals, "every call refused");
    }

    [TestCase(0.0)]
    [TestCase(-0.02)]
    [TestCase(double.NaN)]
    [TestCase(double.PositiveInfinity)]
    public void StepPhysicsRefusesAStepThatWouldNeverEnd(double step)
    {
        Engine.SetPhysics2DAutoSimulation(false);
        GameClock clock = ManualClock(0.02, true);
        clock.Step = step;
        Assert.AreEqual(0.02, clock.Step, "the old step kept");
        Assert.LogContains(string.Format(GameTexts.StepRefused, step, 0.02));
        var probe = new PhysicsProbe();
        GameClock.Time = 0.05;
        clock.StepPhysics();
        Assert.AreEqual(2, probe.Steps, "the loop ends");
    }

    [TestCase(double.NaN)]
    [TestCase(double.PositiveInfinity)]
    [TestCase(1e300)]
    public void StepPhysicsEndsOnATimeThatIsNotAReachableNumber(double time)
    {
        Engine.SetPhysics2DAutoSimulation(false);
        GameClock clock = ManualClock(0.02, true);
        GameClock.FixedTime = time == 1e300 ? time : 0.0;
        GameClock.Time = time == 1e300 ? 2e300 : time;
        clock.StepPhysics();
        clock.fixedSteps = false;
        clock.StepPhysics();
    }
}
