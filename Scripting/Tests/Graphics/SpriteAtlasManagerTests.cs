using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using KestuEngine;
using KestuEngine.Z2I;

namespace KestuTest
{
    // Late atlas binding: the scripts' side, called by name as the native atlas manager calls it
    // (requests reach the listeners with one cached register callback, the callback reaches the
    // manager's Register, and registrations reach the atlas-registered listeners), and the whole
    // round trip through the engine's atlas manager and its per-frame step.
    public class SpriteAtlasManagerTests
    {
        const BindingFlags Statics = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;

        static FieldInfo Field(string name)
        {
            return typeof(SpriteAtlasManager).GetField(name, Statics);
        }

        static bool RequestAtlas(string tag)
        {
            return (bool)typeof(SpriteAtlasManager).GetMethod("RequestAtlas", Statics).Invoke(null, new object[] { tag });
        }

        static void PostRegisteredAtlas(SpriteAtlas atlas)
        {
            typeof(SpriteAtlasManager).GetMethod("PostRegisteredAtlas", Statics).Invoke(null, new object[] { atlas });
        }

        // Every test starts without listeners, without the cached callback and with an empty
        // native manager.
        static void Reset()
        {
            Field("atlasRequested").SetValue(null, null);
            Field("onAtlasRegistered").SetValue(null, null);
            Field("s_RegisterDelegate").SetValue(null, null);
            Atlases.Reset();
        }

        [Test]
        public void WithoutAListenerARequestIsRefusedAndMakesNoCallback()
        {
            Reset();
            Assert.IsFalse(RequestAtlas("t"));
            Assert.IsNull(Field("s_RegisterDelegate").GetValue(null));
            PostRegisteredAtlas(Atlases.NewAtlas("quiet"));
            Assert.LogIsEmpty();
        }

        [Test]
        public void AListenerGetsTheTagAndOneCallbackThatRegisters()
        {
            Reset();
            var tags = new List<string>();
            var callbacks = new List<Action<SpriteAtlas>>();
            var registered = new List<SpriteAtlas>();
            Action<string, Action<SpriteAtlas>> listener = (tag, callback) => { tags.Add(tag); callbacks.Add(callback); };
            Action<SpriteAtlas> heard = atlas => registered.Add(atlas);
            SpriteAtlasManager.atlasRequested += listener;
            SpriteAtlasManager.onAtlasRegistered += heard;
            try
            {
                Assert.IsTrue(RequestAtlas("t"));
                Assert.IsTrue(RequestAtlas("ui"));
                Assert.AreEqual(new[] { "t", "ui" }, tags.ToArray());
                Assert.AreSame(callbacks[0], callbacks[1], "the callback is made once");
                Assert.AreSame(callbacks[0], Field("s_RegisterDelegate").GetValue(null));

                SpriteAtlas atlas = Atlases.NewAtlas("ui");
                callbacks[1](atlas);
                Assert.AreEqual(1, Atlases.RegisteredCount("ui"), "the engine's manager filed it");
                Assert.AreEqual(1, registered.Count);
                Assert.AreSame(atlas, registered[0]);

                Assert.IsFalse(atlas.CanBindTo(null));
                Assert.LogIsEmpty();
            }
            finally
            {
                SpriteAtlasManager.atlasRequested -= listener;
                SpriteAtlasManager.onAtlasRegistered -= heard;
            }
            Assert.IsFalse(RequestAtlas("t"), "the listener is gone");
        }

