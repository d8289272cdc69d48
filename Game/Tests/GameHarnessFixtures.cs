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

    public IEnumerator FailsWhenAScriptThrowsInUpdate()
    {
        gameObject.AddComponent<ThrowsInUpdate>();
        while (true)
            yield return null;
    }

    public IEnumerator WaitsForNaNSecondsOfAudio()
    {
        yield return new WaitForDsp(double.NaN);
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

public class ThrowsInUpdate : MonoBehaviour
{
    void Update()
    {
        throw new System.InvalidOperationException("a script failed in Update");
    }
}

// The probes and clips of the harness read where nothing is.
public class GameHarnessProbes
{
    [TestCase(0)]
    [TestCase(-1)]
    [TestCase(480001)]
    public void AMarkerClipOfNoOrTooManySamplesIsRefused(int samples)
    {
        GameHost.Start();
        Assert.IsTrue(GameAudio.NewMarkerClip(samples) == null, "no clip");
        Assert.LogContains("A marker clip needs a started game host and 1 to 480000 samples");
    }

    [Test]
    public void TheMixReadsOnlyWhatWasMixed()
    {
        GameHost.Start();
        var probe = new AudioProbe();
        long mixed = (long)System.Math.Round(AudioSettings.dspTime * GameHost.Rate);
        Assert.IsTrue(GameHost.MixBlocks(2));
        Assert.AreEqual(0, probe.Mix(-1, 4).Length, "before the first sample");
        Assert.AreEqual(4, probe.Mix(mixed + 1020, 8).Length, "up to the last mixed sample");
        Assert.AreEqual(0, probe.Mix(mixed + 1024, 8).Length, "after it");
        Assert.AreEqual(new float[] {0f, 0f}, probe.Mix(mixed, 2), "silence");
        Assert.AreEqual(0, probe.Trace().Length, "no channel played");
    }
}
