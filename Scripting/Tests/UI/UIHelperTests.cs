using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The host of the tween tests' coroutines.
    public class TweenHost : MonoBehaviour
    {
    }

    // The canvas UI's generic helpers: the indexed set, the object and list pools, and the tween
    // runner with its colour and float tweens.
    public class UIHelperTests
    {
        static IndexedSet<string> Set(params string[] items)
        {
            var set = new IndexedSet<string>();
            foreach (string item in items)
                set.Add(item);
            return set;
        }

        static string[] Items(IndexedSet<string> set)
        {
            var items = new string[set.Count];
            for (int i = 0; i < set.Count; i++)
            {
                items[i] = set[i];
                Assert.AreEqual(i, set.IndexOf(set[i]), "the map agrees with the list at " + i);
            }
            return items;
        }

        [Test]
        public void RemovingMovesTheLastItemIntoTheHole()
        {
            IndexedSet<string> set = Set("a", "b", "c", "d");
            Assert.IsTrue(set.Remove("b"));
            Assert.AreEqual(new[] {"a", "d", "c"}, Items(set));
            Assert.AreEqual(1, set.IndexOf("d"));
            Assert.IsFalse(set.Contains("b"));
            Assert.AreEqual(-1, set.IndexOf("b"));
            Assert.IsFalse(set.Remove("b"));
            set.RemoveAt(2);
            Assert.AreEqual(new[] {"a", "d"}, Items(set));
        }

        [Test]
        public void RemoveAllTestsTheItemThatMovedIn()
        {
            IndexedSet<string> set = Set("a", "b", "c", "d");
            set.RemoveAll(item => item == "b" || item == "d");
            Assert.AreEqual(new[] {"a", "c"}, Items(set));
        }

        [Test]
        public void SettingAnIndexReplacesTheItemInTheMap()
        {
            IndexedSet<string> set = Set("a", "b", "c");
            set[1] = "x";
            Assert.IsFalse(set.Contains("b"));
            Assert.IsTrue(set.Contains("x"));
            Assert.AreEqual(new[] {"a", "x", "c"}, Items(set));
            set[1] = "x";
            Assert.AreEqual(new[] {"a", "x", "c"}, Items(set));
        }

        // An item present elsewhere would sit in the list twice with one index: refused first.
        [Test]
        public void SettingAnItemPresentElsewhereChangesNothing()
        {
            IndexedSet<string> set = Set("a", "b", "c");
            Assert.Throws<ArgumentException>(() => set[0] = "c");
            Assert.AreEqual(new[] {"a", "b", "c"}, Items(set));
        }

        [Test]
        public void ItemsAreUnique()
        {
            IndexedSet<string> set = Set("a", "b");
            Assert.IsFalse(set.AddUnique("a"));
            Assert.Throws<ArgumentException>(() => set.Add("b"));
            Assert.AreEqual(new[] {"a", "b"}, Items(set));
            Assert.IsTrue(set.AddUnique("c"));
            Assert.AreEqual(2, set.IndexOf("c"));
            Assert.IsFalse(set.IsReadOnly);
        }

        [Test]
        public void SortingRewritesEveryIndex()
        {
            IndexedSet<string> set = Set("d", "b", "a", "c");
            set.Sort(string.CompareOrdinal);
            Assert.AreEqual(new[] {"a", "b", "c", "d"}, Items(set));
            var copy = new string[5];
            set.CopyTo(copy, 1);
            Assert.AreEqual(new[] {null, "a", "b", "c", "d"}, copy);
            set.Clear();
            Assert.AreEqual(0, set.Count);
            Assert.IsFalse(set.Contains("a"));
        }

        [Test]
        public void TheSetNeitherInsertsNorEnumerates()
        {
            IndexedSet<string> set = Set("a");
            Assert.Throws<NotSupportedException>(() => set.Insert(0, "b"));
            Assert.Throws<NotImplementedException>(() => set.GetEnumerator());
            Assert.Throws<NotImplementedException>(() => ((IEnumerable)set).GetEnumerator());
            Assert.AreEqual(new[] {"a"}, Items(set));
        }

        class Element
        {
        }

        [Test]
        public void ThePoolCountsWhatItMadeAndWhatIsOut()
        {
            int gets = 0, releases = 0;
            var pool = new RecyclePool<Element>(e => gets++, e => releases++);
            Assert.AreEqual(0, pool.countAll);
            Element first = pool.Get();
            Assert.AreEqual(1, pool.countAll);
            Assert.AreEqual(1, pool.countActive);
            Assert.AreEqual(0, pool.countInactive);
            pool.Release(first);
            Assert.AreEqual(1, pool.countInactive);
            Assert.AreEqual(0, pool.countActive);
            Assert.AreSame(first, pool.Get());
            Element second = pool.Get();
            Assert.AreNotSame(first, second);
            Assert.AreEqual(2, pool.countAll);
            Assert.AreEqual(3, gets);
            pool.Release(second);
            Assert.AreEqual(2, releases);
            Assert.AreEqual(1, pool.countActive);
        }

        // Giving the same element back twice in a row is reported and still stacked twice.
        [Test]
        public void ADoubleReleaseIsLoggedOnceAndStackedTwice()
        {
            var pool = new RecyclePool<Element>(null, null);
            Element element = pool.Get();
            Log.Drain();
            pool.Release(element);
            pool.Release(element);
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(1, log.Length);
            Assert.AreEqual("The pooled element is released twice: it is already the last one given back.", log[0].message);
            Assert.AreEqual(2, pool.countInactive);
            Assert.AreEqual(-1, pool.countActive);
            Assert.AreSame(pool.Get(), pool.Get());
        }

        [Test]
        public void APooledListComesBackEmpty()
        {
            List<int> list = TempListPool<int>.Get();
            list.Add(3);
            list.Add(4);
            TempListPool<int>.Release(list);
            Assert.AreEqual(0, list.Count);
            List<int> again = TempListPool<int>.Get();
            Assert.AreSame(list, again);
            Assert.AreEqual(0, again.Count);
            TempListPool<int>.Release(again);
            List<string> strings = TempListPool<string>.Get();
            Assert.AreEqual(0, strings.Count);
            TempListPool<string>.Release(strings);
        }

        static FloatTween Float(List<float> heard, float from, float to, float duration)
        {
            var tween = new FloatTween {startValue = from, targetValue = to, duration = duration};
            tween.AddChangeListener(heard.Add);
            return tween;
        }

        // The first frames of a fresh engine (or after a time-scale change) have deltas of their
        // own: step until two frames in a row take the same time.
        static void SettleFrames()
        {
            Engine.StepFrames(1);
            for (int i = 0; i < 10; i++)
            {
                float previous = Time.deltaTime;
                Engine.StepFrames(1);
                if (Time.deltaTime == previous)
                    return;
            }
        }

        // Starts the tween on a new host once the frames run at the time scale (checked first),
        // then runs that many frames more.
        static void RunAtTimeScale(float timeScale, FloatTween tween, int frames, Action settled)
        {
            TweenHost host;
            TweenRunner<FloatTween> runner = Runner(out host);
            Time.timeScale = timeScale;
            try
            {
                SettleFrames();
                if (settled != null)
                    settled();
                runner.StartTween(tween);
                Engine.StepFrames(frames);
            }
            finally
            {
                Time.timeScale = 1f;
            }
        }

        static TweenRunner<FloatTween> Runner(out TweenHost host)
        {
            host = new GameObject("Tweened").AddComponent<TweenHost>();
            var runner = new TweenRunner<FloatTween>();
            runner.Init(host);
            return runner;
        }

        [Test]
        public void OnAnInactiveHostOnlyTheEndValueIsApplied()
        {
            TweenHost host;
            TweenRunner<FloatTween> runner = Runner(out host);
            host.gameObject.SetActive(false);
            var heard = new List<float>();
            runner.StartTween(Float(heard, 0f, 10f, 1f));
            Assert.AreEqual(new[] {10f}, heard);
            Assert.IsNull(typeof(TweenRunner<FloatTween>).GetField("m_Tween", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(runner));
            host.gameObject.SetActive(true);
            Engine.StepFrames(2);
            Assert.AreEqual(new[] {10f}, heard);
        }

        [Test]
        public void WithoutAHostTheTweenIsRefusedWithAWarning()
        {
            var runner = new TweenRunner<FloatTween>();
            var heard = new List<float>();
            Log.Drain();
            runner.StartTween(Float(heard, 0f, 10f, 1f));
            Assert.LogContains("The tween has no host behaviour to run on: Init the runner with one first.");
            Assert.AreEqual(0, heard.Count);
        }

        // A quarter of a second a frame (the frames of the host are 1/60 s, scaled 15 times): the
        // progress of each frame, then the end value once more.
        [Test]
        public void AFloatTweenAppliesItsProgressEveryFrameThenTheEndAgain()
        {
            var heard = new List<float>();
            RunAtTimeScale(15f, Float(heard, 0f, 10f, 1f), 6, () => Assert.AreEqual(0.25f, Time.deltaTime));
            Assert.AreEqual(new[] {2.5f, 5f, 7.5f, 10f, 10f}, heard);
        }

        [Test]
        public void AZeroDurationAppliesTheEndValueWhenStarted()
        {
            TweenHost host;
            TweenRunner<FloatTween> runner = Runner(out host);
            var heard = new List<float>();
            runner.StartTween(Float(heard, 0f, 10f, 0f));
            Engine.StepFrames(2);
            Assert.AreEqual(new[] {10f}, heard);
            var silent = new FloatTween {startValue = 0f, targetValue = 1f, duration = 1f};
            Assert.IsFalse(silent.HasTargetEvent());
            Assert.IsFalse(TweenRunner<FloatTween>.Start(silent).MoveNext(), "a tween without a target runs no step");
        }

        // Unscaled tweens run in real frame time, the others stand still at time scale 0.
        [TestCase(false)]
        [TestCase(true)]
        public void OnlyAnUnscaledTweenAdvancesWhileTimeStands(bool ignoreTimeScale)
        {
            var heard = new List<float>();
            FloatTween tween = Float(heard, 0f, 1f, 2f / 60f);
            tween.ignoreTimeScale = ignoreTimeScale;
            RunAtTimeScale(0f, tween, 4, null);
            Assert.AreEqual(ignoreTimeScale ? 1f : 0f, heard[heard.Count - 1]);
            Assert.AreEqual(ignoreTimeScale ? 0.5f : 0f, heard[0]);
        }

        [Test]
        public void StoppingLeavesTheValueWhereTheLastStepPutIt()
        {
            TweenHost host;
            TweenRunner<FloatTween> runner = Runner(out host);
            var heard = new List<float>();
            runner.StartTween(Float(heard, 0f, 60f, 1f));
            Engine.StepFrames(1);
            runner.StopTween();
            Engine.StepFrames(3);
            Assert.AreEqual(2, heard.Count);
            var second = new List<float>();
            runner.StartTween(Float(second, 5f, 6f, 1f));
            runner.StartTween(Float(heard, 0f, 60f, 0f));
            Engine.StepFrames(2);
            Assert.AreEqual(1, second.Count, "a new tween stops the running one");
        }

        [TestCase(0, 0.5f, 0.5f, 0f, 0.5f, 0.6f)]
        [TestCase(1, 0.5f, 0.5f, 0f, 0.5f, 0.2f)]
        [TestCase(2, 0.5f, 1f, 0f, 0f, 0.6f)]
        [TestCase(1, -1f, 1f, 0f, 0f, 0.2f)]
        [TestCase(0, 3f, 0f, 0f, 1f, 1f)]
        public void AColourTweenMovesItsChannelsByTheClampedFraction(int channels, float fraction, float r, float g, float b, float a)
        {
            var heard = new List<Color>();
            var tween = new ColorTween
            {
                startColor = new Color(1f, 0f, 0f, 0.2f),
                targetColor = new Color(0f, 0f, 1f, 1f),
                channels = (ColorTweenChannels)channels,
                duration = 1f,
            };
            tween.TweenValue(fraction);
            Assert.AreEqual(0, heard.Count);
            tween.AddChangeListener(heard.Add);
            tween.TweenValue(fraction);
            Assert.IsTrue(new Color(r, g, b, a) == heard[0], heard[0].ToString());
        }

        [Test]
        public void TheTweenCoroutineCannotBeResetAndEndsWhenDisposed()
        {
            var heard = new List<float>();
            IEnumerator routine = TweenRunner<FloatTween>.Start(Float(heard, 0f, 1f, 10f));
            Assert.IsTrue(routine.MoveNext());
            Assert.IsNull(routine.Current);
            Assert.Throws<NotSupportedException>(() => routine.Reset());
            ((IDisposable)routine).Dispose();
            Assert.IsFalse(routine.MoveNext());
            Assert.AreEqual(1, heard.Count);
        }
    }
}