        // Subscriptions from two threads at once lose none: every add and every remove lands.
        [Test]
        public void RegistrationListenersAddAndRemoveFromTwoThreads()
        {
            Reset();
            const int perThread = 2000;
            var handlers = new Action<SpriteAtlas>[2, perThread];
            int calls = 0;
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < perThread; ++i)
                    handlers[t, i] = new Counter(() => Interlocked.Increment(ref calls)).Invoke;
            var start = new ManualResetEvent(false);
            Thread[] threads = new Thread[2];
            for (int t = 0; t < 2; ++t)
            {
                int row = t;
                threads[t] = new Thread(() =>
                {
                    start.WaitOne();
                    for (int i = 0; i < perThread; ++i)
                        SpriteAtlasManager.onAtlasRegistered += handlers[row, i];
                });
                threads[t].Start();
            }
            start.Set();
            foreach (Thread thread in threads)
                thread.Join();
            PostRegisteredAtlas(null);
            Assert.AreEqual(2 * perThread, calls, "every listener was added");

            for (int t = 0; t < 2; ++t)
            {
                int row = t;
                threads[t] = new Thread(() =>
                {
                    for (int i = 0; i < perThread; ++i)
                        SpriteAtlasManager.onAtlasRegistered -= handlers[row, i];
                });
                threads[t].Start();
            }
            foreach (Thread thread in threads)
                thread.Join();
            Assert.IsNull(Field("onAtlasRegistered").GetValue(null), "every listener was removed");
            Action<SpriteAtlas> absent = atlas => { };
            SpriteAtlasManager.onAtlasRegistered -= absent;
            Assert.IsNull(Field("onAtlasRegistered").GetValue(null), "removing an absent listener changes nothing");
        }

        sealed class Counter
        {
            readonly Action m_Count;
            public Counter(Action count) { m_Count = count; }
            public void Invoke(SpriteAtlas atlas) { m_Count(); }
        }

        // An atlas with no native object is not registered (the manager's check); the listeners
        // hear nothing of it.
        [Test]
        public void ADestroyedAtlasReachesNoListener()
        {
            Reset();
            int heard = 0;
            Action<SpriteAtlas> listener = atlas => ++heard;
            SpriteAtlasManager.onAtlasRegistered += listener;
            Action<string, Action<SpriteAtlas>> requester = (tag, callback) => { };
            SpriteAtlasManager.atlasRequested += requester;
            try
            {
                RequestAtlas("gone");
                var register = (Action<SpriteAtlas>)Field("s_RegisterDelegate").GetValue(null);
                SpriteAtlas atlas = Atlases.NewAtlas("gone");
                KestuEngine.Object.DestroyImmediate(atlas);
                register(atlas);
                register(null);
                Assert.AreEqual(0, Atlases.RegisteredCount("gone"));
                Assert.AreEqual(0, heard);
            }
            finally
            {
                SpriteAtlasManager.onAtlasRegistered -= listener;
                SpriteAtlasManager.atlasRequested -= requester;
            }
        }

        // Late binding through the engine's atlas manager: sprites that name atlas tags wait
        // until a listener of the per-frame request registers an atlas. Every atlas record puts
        // its sprite's texture rectangle at x = key * 10, so a sprite's rectangle tells which
        // atlas it took.
        static readonly List<string> s_Requested = new List<string>();
        static readonly List<SpriteAtlas> s_Registered = new List<SpriteAtlas>();
        // What a request listener does with the tag and the register callback.
        static Action<string, Action<SpriteAtlas>> s_Answer;

        static void OnRequested(string tag, Action<SpriteAtlas> register)
        {
            s_Requested.Add(tag);
            if (s_Answer != null)
                s_Answer(tag, register);
        }

        static void OnRegistered(SpriteAtlas atlas)
        {
            s_Registered.Add(atlas);
        }

        // A clean manager, both listeners attached, nothing heard yet.
        static void Listen(Action<string, Action<SpriteAtlas>> answer)
        {
            Reset();
            s_Requested.Clear();
            s_Registered.Clear();
            s_Answer = answer;
            SpriteAtlasManager.atlasRequested += OnRequested;
            SpriteAtlasManager.onAtlasRegistered += OnRegistered;
            Log.Drain();
        }

