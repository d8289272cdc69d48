using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuEngine.SceneManagement;
using KestuTest;
using Object = KestuEngine.Object;

public struct TestSpawn : IPoolParameters
{
    public Vector2 position;
    public Transform parent;

    public TestSpawn(float x, float y, Transform parent = null)
    {
        position = new Vector2(x, y);
        this.parent = parent;
    }

    public Vector2 Position { get { return position; } }
    public Transform Parent { get { return parent; } }
}

public class TestPoolItem : PooledItem<TestPoolItem>
{
    public double endTime;
    public bool done = true;
    public int doneQuestions;

    public int DestroyedHandlers()
    {
        var field = typeof(PooledItem<TestPoolItem>).GetField("destroyed", BindingFlags.NonPublic | BindingFlags.Instance);
        var handlers = (Delegate)field.GetValue(this);
        return handlers == null ? 0 : handlers.GetInvocationList().Length;
    }
}

public class TestPlainPool : PrefabPool<TestPlainPool, TestPoolItem, TestSpawn>
{
    public int activations;

    protected override void ActivateItem(TestPoolItem item, TestSpawn parameters)
    {
        base.ActivateItem(item, parameters);
        item.enabled = true;
        activations++;
    }

    public int FreeCount { get { return freeItems.Count; } }
}

public class TestTimedPool : TimedReturnPool<TestTimedPool, TestPoolItem, TestSpawn>
{
    public double now;
    public readonly List<string> returned = new List<string>();

    protected override double CurrentTime() { return now; }

    protected override double ItemEndTime(TestPoolItem item) { return item.endTime; }

    protected override bool IsItemDone(TestPoolItem item)
    {
        item.doneQuestions++;
        if (item.done)
            returned.Add(item.name);
        return item.done;
    }

    protected override void ActivateItem(TestPoolItem item, TestSpawn parameters)
    {
        base.ActivateItem(item, parameters);
        item.enabled = true;
    }

    public int Queued { get { return returnQueue.Count; } }
    public int FreeCount { get { return freeItems.Count; } }
    public bool IsFree(TestPoolItem item) { return freeItems.Contains(item); }
}

public class Pools
{
    static T MakePool<T>(out TestPoolItem prefab) where T : MonoBehaviour
    {
        prefab = new GameObject("Item").AddComponent<TestPoolItem>();
        var pool = new GameObject("pool").AddComponent<T>();
        typeof(T).GetField("prefab").SetValue(pool, prefab);
        return pool;
    }

    static void Cleanup(MonoBehaviour pool, TestPoolItem prefab, params TestPoolItem[] items)
    {
        foreach (TestPoolItem item in items)
        {
            if (item != null)
                Object.DestroyImmediate(item.gameObject);
        }
        Object.DestroyImmediate(pool.gameObject);
        Object.DestroyImmediate(prefab.gameObject);
    }

