using System;
using KestuEngine;

// A running slide: where it started and where it ends, as coordinates on the block's axis.
public struct SlideState
{
    public const float Tolerance = 0.1f;

    public float from;
    public float to;

    static float OnAxis(bool horizontal, Vector2 p)
    {
        return horizontal ? p.x : p.y;
    }

    // The unit vector along the axis towards the target, zero when already there.
    public Vector2 Begin(bool horizontal, Vector2 position, Vector2 target)
    {
        from = OnAxis(horizontal, position);
        to = OnAxis(horizontal, target);
        float d = Direction;
        return horizontal ? new Vector2(d, 0f) : new Vector2(0f, d);
    }

    public int Direction
    {
        get
        {
            if (Math.Abs(to - from) <= Tolerance)
                return 0;
            return from < to ? 1 : -1;
        }
    }

    public float Progress(float x)
    {
        if (Direction == 0)
            return 1f;
        return Mathf.Clamp01((x - from) / (to - from));
    }
}
