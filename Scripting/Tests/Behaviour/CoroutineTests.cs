using System;
using System.Collections;
using KestuEngine;

namespace KestuTest
{
    // A behaviour whose coroutines record their steps.
    public class Stepper : MonoBehaviour
    {
        public static int steps;
        public static float[] marks = new float[4];

        void Tick()
        {
        }

        public IEnumerator Nulls()
        {
            steps++;
            yield return null;
            steps++;
            yield return null;
            steps++;
        }

        public IEnumerator NaNWait()
        {
            steps++;
            yield return new WaitForSeconds(float.NaN);
            steps++;
        }

        public IEnumerator Realtime(WaitForSecondsRealtime wait)
        {
            marks[0] = Time.realtimeSinceStartup;
            yield return wait;
            marks[1] = Time.realtimeSinceStartup;
            yield return wait;
            marks[2] = Time.realtimeSinceStartup;
            steps++;
        }
    }

    // Behaviour scripts' invocations, coroutines and yield instructions over engine frames.
    public class CoroutineTests
    {
        public CoroutineTests()
        {
            Stepper.steps = 0;
        }

        static Stepper NewStepper(string name)
        {
            return new GameObject(name, typeof(Stepper)).GetComponent<Stepper>();
        }

        [Test]
        public void TheRepeatRateMustBeZeroOrAboveTheMinimum()
        {
            Stepper s = NewStepper("Rates");
            Assert.DoesNotThrow(() => s.InvokeRepeating("Tick", 1, 0));
            Assert.DoesNotThrow(() => s.InvokeRepeating("Tick", 1, float.NaN));
            Assert.Throws<KestuException>(() => s.InvokeRepeating("Tick", 1, 0.00001f));
            Assert.Throws<KestuException>(() => s.InvokeRepeating("Tick", 1, -1));
            Assert.IsTrue(s.IsInvoking("Tick"));
            s.CancelInvoke();
            Assert.IsFalse(s.IsInvoking());
        }

        [Test]
        public void BadArgumentsRaiseNullReferenceBeforeAnythingRuns()
        {
            Stepper s = NewStepper("Args");
            Assert.Throws<NullReferenceException>(() => s.StartCoroutine(""));
            Assert.Throws<NullReferenceException>(() => s.StartCoroutine((string)null));
            Assert.Throws<NullReferenceException>(() => s.StopCoroutine((Coroutine)null));
            Assert.Throws<NullReferenceException>(() => s.StartCoroutine((IEnumerator)null));
            Assert.Throws<ArgumentException>(() => SetupCoroutine.InvokeMoveNext(s.Nulls(), IntPtr.Zero));
        }

        [Test]
        public void AnInactiveObjectStartsNothingAndLogs()
        {
            Stepper s = NewStepper("Go");
            s.gameObject.SetActive(false);
            Log.Drain();
            Assert.IsNull(s.StartCoroutine(s.Nulls()));
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("Coroutine couldn't be started because the the game object 'Go' is inactive!", entries[0].message);
            Assert.AreEqual(0, Stepper.steps);
        }

        [Test]
        public void YieldingNullResumesInTheNextFrameOnly()
        {
            Stepper s = NewStepper("Nulls");
            Assert.IsNotNull(s.StartCoroutine(s.Nulls()));
            Assert.AreEqual(1, Stepper.steps);
            Engine.StepFrames(1);
            Assert.AreEqual(2, Stepper.steps);
            Engine.StepFrames(1);
            Assert.AreEqual(3, Stepper.steps);
        }

        [Test]
        public void ANaNWaitLogsAndNeverResumes()
        {
            Stepper s = NewStepper("NaN");
            s.StartCoroutine(s.NaNWait());
            Assert.LogContains("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
            Engine.StepFrames(5);
            Assert.AreEqual(1, Stepper.steps);
        }

        [Test]
        public void ARealtimeWaitYieldedTwiceWaitsItsFullTimeBothTimes()
        {
            Stepper s = NewStepper("Realtime");
            s.StartCoroutine(s.Realtime(new WaitForSecondsRealtime(0.1f)));
            Engine.StepFrames(30);
            Assert.AreEqual(1, Stepper.steps);
            Assert.IsTrue(Stepper.marks[1] - Stepper.marks[0] >= 0.1f - 1e-4f, (Stepper.marks[1] - Stepper.marks[0]).ToString());
            Assert.IsTrue(Stepper.marks[2] - Stepper.marks[1] >= 0.1f - 1e-4f, (Stepper.marks[2] - Stepper.marks[1]).ToString());
        }

        [Test]
        public void ChangingTheRealtimeWaitCountsOnlyBeforeTheFirstPoll()
        {
            var before = new WaitForSecondsRealtime(1);
            before.waitTime = 0;
            Assert.IsFalse(before.keepWaiting);

            var after = new WaitForSecondsRealtime(1);
            Assert.IsTrue(after.keepWaiting);
            after.waitTime = 0;
            Assert.IsTrue(after.keepWaiting);
            Assert.AreEqual(0f, after.waitTime);
            Assert.IsNull(after.Current);
        }

        [Test]
        public void ScriptableObjectsAreCreatedByType()
        {
            Settings settings = ScriptableObject.CreateInstance<Settings>();
            Assert.IsTrue(settings != null);
            KestuEngine.Object.DestroyImmediate(settings);
        }
    }
}
