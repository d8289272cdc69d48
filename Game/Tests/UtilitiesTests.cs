using System;
using Object = KestuEngine.Object;
using KestuEngine;
using KestuTest;

public partial class GameTime
{
    static Vector3 P(float x, float y) { return new Vector3(x, y, 7f); }

    static void AreEqual(Vector3 expected, Vector3 actual, string what)
    {
        Assert.IsTrue(expected.x == actual.x && expected.y == actual.y && expected.z == actual.z,
            what + ": expected " + expected.x + "," + expected.y + "," + expected.z + " got " + actual.x + "," + actual.y + "," + actual.z);
    }

    [TestCase(5, 0.3f, 0.9f, 0.5f, 1f)]
    [TestCase(5, 0.9f, 0.3f, 1f, 0.5f)]
    [TestCase(5, 0.5f, 0.5f, 0f, 0.5f)]
    [TestCase(4, 1f, 1f, 0.5f, 0.5f)]
    [TestCase(4, 2f, 2f, 2.5f, 2.5f)]
    [TestCase(1, 2.5f, 3.5f, 2f, 4f)]
    [TestCase(1, -2.5f, 0.4f, -2f, 0f)]
    [TestCase(2, 1f, 2.6f, 0.5f, 3f)]
    [TestCase(3, 1.4f, 1f, 1f, 0.5f)]
    [TestCase(6, 0.3f, -0.74f, 0.5f, -0.5f)]
    [TestCase(7, 0.3f, -0.13f, 0.25f, -0.25f)]
    [TestCase(0, 0.3f, -0.13f, 0.3f, -0.13f)]
    public void UtilitiesSnapTable(int index, float x, float y, float ex, float ey)
    {
        AreEqual(P(ex, ey), GridSnaps.SnapByIndex(index, P(x, y)), "snap " + index);
    }

    [Test]
    public void UtilitiesSnapByIndexOutsideTheTableRaisesTheIndexError()
    {
        Assert.AreEqual(8, GridSnaps.Count);
        Assert.Throws<IndexOutOfRangeException>(() => GridSnaps.SnapByIndex(8, P(0f, 0f)));
        Assert.Throws<IndexOutOfRangeException>(() => GridSnaps.SnapByIndex(-1, P(0f, 0f)));
    }

    [Test]
    public void UtilitiesNumbersAndVectors()
    {
        Vector2 dead = GameUtil.SignWithDeadZone(new Vector2(0.1f, -0.4f), 0.15f);
        Assert.IsTrue(dead.x == 0f && dead.y == -1f, "dead zone");
        dead = GameUtil.SignWithDeadZone(new Vector2(0.15f, 0.2f), -0.15f);
        Assert.IsTrue(dead.x == 0f && dead.y == 1f, "negative dead zone, inclusive edge");
        Vector2 sign = GameUtil.Sign(new Vector2(0f, -3f));
        Assert.IsTrue(sign.x == 1f && sign.y == -1f, "sign");
        Vector2 abs = GameUtil.Abs(new Vector2(-2f, 3f));
        Assert.IsTrue(abs.x == 2f && abs.y == 3f, "abs");
        Assert.AreEqual(1, GameUtil.Mod(-3, 4));
        Assert.AreEqual(4, GameUtil.Mod(-4, 4));
        Assert.AreEqual(1, GameUtil.Mod(5, 4));
        Assert.IsTrue(GameUtil.IsBetween(2f, 3f, 1f) && GameUtil.IsBetween(3f, 3f, 1f) && !GameUtil.IsBetween(0.5f, 3f, 1f), "between");
        Assert.IsTrue(GameUtil.Approximately(1f, 1.25f, 0.25f) && !GameUtil.Approximately(1f, 1.5f, 0.25f), "approximately");
        Assert.IsTrue(GameUtil.Approximately(new Vector2(1f, 2f), new Vector2(1.25f, 1.75f), 0.25f), "approximately 2D");
        Assert.AreEqual(3f, GameUtil.LerpRange(new Vector2(1f, 3f), 2f));
        Assert.AreEqual(2f, GameUtil.LerpRange(new Vector2(1f, 3f), 0.5f));
        Assert.AreEqual(1f, GameUtil.Min(1f, 2f));
        Assert.AreEqual(2f, GameUtil.Max(1f, 2f));
        float r = GameUtil.RandomRange(new Vector2(2f, 3f));
        Assert.IsTrue(r >= 2f && r <= 3f, "random range");
        Assert.Throws<NullReferenceException>(() => GameUtil.InvokeSafe(null, null));
    }