        static void StopListening()
        {
            SpriteAtlasManager.atlasRequested -= OnRequested;
            SpriteAtlasManager.onAtlasRegistered -= OnRegistered;
            s_Answer = null;
            Atlases.Reset();
        }

        // The registering callback the engine handed the listeners.
        static Action<SpriteAtlas> s_Register;

        [Test]
        public void ASpriteMatchingTwoAtlasesTakesTheLowerInstanceIDAndWarnsOnEachLookup()
        {
            Listen(null);
            try
            {
                SpriteAtlas first = Atlases.NewAtlas("ui", 1, 2);
                SpriteAtlas second = Atlases.NewAtlas("ui", 1, 2);
                s_Answer = (tag, register) => { register(second); register(first); };
                Atlases.NewSprite("waiting", new[] { "ui" }, 1);
                Engine.StepFrames(1);
                Assert.AreEqual(2, Atlases.RegisteredCount("ui"));
                SpriteAtlas lower = Engine.InstanceIDOf(first) < Engine.InstanceIDOf(second) ? first : second;
                Log.Drain();
                Sprite sprite = Atlases.NewSprite("100% panel", new[] { "ui" }, 2);
                Assert.AreSame(lower, Atlases.BoundAtlas(sprite));
                Assert.AreEqual(20f, sprite.textureRect.x);
                LogEntry[] entries = Log.Drain();
                Assert.AreEqual(1, entries.Length);
                Assert.AreEqual("Sprite 100% panel matches more than one atlases (ui,ui,). Default to first atlas.", entries[0].message);
            }
            finally
            {
                StopListening();
            }
        }

        [Test]
        public void ASpriteWaitsUnderBothTagsBindsToTheFirstAtlasRegisteredAndRebindsToTheOther()
        {
            Listen((tag, register) => s_Register = register);
            try
            {
                Sprite sprite = Atlases.NewSprite("button", new[] { "a", "b" }, 3);
                Assert.AreEqual(0, Atlases.RenderDataChanges(sprite));
                Assert.IsTrue(Atlases.BoundAtlas(sprite) == null);
                Engine.StepFrames(1);
                Assert.AreEqual(new[] { "a", "b" }, s_Requested.ToArray());
                Assert.AreEqual("", Atlases.Requests(), "every tag was taken");

                SpriteAtlas b = Atlases.NewAtlas("b", 3);
                s_Register(b);
                Assert.AreSame(b, Atlases.BoundAtlas(sprite));
                Assert.AreEqual(1, Atlases.RenderDataChanges(sprite));
                Assert.AreEqual(new[] { b }, s_Registered.ToArray());
                Assert.IsTrue(b.CanBindTo(sprite));

                SpriteAtlas a = Atlases.NewAtlas("a", 3, 4);
                s_Register(a);
                Assert.AreSame(a, Atlases.BoundAtlas(sprite), "the sprite still waited under its first tag");
                Assert.AreEqual(2, Atlases.RenderDataChanges(sprite));
                Assert.AreEqual(30f, sprite.textureRect.x);
                Assert.AreEqual(new[] { "a", "b" }, s_Requested.ToArray(), "nothing is asked again");
                Assert.LogIsEmpty();
            }
            finally
            {
                StopListening();
            }
        }

        [Test]
        public void WithoutAListenerTheTagsStayAndOnlyANewTagSendsThemAgainInByteOrder()
        {
            Listen(null);
            SpriteAtlasManager.atlasRequested -= OnRequested;
            try
            {
                Atlases.NewSprite("first", new[] { "a" }, 1);
                Engine.StepFrames(1);
                Assert.LogContains("SpriteAtlasManager.atlasRequested wasn't listened to while a requested.");
                Assert.AreEqual("a,", Atlases.Requests());

                // A sprite waiting for a pending tag joins it: nothing is sent.
                SpriteAtlasManager.atlasRequested += OnRequested;
                Atlases.NewSprite("second", new[] { "a" }, 2);
                Engine.StepFrames(2);
                Assert.AreEqual(0, s_Requested.Count);
                Assert.LogIsEmpty();

                // A new tag sends the list again, sorted byte by byte.
                Atlases.NewSprite("third", new[] { "Zed" }, 3);
                Engine.StepFrames(1);
                Assert.AreEqual(new[] { "Zed", "a" }, s_Requested.ToArray());
                Assert.AreEqual("", Atlases.Requests());
                Assert.LogIsEmpty();
            }
            finally
            {
                StopListening();
            }
        }

