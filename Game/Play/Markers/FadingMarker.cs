using System;
using KestuEngine;

// A pooled sprite shown at a point in a colour that fades out over its lifetime, slowly at
// first and quickly at the end, then goes back to the marker pool.
public class FadingMarker : PooledItem<FadingMarker>
{
    public float lifetime = 3.0f;
    public SpriteRenderer markerRenderer;
    [NonSerialized] public float remaining;

    public void Show(float red, float green, float blue)
    {
        SetColor(red, green, blue);
        remaining = lifetime;
        enabled = true;
        markerRenderer.enabled = true;
    }

    public void SetColor(float red, float green, float blue)
    {
        if (markerRenderer == null)
            markerRenderer = GetComponent<SpriteRenderer>();
        markerRenderer.color = new Color(red, green, blue, 1f);
    }

    public void SetAlpha(float a)
    {
        Color c = markerRenderer.color;
        markerRenderer.color = new Color(c.r, c.g, c.b, a);
    }

    void Update()
    {
        remaining -= Time.deltaTime;
        // A lifetime of 0 or less fades out at once.
        SetAlpha(lifetime > 0f ? (float)Math.Sqrt(Math.Max(remaining, 0f) / lifetime) : 0f);
        if (remaining < 0f)
        {
            enabled = false;
            markerRenderer.enabled = false;
            MarkerPool pool = MarkerPool.Instance;
            if (pool != null)
                pool.Release(this);
        }
    }
}
