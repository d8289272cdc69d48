using System;
using KestuEngine;

// Snaps of points onto cell corners, edges and centres of the unit grid; z is kept. Rounding
// takes halves to the even integer.
public static class GridSnaps
{
    // Content picks a snap by index: the order is part of the data.
    static readonly Func<Vector3, Vector3>[] s_Table =
    {
        SnapNone, SnapCorner, SnapEdgeX, SnapEdgeY, SnapCentre, SnapEdgeMidpoint, SnapHalf, SnapQuarter
    };

    static float Near(float v) { return Mathf.Round(v); }
    static float NearHalf(float v) { return Near(v - 0.5f) + 0.5f; }

    public static Vector3 SnapNone(Vector3 p) { return p; }
    public static Vector3 SnapCorner(Vector3 p) { return new Vector3(Near(p.x), Near(p.y), p.z); }
    public static Vector3 SnapEdgeX(Vector3 p) { return new Vector3(NearHalf(p.x), Near(p.y), p.z); }
    public static Vector3 SnapEdgeY(Vector3 p) { return new Vector3(Near(p.x), NearHalf(p.y), p.z); }
    public static Vector3 SnapCentre(Vector3 p) { return new Vector3(NearHalf(p.x), NearHalf(p.y), p.z); }

    // The midpoint of the nearest cell edge; a tie puts y on the half-integer.
    public static Vector3 SnapEdgeMidpoint(Vector3 p)
    {
        float cx = Near(p.x);
        float cy = Near(p.y);
        if (Math.Abs(cx - p.x) > Math.Abs(cy - p.y))
            return new Vector3(NearHalf(p.x), cy, p.z);
        return new Vector3(cx, NearHalf(p.y), p.z);
    }

    public static Vector3 SnapStep(Vector3 p, float s)
    {
        return new Vector3(Near(p.x / s) * s, Near(p.y / s) * s, p.z);
    }

    public static Vector3 SnapHalf(Vector3 p) { return SnapStep(p, 0.5f); }
    public static Vector3 SnapQuarter(Vector3 p) { return SnapStep(p, 0.25f); }

    public static int Count { get { return s_Table.Length; } }

    // An index outside the table raises the index error.
    public static Vector3 SnapByIndex(int i, Vector3 p)
    {
        return s_Table[i](p);
    }
}
