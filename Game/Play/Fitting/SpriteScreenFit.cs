using KestuEngine;

// Sizes a tiled or sliced sprite to the camera's view, in the sprite's own scale.
public class SpriteScreenFit : ScreenPixelInfo
{
    public SpriteRenderer target;
    public bool fitHeight = true;
    public bool fitWidth = true;

    public override void Fit(float aspect, int pixelHeight)
    {
        if (target == null)
            return;
        float h = 2f * camera.orthographicSize;
        Vector3 lossy = target.transform.lossyScale;
        Vector2 size = target.size;
        float width = fitWidth ? h * aspect / lossy.x : size.x;
        float height = fitHeight ? h / lossy.y : size.y;
        if (float.IsNaN(width) || float.IsInfinity(width) || float.IsNaN(height) || float.IsInfinity(height))
        {
            Debug.LogWarningFormat(this, GameTexts.FitWithoutBounds, name);
            return;
        }
        target.size = new Vector2(width, height);
    }
}