    [TestCase(1, 1, 2)]
    [TestCase(8, 1, 1)]
    [TestCase(3, 1, 6)]
    [TestCase(1, 4, 1)]
    [TestCase(1, -1, 8)]
    [TestCase(9, 2, 6)]
    public void UtilitiesRotate(int d, int n, int expected)
    {
        Assert.AreEqual((Direction)expected, Directions.Rotate((Direction)d, n));
    }

    [Test]
    public void UtilitiesDirections()
    {
        float[] angles = {0f, 0f, 90f, 45f, 180f, 0f, 135f, 0f, -90f, -45f, 0f, 0f, -135f, 0f, 0f};
        for (int d = 0; d < angles.Length; d++)
            Assert.AreEqual(angles[d], Directions.Angle((Direction)d), "angle " + d);
        Assert.AreEqual(Direction.Down, Directions.Opposite(Direction.Up));
        Assert.AreEqual(Direction.Left, Directions.LeadingSide((Direction)9));
        Assert.AreEqual(Direction.Up, Directions.LeadingSide((Direction)3));
        Assert.AreEqual(Direction.None, Directions.LeadingSide(Direction.Up));
        Assert.AreEqual(Direction.Right, Directions.FromRotation(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, -1f))));
        Assert.AreEqual(Direction.None, Directions.FromRotation(Quaternion.AngleAxis(45f, new Vector3(0f, 0f, -1f))));
        Assert.AreEqual((Direction)12, Directions.DiagonalFromRotation(Directions.ToRotation((Direction)12)));
        Assert.AreEqual((Direction)9, Directions.DiagonalFromRotation(Directions.DiagonalRotation((Direction)9)));
        Assert.IsTrue(Directions.DiagonalRotation(Direction.Left) == Quaternion.identity, "not a diagonal");
        Assert.IsTrue(Directions.ToRotation((Direction)7) == Quaternion.identity, "not a direction");
        Assert.AreEqual(Direction.Left, Directions.HorizontalPart((Direction)9));
        Assert.AreEqual(Side.Up, Directions.VerticalPart((Side)9));
        Assert.IsTrue(Directions.IsHorizontal((Direction)9) && Directions.IsVertical((Direction)9) && !Directions.IsVertical(Direction.Left), "axes");
        Assert.IsTrue(Directions.HasAll((Direction)7, (Direction)3) && !Directions.HasAll((Direction)7, (Direction)9), "has all");
        Assert.IsTrue(Directions.HasAny((Direction)7, (Direction)9) && Directions.HasNone((Direction)7, Direction.Left), "has any, has none");
        Assert.AreEqual(Side.Left, Directions.ToSide(Direction.Left));
    }

    [Test]
    public void UtilitiesDecibels()
    {
        Assert.AreEqual(-80f, AudioTimeUtil.LinearToDecibel(0f));
        Assert.AreEqual(0f, AudioTimeUtil.LinearToDecibel(1f));
        Assert.AreEqual(-20f, AudioTimeUtil.LinearToDecibel(0.1f));
        Assert.AreEqual(0.0001f, AudioTimeUtil.DecibelToLinear(-80f));
        Assert.AreEqual(1f, AudioTimeUtil.DecibelToLinear(0f));
        Assert.AreEqual(-80f, AudioTimeUtil.ToDecibel(0f, 10f));
        Assert.AreEqual(-10f, AudioTimeUtil.ToDecibel(0.1f, 10f));
    }

    [Test]
    public void UtilitiesConstantTablesMatchTheContentNames()
    {
        GameHost.Start();
        Assert.AreEqual(19, GameConstants.ParameterHashes.Length);
        Assert.AreEqual(Animator.StringToHash("Catch"), GameConstants.ParameterHashes[0]);
        Assert.AreEqual(Animator.StringToHash("Overlay2"), GameConstants.ParameterHashes[18]);
        for (int i = 0; i < 19; i++)
            Assert.AreEqual(Animator.StringToHash(GameConstants.ParameterNames[i]), GameConstants.ParameterHashes[i]);
        int[] layers = {0, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < layers.Length; i++)
            Assert.AreEqual(layers[i], GameConstants.Layers[i], "layer " + GameConstants.LayerNames[i]);
        Assert.AreEqual(4, GameConstants.SortingLayers.Length);
        for (int i = 0; i < 4; i++)
            Assert.AreEqual(SortingLayer.NameToID(GameConstants.SortingLayerNames[i]), GameConstants.SortingLayers[i]);
        Assert.AreEqual((1 << 8) | (1 << 15) | 1, GameConstants.LayerMaskOf(new[] {8, 15, 32}));
    }
}
