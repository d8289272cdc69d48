using KestuEngine;

// Copies a texture into a render texture and reads the active target back from a script.
public class ReadbackProbe : MonoBehaviour
{
    static string Text(Color c)
    {
        return "RGBA(" + c.r.ToString("F3") + ", " + c.g.ToString("F3") + ", " + c.b.ToString("F3") + ", " + c.a.ToString("F3") + ")";
    }

    void Start()
    {
        var source = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                source.SetPixel(x, y, new Color(51 / 255f, 102 / 255f, 153 / 255f, 1));
        source.Apply();
        var target = new RenderTexture(4, 4, 0);
        Graphics.Blit(source, target);
        Debug.Log("Render texture: " + target.width + " " + target.height);

        var read = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect(0, 0, 4, 4), 0, 0);
        read.Apply();
        // Texel centres: no half-pixel offset, u x 4 is the texel coordinate.
        Debug.Log("Read back: " + Text(read.GetPixelBilinear(0.25f, 0.25f)));
        Debug.Log("Corner: " + Text(read.GetPixelBilinear(0.75f, 0.75f)));
    }
}
