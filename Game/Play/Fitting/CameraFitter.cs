using KestuEngine;

// Scales a renderer so that it covers exactly the camera's view, optionally turned by quarter
// turns (a landscape picture shown on a portrait view).
public class CameraFitter : ScreenPixelInfo
{
    public Renderer target;
    public int quarterTurns;

    public virtual Vector2 ScaleFactors(float aspect)
    {
        Vector3 extents = target.bounds.extents;
        float size = camera.orthographicSize;
        return new Vector2(size * aspect / extents.x, size / extents.y);
    }

    public override void Fit(float aspect, int pixelHeight)
    {
        if (target == null)
            return;
        Vector2 factors = ScaleFactors(aspect);
        Vector3 scale = transform.localScale;
        float x = factors.x * scale.x;
        float y = factors.y * scale.y;
        if ((quarterTurns & 1) != 0)
        {
            float swapped = x;
            x = y;
            y = swapped;
        }
        if (float.IsNaN(x) || float.IsInfinity(x) || float.IsNaN(y) || float.IsInfinity(y))
        {
            Debug.LogWarningFormat(this, GameTexts.FitWithoutBounds, name);
            return;
        }
        transform.localScale = new Vector3(x, y, 0f);
        transform.rotation = Quaternion.Euler(0f, 0f, quarterTurns * 90f);
    }
}
