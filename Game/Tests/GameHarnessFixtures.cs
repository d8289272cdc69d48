using System.Collections;
using KestuEngine;
using KestuTest;

// Coroutines the harness's own checks run by name (not listed as game tests): their outcomes are
// what the harness must report.
public class GameHarnessFixtures : MonoBehaviour
{
    public IEnumerator EndsAfterFiveFrames()
    {
        for (int i = 0; i < 5; i++)
            yield return null;
    }

    public IEnumerator FailsInTheSecondFrame()
    {
        yield return null;
        yield return null;
        Assert.Fail("failed in the second frame");
    }

    public IEnumerator FailsBeforeItsFirstYield()
    {
        if (enabled)
            throw new System.InvalidOperationException("failed at once");
        yield break;
    }

    // Not an iterator: it throws while the harness asks it for its coroutine.
    public IEnumerator FailsWhileMade()
    {
        throw new System.InvalidOperationException("failed while made");
    }

    public IEnumerator GivesNoCoroutine()
    {
        return null;
    }

    public IEnumerator FailsInsideAWait()
    {
        yield return new WaitUntilReached<int>(() => { throw new System.ArgumentException("the source failed"); }, 1);
    }

    public IEnumerator NeverEnds()
    {
        while (true)
            yield return null;
    }

    public IEnumerator WaitsFiveFrames()
    {
        yield return new WaitFrames(5);
    }
}
