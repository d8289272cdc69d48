using System;
using Object = KestuEngine.Object;
using KestuEngine;
using KestuTest;

public class SingletonProbe : SingletonBehaviour<SingletonProbe>
{
    public int becameInstance;
    public int awoken;

    protected override void OnAwake() { awoken++; }
    protected override void OnBecameInstance() { becameInstance++; }
}

public class OtherSingleton : SingletonBehaviour<OtherSingleton>
{
}

public partial class GameTime
{
    [Test]
    public void SingletonSecondStaysUnregisteredUntilEnabledAgain()
    {
        var first = new GameObject("first").AddComponent<SingletonProbe>();
        Assert.AreSame(first, SingletonProbe.Instance);
        Assert.AreEqual(1, first.becameInstance);
        Assert.AreEqual(1, first.awoken);
        var second = new GameObject("second").AddComponent<SingletonProbe>();
        Assert.AreSame(first, SingletonProbe.Instance, "the second neither replaces the first");
        Assert.IsTrue(first != null, "nor destroys it");
        Assert.IsFalse(SingletonProbe.IsInstance(second));

        first.enabled = false;
        Assert.IsNull(SingletonProbe.Instance);
        Assert.AreEqual(0, second.becameInstance, "the second registers only when next enabled");
        second.enabled = false;
        second.enabled = true;
        Assert.AreSame(second, SingletonProbe.Instance);
        Assert.AreEqual(1, second.becameInstance);

        first.enabled = true;
        Assert.AreSame(second, SingletonProbe.Instance);
        SingletonProbe.Register(first, false);
        Assert.AreSame(second, SingletonProbe.Instance, "unregistering another object changes nothing");
        Object.DestroyImmediate(second.gameObject);
        Assert.IsNull(SingletonProbe.Instance);
        Object.DestroyImmediate(first.gameObject);
    }

    [Test]
    public void SingletonInactiveObjectRegistersWhenActivated()
    {
        var holder = new GameObject("holder");
        holder.SetActive(false);
        var probe = holder.AddComponent<SingletonProbe>();
        Assert.IsNull(SingletonProbe.Instance);
        holder.SetActive(true);
        Assert.AreSame(probe, SingletonProbe.Instance);
        Object.DestroyImmediate(holder);
        Assert.IsNull(SingletonProbe.Instance);
    }

    [Test]
    public void SingletonRegisterOfAWrongTypeRaisesTheInvalidCastError()
    {
        var other = new GameObject("other").AddComponent<OtherSingleton>();
        Assert.IsNull(SingletonProbe.Instance);
        Assert.Throws<InvalidCastException>(() => SingletonProbe.Register(other, true));
        Assert.IsNull(SingletonProbe.Instance);
        Object.DestroyImmediate(other.gameObject);
    }
}