    [Test]
    public void CreatedItemsCarrySerialsWhateverIsReleasedBetween()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestPlainPool>(out prefab);
        Assert.AreSame(pool, TestPlainPool.Instance);
        TestPoolItem first = pool.Get(new TestSpawn(1f, 2f));
        TestPoolItem second = pool.Get(new TestSpawn(0f, 0f));
        pool.Release(first);
        TestPoolItem again = pool.Get(new TestSpawn(0f, 0f));
        TestPoolItem third = pool.Get(new TestSpawn(0f, 0f));
        Assert.AreEqual("Item 0", first.name);
        Assert.AreEqual("Item 1", second.name);
        Assert.AreSame(first, again);
        Assert.AreEqual("Item 2", third.name);
        Cleanup(pool, prefab, first, second, third);
    }

    [Test]
    public void ReleasedItemIsTheNextOneHandedOutWithOneSubscription()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestPlainPool>(out prefab);
        TestPoolItem item = pool.Get(new TestSpawn(1f, 2f));
        Assert.AreEqual(new Vector3(1f, 2f, 0f), item.transform.position);
        Assert.AreEqual(1, item.DestroyedHandlers());
        item.enabled = false;
        pool.Release(item);
        pool.Release(item);
        Assert.AreEqual(1, pool.FreeCount, "a second release of a free item changes nothing");
        TestPoolItem again = pool.Get(new TestSpawn(-3f, 4f));
        Assert.AreSame(item, again);
        Assert.IsTrue(again.enabled, "re-activated");
        Assert.AreEqual(new Vector3(-3f, 4f, 0f), again.transform.position);
        Assert.AreEqual(1, again.DestroyedHandlers(), "the handler is not added again");
        Assert.AreEqual(2, pool.activations);
        Assert.AreEqual(0, pool.FreeCount);

        // A free item destroyed elsewhere leaves the free set.
        pool.Release(again);
        Object.DestroyImmediate(again.gameObject);
        Assert.AreEqual(0, pool.FreeCount);
        Cleanup(pool, prefab);
    }

    [Test]
    public void WithoutReuseReleaseDestroysAndGetInstantiates()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestPlainPool>(out prefab);
        pool.reuseItems = false;
        TestPoolItem item = pool.Get(new TestSpawn(0f, 0f));
        pool.Release(item);
        Assert.AreEqual(0, pool.FreeCount);
        TestPoolItem next = pool.Get(new TestSpawn(0f, 0f));
        Assert.AreNotSame(item, next);
        Assert.AreEqual("Item 1", next.name);
        GameHost.Start();
        GameHost.NextFrame(0.02);
        Assert.IsTrue(item == null, "destroyed by the release");
        Assert.IsTrue(next != null);
        Cleanup(pool, prefab, next);
    }

    [Test]
    public void PoolSceneMoveLeavesParentedAndSameSceneItems()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestPlainPool>(out prefab);
        pool.moveToPoolScene = true;
        var parent = new GameObject("parent").transform;
        TestPoolItem parented = pool.Get(new TestSpawn(5f, 6f, parent));
        Assert.AreSame(parent, parented.transform.parent, "created under the parameters' parent");
        Assert.AreEqual(new Vector3(5f, 6f, 0f), parented.transform.position);
        TestPoolItem loose = pool.Get(new TestSpawn(0f, 0f));
        Assert.IsNull(loose.transform.parent);
        Assert.IsTrue(loose.gameObject.scene == pool.gameObject.scene, "already in the pool's scene");
        Assert.LogIsEmpty();
        Object.DestroyImmediate(parent.gameObject);
        Cleanup(pool, prefab, loose);
    }

    [DllImport("__Internal", EntryPoint = "KestuGameHostNewActiveScene")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool NewActiveScene();

    [Test]
    public void PoolSceneMoveTakesOnlyParentlessItemsMadeElsewhere()
    {
        GameHost.Start();
        var pool = new GameObject("pool").AddComponent<TestPlainPool>();
        pool.moveToPoolScene = true;
        Scene poolScene = pool.gameObject.scene;
        // The prefab and so its instances in another scene.
        Assert.IsTrue(NewActiveScene());
        Assert.IsTrue(SceneManager.GetActiveScene() != poolScene);
        pool.prefab = new GameObject("Item").AddComponent<TestPoolItem>();
        var parent = new GameObject("parent").transform;
        TestPoolItem loose = pool.Get(new TestSpawn(0f, 0f));
        TestPoolItem parented = pool.Get(new TestSpawn(0f, 0f, parent));
        Assert.IsTrue(loose.gameObject.scene == poolScene, "moved into the pool's scene");
        Assert.IsTrue(parented.gameObject.scene == SceneManager.GetActiveScene(), "kept under its parent");
        pool.moveToPoolScene = false;
        TestPoolItem stays = pool.Get(new TestSpawn(0f, 0f));
        Assert.IsTrue(stays.gameObject.scene == SceneManager.GetActiveScene(), "not moved without the setting");
        Assert.LogIsEmpty();
    }

    [Test]
    public void PrefabWithoutTheItemComponentFailsWithTheNullReferenceError()
    {
        var prefab = new GameObject("Plain");
        var pool = new GameObject("pool").AddComponent<TestPlainPool>();
        pool.prefab = prefab.AddComponent<TestPoolItem>();
        Object.DestroyImmediate(pool.prefab);
        Assert.Throws<NullReferenceException>(() => pool.Get(new TestSpawn(0f, 0f)));
        Object.DestroyImmediate(pool.gameObject);
        Object.DestroyImmediate(prefab);
    }

    [Test]
    public void TimedItemReturnsOnlyAfterItsEndTimePlusTheMarginWhenDone()
    {
        GameHost.Start();
        TestPoolItem prefab;
        var pool = MakePool<TestTimedPool>(out prefab);
        TestPoolItem item = pool.Get(new TestSpawn(0f, 0f));
        item.endTime = 2.0;
        pool.Release(item);
        Assert.AreEqual(1, pool.Queued);

        pool.now = 2.0 + 0.1;
        GameHost.NextFrame(0.02);
        Assert.AreEqual(0, item.doneQuestions, "not due at exactly its end time plus the margin");
        Assert.AreEqual(1, pool.Queued);

        item.done = false;
        pool.now = 2.2;
        GameHost.NextFrame(0.02);
        GameHost.NextFrame(0.02);
        Assert.AreEqual(2, item.doneQuestions, "asked again every frame while it is not done");
        Assert.AreEqual(1, pool.Queued);
        Assert.IsFalse(pool.IsFree(item));

        item.done = true;
        GameHost.NextFrame(0.02);
        Assert.AreEqual(0, pool.Queued);
        Assert.IsTrue(pool.IsFree(item));
        Assert.AreSame(item, pool.Get(new TestSpawn(0f, 0f)));
        Cleanup(pool, prefab, item);
    }

    [Test]
    public void EqualEndTimesReturnInIdOrder()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestTimedPool>(out prefab);
        var items = new TestPoolItem[4];
        for (int i = 0; i < items.Length; i++)
        {
            items[i] = pool.Get(new TestSpawn(0f, 0f));
            items[i].endTime = 1.0;
        }
        for (int i = items.Length - 1; i >= 0; i--)
            pool.Release(items[i]);
        Assert.AreEqual(4, pool.Queued, "the ids tell them apart");
        var expected = new List<TestPoolItem>(items);
        expected.Sort((a, b) => a.GetHashCode().CompareTo(b.GetHashCode()));
        var names = new List<string>();
        foreach (TestPoolItem item in expected)
            names.Add(item.name);
        pool.now = 1.5;
        GameHost.Start();
        GameHost.NextFrame(0.02);
        Assert.AreEqual(names.ToArray(), pool.returned.ToArray());
        Cleanup(pool, prefab, items);
    }

    [Test]
    public void DestroyedQueuedItemsLeaveTheQueue()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestTimedPool>(out prefab);
        TestPoolItem gone = pool.Get(new TestSpawn(0f, 0f));
        TestPoolItem kept = pool.Get(new TestSpawn(0f, 0f));
        gone.endTime = 1.0;
        pool.Release(gone);
        gone.endTime = 3.0;
        pool.Release(gone);
        kept.endTime = 2.0;
        pool.Release(kept);
        Assert.AreEqual(3, pool.Queued);
        Object.DestroyImmediate(gone.gameObject);
        Assert.AreEqual(1, pool.Queued, "both entries of the destroyed item are forgotten");

        // An entry whose item went without telling the pool is dropped by the walk.
        var handler = typeof(TestTimedPool).BaseType.BaseType.BaseType.GetMethod("OnItemDestroyed", BindingFlags.NonPublic | BindingFlags.Instance);
        Assert.IsNotNull(handler);
        kept.Destroyed -= (PooledItemHandler<TestPoolItem>)Delegate.CreateDelegate(typeof(PooledItemHandler<TestPoolItem>), pool, handler);
        Object.DestroyImmediate(kept.gameObject);
        Assert.AreEqual(1, pool.Queued);
        pool.now = 5.0;
        GameHost.Start();
        GameHost.NextFrame(0.02);
        Assert.AreEqual(0, pool.Queued);
        Assert.AreEqual(0, pool.returned.Count, "nothing was returned");
        Assert.AreEqual(0, pool.FreeCount);
        Cleanup(pool, prefab);
    }

    [Test]
    public void ReleasingTwiceForOneEndTimeLogsAndKeepsTheFirstEntry()
    {
        TestPoolItem prefab;
        var pool = MakePool<TestTimedPool>(out prefab);
        TestPoolItem item = pool.Get(new TestSpawn(0f, 0f));
        item.endTime = 0.5;
        pool.Release(item);
        pool.Release(item);
        Assert.AreEqual(1, pool.Queued);
        var key = new global::ScheduleKey(0.6, item.GetHashCode());
        Assert.LogContains(string.Format(TestTimedPool.DuplicateReturnFormat, TestTimedPool.DuplicateReturnLabel, key.time, key.id));
        pool.now = 0.7;
        GameHost.Start();
        GameHost.NextFrame(0.02);
        Assert.AreEqual(1, pool.returned.Count);
        Assert.AreEqual(0, pool.Queued);
        Cleanup(pool, prefab, item);
    }

    // The frame updates of the timed pool and the effect table look only at the head of their
    // queues: nothing due, nothing allocated.
    [Test]
    public void NothingDueAllocatesNothingPerFrame()
    {
        GameHost.Start();
        Assert.IsTrue(GameHost.Lockstep(true));
        global::SoundPool pool = PlaySounds.Pool();
        var table = new GameObject("effects").AddComponent<global::KeyedObjectTable>();
        var prefab = new GameObject("Sparks").AddComponent<ParticleSystem>();
        Transform owner = new GameObject("owner").transform;
        table.Register(owner, prefab);
        GameHost.NextFrame(1.0 / 60.0);
        pool.PlayAtDspTime(PlaySounds.Sound(48000), AudioSettings.dspTime + 5.0, 1f);
        GameClock.Time = 1.0;
        table.Schedule(owner, 100.0);
        // Half a second of frames first: the engine's own first-time work is done by then.
        for (int frame = 0; frame < 30; frame++)
            GameHost.NextFrame(1.0 / 60.0);

        long before = Alloc.Count();
        for (int frame = 0; frame < 60; frame++)
            GameHost.NextFrame(1.0 / 60.0);
        long allocated = Alloc.Count() - before;
        Assert.AreEqual(0L, allocated, "managed objects allocated over 60 frames");
        Assert.AreEqual(1, pool.ScheduledCount);
        Assert.AreEqual(1, table.QueuedCount);
        Log.Drain();
    }
}