        [Test]
        public void ThrowingListenersAreLoggedAfterTheirPrefixAndTheRequestsAreKept()
        {
            Listen((tag, register) => { throw new InvalidOperationException("no atlas for " + tag); });
            try
            {
                Atlases.NewSprite("panel", new[] { "ui" }, 1);
                Engine.StepFrames(1);
                LogEntry[] entries = Log.Drain();
                Assert.IsTrue(entries.Length >= 1);
                Assert.IsTrue(entries[0].message.StartsWith("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."), entries[0].message);
                Assert.IsTrue(entries[entries.Length - 1].message.Contains("no atlas for ui"), entries[entries.Length - 1].message);
                Assert.AreEqual("ui,", Atlases.Requests());

                SpriteAtlasManager.onAtlasRegistered += ThrowOnRegistered;
                try
                {
                    s_Answer = (tag, register) => register(Atlases.NewAtlas(tag, 1, 2));
                    Atlases.NewSprite("other", new[] { "other" }, 2);
                    Engine.StepFrames(1);
                }
                finally
                {
                    SpriteAtlasManager.onAtlasRegistered -= ThrowOnRegistered;
                }
                entries = Log.Drain();
                int prefixed = 0;
                foreach (LogEntry entry in entries)
                    if (entry.message.StartsWith("Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback."))
                        ++prefixed;
                Assert.AreEqual(2, prefixed, "one for each registered atlas");
                Assert.AreEqual("", Atlases.Requests());
            }
            finally
            {
                StopListening();
            }
        }

        static void ThrowOnRegistered(SpriteAtlas atlas)
        {
            throw new InvalidOperationException("registered listener failed");
        }

        [Test]
        public void RegisteringTwiceFilesOnceAndTellsTwiceAndDeadAtlasesReachNoScript()
        {
            Listen((tag, register) => s_Register = register);
            try
            {
                Atlases.NewSprite("panel", new[] { "ui" }, 1);
                Engine.StepFrames(1);
                SpriteAtlas atlas = Atlases.NewAtlas("ui", 1);
                s_Register(atlas);
                s_Register(atlas);
                Assert.AreEqual(1, Atlases.RegisteredCount("ui"));
                Assert.AreEqual(new[] { atlas, atlas }, s_Registered.ToArray());

                SpriteAtlas gone = Atlases.NewAtlas("gone");
                KestuEngine.Object.DestroyImmediate(gone);
                s_Register(gone);
                s_Register(null);
                Assert.AreEqual(2, s_Registered.Count, "no script hears of a null or destroyed atlas");
                Assert.AreEqual(0, Atlases.RegisteredCount("gone"));
                Assert.Throws<NullReferenceException>(() => gone.CanBindTo(null));

                // A registered atlas that was destroyed goes at the next update after a lookup met it.
                KestuEngine.Object.DestroyImmediate(atlas);
                Sprite sprite = Atlases.NewSprite("after", new[] { "ui" }, 1);
                Assert.IsTrue(Atlases.BoundAtlas(sprite) == null);
                Assert.AreEqual(1, Atlases.RegisteredCount("ui"));
                Engine.StepFrames(1);
                Assert.AreEqual(0, Atlases.RegisteredCount("ui"));
                Assert.LogIsEmpty();
            }
            finally
            {
                StopListening();
            }
        }
    }
}
