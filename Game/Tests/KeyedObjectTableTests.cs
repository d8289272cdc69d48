using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace PlayTests
{
    public class KeyedObjectTable
    {
        static global::KeyedObjectTable Table(out ParticleSystem prefab)
        {
            GameHost.Start();
            GameClock.Time = 10.0;
            prefab = new GameObject("Sparks").AddComponent<ParticleSystem>();
            var table = new GameObject("effects").AddComponent<global::KeyedObjectTable>();
            Assert.AreSame(table, global::KeyedObjectTable.Instance);
            return table;
        }

        static Transform Owner(global::KeyedObjectTable table, ParticleSystem prefab, string name)
        {
            Transform owner = new GameObject(name).transform;
            table.Register(owner, prefab);
            return owner;
        }

        static ParticleSystem Effect(Transform owner)
        {
            Assert.AreEqual(1, owner.childCount, "one effect instance");
            return owner.GetChild(0).GetComponent<ParticleSystem>();
        }

        [Test]
        public void SchedulingAtTheCurrentTimePlaysAtOnce()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            Transform owner = Owner(table, prefab, "a");
            table.Schedule(owner, 10.0);
            Assert.AreEqual(0, table.QueuedCount);
            Assert.AreEqual(1, EffectState.Of(Effect(owner)).plays);
            table.Schedule(owner, 9.0);
            Assert.AreEqual(2, EffectState.Of(Effect(owner)).plays, "a past time too");
            Assert.AreEqual(0, table.QueuedCount);
            Assert.AreEqual(0, EffectState.Of(prefab).plays, "the prefab itself never plays");
        }

        [Test]
        public void OneQueuedPlayPerTransformAndTime()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            Transform owner = Owner(table, prefab, "a");
            table.Schedule(owner, 10.5);
            table.Schedule(owner, 10.5);
            Assert.AreEqual(1, table.QueuedCount);
            table.Schedule(owner, 10.75);
            Assert.AreEqual(2, table.QueuedCount);
            GameHost.NextFrame(0.02);
            Assert.AreEqual(0, EffectState.Of(Effect(owner)).plays, "nothing due yet");
            GameClock.Time = 10.5;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(1, EffectState.Of(Effect(owner)).plays, "due at exactly its time");
            Assert.AreEqual(1, table.QueuedCount);
        }

        [Test]
        public void PlaysDueInOneFrameStartInTimeOrder()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            Transform a = Owner(table, prefab, "a"), b = Owner(table, prefab, "b"), c = Owner(table, prefab, "c");
            table.Schedule(b, 10.3);
            table.Schedule(c, 10.1);
            table.Schedule(a, 10.2);
            GameClock.Time = 11.0;
            GameHost.NextFrame(0.02);
            EffectState first = EffectState.Of(Effect(c)), second = EffectState.Of(Effect(a)), third = EffectState.Of(Effect(b));
            Assert.AreEqual(new[] {1, 1, 1}, new[] {first.plays, second.plays, third.plays}, "each played once");
            Assert.IsTrue(first.lastPlay < second.lastPlay && second.lastPlay < third.lastPlay,
                "ascending time order: " + first.lastPlay + " " + second.lastPlay + " " + third.lastPlay);
            Assert.AreEqual(0, table.QueuedCount);
        }

        [Test]
        public void UnregisteringRemovesOnlyThatTransformsPlays()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            Transform gone = Owner(table, prefab, "gone"), kept = Owner(table, prefab, "kept");
            table.Schedule(gone, 10.5);
            table.Schedule(gone, 11.5);
            table.Schedule(kept, 11.0);
            table.Unregister(gone);
            Assert.AreEqual(1, table.QueuedCount);
            Assert.AreEqual(1, gone.childCount, "the instance stays a child of its transform");
            table.Unregister(gone);
            Assert.AreEqual(1, table.QueuedCount);
            GameClock.Time = 12.0;
            GameHost.NextFrame(0.02);
            Assert.AreEqual(1, EffectState.Of(Effect(kept)).plays);
            Assert.AreEqual(0, EffectState.Of(Effect(gone)).plays);
            Assert.LogIsEmpty();
        }

        [Test]
        public void RegisteringTwiceMakesOneChildInstanceInLocalSpace()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            prefab.transform.position = new Vector3(7f, 8f, 0f);
            ParticleSystem.MainModule main = prefab.main;
            main.startColor = new Color(0.25f, 0.5f, 0.75f, 1f);
            Transform owner = new GameObject("owner").transform;
            owner.position = new Vector3(1f, 2f, 0f);
            table.Register(owner, prefab);
            table.Register(owner, prefab);
            ParticleSystem effect = Effect(owner);
            Assert.AreSame(owner, effect.transform.parent);
            Assert.AreEqual(new Vector3(8f, 10f, 0f), effect.transform.position, "the prefab's place in the owner's space");
            Assert.AreEqual(new Color(0.25f, 0.5f, 0.75f, 1f), effect.main.startColor.color, "a copy of the prefab");
        }

        [Test]
        public void PlayingAnUnregisteredTransformLogsWithTheTransformAsContext()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            Transform stranger = new GameObject("stranger").transform;
            table.PlayNow(stranger);
            LogEntry entry = Assert.LogContains(string.Format(global::KeyedObjectTable.UnregisteredFormat, GameUtil.FixedText));
            Assert.IsTrue(entry.instanceID != 0, "the transform is the context");
            table.Schedule(stranger, 10.5);
            GameClock.Time = 11.0;
            GameHost.NextFrame(0.02);
            Assert.LogContains(string.Format(global::KeyedObjectTable.UnregisteredFormat, GameUtil.FixedText));
            Assert.AreEqual(0, table.QueuedCount, "the play is dropped after the error");
        }

        [Test]
        public void PlayWithChildrenFollowsTheTableSetting()
        {
            ParticleSystem prefab;
            global::KeyedObjectTable table = Table(out prefab);
            var inner = new GameObject("inner").AddComponent<ParticleSystem>();
            inner.transform.SetParent(prefab.transform, false);
            Transform owner = Owner(table, prefab, "owner");
            ParticleSystem effect = Effect(owner);
            ParticleSystem child = effect.transform.GetChild(0).GetComponent<ParticleSystem>();
            table.PlayNow(owner);
            Assert.AreEqual(1, EffectState.Of(child).plays);
            table.playWithChildren = false;
            table.PlayNow(owner);
            Assert.AreEqual(2, EffectState.Of(effect).plays);
            Assert.AreEqual(1, EffectState.Of(child).plays);
        }
    }
}
