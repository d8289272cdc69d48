using System;
using System.Collections.Generic;
using KestuEngine;
using KestuTest;

// The game's nearest-item query over components.
public class GenericAccessorTests
{
    static Transform At(float x, float y)
    {
        Transform transform = new GameObject("At " + x + "," + y).transform;
        transform.position = new Vector3(x, y, 0f);
        return transform;
    }

    [Test]
    public void NearestOfNoItemsIsNull()
    {
        Assert.IsNull(GameUtil.Nearest(At(0f, 0f), new List<Transform>()));
    }

    // The strictly nearer wins; of two at one distance the earlier stays.
    [Test]
    public void NearestKeepsTheEarlierOfTwoAtOneDistance()
    {
        Transform origin = At(1f, 1f);
        Transform far = At(9f, 1f), left = At(-2f, 1f), right = At(4f, 1f), below = At(1f, -1.5f);
        Assert.AreSame(left, GameUtil.Nearest(origin, new List<Transform> {far, left, right}));
        Assert.AreSame(right, GameUtil.Nearest(origin, new List<Transform> {far, right, left}));
        Assert.AreSame(below, GameUtil.Nearest(origin, new List<Transform> {far, left, below, right}));
        Assert.AreSame(origin, GameUtil.Nearest(origin, new List<Transform> {far, origin}));
    }

    [Test]
    public void NearestRefusesAMissingOriginListOrItem()
    {
        Transform origin = At(0f, 0f);
        Assert.Throws<NullReferenceException>(() => GameUtil.Nearest(null, new List<Transform>()));
        Assert.Throws<NullReferenceException>(() => GameUtil.Nearest<Transform>(origin, null));
        Assert.Throws<NullReferenceException>(() => GameUtil.Nearest(origin, new List<Transform> {At(1f, 0f), null}));
    }
}
