using System.Collections;
using KestuEngine;
using KestuTest;

// Waits in a coroutine until the game clock reaches a time, noting the frame it resumed in.
public class ReachedWaiter : MonoBehaviour
{
    public double target;
    public double resumedAt = -1.0;
    public int framesWaited;

    IEnumerator Start()
    {
        yield return new WaitUntilReached<double>(ReadTime, target);
        resumedAt = GameClock.Time;
    }

    double ReadTime()
    {
        framesWaited++;
        return GameClock.Time;
    }
}

public partial class GameTime
{
    [Test]
    public void WaitUntilReachedResumesInTheFirstFrameAtTheTarget()
    {
        GameHost.Start();
        GameHost.LineUpFrameTime(1.0);
        GameClock clock = new GameObject("clock").AddComponent<GameClock>();
        var holder = new GameObject("waiter");
        holder.SetActive(false);
        ReachedWaiter waiter = holder.AddComponent<ReachedWaiter>();
        GameHost.Frame(1.25);
        double start = GameClock.Time;
        waiter.target = start + 0.5;
        holder.SetActive(true);
        double previous = GameClock.Time;
        for (int frame = 1; frame <= 12 && waiter.resumedAt < 0.0; frame++)
        {
            previous = GameClock.Time;
            GameHost.Frame(1.25 + frame * 0.125);
        }
        Assert.IsTrue(waiter.resumedAt >= waiter.target, "resumed at " + waiter.resumedAt);
        Assert.IsTrue(previous < waiter.target, "not a frame later than needed");
        Assert.IsTrue(waiter.framesWaited >= 4, "waited frames " + waiter.framesWaited);
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(clock.gameObject);
    }
}