namespace PlayTests
{
    public class ScheduleKey
    {
        [Test]
        public void IdsCompareThreeWayOverTheWholeRange()
        {
            int[] ids = {int.MinValue, -1, 0, 1, int.MaxValue};
            var keys = new List<global::ScheduleKey>();
            for (int i = ids.Length - 1; i >= 0; i--)
                keys.Add(new global::ScheduleKey(1.0, ids[i]));
            keys.Add(new global::ScheduleKey(0.5, int.MaxValue));
            keys.Add(new global::ScheduleKey(2.0, int.MinValue));
            var sorted = new SortedList<global::ScheduleKey, int>();
            foreach (global::ScheduleKey key in keys)
                sorted.Add(key, key.id);
            var order = new List<string>();
            foreach (global::ScheduleKey key in sorted.Keys)
                order.Add(key.ToString());
            Assert.AreEqual(new[] {"(time 0.5, id 2147483647)", "(time 1, id -2147483648)", "(time 1, id -1)", "(time 1, id 0)", "(time 1, id 1)",
                "(time 1, id 2147483647)", "(time 2, id -2147483648)"}, order.ToArray());

            foreach (global::ScheduleKey a in keys)
            {
                foreach (global::ScheduleKey b in keys)
                {
                    Assert.AreEqual(-Math.Sign(b.CompareTo(a)), Math.Sign(a.CompareTo(b)), "antisymmetric " + a + " " + b);
                    Assert.AreEqual(a.Equals(b), a.CompareTo(b) == 0);
                    foreach (global::ScheduleKey c in keys)
                    {
                        if (a.CompareTo(b) < 0 && b.CompareTo(c) < 0)
                            Assert.IsTrue(a.CompareTo(c) < 0, "transitive " + a + " " + b + " " + c);
                    }
                }
            }
        }
    }
}