using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using KestuEngine;
using KestuEngine.Z2I;

namespace KestuTest
{
    // The scripts' side of late atlas binding, called by name as the native atlas manager calls
    // it: requests reach the listeners with one cached register callback, the callback reaches
    // the manager's Register, and registrations reach the atlas-registered listeners.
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

        // Every test starts without listeners and without the cached callback.
        static void Reset()
        {
            Field("atlasRequested").SetValue(null, null);
            Field("onAtlasRegistered").SetValue(null, null);
            Field("s_RegisterDelegate").SetValue(null, null);
            Fake.Calls();
        }

        [Test]
        public void WithoutAListenerARequestIsRefusedAndMakesNoCallback()
        {
            Reset();
            Assert.IsFalse(RequestAtlas("t"));
            Assert.IsNull(Field("s_RegisterDelegate").GetValue(null));
            PostRegisteredAtlas(Graphics.NewSpriteAtlas("quiet"));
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

                SpriteAtlas atlas = Graphics.NewSpriteAtlas("ui");
                callbacks[1](atlas);
                Assert.AreEqual(new[] { "SpriteAtlasManager.Register(ui)" }, Fake.Calls());
                Assert.AreEqual(1, registered.Count);
                Assert.AreSame(atlas, registered[0]);

                Assert.IsFalse(atlas.CanBindTo(null));
                Assert.AreEqual(new[] { "SpriteAtlas.CanBindTo(ui,null)" }, Fake.Calls());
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
                SpriteAtlas atlas = Graphics.NewSpriteAtlas("gone");
                KestuEngine.Object.DestroyImmediate(atlas);
                register(atlas);
                register(null);
                Assert.AreEqual(new[] { "SpriteAtlasManager.Register(null)", "SpriteAtlasManager.Register(null)" }, Fake.Calls());
                Assert.AreEqual(0, heard);
            }
            finally
            {
                SpriteAtlasManager.onAtlasRegistered -= listener;
                SpriteAtlasManager.atlasRequested -= requester;
            }
        }
    }
}
