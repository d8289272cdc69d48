using System;
using KestuEngine;

// Scales a renderer evenly: covering the whole view (and overflowing it), or fitting inside it.
public class UniformCameraFitter : CameraFitter
{
    public bool cover = true;

    public override Vector2 ScaleFactors(float aspect)
    {
        Vector2 factors = base.ScaleFactors(aspect);
        float f = cover ? Math.Max(factors.x, factors.y) : Math.Min(factors.x, factors.y);
        return new Vector2(f, f);
    }
}
