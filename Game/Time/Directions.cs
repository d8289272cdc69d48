using System;
using KestuEngine;

// Directions and sides of the square grid, clockwise from up.
[Flags]
public enum Direction
{
    None = 0,
    Up = 1,
    Right = 2,
    Down = 4,
    Left = 8
}

[Flags]
public enum Side
{
    None = 0,
    Up = 1,
    Right = 2,
    Down = 4,
    Left = 8
}

public static class Directions
{
    public const int Vertical = 5;
    public const int Horizontal = 10;

    // Clockwise angle from up, indexed by the flag value (0 outside 2..12).
    static readonly float[] s_Angles = {0f, 0f, 90f, 45f, 180f, 0f, 135f, 0f, -90f, -45f, 0f, 0f, -135f};
    static readonly Quaternion[] s_Rotations = BuildRotations();

    static Quaternion[] BuildRotations()
    {
        var rotations = new Quaternion[13];
        for (int d = 0; d < rotations.Length; d++)
            rotations[d] = Quaternion.identity;
        Vector3 axis = new Vector3(0f, 0f, -1f);
        int[] turned = {2, 4, 8, 3, 6, 12, 9};
        for (int i = 0; i < turned.Length; i++)
            rotations[turned[i]] = Quaternion.AngleAxis(s_Angles[turned[i]], axis);
        return rotations;
    }

    public static Side ToSide(Direction d) { return (Side)(int)d; }
    public static Direction ToDirection(Side s) { return (Direction)(int)s; }

    public static bool IsHorizontal(Direction d) { return ((int)d & Horizontal) != 0; }
    public static bool IsVertical(Direction d) { return ((int)d & Vertical) != 0; }
    public static Direction HorizontalPart(Direction d) { return (Direction)((int)d & Horizontal); }
    public static Direction VerticalPart(Direction d) { return (Direction)((int)d & Vertical); }
    public static Side HorizontalPart(Side s) { return (Side)((int)s & Horizontal); }
    public static Side VerticalPart(Side s) { return (Side)((int)s & Vertical); }

    public static bool HasNone(Direction d, Direction mask) { return (d & mask) == 0; }
    public static bool HasAny(Direction d, Direction mask) { return (d & mask) != 0; }
    public static bool HasAll(Direction d, Direction mask) { return (~d & mask) == 0; }

    // A four-bit rotation clockwise: up -> right -> down -> left -> up; diagonals turn as pairs.
    public static Direction Rotate(Direction d, int n)
    {
        int s = GameUtil.Mod(n, 4);
        int shifted = (int)d << s;
        return (Direction)((shifted | (shifted >> 4)) & 15);
    }

    public static Direction Opposite(Direction d) { return Rotate(d, 2); }

    public static float Angle(Direction d)
    {
        int i = (int)d;
        return i >= 2 && i <= 12 ? s_Angles[i] : 0f;
    }

    public static Quaternion ToRotation(Direction d)
    {
        switch ((int)d)
        {
            case 1: case 2: case 4: case 8: case 3: case 6: case 9: case 12:
                return s_Rotations[(int)d];
            default:
                return Quaternion.identity;
        }
    }

    public static Quaternion DiagonalRotation(Direction d)
    {
        switch ((int)d)
        {
            case 3: case 6: case 9: case 12:
                return s_Rotations[(int)d];
            default:
                return Quaternion.identity;
        }
    }

    public static Direction FromRotation(Quaternion q)
    {
        for (int d = 1; d <= 8; d <<= 1)
        {
            if (GameUtil.RotationsApproximatelyEqual(q, s_Rotations[d], 0.01f))
                return (Direction)d;
        }
        return Direction.None;
    }

    public static Direction DiagonalFromRotation(Quaternion q)
    {
        if (GameUtil.RotationsApproximatelyEqual(q, s_Rotations[3], 0.01f)) return (Direction)3;
        if (GameUtil.RotationsApproximatelyEqual(q, s_Rotations[6], 0.01f)) return (Direction)6;
        if (GameUtil.RotationsApproximatelyEqual(q, s_Rotations[12], 0.01f)) return (Direction)12;
        if (GameUtil.RotationsApproximatelyEqual(q, s_Rotations[9], 0.01f)) return (Direction)9;
        return Direction.None;
    }

    // The first of a diagonal's two sides in clockwise order.
    public static Direction LeadingSide(Direction d)
    {
        switch ((int)d)
        {
            case 3: return Direction.Up;
            case 6: return Direction.Right;
            case 12: return Direction.Down;
            case 9: return Direction.Left;
            default: return Direction.None;
        }
    }
}
